#!/usr/bin/env bash
# Runs the Windows test programs under Wine. Usage: scripts/test-windows.sh [BUILD_DIR] [LINUX_BUILD_DIR]
# BUILD_DIR is the folder scripts/build-windows.sh built into; it is built
# (or brought up to date) first. Wine gets a private prefix inside it.
# The end-to-end cases of the Windows updater are driven from the Linux side
# (a local HTTP server, packages made by zip, wine64 running the .exe): the
# Linux suite's e2e_tests in LINUX_BUILD_DIR (default build/), built when
# missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-windows"}
linux_build=${2:-"$root/build"}

"$root/scripts/build-windows.sh" "$build"
build=$(cd "$build" && pwd)

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No desktop integration and no first-run dialogs in a private prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "creating the Wine prefix in $WINEPREFIX"
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  /usr/lib/wine/wineserver -w || true
fi

# The culture backend once more under a locale whose separators both differ
# from the defaults (Finnish: "12,5" and "09.05.02"), so reading them is
# proved and not assumed.
LANG=fi_FI.UTF-8 LC_ALL=fi_FI.UTF-8 \
  QUILL_EXPECTED_DECIMAL_SEPARATOR=, QUILL_EXPECTED_TIME_SEPARATOR=. \
  /usr/lib/wine/wine64 "$build/tests/platform_tests.exe" --gtest_filter='CultureWin32Test.*'

# The whole run of QuillmarshUpdater.exe under Wine, with the test child
# standing in for the game.
if [ ! -f "$linux_build/build.ninja" ]; then
  cmake -S "$root" -B "$linux_build" -G Ninja >/dev/null
fi
cmake --build "$linux_build" --parallel 3 --target e2e_tests
QUILL_WINDOWS_UPDATER_EXE="$build/QuillmarshUpdater.exe" \
  QUILL_WINDOWS_GAME_EXE="$build/tests/quill_test_child.exe" \
  "$linux_build/tests/e2e_tests" --gtest_filter='WineUpdate*:*/WineUpdate*'

# Last, so the run closes on the suite's summary.
ctest --test-dir "$build" --output-on-failure --timeout 300 -j3
