#!/usr/bin/env bash
# Fails when any C++ file of the tree differs from what clang-format makes of
# it (the style is .clang-format); prints the differences.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files formatted as .clang-format asks"
