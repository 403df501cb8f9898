#!/usr/bin/env bash
# Scanning a tree of 1,000 folders (100k and 1M files) as a whole kestrune-cli process listing every
# folder and file with no rule (preview --scan), against find -printf reading the same five status
# fields (kind, size, three times) and printing every path. Warm cache; both write to /dev/null.
# Also the scanner alone inside one process (FileLoader::load_directory), labelled as such.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

cli="$(bench_cli)"
scan_driver="$(bench_driver bench_scan)"

for size in "${bench_sizes[@]}"; do
    tree="$(bench_tree "$size")"
    expected=$((1000 + $(bench_file_count "$size")))
    lines=$("$cli" preview --scan "$tree" 2>/dev/null | wc -l)
    if [ "$lines" != "$expected" ]; then
        echo "kestrune-cli preview --scan listed $lines items, expected $expected" >&2
        exit 1
    fi

    ours() { bench_seconds "$cli" preview --scan "$tree"; }
    reference() { bench_seconds find "$tree" -mindepth 1 -printf '%y %s %C@ %T@ %A@ %p\n'; }
    bench_compare "kestrune-cli scan $size (preview --scan, no rules)" "find -printf" ours reference

    in_process() {
        local count
        count="$("$scan_driver" "$tree" 2>&1 >"$BENCH_TMP/seconds")"
        [ "$count" = "$expected" ] || { echo "bench_scan listed $count items, expected $expected" >&2; return 1; }
        cat "$BENCH_TMP/seconds"
    }
    bench_alone "in-process: load_directory $size" in_process
done
