#!/usr/bin/env bash
# The window on a list of 100,000 files: loading them into the table against the scan alone (the
# whole command, which also previews every item, and the table's own share; also both timed in one
# process); one preview pass after
# a rule change (the typical rule set of 40_preview) against the engine's own preview of the same
# items and rules; the time of one tick of a check box and of one page of scrolling.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

tree="$BENCH_TMP/tree"
folders=1000 # folders of 100 files each, one level below the root
names=()
for ((i = 0; i < 25; i++)); do
    names+=("IMG_$((1000 + i)).JPG" "照片_$i.jpeg" "Report $i.pdf" "文档-$i.TXT")
done
bench_albums "$tree" "$folders" "${names[@]}"
expected=$((folders + folders * 100))
count="$BENCH_TMP/count"

# Runs one mode of the driver and checks that it worked on the whole list.
window() {
    "$KESTRUNE_BENCH_BIN/bench_window" "$1" "$tree" "${@:2}" 2>"$count"
    if [ "$(tail -n 1 "$count")" != "$expected" ]; then
        echo "bench_window $1 listed $(tail -n 1 "$count") items, expected $expected" >&2
        return 1
    fi
}
scan() {
    "$KESTRUNE_BENCH_BIN/bench_scan" "$tree" 2>/dev/null
}
load() { window load; }
table() { window table; }
preview() { window preview; }
engine() { window engine; }

bench_compare "load 100k files into the table" "scan alone" load scan

# The same in one process after an untimed load, the order alternating: this VM's two processors
# differ in speed by a quarter, and separate processes may land on different ones.
loads=()
scans=()
for ((i = 1; i <= KESTRUNE_BENCH_RUNS; i++)); do
    order=$([ $((i % 2)) -eq 0 ] && echo load-first || echo scan-first)
    line="$(window paired "$order" | tail -n 1)"
    read -r s l <<<"$line"
    scans+=("$s")
    loads+=("$l")
    bench_log "run $i ($order): load $l s, scan alone $s s"
done
bench_result "load 100k files into the table (one process)" "$(bench_median "${loads[@]}")" \
    "scan alone (same process)" "$(bench_median "${scans[@]}")"
bench_compare "fill the table with 100k, no preview" "scan alone" table scan
bench_compare "preview pass of the window, 100k" "engine preview" preview engine

for mode in tick scroll; do
    times=()
    for ((i = 0; i < KESTRUNE_BENCH_RUNS; i++)); do
        times+=("$(window "$mode" | tail -n 1)")
    done
    bench_result "$mode on a list of 100k (one step)" "$(bench_median "${times[@]}")" - -
done

# Peak resident memory of the whole window holding the 100,000 items after a preview pass with the
# typical rules.
rss=()
for ((i = 0; i < KESTRUNE_BENCH_RUNS; i++)); do
    rss+=("$(bench_peak_mb "$KESTRUNE_BENCH_BIN/bench_window" preview "$tree")")
done
bench_result "peak memory, window with 100k after a preview" "$(bench_median "${rss[@]}")" - - MB
