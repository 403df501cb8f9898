#!/usr/bin/env bash
# kestrune-cli renaming the files of a tree of 1,000 folders (100k and 1M files) in place (a prefix;
# listing, preview, plan, renames and the undo journal included), and its undo from the journal in a
# second process, each against the floor: a bare loop of renameat2(RENAME_NOREPLACE) over the same
# renames (bench/rename_floor.c), whose list of names is made before the timing.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

cli="$(bench_cli)"
floor="$(bench_driver rename_floor)"
export XDG_DATA_HOME="$BENCH_TMP/data" # the undo journal

rules="$BENCH_TMP/prefix.json"
echo '{"prefix_suffix": {"enabled": true, "prefix": "2024_"}}' >"$rules"

for size in "${bench_sizes[@]}"; do
    tree="$(bench_tree "$size")"
    files="$(bench_file_count "$size")"
    forward="$BENCH_TMP/forward-$size"
    back="$BENCH_TMP/back-$size"
    # The same renames as the run (the prefix, the extension in lower case): old path, new path,
    # NUL-terminated, and the pairs the other way.
    find "$tree" -type f -print0 |
        perl -0 -ne 'chomp; my ($d, $n) = m{^(.*)/([^/]+)$}; $n =~ s/(\.[^.]*)$/lc $1/e;
            print "$_\0$d/2024_$n\0"' >"$forward"
    perl -0 -ne 'chomp; push @p, $_; if (@p == 2) { print "$p[1]\0$p[0]\0"; @p = () }' "$forward" >"$back"
    sample="$(find "$tree" -type f -name '*.jpeg' -print -quit)"
    renamed="$(dirname "$sample")/2024_$(basename "$sample")"

    cli_run() {
        "$cli" run --in-place --scan --filter files_only --rules "$rules" "$tree" >/dev/null 2>&1
        [ -e "$renamed" ] || { echo "kestrune-cli run did not rename everything" >&2; return 1; }
    }
    cli_undo() {
        "$cli" undo >/dev/null
        [ -e "$sample" ] && [ ! -e "$renamed" ] || { echo "kestrune-cli undo did not restore everything" >&2; return 1; }
    }
    floor_run() { "$floor" "$forward" 2>/dev/null; }
    floor_back() { "$floor" "$back" 2>/dev/null; }

    # Until both rows are done the tree is in use: a job that fails on the way leaves it to be made anew.
    rm -f -- "$tree.complete"
    ours_run() { bench_seconds cli_run && cli_undo; }
    ref_run() { bench_seconds floor_run && floor_back; }
    bench_compare "kestrune-cli run --in-place $size" "renameat2 floor" ours_run ref_run

    ours_undo() { cli_run && bench_seconds cli_undo; }
    ref_undo() { floor_run && bench_seconds floor_back; }
    bench_compare "kestrune-cli undo $size (journal)" "renameat2 floor" ours_undo ref_undo
    : >"$tree.complete"
done
