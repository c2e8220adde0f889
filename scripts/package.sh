#!/usr/bin/env bash
# Builds a Release tree in build/package and makes the Debian package there:
# build/package/elvent_<version>_amd64.deb (install it with
# `apt install ./build/package/elvent_<version>_amd64.deb`).
# Extra arguments go to the CMake configuration (e.g. -DELVENT_UPDATE_PUBKEY=...).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ELVENT_PACKAGE_BUILD_DIR:-$ROOT/build/package}"

"$ROOT/scripts/install-deps.sh"

exec 9>/tmp/elvent-build.lock
flock 9
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DELVENT_SANITIZE=OFF \
  -DELVENT_BUILD_TESTS=OFF -DELVENT_BUILD_BENCH=OFF "$@"
# Only what the package holds: the program and its icons.
cmake --build "$BUILD" -j"$(nproc)" --target elvent elvent-icons
flock -u 9

cd "$BUILD"
cpack --config CPackConfig.cmake -B "$BUILD"
ls -1 "$BUILD"/elvent_*.deb
