#!/usr/bin/env bash
# Renders the app's screens to PNG files under screenshots/ for review:
# the real app under Xvfb against a fresh dev instance, with its own profile.
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default build/release, built if missing)
# ELVENT_SHOT_LOOK=dark draws the dark look into screenshots/dark/: the app
# hears it from a settings portal stand-in (python3-dbusmock) on a session bus
# of its own, the shot tools are told directly.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build/release}"
OUT="$ROOT/screenshots"
[ "${ELVENT_SHOT_LOOK:-}" = dark ] && OUT="$ROOT/screenshots/dark"
mkdir -p "$OUT"

# The app, the dev instance and the shot tools are brought up to date; a tree
# that is already configured (a development tree) keeps its own settings.
exec 9>/tmp/elvent-build.lock
flock 9
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DELVENT_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -j"$(nproc)" --target elvent elvent-devinstance elvent-channelshot elvent-projectshot \
  elvent-missionshot elvent-searchshot
flock -u 9

PROFILE="$(mktemp -d)"
DISP=":$((90 + RANDOM % 9))"
Xvfb "$DISP" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
PIDS=("$XVFB_PID")
trap 'kill "${PIDS[@]}" 2>/dev/null || true; rm -rf "$PROFILE"' EXIT
sleep 1

export ASAN_OPTIONS=detect_leaks=0
"$BUILD/tools/devinstance/elvent-devinstance" --port 0 --test-control --no-agent >"$PROFILE/dev.out" 2>"$PROFILE/dev.err" &
PIDS+=($!)

# The system browser is a stand-in that follows the authorisation page's
# redirect to the app's loopback listener.
mkdir -p "$PROFILE/bin"
printf '#!/bin/sh\ncurl -s -L --max-redirs 3 "$1" >/dev/null 2>&1 &\n' >"$PROFILE/bin/xdg-open"
chmod +x "$PROFILE/bin/xdg-open"

if [ "${ELVENT_SHOT_LOOK:-}" = dark ]; then
  export DBUS_SESSION_BUS_ADDRESS="$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$PROFILE/bus.pid")"
  PIDS+=("$(cat "$PROFILE/bus.pid")")
  /usr/bin/python3 -m dbusmock org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    org.freedesktop.portal.Settings >/dev/null 2>"$PROFILE/portal.err" &
  PIDS+=($!)
  for _ in $(seq 50); do
    gdbus introspect --session --dest org.freedesktop.portal.Desktop --object-path / >/dev/null 2>&1 && break
    sleep 0.2
  done
  gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.DBus.Mock.AddMethod org.freedesktop.portal.Settings ReadOne ss v \
    "ret = dbus.UInt32(1)" >/dev/null
  export ELVENT_SHOT_LOOK
fi

PATH="$PROFILE/bin:$PATH" XDG_DATA_HOME="$PROFILE/data" XDG_CONFIG_HOME="$PROFILE/config" XDG_RUNTIME_DIR="$PROFILE" \
  DISPLAY="$DISP" QT_QUICK_BACKEND=software "$BUILD/host/elvent" >"$PROFILE/app.log" 2>&1 &
APP_PID=$!
PIDS+=("$APP_PID")

shot() { sleep "$2"; DISPLAY="$DISP" xwd -root -silent | convert xwd:- -crop 1200x800+0+0 +repage "$OUT/$1.png"; echo "$OUT/$1.png"; }
rss() { awk '/VmRSS/ {printf "%.1f MiB", $2 / 1024}' "/proc/$APP_PID/status"; }
click() { DISPLAY="$DISP" xdotool mousemove "$1" "$2" click 1; sleep 0.3; }

shot signin 3
SIGNIN_RSS="$(rss)"

# Two drafts wait in local storage; the frame loads them when it first shows.
BASE="$(head -n1 "$PROFILE/dev.out")"
# A first start makes no storage file before its first write: the drafts go
# into a new one in the app's data directory then.
DB="$(find "$PROFILE/data" -name local-storage.sqlite3 | head -n1)"
if [ -z "$DB" ]; then
  DB="$(find "$PROFILE/data" -mindepth 1 -maxdepth 1 -type d ! -name applications | head -n1)/local-storage.sqlite3"
  sqlite3 "$DB" "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"
  chmod 600 "$DB"
