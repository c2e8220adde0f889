#!/usr/bin/env bash
# Renders the app's screens to PNG files under screenshots/ for review:
# the real app under Xvfb against a fresh dev instance, with its own profile.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default build/release, built if missing)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
OUT="$ROOT/screenshots"
mkdir -p "$OUT"

if [ ! -x "$BUILD/host/elvent" ] || [ ! -x "$BUILD/tools/channelshot/elvent-channelshot" ]; then
  exec 9>/tmp/elvent-build.lock
  flock 9
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DELVENT_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j"$(nproc)" --target elvent elvent-devinstance elvent-channelshot
  flock -u 9
fi

PROFILE="$(mktemp -d)"
DISP=":$((90 + RANDOM % 9))"
Xvfb "$DISP" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
PIDS=("$XVFB_PID")
trap 'kill "${PIDS[@]}" 2>/dev/null || true; rm -rf "$PROFILE"' EXIT
sleep 1

export ASAN_OPTIONS=detect_leaks=0
"$BUILD/tools/devinstance/elvent-devinstance" --port 0 >"$PROFILE/dev.out" 2>"$PROFILE/dev.err" &
PIDS+=($!)

XDG_DATA_HOME="$PROFILE/data" XDG_CONFIG_HOME="$PROFILE/config" XDG_RUNTIME_DIR="$PROFILE" \
  DISPLAY="$DISP" QT_QUICK_BACKEND=software "$BUILD/host/elvent" >"$PROFILE/app.log" 2>&1 &
PIDS+=($!)

shot() { sleep "$2"; DISPLAY="$DISP" xwd -root -silent | convert xwd:- -crop 1200x800+0+0 +repage "$OUT/$1.png"; echo "$OUT/$1.png"; }
shot signin 3

# The channel page on a second instance's seed (its test controls add a
# grouped run and a notice with blocks): list, hover toolbar, picker, pins, documents.
"$BUILD/tools/devinstance/elvent-devinstance" --port 0 --test-control --no-agent >"$PROFILE/dev2.out" 2>"$PROFILE/dev2.err" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$PROFILE/dev2.out" ] && break; sleep 0.2; done
DISPLAY="$DISP" QT_QUICK_BACKEND=software "$BUILD/tools/channelshot/elvent-channelshot" "$(head -1 "$PROFILE/dev2.out")" "$OUT"
