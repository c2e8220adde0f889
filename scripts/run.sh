#!/usr/bin/env bash
# Builds the app in Release and runs it with the dev instance as its demo
# server (127.0.0.1:3300). Without a display it runs under Xvfb, saves a
# screenshot and says where.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/release"

"$ROOT/scripts/install-deps.sh"
exec 9>/tmp/elvent-build.lock
flock 9
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DELVENT_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target elvent elvent-devinstance
flock -u 9

DEV_PID=""
cleanup() { [ -n "$DEV_PID" ] && kill "$DEV_PID" 2>/dev/null || true; }
trap cleanup EXIT
if ! (exec 3<>/dev/tcp/127.0.0.1/3300) 2>/dev/null; then
  "$BUILD/tools/devinstance/elvent-devinstance" --port 3300 >"$BUILD/devinstance.log" 2>&1 &
  DEV_PID=$!
  sleep 1
fi
echo "Serveur de démonstration : tapez « localhost:3300 » dans l'écran de connexion."

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$BUILD/host/elvent"
else
  OUT="$ROOT/screenshots"
  mkdir -p "$OUT"
  Xvfb :97 -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'cleanup; kill $XVFB_PID 2>/dev/null || true' EXIT
  sleep 1
  DISPLAY=:97 QT_QUICK_BACKEND=software "$BUILD/host/elvent" &
  APP_PID=$!
  sleep 4
  DISPLAY=:97 xwd -root -silent | convert xwd:- "$OUT/run.png"
  echo "Pas d'écran : l'application tourne sous Xvfb ; capture enregistrée dans $OUT/run.png"
  wait "$APP_PID"
fi
