#!/usr/bin/env bash
# kestrune-cli copying the files of a tree of 1,000 folders (100k and 1M files of 1 KB) into one
# target folder under new names (a counter before each name, so that the names stay apart), as a
# whole process, against cp -r --preserve=mode,timestamps copying the same tree in one process.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

cli="$(bench_cli)"
export XDG_DATA_HOME="$BENCH_TMP/data" # the undo journal
dst="$BENCH_TMP/copies"
rules="$BENCH_TMP/numbered.json"
echo '{"numbering": {"enabled": true, "padding": 7}}' >"$rules"

for size in "${bench_sizes[@]}"; do
    src="$BENCH_TMP/photos-$size"
    bench_make_tree "$src" "$(bench_files_per_folder "$size")" 1024
    files="$(bench_file_count "$size")"

    ours() {
        rm -rf -- "$dst" && mkdir "$dst"
        local start end count
        start=$EPOCHREALTIME
        "$cli" run --copy-to "$dst" --scan --filter files_only --rules "$rules" "$src" >/dev/null 2>&1
        end=$EPOCHREALTIME
        count=$(find "$dst" -type f | wc -l)
        [ "$count" = "$files" ] || { echo "kestrune-cli copied $count files, expected $files" >&2; return 1; }
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
    }
    reference() {
        rm -rf -- "$dst"
        bench_seconds cp -r --preserve=mode,timestamps "$src" "$dst"
    }
    bench_compare "kestrune-cli run --copy-to $size, 1 KB files" "cp --preserve=mode,timestamps" ours reference
    rm -rf -- "$dst" "$src"
done
