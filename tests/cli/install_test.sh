#!/bin/sh
# Installs the build into a fresh prefix and runs the installed zelk from elsewhere, with an empty
# home folder: it must find the installed Zelk.so under lib/vst, the product text must carry the
# project's version, and the installed ZelkCurves.so beside it must load. The LV2 bundle goes to
# lib/lv2, where LV2 hosts find every plug-in.
# Usage: install_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/zelk lib/vst/Zelk.so lib/vst/ZelkCurves.so lib/vst/ZelkDeclick.so \
    lib/lv2/zelk.lv2/zelk.so lib/lv2/zelk.lv2/ZelkDeclick.ttl \
    lib/lv2/zelk.lv2/manifest.ttl lib/lv2/zelk.lv2/presets.ttl share/doc/zelk/copyright; do
    [ -f "$work/prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
mkdir "$work/home"
cd "$work"
info=$(HOME="$work/home" "$work/prefix/bin/zelk" info --json)
printf '%s\n' "$info" | grep -q "\"plugin\": \"$work/prefix/bin/../lib/vst/Zelk.so\"" ||
    printf '%s\n' "$info" | grep -q "\"plugin\": \"$work/prefix/lib/vst/Zelk.so\"" ||
    { echo "the installed zelk did not load the installed Zelk.so:" >&2; echo "$info" >&2; exit 1; }
printf '%s\n' "$info" | grep -q "\"product\": \"Zelk v$version\"" ||
    { echo "product text is not Zelk v$version:" >&2; echo "$info" >&2; exit 1; }
curves=$(HOME="$work/home" "$work/prefix/bin/zelk" info --json --plugin "$work/prefix/lib/vst/ZelkCurves.so")
printf '%s\n' "$curves" | grep -q "\"product\": \"ZelkCurves v$version\"" ||
    { echo "the installed ZelkCurves.so does not load:" >&2; echo "$curves" >&2; exit 1; }
plugins=$(LV2_PATH="$work/prefix/lib/lv2" lv2ls)
for uri in https://zelk.example/plugins/zelk https://zelk.example/plugins/zelkcurves \
    https://zelk.example/plugins/zelkdeclick; do
    printf '%s\n' "$plugins" | grep -qx "$uri" ||
        { echo "an LV2 host does not find $uri in $work/prefix/lib/lv2:" >&2; echo "$plugins" >&2; exit 1; }
done
echo "installed and found: $work/prefix/lib/vst/Zelk.so, Zelk v$version, ZelkCurves.so and the LV2 bundle"
