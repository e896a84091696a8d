#!/bin/sh
# Builds the Linux plug-ins and zelk, then runs zelk's default run from the checkout: the
# built-in test signal rendered through Zelk.so, and its measured response at five rates drawn
# into zelk-output/response.svg. Arguments go to zelk (for example: scripts/demo.sh info).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh linux
cmake --preset linux >/dev/null
cmake --build --preset linux -j2 --target zelk >/dev/null
exec build/linux/bin/zelk "$@"
