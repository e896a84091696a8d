#!/bin/sh
# Installs the build into a fresh prefix and runs the installed zelk from elsewhere, with an empty
# home folder: it must find the installed Zelk.so under lib/vst, the product text must carry the
# project's version, and the installed ZelkCurves.so beside it must load.
# Usage: install_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in bin/zelk lib/vst/Zelk.so lib/vst/ZelkCurves.so; do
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
echo "installed and found: $work/prefix/lib/vst/Zelk.so, Zelk v$version, and ZelkCurves.so"
