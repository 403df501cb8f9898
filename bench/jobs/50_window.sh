#!/usr/bin/env bash
# The window (offscreen) on a tree of 1,000 folders (100k and 1M files), measured by an event-loop lag
# probe inside the window's process (a 5 ms timer; the longest gap between its ticks is the longest
# time a click or key would wait): while loading, while a key typed into a rule field reaches the new
# names (the typical rule set of 40_preview), while a run renames every item in place and while its
# undo moves them back; the time from that key to the new names on screen; the window's peak memory
# through all of it. The target for every block is 0.05 s.
# Inside one process, labelled as such (100k only): loading against the scan alone, filling the table,
# a preview pass of the window against the engine's own pass over the same items, a tick and a page of
# scrolling.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

window_driver="$(bench_driver bench_window)"
scan_driver="$(bench_driver bench_scan)"
export XDG_DATA_HOME="$BENCH_TMP/data" # the undo journal of the window's runs

for size in "${bench_sizes[@]}"; do
    tree="$(bench_tree "$size")"
    expected=$((1000 + $(bench_file_count "$size")))
    rm -f -- "$tree.complete" # renamed and back in every run: made anew if a run fails on the way
    loads=()
    typings=()
    runs=()
    undos=()
    shown=()
    rss=()
    for ((i = 1; i <= KESTRUNE_BENCH_RUNS; i++)); do
        /usr/bin/time -o "$BENCH_TMP/rss" -f %M "$window_driver" lag "$tree" "$expected" \
            >"$BENCH_TMP/lag" 2>"$BENCH_TMP/count"
        read -r load typing run undo names <"$BENCH_TMP/lag"
        loads+=("$load")
        typings+=("$typing")
        runs+=("$run")
        undos+=("$undo")
        shown+=("$names")
        rss+=("$(awk '{ printf "%.1f\n", $1 / 1024 }' "$BENCH_TMP/rss")")
        bench_log "run $i: longest block loading $load s, typing $typing s, running $run s, undoing $undo s;" \
            "new names after $names s; peak ${rss[-1]} MB"
    done
    : >"$tree.complete"
    bench_result "window: longest block while loading $size" "$(bench_median "${loads[@]}")" - -
    bench_result "window: longest block while typing, $size listed" "$(bench_median "${typings[@]}")" - -
    bench_result "window: longest block while running $size in place" "$(bench_median "${runs[@]}")" - -
    bench_result "window: longest block while undoing $size" "$(bench_median "${undos[@]}")" - -
    bench_result "window: key to new names on screen, $size listed" "$(bench_median "${shown[@]}")" - -
    bench_result "window: peak memory, $size loaded, run and undone" "$(bench_median "${rss[@]}")" - - MB
done

# The in-process rows, on the first list size.
tree="$(bench_tree "${bench_sizes[0]}")"
expected=$((1000 + $(bench_file_count "${bench_sizes[0]}")))
count="$BENCH_TMP/count"
window() { # MODE: one mode of the driver, checked to have worked on the whole list
    "$window_driver" "$1" "$tree" "${@:2}" 2>"$count"
    if [ "$(tail -n 1 "$count")" != "$expected" ]; then
        echo "bench_window $1 listed $(tail -n 1 "$count") items, expected $expected" >&2
        return 1
    fi
}
load() { window load; }
scan() { "$scan_driver" "$tree" 2>/dev/null; }
table() { window table; }
preview() { window preview; }
engine() { window engine; }
bench_compare "in-process: window load ${bench_sizes[0]} into the table" "in-process: load_directory" load scan
bench_compare "in-process: fill the table with ${bench_sizes[0]}, no preview" "in-process: load_directory" table scan
bench_compare "in-process: preview pass of the window, ${bench_sizes[0]}" "in-process: preview_rename" preview engine
for mode in tick scroll; do
    step() { window "$mode" | tail -n 1; }
    bench_alone "in-process: $mode on a list of ${bench_sizes[0]} (one step)" step
done
