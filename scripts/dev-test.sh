#!/usr/bin/env bash
# Runs ctest in the shared development tree. Usage: scripts/dev-test.sh [ctest args]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT/build/dev"
exec ctest --output-on-failure "$@"
