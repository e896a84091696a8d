#!/bin/sh
# Real LV2 hosts render a file through each plug-in of the built bundle, with a preset's controls
# and with custom values: lv2apply (lilv), ffmpeg's lv2 filter and a GStreamer pipeline. Each
# result must hold the same samples, bit for bit, as `zelk render --precision single` through the
# 2.4 edition with the same settings. These hosts do not make up a plug-in's latency, which zelk
# does: for a plug-in with one, their output from its latency on is compared with zelk's.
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

# same NAME REFERENCE RESULT: the result holds the reference's samples (after $latency frames of
# the result, against as many fewer of the reference).
latency=0
same() {
    frames=$(soxi -V1 -s "$2")
    sox -V1 "$2" -t f32 "$work/reference.f32" trim 0s "$((frames - latency))s"
    sox -V1 "$3" -t f32 "$work/result.f32" trim "${latency}s"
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

# The declicker, whose latency at 96 kHz zelk reads from its 2.4 edition. Its LV2 edition
# tells the hosts the same latency through its latency port.
declick_uri=https://zelk.example/plugins/zelkdeclick
latency=$("$zelk" info --plugin ZelkDeclick --rate 96000 --json | sed -n 's/^ *"latency": \([0-9]*\),*$/\1/p')
[ "$latency" -gt 0 ] || { echo "no latency read from zelk info: $latency" >&2; exit 1; }
check "ZelkDeclick, preset LP" $declick_uri "" "" --plugin ZelkDeclick
check "ZelkDeclick, 78, removed" $declick_uri "sensitivity 7 longest 10 crackle 5 output 1" \
    "sensitivity=7 longest=10 crackle=5 output=removed" \
    --plugin ZelkDeclick --set Sensitivity=7 --set "Longest click=10 ms" --set Crackle=5 \
    --set Output=removed

if [ "$failures" -ne 0 ]; then
    echo "$failures renders differ from zelk's" >&2
    exit 1
fi
