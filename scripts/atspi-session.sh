#!/usr/bin/env bash
# Runs the app under Xvfb on its own session and accessibility buses, signed
# in to a fresh dev instance, and reads it over AT-SPI with atspi-dump.py:
# each argument group is one read (a group starting with "!" is a shell
# command run on the app's display instead, e.g. "!xdotool type brouillon"):
#   scripts/atspi-session.sh build/dev "--press design" "--press 'veille-concurrentielle' --grep Dois-je"
# Nothing is built: give a tree that holds host/elvent and the dev instance.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:?usage: atspi-session.sh BUILD_DIR [READ...]}" && pwd)"
shift
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${ELVENT_ATSPI_INNER:-}" ]; then
  ELVENT_ATSPI_INNER=1 exec dbus-run-session -- "$0" "$BUILD" "$@"
fi

PROFILE="$(mktemp -d)"
DISP=":$((80 + RANDOM % 9))"
Xvfb "$DISP" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
PIDS=($!)
trap 'kill "${PIDS[@]}" 2>/dev/null || true; rm -rf "$PROFILE"' EXIT
sleep 1
export ASAN_OPTIONS=detect_leaks=0

"$BUILD/tools/devinstance/elvent-devinstance" --port 0 --test-control >"$PROFILE/dev.out" 2>"$PROFILE/dev.err" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$PROFILE/dev.out" ] && break; sleep 0.2; done
BASE="$(head -n1 "$PROFILE/dev.out")"

# The system browser is a stand-in that follows the authorisation page's
# redirect to the app's loopback listener.
mkdir -p "$PROFILE/bin"
printf '#!/bin/sh\ncurl -s -L --max-redirs 3 "$1" >/dev/null 2>&1 &\n' >"$PROFILE/bin/xdg-open"
chmod +x "$PROFILE/bin/xdg-open"
# The accessibility bus first, so the app finds it at start.
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress >/dev/null
PATH="$PROFILE/bin:$PATH" XDG_DATA_HOME="$PROFILE/data" XDG_CONFIG_HOME="$PROFILE/config" XDG_RUNTIME_DIR="$PROFILE" \
  DISPLAY="$DISP" QT_QUICK_BACKEND=software QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  "$BUILD/host/elvent" >"$PROFILE/app.log" 2>&1 &
PIDS+=($!)
sleep 4

# Sign in by keyboard alone: the address field has the focus at start.
DISPLAY="$DISP" xdotool mousemove 600 454
DISPLAY="$DISP" xdotool type --delay 5 "$BASE"
DISPLAY="$DISP" xdotool key Return
sleep 6

for read in "$@"; do
  if [ "${read:0:1}" = "!" ]; then
    echo "=== ${read:1}"
    DISPLAY="$DISP" bash -c "${read:1}" || true
    sleep 1
    continue
  fi
  echo "=== atspi-dump.py $read"
  # Each group is one command line's arguments, quotes allowed.
  # The system Python: pyatspi is a Debian package.
  eval "DISPLAY=$DISP /usr/bin/python3 \"\$ROOT/scripts/atspi-dump.py\" $read" || true
done
