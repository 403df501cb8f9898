#!/usr/bin/env bash
# The engine's own share of an in-place run inside one process, labelled as such: execute_rename of
# 100,000 files in one folder (plan, renames and the undo journal), and undo_last_batch of it. There
# is no reference tool: the whole programs are measured by 44_cli_run_undo against the floor.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

runner="$(bench_driver bench_runner)"
files=100000
dir="$BENCH_TMP/photos"
mkdir -p "$dir"
bench_log "making $files files in $dir"
perl -e 'for my $i (1 .. $ARGV[1]) {
    open(my $f, ">", sprintf("%s/IMG_%06d.jpg", $ARGV[0], $i)) or die "$!";
    print $f "photo $i\n"; close($f) }' "$dir" "$files"

timed() { # MODE
    local count
    count="$("$runner" "$1" "$dir" 2>&1 >"$BENCH_TMP/seconds" | tail -n 1)"
    [ "$count" = "$files" ] || { echo "bench_runner $1 did $count items, expected $files" >&2; return 1; }
    cat "$BENCH_TMP/seconds"
}
in_place() { timed rename; }
undo() { timed undo; }

bench_alone "in-process: execute_rename 100k in one folder" in_place
bench_alone "in-process: undo_last_batch 100k in one folder" undo
