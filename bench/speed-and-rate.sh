#!/bin/sh
# zelk render's speed correction and rate conversion, measured side by side in one run:
# - quality: a 1 kHz sine at -1 dBFS, 96 kHz, through --speed 78:80 against sox's `speed` and
#   `rate -v` (very high quality) on the same input: the tone's frequency, the worst spur and
#   THD+N; and the passband of each (an impulse), 20 Hz to 20 kHz relative to 1 kHz. ZelkCurves'
#   "Flat" program stands for the equalizer; all files are 64-bit float.
# - time: a 3-minute 96 kHz 24-bit stereo FLAC side through ZelkCurves' "Columbia LP" to FLAC,
#   plain and with --speed 78:80, --rate 48000 (half the samples to encode), --rate 88200 (about
#   as many) and --speed with --rate 48000, in turns, RUNS times each: medians of
#   the wall and CPU times and their ratios to the plain render; then 8 one-minute sides with
#   --speed and --rate on -j 2 against -j 1; and the sides a core renders in an hour.
# Usage: bench/speed-and-rate.sh [RUNS]   (default 5; needs sox, builds zelk with preset linux)
# The scratch files go to a temporary folder under ${TMPDIR:-/tmp}, removed at the end.
set -eu
cd "$(dirname "$0")/.."
. bench/timing.sh
runs="${1:-5}"
cmake --preset linux >/dev/null
cmake --build --preset linux -j2 --target Zelk ZelkCurves zelk tonequality >/dev/null
bin="$PWD/build/linux/bin"
work="$(mktemp -d "${TMPDIR:-/tmp}/zelk-speed-XXXXXX")"
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
factor="$(awk 'BEGIN { printf "%.15f", 80 / 78 }')"
flat="--plugin ZelkCurves --program Flat --format wav:double -q"

echo "quality: 1 kHz at -1 dBFS, 96 kHz, speed 78:80 (the tone should be 1025.64103 Hz)"
"$bin/tonequality" sine tone.wav 96000 1000 -1 10
"$bin/tonequality" impulse impulse.wav 96000 2
# shellcheck disable=SC2086
"$bin/zelk" render tone.wav -o zelk-tone.wav --speed 78:80 $flat
# shellcheck disable=SC2086
"$bin/zelk" render impulse.wav -o zelk-impulse.wav --speed 78:80 $flat
sox tone.wav -b 64 -e floating-point sox-tone.wav speed "$factor" rate -v 96000 2>/dev/null
sox impulse.wav -b 64 -e floating-point sox-impulse.wav speed "$factor" rate -v 96000 2>/dev/null
for tool in zelk sox; do
    "$bin/tonequality" tone "$tool-tone.wav"
    "$bin/tonequality" flatness "$tool-impulse.wav"
done

echo
echo "making the sides (96 kHz 24-bit stereo pink noise at -12 dBFS: one of 3 minutes, eight of 1)"
sox -n -r 96000 -c 2 -b 24 side.flac synth 180 pinknoise vol 0.25
sox -n -r 96000 -c 2 -b 24 short.flac synth 60 pinknoise vol 0.25
takes=""
for i in 1 2 3 4 5 6 7 8; do
    cp short.flac "take$i.flac"
    takes="$takes take$i.flac"
done
: >plain; : >speed; : >rate; : >rate88; : >both; : >j1; : >j2
run=1
while [ "$run" -le "$runs" ]; do
    echo "run $run of $runs"
    # The order turns from run to run.
    for kind in plain speed rate rate88 both; do
        case "$kind" in
        plain) extra="" ;;
        speed) extra="--speed 78:80" ;;
        rate) extra="--rate 48000" ;;
        rate88) extra="--rate 88200" ;;
        both) extra="--speed 78:80 --rate 48000" ;;
        esac
        # shellcheck disable=SC2086
        timed "$kind" "$bin/zelk" render side.flac -o out-side.flac -q --plugin ZelkCurves \
            --program "Columbia LP" $extra
    done
    # shellcheck disable=SC2086
    timed j1 "$bin/zelk" render -j 1 --output-dir one -q --plugin ZelkCurves \
        --program "Columbia LP" --speed 78:80 --rate 48000 $takes
    # shellcheck disable=SC2086
    timed j2 "$bin/zelk" render -j 2 --output-dir two -q --plugin ZelkCurves \
        --program "Columbia LP" --speed 78:80 --rate 48000 $takes
    run=$((run + 1))
done

echo
echo "load average during the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
awk -v p="$(median plain 1)" -v s="$(median speed 1)" -v r="$(median rate 1)" \
    -v b="$(median both 1)" -v pc="$(median plain 3)" -v sc="$(median speed 3)" \
    -v rc="$(median rate 3)" -v bc="$(median both 3)" -v j1="$(median j1 1)" \
    -v r8="$(median rate88 1)" -v r8c="$(median rate88 3)" \
    -v j2="$(median j2 1)" -v runs="$runs" 'BEGIN {
    printf "medians of %d runs, a 3-minute 96 kHz 24-bit FLAC side to FLAC through Columbia LP:\n", runs
    printf "  plain                     %6.2f s wall %6.2f s CPU\n", p, pc
    printf "  --speed 78:80             %6.2f s wall %6.2f s CPU   x%.2f wall, x%.2f CPU\n", s, sc, s / p, sc / pc
    printf "  --rate 48000              %6.2f s wall %6.2f s CPU   x%.2f wall, x%.2f CPU\n", r, rc, r / p, rc / pc
    printf "  --rate 88200              %6.2f s wall %6.2f s CPU   x%.2f wall, x%.2f CPU\n", r8, r8c, r8 / p, r8c / pc
    printf "  --speed 78:80 --rate 48000 %5.2f s wall %6.2f s CPU   x%.2f wall, x%.2f CPU\n", b, bc, b / p, bc / pc
    printf "8 one-minute sides, --speed 78:80 --rate 48000: -j 1 %.2f s, -j 2 %.2f s wall: throughput x%.2f\n", j1, j2, j1 / j2
    printf "one core, 3-minute sides with --speed and --rate: %.0f an hour\n", 3600 / bc
}'
