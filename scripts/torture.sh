#!/bin/sh
# The host-style torture run for as many seeds as asked (the test suite runs 24), on the Linux
# build and, with "mingw", on Zelk.dll under Wine.
# Usage: scripts/torture.sh [SEEDS] [linux|linux-asan|linux-tsan|mingw]
set -eu
cd "$(dirname "$0")/.."
seeds="${1:-2000}"
preset="${2:-linux}"
if [ "$preset" = mingw ]; then scripts/install-deps.sh; else scripts/install-deps.sh linux; fi
cmake --preset "$preset" -DZELK_WERROR=ON >/dev/null
cmake --build --preset "$preset" -j2 --target plugin_tests Zelk ZelkCurves
export ZELK_TORTURE_SEEDS="$seeds"
if [ "$preset" = mingw ]; then
    export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/zelk-wine-$(id -u)}"
    exec cmake/wine-run.sh build/mingw/bin/plugin_tests.exe --gtest_filter='*Torture.*'
fi
exec "build/$preset/bin/plugin_tests" --gtest_filter='*Torture.*'
