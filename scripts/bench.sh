#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all (numbers for the notes).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/bench"
exec 9>/tmp/elvent-build.lock
flock 9
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DELVENT_BUILD_TESTS=OFF -DELVENT_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
flock -u 9
export QT_QPA_PLATFORM=offscreen
for b in "$BUILD"/bench/bench_*; do
  case "$b" in *_autogen) continue ;; esac
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  if [ "$(basename "$b")" = bench_startup ]; then
    "$b" "$BUILD/host/elvent" 10
  else
    "$b" "$@"
  fi
done
