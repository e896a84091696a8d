#!/bin/sh
# Runs render-digest of the Linux build natively and of the Windows build under Wine and fails
# when any line differs: the two builds must compute the same bits.
# Usage: compare-renders.sh LINUX_RENDER WINDOWS_RENDER
set -eu
if [ ! -x "$1" ]; then
    echo "missing $1: build the linux preset first" >&2
    exit 1
fi
here="$(dirname "$0")"
native="$("$1")"
windows="$("$here/wine-run.sh" "$2" | tr -d '\r')"
if [ "$native" != "$windows" ]; then
    echo "the builds differ:" >&2
    printf '%s\n' "$native" >/tmp/render-digest-linux.$$
    printf '%s\n' "$windows" >/tmp/render-digest-windows.$$
    diff /tmp/render-digest-linux.$$ /tmp/render-digest-windows.$$ >&2 || true
    rm -f /tmp/render-digest-linux.$$ /tmp/render-digest-windows.$$
    exit 1
fi
printf '%s\n' "$native" | wc -l | xargs printf 'the builds agree on %s scenarios\n'
