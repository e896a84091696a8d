#!/bin/sh
# zelk render against `sox IN OUT riaa`, the usual way to apply the playback curve to a file,
# measured side by side in one run: the two commands alternate, each timed RUNS times, and the
# medians and their ratios are printed. Also the peak memory of zelk on a short and a long file,
# and the throughput of 8 files on -j 2 against -j 1. Only the ratios compare across machines.
# Usage: bench/render-vs-sox.sh [RUNS]   (default 5; needs sox, builds zelk with preset linux)
# The scratch files (about 1.6 GB) go to a temporary folder under ${TMPDIR:-/tmp}, removed at the end;
# TMPDIR=/dev/shm takes the disk out of the measurement (the times are then the programs' own).
set -eu
cd "$(dirname "$0")/.."
. bench/timing.sh
runs="${1:-5}"
cmake --preset linux >/dev/null
cmake --build --preset linux -j2 --target Zelk zelk >/dev/null
zelk="$PWD/build/linux/bin/zelk"
work="$(mktemp -d "${TMPDIR:-/tmp}/zelk-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"

echo "making the test files (10 minutes of 96 kHz stereo pink noise, 32-bit float WAV and 24-bit FLAC)"
sox -n -r 96000 -c 2 -b 32 -e floating-point long.wav synth 600 pinknoise vol 0.25
sox long.wav -b 24 long.flac
sox -n -r 96000 -c 2 -b 32 -e floating-point short.wav synth 60 pinknoise vol 0.25
# Eight 1-minute FLAC files for -j: decoding and encoding make the work CPU-bound, as it is for
# a folder of transfers; plain WAV files of that length are bound by the page cache instead.
sox short.wav -b 24 short.flac
for i in 1 2 3 4 5 6 7 8; do cp short.flac "take$i.flac"; done

: >sox-wav; : >zelk-wav; : >sox-flac; : >zelk-flac; : >zelk-short; : >j1; : >j2
run=1
while [ "$run" -le "$runs" ]; do
    echo "run $run of $runs"
    # Which of the two goes first alternates from run to run.
    if [ $((run % 2)) -eq 1 ]; then
        timed sox-wav sox long.wav out-sox.wav riaa
        timed zelk-wav "$zelk" render long.wav -o out-zelk.wav --overwrite -q
        timed sox-flac sox long.flac out-sox.flac riaa
        timed zelk-flac "$zelk" render long.flac -o out-zelk.flac --overwrite -q
    else
        timed zelk-wav "$zelk" render long.wav -o out-zelk.wav --overwrite -q
        timed sox-wav sox long.wav out-sox.wav riaa
        timed zelk-flac "$zelk" render long.flac -o out-zelk.flac --overwrite -q
        timed sox-flac sox long.flac out-sox.flac riaa
    fi
    timed zelk-short "$zelk" render short.wav -o out-short.wav --overwrite -q
    timed j1 "$zelk" render -j 1 --output-dir one -q take1.flac take2.flac take3.flac take4.flac \
        take5.flac take6.flac take7.flac take8.flac
    timed j2 "$zelk" render -j 2 --output-dir two -q take1.flac take2.flac take3.flac take4.flac \
        take5.flac take6.flac take7.flac take8.flac
    run=$((run + 1))
done

echo
echo "load average during the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
awk -v sw="$(median sox-wav 1)" -v zw="$(median zelk-wav 1)" \
    -v sf="$(median sox-flac 1)" -v zf="$(median zelk-flac 1)" \
    -v swc="$(median sox-wav 3)" -v zwc="$(median zelk-wav 3)" \
    -v sfc="$(median sox-flac 3)" -v zfc="$(median zelk-flac 3)" \
    -v swu="$(median sox-wav 4)" -v zwu="$(median zelk-wav 4)" \
    -v j1="$(median j1 1)" -v j2="$(median j2 1)" \
    -v ml="$(median zelk-wav 2)" -v mf="$(median zelk-flac 2)" -v ms="$(median zelk-short 2)" \
    -v runs="$runs" 'BEGIN {
    printf "medians of %d runs, seconds (wall, and CPU = user + system)\n", runs
    printf "  10 min 96 kHz float WAV -> WAV:    sox riaa %6.2f wall %6.2f CPU   zelk %6.2f wall %6.2f CPU\n", sw, swc, zw, zwc
    printf "    zelk/sox: wall %.2f, CPU %.2f, user CPU %.2f (the rest is page-cache work in the kernel)\n", zw / sw, zwc / swc, zwu / swu
    printf "  10 min 96 kHz 24-bit FLAC -> FLAC: sox riaa %6.2f wall %6.2f CPU   zelk %6.2f wall %6.2f CPU\n", sf, sfc, zf, zfc
    printf "    zelk/sox: wall %.2f, CPU %.2f\n", zf / sf, zfc / sfc
    printf "  8 FLAC files of 1 min: -j 1 %.2f s, -j 2 %.2f s wall: throughput -j 2 / -j 1 = %.2f\n", j1, j2, j1 / j2
    printf "peak memory of zelk: 1 min WAV %.1f MiB, 10 min WAV %.1f MiB, 10 min FLAC %.1f MiB\n", ms / 1024, ml / 1024, mf / 1024
}'
