#!/bin/sh
# The bundle's Turtle files: each parses on its own (serdi), and with the LV2 schema bundles that
# Debian installs they validate (sord_validate, as lv2_validate runs it). The validator exits with
# 0 even when it finds errors, so its report is read.
# Usage: turtle_test.sh BUNDLE_DIR
set -eu
bundle=$1
for file in "$bundle"/*.ttl; do
    serdi -q -i turtle -o ntriples "$file" >/dev/null ||
        { echo "does not parse as Turtle: $file" >&2; exit 1; }
done
report=$(lv2_validate "$bundle"/*.ttl 2>&1 | grep -v '^Skipping file')
printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -qi '^\(error\|warning\)'; then
    echo "the validator found faults in $bundle" >&2
    exit 1
fi
printf '%s\n' "$report" | grep -q '^Found 0 errors among' ||
    { echo "the validator did not report on $bundle" >&2; exit 1; }
