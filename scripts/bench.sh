#!/bin/sh
# Builds the process benchmark and prints its table: both process paths of the built plug-in
# against a straightforward loop of the recursion and against the floor of the recursion on this
# machine, measured side by side in one run.
# Usage: scripts/bench.sh [linux|mingw] [arguments ...]   (default: linux)
#   linux: Google Benchmark's flags (default: 31 repetitions per case, interleaved at random)
#   mingw: the Windows build under Wine; the number of rounds (default: 101)
set -eu
cd "$(dirname "$0")/.."
preset="${1:-linux}"
[ $# -gt 0 ] && shift
case "$preset" in
linux)
    scripts/install-deps.sh linux
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j2 --target Zelk ZelkCurves process_benchmark >/dev/null
    exec build/linux/bin/process_benchmark "$@"
    ;;
mingw)
    scripts/install-deps.sh
    cmake --preset mingw -DZELK_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build --preset mingw -j2 --target Zelk ZelkCurves process_benchmark >/dev/null
    cd build/mingw/bin
    exec ../../../cmake/wine-run.sh ./process_benchmark.exe "$@"
    ;;
*)
    echo "usage: $0 [linux|mingw] [arguments ...]" >&2
    exit 2
    ;;
esac
