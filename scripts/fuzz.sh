#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one or all of them.
# Usage: scripts/fuzz.sh SECONDS [TARGET...]   e.g. scripts/fuzz.sh 600 manifest_decoder_fuzzer
# New inputs go to build-fuzz/corpus/TARGET; crashes to build-fuzz/crashes/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
build="$root/build-fuzz"

"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQUILL_FUZZ=ON -DQUILL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for harness in "$root"/tests/fuzz/*_fuzzer.cpp; do targets+=("$(basename "$harness" .cpp)"); done
fi
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  echo "== $target for ${seconds}s"
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/crashes/$target-" \
    "$build/corpus/$target" "$root/tests/fuzz/corpus/$target"
done
