#!/usr/bin/env bash
# Builds targets in the shared development tree build/dev (Debug, sanitizers),
# one build at a time on this machine: every build takes the same lock.
# Usage: scripts/dev-build.sh [TARGET...]   (no target: everything)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/dev"
LOCK=/tmp/elvent-build.lock
exec 9>"$LOCK"
flock 9
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DELVENT_SANITIZE=ON >/dev/null
fi
if [ $# -eq 0 ]; then
  cmake --build "$BUILD" -j"$(nproc)"
else
  cmake --build "$BUILD" -j"$(nproc)" --target "$@"
fi
