# Timing for the bench scripts, sourced by them; $work is their scratch folder.

# Wall seconds, peak resident KiB, CPU seconds (user + system) and user CPU seconds of one command,
# appended to the file $1. The outputs of earlier commands (out-*, one/, two/) are removed and the
# page cache's dirty data is written out first, so that no command pays for freeing or writing
# what another one wrote.
timed() {
    out="$1"
    shift
    rm -rf out-* one two
    mkdir one two
    sync
    /usr/bin/time -f "%e %M %U %S" -o "$work/.time" "$@" >/dev/null 2>&1
    awk '{ printf "%s %s %.2f %.2f\n", $1, $2, $3 + $4, $3 }' "$work/.time" >>"$out"
}

median() { # column $2 of file $1
    sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
