# Helpers for benchmark job scripts (bench/jobs/*.sh). Source it first:
#   source "$(dirname "$0")/../lib.sh"
# It gives each job a fresh temporary directory, $BENCH_TMP, removed when the job exits.
# The protocol between a job and bench/run is described in bench/README.md.

: "${KESTRUNE_BENCH_BIN:?jobs are run through bench/run, which builds the drivers and sets KESTRUNE_BENCH_BIN}"
: "${KESTRUNE_BENCH_RUNS:=5}"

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

# Runs a command with its output discarded and prints the wall-clock seconds it took.
bench_seconds() {
    local start end
    start=$EPOCHREALTIME
    "$@" >/dev/null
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
