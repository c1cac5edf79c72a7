#!/usr/bin/env bash
# Every test: the Linux build and suite, then the Windows build and its suite
# under Wine. Usage: scripts/test.sh [BUILD_DIR] [cmake options...]; the
# options go to the Linux build, and the Windows build lands in
# BUILD_DIR-windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}

bash "$root/scripts/test-linux.sh" "$@"
bash "$root/scripts/test-windows.sh" "$build-windows" "$build"
