#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test label (unit, qml, e2e).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${ELVENT_TEST_BUILD_DIR:-$ROOT/build/test}"

"$ROOT/scripts/install-deps.sh"

exec 9>/tmp/elvent-build.lock
flock 9
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DELVENT_SANITIZE=ON
cmake --build "$BUILD" -j"$(nproc)"
flock -u 9

cd "$BUILD"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 300 -L 'unit|qml|e2e|package' "$@"
