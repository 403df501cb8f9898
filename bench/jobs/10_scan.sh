#!/usr/bin/env bash
# Scanning a tree of 100,000 files in 1,000 folders: FileLoader::load_directory against
# find -printf reading the same status fields (kind, size, three times, path). Warm cache.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

tree="$BENCH_TMP/tree"
folders=10   # top-level folders, each holding 99 sub-folders: 1,000 folders in all
files=100    # files per folder, names of mixed scripts, letter cases and extensions

names=()
for ((i = 0; i < files / 4; i++)); do
    names+=("IMG_$((1000 + i)).JPG" "照片_$i.jpeg" "Report $i.pdf" "文档-$i.TXT")
done
bench_log "making $((folders * 100)) folders with $((folders * 100 * files)) files in $tree"
mkdir -p "$tree"
for ((t = 0; t < folders; t++)); do
    top="$tree/项目$t"
    for ((s = 0; s < 99; s++)); do
        mkdir -p "$top/Sub $s"
        (cd "$top/Sub $s" && touch -- "${names[@]}")
    done
    (cd "$top" && touch -- "${names[@]}")
done

expected=$((folders * 100 + folders * 100 * files))
count="$BENCH_TMP/count"

ours() {
    "$KESTRUNE_BENCH_BIN/bench_scan" "$tree" 2>"$count"
    if [ "$(cat "$count")" != "$expected" ]; then
        echo "bench_scan listed $(cat "$count") items, expected $expected" >&2
        return 1
    fi
}
reference() {
    bench_seconds find "$tree" -printf '%y %s %C@ %T@ %A@ %p\n'
}

bench_compare "scan 100k files in 1k folders" "find -printf" ours reference
