#!/usr/bin/env bash
# Makes the Debian package from a built tree and checks it as a person's
# machine would see it: its metadata and files, the desktop entry and the
# AppStream data validated, and the program unpacked into a throwaway root
# and started there offscreen.
# Usage: check-package.sh BUILD_DIR IDENTIFIER VERSION
set -euo pipefail
BUILD="$1" ID="$2" VERSION="$3"
WORK="$(mktemp -d)"
APP_PID=""
cleanup() {
  if [ -n "$APP_PID" ]; then kill "$APP_PID" 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -x "$BUILD/host/elvent" ] || fail "the program is not built ($BUILD/host/elvent)"
cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; fail "cpack"; }
DEB="$WORK/out/elvent_${VERSION}_amd64.deb"
[ -f "$DEB" ] || { ls "$WORK/out"; fail "no elvent_${VERSION}_amd64.deb"; }

# Metadata: name, version, and dependencies computed from the shared libraries
# plus the QML modules and plugins Qt loads at run time.
INFO="$(dpkg-deb -f "$DEB" Package Version Architecture Depends Recommends)"
echo "$INFO"
grep -qx "Package: elvent" <<<"$INFO" || fail "package name"
grep -qx "Version: $VERSION" <<<"$INFO" || fail "version"
grep -qx "Architecture: amd64" <<<"$INFO" || fail "architecture"
for dep in libqt6quick6 libqt6keychain1 libsodium23 libargon2-1 libc6 qml6-module-qtquick-controls \
           qml6-module-qt-labs-folderlistmodel qt6-translations-l10n qt6-qpa-plugins; do
  grep -q "^Depends:.*\b$dep\b" <<<"$INFO" || fail "Depends lacks $dep"
done
grep -q "^Recommends:.*gnome-keyring" <<<"$INFO" || fail "Recommends lacks a keyring"

# Files: exactly the program, the entry, the icons and the metadata.
dpkg-deb -c "$DEB" | awk '{print $NF}' | grep -v '/$' | sort >"$WORK/files"
{
  echo "./usr/bin/elvent"
  echo "./usr/share/applications/$ID.desktop"
  for s in 16 24 32 48 64 128 256 512; do echo "./usr/share/icons/hicolor/${s}x${s}/apps/$ID.png"; done
  echo "./usr/share/icons/hicolor/scalable/apps/$ID.svg"
  echo "./usr/share/metainfo/$ID.metainfo.xml"
} | sort >"$WORK/expected"
diff -u "$WORK/expected" "$WORK/files" || fail "package contents"

ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"
ENTRY="$ROOT/usr/share/applications/$ID.desktop"
desktop-file-validate "$ENTRY" || fail "desktop-file-validate"
grep -qx "MimeType=x-scheme-handler/elvent;" "$ENTRY" || fail "the entry does not handle elvent: links"
grep -qx "Icon=$ID" "$ENTRY" || fail "the entry names no icon"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$ROOT/usr/share/metainfo/$ID.metainfo.xml" || fail "appstreamcli validate"
else
  echo "appstreamcli not installed: AppStream data not validated"
fi
# Each PNG is as large as the folder it sits in says (width and height from its header).
for s in 16 24 32 48 64 128 256 512; do
  png="$ROOT/usr/share/icons/hicolor/${s}x${s}/apps/$ID.png"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "icon ${s}x${s} is ${w}x${h}"
done

# The unpacked program answers its version, then starts offscreen in a home of
# its own: it finds its installed entry and leaves updates to the package manager.
PROGRAM="$ROOT/usr/bin/elvent"
[ "$("$PROGRAM" --version)" = "elvent $VERSION" ] || fail "--version"
HOME_DIR="$WORK/home"
for v in HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do mkdir -p "$HOME_DIR/$v"; chmod 700 "$HOME_DIR/$v"; done
env -u DBUS_SESSION_BUS_ADDRESS HOME="$HOME_DIR/HOME" XDG_DATA_HOME="$HOME_DIR/XDG_DATA_HOME" \
  XDG_CONFIG_HOME="$HOME_DIR/XDG_CONFIG_HOME" XDG_CACHE_HOME="$HOME_DIR/XDG_CACHE_HOME" \
  XDG_RUNTIME_DIR="$HOME_DIR/XDG_RUNTIME_DIR" QT_QPA_PLATFORM=offscreen \
  "$PROGRAM" >"$WORK/app.log" 2>&1 &
APP_PID=$!
for _ in $(seq 1 600); do
  grep -q "\[init\] first frame" "$WORK/app.log" && break
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
cat "$WORK/app.log"
grep -q "\[init\] first frame" "$WORK/app.log" || fail "the unpacked program did not show its window"
grep -q "url scheme \"elvent\" handled by the installed entry $ROOT/usr/share/applications/$ID.desktop" "$WORK/app.log" \
  || fail "the unpacked program did not find its installed entry"
grep -q "updates come from the system's package manager" "$WORK/app.log" || fail "the unpacked program would update itself"
[ ! -e "$HOME_DIR/XDG_DATA_HOME/applications/$ID.desktop" ] || fail "a launcher entry was written at run time"
echo "package checked: $(basename "$DEB"), $(du -h "$DEB" | cut -f1)"
