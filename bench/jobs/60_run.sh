#!/usr/bin/env bash
# An in-place run of 100,000 renames (plan and history included) against the Debian rename tool
# doing the same renames in one process, then the undo of it against the same tool renaming back.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

files=100000
dir="$BENCH_TMP/photos"
mkdir -p "$dir"
bench_log "making $files files in $dir"
perl -e 'for my $i (1 .. $ARGV[1]) {
    open(my $f, ">", sprintf("%s/IMG_%06d.jpg", $ARGV[0], $i)) or die "$!";
    print $f "photo $i\n"; close($f) }' "$dir" "$files"
count="$BENCH_TMP/count"

check() {
    local got
    got="$(tail -n 1 "$count")"
    if [ "$got" != "$files" ]; then
        echo "bench_runner $1 did $got items, expected $files" >&2
        return 1
    fi
}
tool_rename() {
    (cd "$dir" && find . -type f -print0 | rename -0 "$1")
}

ours_run() {
    "$KESTRUNE_BENCH_BIN/bench_runner" rename "$dir" 2>"$count"
    check rename
}
tool_run() {
    bench_seconds tool_rename 's/IMG_/photo_/'
    tool_rename 's/photo_/IMG_/'
}
ours_undo() {
    "$KESTRUNE_BENCH_BIN/bench_runner" undo "$dir" 2>"$count"
    check undo
}
tool_undo() {
    tool_rename 's/IMG_/photo_/'
    bench_seconds tool_rename 's/photo_/IMG_/'
}

bench_compare "in-place run of 100k renames" "rename (one process)" ours_run tool_run
bench_compare "undo of 100k renames" "rename back (one process)" ours_undo tool_undo
