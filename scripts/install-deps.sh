#!/bin/sh
# Installs what the builds and tests need on Debian 12, as root, if it is missing.
# Usage: scripts/install-deps.sh [linux|all]   (default: all, i.e. with the Windows build)
set -eu

packages="cmake make g++ libgtest-dev libbenchmark-dev clang-format clang libclang-rt-14-dev"
packages="$packages pkg-config libsndfile1-dev libcli11-dev libcairo2-dev nlohmann-json3-dev sox time"
packages="$packages libsoxr-dev libebur128-dev"
packages="$packages libmpfr-dev"
# The LV2 editions: their headers and lilv for the test host, the validator and the hosts that
# the tests render through.
packages="$packages lv2-dev liblilv-dev lilv-utils sordi serdi ffmpeg gstreamer1.0-tools"
packages="$packages gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad"
if [ "${1:-all}" = all ]; then
    packages="$packages g++-mingw-w64-x86-64 googletest wine wine64"
fi

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages:$missing (run as root, or install them)" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q $missing
