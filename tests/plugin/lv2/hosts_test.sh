#!/bin/sh
# Real LV2 hosts render a file through each plug-in of the built bundle, with a preset's controls
# and with custom values: lv2apply (lilv), ffmpeg's lv2 filter and a GStreamer pipeline. Each
# result must hold the same samples, bit for bit, as `zelk render --precision single` through the
# 2.4 edition with the same settings.
# Usage: hosts_test.sh BUILD_DIR
set -eu
build=$1
zelk="$build/bin/zelk"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LV2_PATH="$build/lv2:/usr/lib/lv2"
export GST_REGISTRY="$work/gstreamer-registry.bin"
export HOME="$work"

# Two seconds of stereo noise at 96 kHz, 32-bit float, the same on every run.
sox -R -n -r 96000 -c 2 -b 32 -e floating-point "$work/in.wav" synth 2 pinknoise vol 0.5
failures=0

# The samples of a file as raw 32-bit floats.
samples() {
    sox -V1 "$1" -t f32 "$2"
}

# same NAME REFERENCE RESULT: the result holds the reference's samples.
same() {
    samples "$2" "$work/reference.f32"
    samples "$3" "$work/result.f32"
    if cmp -s "$work/reference.f32" "$work/result.f32"; then
        echo "same bits: $1"
    else
        echo "DIFFERENT: $1" >&2
        failures=$((failures + 1))
    fi
}

# check NAME URI "SYMBOL VALUE ..." GSTREAMER_PROPERTIES ZELK_OPTIONS...
check() {
    name=$1 uri=$2 controls=$3 properties=$4
    shift 4
    "$zelk" render --precision single --overwrite "$@" "$work/in.wav" -o "$work/zelk.wav" \
        >/dev/null
    set -- $controls
    lv2apply_controls="" ffmpeg_controls=""
    while [ $# -ge 2 ]; do
        lv2apply_controls="$lv2apply_controls -c $1 $2"
        ffmpeg_controls="$ffmpeg_controls${ffmpeg_controls:+|}$1=$2"
        shift 2
    done
    # shellcheck disable=SC2086
    lv2apply $lv2apply_controls -i "$work/in.wav" -o "$work/lv2apply.wav" "$uri"
    same "$name, lv2apply" "$work/zelk.wav" "$work/lv2apply.wav"

    escaped=$(printf '%s' "$uri" | sed 's/:/\\\\:/g')
    ffmpeg -nostdin -v error -y -i "$work/in.wav" \
        -af "lv2=p=$escaped${ffmpeg_controls:+:c=$ffmpeg_controls}" -c:a pcm_f32le \
        "$work/ffmpeg.wav"
    same "$name, ffmpeg" "$work/zelk.wav" "$work/ffmpeg.wav"

    element=$(printf '%s' "$uri" | sed 's#^https://##; s#[^A-Za-z0-9]#-#g')
    # shellcheck disable=SC2086
    eval gst-launch-1.0 -q filesrc location="$work/in.wav" ! wavparse ! audioconvert ! \
        "$element" $properties ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! \
        filesink location="$work/gstreamer.wav"
    same "$name, GStreamer" "$work/zelk.wav" "$work/gstreamer.wav"
}

zelk_uri=https://zelk.example/plugins/zelk
curves_uri=https://zelk.example/plugins/zelkcurves

check "Zelk, preset Default" $zelk_uri "" "" --plugin Zelk
check "Zelk, +6 dB inverse" $zelk_uri "gain 6 mode 1" "gain=6 mode=inverse" \
    --plugin Zelk --gain 6 --mode inverse
check "ZelkCurves, preset Columbia LP" $curves_uri "curve 13" "curve='Columbia LP'" \
    --plugin ZelkCurves --program "Columbia LP"
check "ZelkCurves, custom" $curves_uri \
    "curve 20 turnover 400 rolloff 12 shelf 60 lowcut 20 transfer 1 gain -3 channels 1" \
    "curve=Custom turnover=400 rolloff=12 shelf=60 lowcut=20 transfer=RIAA gain=-3 channels=mono" \
    --plugin ZelkCurves --set Curve=Custom --set "Turnover=400 Hz" --set Rolloff=-12 \
    --set "Shelf=60 Hz" --set "Low cut=20 Hz" --set Transfer=RIAA --set Gain=-3 \
    --set Channels=mono

if [ "$failures" -ne 0 ]; then
    echo "$failures renders differ from zelk's" >&2
    exit 1
fi
