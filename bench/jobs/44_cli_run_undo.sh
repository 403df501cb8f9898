#!/usr/bin/env bash
# kestrune-cli renaming 100,000 files in place (a prefix; list, preview, plan, renames and the undo
# journal included), and its undo from the journal in a second process, against the Debian rename
# tool renaming the same files and back.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

tree="$BENCH_TMP/tree"
folders=100
files=1000 # per folder
cli="$(bench_cli)"
export XDG_DATA_HOME="$BENCH_TMP/data" # the undo journal

names=()
for ((i = 0; i < files / 2; i++)); do
    names+=("IMG_$((1000 + i)).jpg" "文档 $i.txt")
done
bench_albums "$tree" "$folders" "${names[@]}"
rules="$BENCH_TMP/prefix.json"
echo '{"prefix_suffix": {"enabled": true, "prefix": "2024_"}}' >"$rules"
renamed="$tree/相册 $((folders - 1))/2024_文档 $((files / 2 - 1)).txt"

cli_run() {
    "$cli" run --in-place --scan --filter files_only --rules "$rules" "$tree" >/dev/null 2>&1
    [ -e "$renamed" ] || { echo "kestrune-cli run did not rename everything" >&2; return 1; }
}
cli_undo() {
    "$cli" undo >/dev/null
    [ ! -e "$renamed" ] || { echo "kestrune-cli undo did not restore everything" >&2; return 1; }
}
rename_forward() {
    find "$tree" -type f -print0 | rename -0 's{/([^/]+)$}{/2024_$1}'
}
rename_back() {
    find "$tree" -type f -print0 | rename -0 's{/2024_([^/]+)$}{/$1}'
}
seconds_of() { # FUNCTION
    local start end
    start=$EPOCHREALTIME
    "$1"
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

ours_run() { seconds_of cli_run && cli_undo; }
ref_run() { seconds_of rename_forward && rename_back; }
bench_compare "kestrune-cli run --in-place 100k" "rename -0" ours_run ref_run

ours_undo() { cli_run && seconds_of cli_undo; }
ref_undo() { rename_forward && seconds_of rename_back; }
bench_compare "kestrune-cli undo 100k (journal)" "rename -0 back" ours_undo ref_undo
