#!/usr/bin/env bash
# Builds the updater in Release, lays out the benchmark packages in bench/out/
# (once; kept while the generator is unchanged), serves them with nginx on
# 127.0.0.1 and times the updater and its stages against standard tools.
# Usage: bench/run.sh [ROUNDS]   (rounds for the large package, default 3;
#        SMALL_ROUNDS sets the small package's, default 3)
#        BENCH_WORK puts installations, downloads and extractions elsewhere
#        (default bench/out/work), e.g. on a tmpfs to leave the disk out.
#        With wine64 installed, QuillmarshUpdater.exe is built into
#        build-windows/ (scripts/build-windows.sh) and its download under Wine
#        timed against the Linux build's; BENCH_WINE=0 leaves that out.
# Results: bench/out/results.md, also printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
out="$root/bench/out"
rounds=${1:-3}

"$root/scripts/install-deps.sh"

for tool in nginx /usr/bin/time taskset curl openssl bsdtar unzip zip cmp; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool (see scripts/install-deps.sh)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_TESTS=OFF >/dev/null
cmake --build "$build" --parallel 3 --target QuillmarshUpdater quill_stage_bench

windows=()
if [ "${BENCH_WINE:-1}" != 0 ] && [ -x /usr/lib/wine/wine64 ]; then
  "$root/scripts/build-windows.sh" "$root/build-windows" >/dev/null
  windows=(--windows-build "$root/build-windows")
fi

echo "laying out packages in $out (first run only)..."
python3 "$root/bench/gen_data.py" "$out/small" small
python3 "$root/bench/gen_data.py" "$out/large" large

python3 "$root/bench/bench.py" --build "$build" --out "$out" --rounds "$rounds" \
  --small-rounds "${SMALL_ROUNDS:-3}" --results "$out/results.md" \
  --command "bench/run.sh $rounds" ${BENCH_WORK:+--work "$BENCH_WORK"} "${windows[@]}"