fi
mapfile -t IDS < <(curl -s "$BASE/__test/state" | python3 -c '
import json, sys
for c in json.load(sys.stdin)["channels"]:
    if c["member"] and not c["archived"]:
        print(c["id"])')
sqlite3 "$DB" "INSERT OR REPLACE INTO entries VALUES ('elvent_draft_${IDS[1]}', 'Penser à relire le **compte rendu** avant demain');
INSERT OR REPLACE INTO entries VALUES ('elvent_draft_${IDS[3]}', 'Merci pour le retour, je regarde ça cet après-midi et je te dis. Il faudra aussi prévoir une réunion la semaine prochaine pour en parler.');"

# Sign in: the instance URL typed into the field (keys go to the window under
# the pointer: there is no window manager), then Enter.
click 600 454
DISPLAY="$DISP" xdotool type --delay 5 "$BASE"
DISPLAY="$DISP" xdotool key Return
shot home 6
FRAME_RSS="$(rss)"

# The interface zoomed to 150 % (Control+= three times), then back to 100 %.
for _ in 1 2 3; do DISPLAY="$DISP" xdotool key ctrl+equal; sleep 0.2; done
shot home-zoom150 1
DISPLAY="$DISP" xdotool key ctrl+0
sleep 0.5

# A collapsed group (the channels group's header), then open again. Places
# on the seed: notification banner 52 px, then the sidebar with two mentions
# in its "now" block; override them when the seed changes.
click 150 "${CHANNELS_TOGGLE_Y:-383}"
shot collapsed-group 1
click 150 "${CHANNELS_TOGGLE_Y:-383}"

# The drafts page (the sidebar's drafts row), then the history menu over it.
click 150 "${DRAFTS_ROW_Y:-274}"
shot drafts 1
click "${HISTORY_X:-411}" 24
DISPLAY="$DISP" xdotool mousemove 800 600  # no tooltip over the menu
shot history-menu 1

echo "resident memory, same process: sign-in screen $SIGNIN_RSS, signed-in frame on the demo seed $FRAME_RSS"

# The channel page on a second instance's seed (its test controls add a
# grouped run and a notice with blocks): list, hover toolbar, picker, pins, documents.
"$BUILD/tools/devinstance/elvent-devinstance" --port 0 --test-control --no-agent >"$PROFILE/dev2.out" 2>"$PROFILE/dev2.err" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$PROFILE/dev2.out" ] && break; sleep 0.2; done
DISPLAY="$DISP" QT_QUICK_BACKEND=software "$BUILD/tools/channelshot/elvent-channelshot" "$(head -1 "$PROFILE/dev2.out")" "$OUT"

# Projects and the agents directory on a third instance's seed: a proposal
# waiting for approval with its panel open, the projects tab of a running
# project, the bar, the agents directory and the new-project dialog.
"$BUILD/tools/devinstance/elvent-devinstance" --port 0 --test-control --no-agent >"$PROFILE/dev3.out" 2>"$PROFILE/dev3.err" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$PROFILE/dev3.out" ] && break; sleep 0.2; done
DISPLAY="$DISP" QT_QUICK_BACKEND=software "$BUILD/tools/projectshot/elvent-projectshot" "$(head -1 "$PROFILE/dev3.out")" "$OUT"

# The demo mission at the agent's question (interaction card, plan, activity
# panel open) on a third instance whose agent runs it.
"$BUILD/tools/devinstance/elvent-devinstance" --port 0 --test-control >"$PROFILE/dev4.out" 2>"$PROFILE/dev4.err" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$PROFILE/dev4.out" ] && break; sleep 0.2; done
DISPLAY="$DISP" QT_QUICK_BACKEND=software "$BUILD/tools/missionshot/elvent-missionshot" "$(head -1 "$PROFILE/dev4.out")" "$OUT"

# The search overlay (recent searches, then a result in every group) and the
# two creation dialogs, filled in, on a third instance's untouched seed.
"$BUILD/tools/devinstance/elvent-devinstance" --port 0 --test-control --no-agent >"$PROFILE/dev5.out" 2>"$PROFILE/dev5.err" &
PIDS+=($!)
for _ in $(seq 50); do [ -s "$PROFILE/dev5.out" ] && break; sleep 0.2; done
DISPLAY="$DISP" QT_QUICK_BACKEND=software "$BUILD/tools/searchshot/elvent-searchshot" "$(head -1 "$PROFILE/dev5.out")" "$OUT"
