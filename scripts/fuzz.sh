#!/bin/sh
# Runs one fuzz target for as long as asked, on its regression inputs and the inputs of earlier
# runs (kept in build/fuzz/fuzz/corpus/TARGET). A crash, a leak or a sanitizer report stops it
# and leaves the input in build/fuzz/fuzz/artifacts/; copy it to fuzz/corpus/TARGET/ to keep it
# as a regression case. With several jobs their logs are build/fuzz/fuzz/fuzz-N.log.
# Usage: scripts/fuzz.sh TARGET [SECONDS] [JOBS]   TARGET: host, curves, declick, textformat, arrangement or metadata
set -eu
cd "$(dirname "$0")/.."
target="${1:?usage: scripts/fuzz.sh host|curves|declick|textformat|arrangement|metadata [SECONDS] [JOBS]}"
seconds="${2:-600}"
jobs="${3:-1}"
scripts/install-deps.sh linux
cmake --preset fuzz -DZELK_WERROR=ON >/dev/null
cmake --build --preset fuzz -j2 --target "${target}_fuzzer" Zelk ZelkCurves ZelkDeclick
root="$(pwd)"
mkdir -p "build/fuzz/fuzz/corpus/$target" build/fuzz/fuzz/artifacts
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Parallel jobs write their logs (fuzz-N.log) into the current folder.
cd build/fuzz/fuzz
parallel=""
if [ "$jobs" -gt 1 ]; then parallel="-jobs=$jobs -workers=$jobs"; fi
# shellcheck disable=SC2086
exec "$root/build/fuzz/bin/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    $parallel -artifact_prefix=artifacts/ "corpus/$target" "$root/fuzz/corpus/$target"
