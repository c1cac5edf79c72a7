#!/usr/bin/env bash
# Resident memory of the updater while it reads an answer line that never
# ends (standard input from /dev/zero), sampled each second; a bounded line
# keeps it flat.
# Usage: bench/endless_input.sh [SECONDS] [UPDATER]   (default 5 seconds, the
#        updater of build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
updater=$(realpath "${2:-$root/build/QuillmarshUpdater}")
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Without arguments the updater asks its install question at once.
cp "$updater" "$work/QuillmarshUpdater"
(cd "$work" && exec ./QuillmarshUpdater < /dev/zero > "$work/output" 2>&1) &
pid=$!
for second in $(seq "$seconds"); do
  sleep 1
  echo "after ${second} s: $(grep VmRSS "/proc/$pid/status" | tr -s ' \t' ' ' | cut -d' ' -f2-)"
done
echo "peak: $(grep VmHWM "/proc/$pid/status" | tr -s ' \t' ' ' | cut -d' ' -f2-)"
