#!/usr/bin/env bash
# Installs everything that building, testing and screenshots need.
# Idempotent: packages already present are skipped, npm runs only when the
# lockfile changed since the last install.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6.4 modules
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-svg-dev qt6-websockets-dev qt6-httpserver-dev qt6-qpa-plugins
  qt6-image-formats-plugins libqt6sql6-sqlite libqt6svg6 libgl-dev
  # QML runtime modules
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-shapes
  qml6-module-qtquick-dialogs qml6-module-qttest qml6-module-qt-labs-platform
  qml6-module-qt-labs-folderlistmodel
  # Qt's own texts in French (standard dialogs, context menus)
  qt6-translations-l10n
  # libraries
  qcoro-qt6-dev libsodium-dev libargon2-dev libcmark-gfm-dev libcmark-gfm-extensions-dev
  libbenchmark-dev qtkeychain-qt6-dev
  # spell checking: the library and the French and English dictionaries
  libhunspell-dev hunspell-fr hunspell-en-us
  # display, fonts, screenshots, accessibility bus (and its reader for scripts/atspi-dump.py)
  xvfb xauth x11-utils x11-apps xdotool imagemagick fonts-inter fonts-noto-color-emoji fonts-dejavu-core
  dbus-x11 at-spi2-core python3-pyatspi
  # scripts: python3, curl and sqlite3 (screenshots), gio and gdbus (launch and bus tests)
  python3 curl sqlite3 libglib2.0-bin
  # reference signer for update signatures, notification service for tests
  minisign python3-dbusmock
  # Secret Service for the vault key tests
  dbus-daemon gnome-keyring libsecret-1-0
  # the Debian package and its checks (dpkg-shlibdeps, CPack's use of file,
  # desktop-file-validate, appstreamcli)
  dpkg-dev file desktop-file-utils appstream
)
# node and npm: any install will do (a machine may carry its own node build that
# bundles npm, which Debian's separate npm package would conflict with)
command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "[install-deps] installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "[install-deps] system packages present"
fi

# npm build-time inputs (pinned by package-lock.json)
if [ -f "$ROOT/package.json" ]; then
  stamp="$ROOT/node_modules/.lock-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/package-lock.json" "$stamp"; then
    echo "[install-deps] npm ci"
    (cd "$ROOT" && npm ci --no-audit --no-fund --ignore-scripts)
    cp "$ROOT/package-lock.json" "$stamp"
  else
    echo "[install-deps] npm inputs present"
  fi
fi
