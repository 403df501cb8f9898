# Helpers for benchmark job scripts (bench/jobs/*.sh). Source it first:
#   source "$(dirname "$0")/../lib.sh"
# It gives each job a fresh temporary directory, $BENCH_TMP, removed when the job exits.
# The protocol between a job and bench/run is described in bench/README.md.

: "${KESTRUNE_BENCH_BIN:?jobs are run through bench/run, which builds the drivers and sets KESTRUNE_BENCH_BIN}"
: "${KESTRUNE_BENCH_RUNS:=5}"
: "${KESTRUNE_BENCH_SIZES:=100k}"

BENCH_TMP="$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench.XXXXXX")"
trap 'rm -rf -- "$BENCH_TMP"' EXIT

# Progress and diagnostics go to standard error; standard output is kept for RESULT lines.
bench_log() {
    printf '  %s\n' "$*" >&2
}

# bench_albums TREE FOLDERS NAME...: makes the folders "TREE/相册 0" to "TREE/相册 FOLDERS-1", each
# holding an empty file of every NAME.
bench_albums() {
    local tree="$1" folders="$2" f
    shift 2
    bench_log "making $folders folders with $((folders * $#)) files in $tree"
    for ((f = 0; f < folders; f++)); do
        mkdir -p "$tree/相册 $f"
        (cd "$tree/相册 $f" && touch -- "$@")
    done
}

# The list sizes the jobs measure, as words: 100k (100 files in each of 1,000 folders) and 1m (1,000
# in each). bench/run --quick gives 100k only.
read -r -a bench_sizes <<<"$KESTRUNE_BENCH_SIZES"

# Files per folder of a list size; there are always 1,000 folders.
bench_files_per_folder() {
    case "$1" in
        100k) echo 100 ;;
        1m) echo 1000 ;;
        *) echo "unknown list size $1" >&2; return 1 ;;
    esac
}

# bench_make_tree TREE FILES [BYTES]: makes the folders "TREE/相册 0" to "TREE/相册 999", each holding
# FILES files named in four styles (camera names, Chinese names with runs of spaces, mixed case with
# runs of - and _), of BYTES bytes each (default 0). One process makes them all.
bench_make_tree() {
    local tree="$1" files="$2" bytes="${3:-0}"
    bench_log "making 1000 folders with $((1000 * files)) files of $bytes bytes in $tree"
    mkdir -p "$tree"
    perl -e '
        my ($tree, $files, $bytes) = @ARGV;
        my $content = "k" x $bytes;
        for my $f (0 .. 999) {
            my $dir = "$tree/相册 $f";
            mkdir $dir or die "$dir: $!";
            for my $i (0 .. $files / 4 - 1) {
                for my $name (sprintf("IMG_%d.JPG", 1000 + $i), "照片  第${i}张.jpeg", "Report--final $i.PDF",
                              "会议__记录 $i.docx") {
                    open(my $fh, ">", "$dir/$name") or die "$dir/$name: $!";
                    print $fh $content;
                    close($fh);
                }
            }
        }' "$tree" "$files" "$bytes"
}

# bench_tree SIZE: prints the path of the shared tree of that list size (empty files), made on first
# use. bench/run keeps it for every job of the run and removes it at the end; a job that changes it
# must leave it as it found it.
bench_tree() {
    local size="$1" files
    files="$(bench_files_per_folder "$size")"
    local root="${KESTRUNE_BENCH_DATA:-$BENCH_TMP}"
    local tree="$root/tree-$size"
    if [ ! -e "$tree.complete" ]; then
        rm -rf -- "$tree"
        bench_make_tree "$tree" "$files" >&2
        : >"$tree.complete"
    fi
    printf '%s\n' "$tree"
}

# The number of items of a list size: its files alone, or its files and folders.
bench_file_count() {
    echo $((1000 * $(bench_files_per_folder "$1")))
}

# Prints the path of a driver that bench/run built; fails when it is not there.
bench_driver() {
    local bin="$KESTRUNE_BENCH_BIN/$1"
    [ -x "$bin" ] || { echo "$1 not built at $bin" >&2; return 1; }
    printf '%s\n' "$bin"
}

# Prints the path of the kestrune-cli built beside the drivers; fails when it is not there.
bench_cli() {
    local cli="$KESTRUNE_BENCH_BIN/../cli/kestrune-cli"
    [ -x "$cli" ] || { echo "kestrune-cli not built at $cli" >&2; return 1; }
    printf '%s\n' "$cli"
}

# Runs a command with its output discarded and prints its peak resident memory in MB, as GNU time
# reports it (maximum RSS in KB).
bench_peak_mb() {
    /usr/bin/time -o "$BENCH_TMP/rss" -f %M "$@" >/dev/null 2>&1
    awk '{ printf "%.1f\n", $1 / 1024 }' "$BENCH_TMP/rss"
}

# bench_alone NAME FUNCTION [UNIT]: a figure with no reference tool (an in-process time, a
# window's longest block). FUNCTION prints one figure as its last line; it is run once to warm
# caches, then KESTRUNE_BENCH_RUNS times, and the median is reported.
bench_alone() {
    local name="$1" fn="$2" unit="${3:-s}" values=() i
    "$fn" >/dev/null
    for ((i = 1; i <= KESTRUNE_BENCH_RUNS; i++)); do
        values+=("$("$fn" | tail -n 1)")
        bench_log "run $i: ${values[-1]} $unit"
    done
    bench_result "$name" "$(bench_median "${values[@]}")" - - "$unit"
}

# Runs a command (or a shell function, for a pipeline or a command with checks) with its output
# discarded and prints the wall-clock seconds it took.
bench_seconds() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null || return
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

# The median of the numbers given as arguments.
bench_median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "nan"; exit }
        if (NR % 2) { printf "%.6f\n", v[(NR + 1) / 2] } else { printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 } }'
}

# Prints one result line for bench/run. UNIT defaults to s (seconds); REF_NAME and REF may be "-"
# when the job has no reference tool.
bench_result() {
    local name="$1" ours="$2" ref_name="$3" ref="$4" unit="${5:-s}"
    printf 'RESULT\t%s\t%s\t%s\t%s\t%s\n' "$name" "$ours" "$ref_name" "$ref" "$unit"
}

# bench_compare NAME REF_NAME OURS_FUNCTION REF_FUNCTION
# Each function does one run of the work and prints the seconds it took as its last line of output.
# Both are run once to warm caches, then KESTRUNE_BENCH_RUNS times each, alternating, so that both
# see the same machine; the medians are reported as one result.
bench_compare() {
    local name="$1" ref_name="$2" ours_fn="$3" ref_fn="$4"
    local ours=() refs=() i t
    "$ours_fn" >/dev/null
    "$ref_fn" >/dev/null
    for ((i = 1; i <= KESTRUNE_BENCH_RUNS; i++)); do
        t=$("$ours_fn" | tail -n 1)
        ours+=("$t")
        t=$("$ref_fn" | tail -n 1)
        refs+=("$t")
        bench_log "run $i: ours $(printf '%s' "${ours[-1]}") s, $ref_name ${refs[-1]} s"
    done
    bench_result "$name" "$(bench_median "${ours[@]}")" "$ref_name" "$(bench_median "${refs[@]}")"
}
