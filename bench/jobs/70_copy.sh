#!/usr/bin/env bash
# A copy run of 100,000 small files into a target folder under new names, against
# cp --preserve=mode,timestamps copying the same folder in one process.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

files=100000
src="$BENCH_TMP/photos"
dst="$BENCH_TMP/copies"
mkdir -p "$src"
bench_log "making $files files of 1 KB in $src"
perl -e 'for my $i (1 .. $ARGV[1]) {
    open(my $f, ">", sprintf("%s/IMG_%06d.jpg", $ARGV[0], $i)) or die "$!";
    print $f substr(sprintf("%06d", $i) x 200, 0, 1024); close($f) }' "$src" "$files"
count="$BENCH_TMP/count"

ours() {
    rm -rf "$dst" && mkdir "$dst"
    "$KESTRUNE_BENCH_BIN/bench_runner" copy "$src" "$dst" 2>"$count"
    if [ "$(tail -n 1 "$count")" != "$files" ]; then
        echo "bench_runner copy did $(tail -n 1 "$count") items, expected $files" >&2
        return 1
    fi
}
reference() {
    rm -rf "$dst"
    bench_seconds cp -r --preserve=mode,timestamps "$src" "$dst"
}

bench_compare "copy run of 100k 1 KB files" "cp --preserve=mode,timestamps" ours reference
rm -rf "$dst"
