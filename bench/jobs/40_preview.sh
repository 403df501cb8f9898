#!/usr/bin/env bash
# Previewing the files of a tree of 1,000 folders (100k and 1M files) as a whole kestrune-cli process
# (list, rules, validation, output), against the Debian rename tool's one-process dry run of an
# equivalent Perl expression over find -print0; both write to /dev/null:
#  - with a typical rule set (regular-expression replace, prefix, numbering, case, character
#    cleaning);
#  - with the date/time rule only, against rename stamping the modification date;
#  - the peak memory of both (GNU time), and kestrune-cli's peak memory per item.
# Also RenameEngine::preview_rename alone inside one process, labelled as such.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

cli="$(bench_cli)"
preview_driver="$(bench_driver bench_preview)"

typical="$BENCH_TMP/typical.json"
cat >"$typical" <<'JSON'
{
    "case": {"enabled": true, "case_type": "lower"},
    "char_clean": {"enabled": true},
    "numbering": {"enabled": true, "padding": 7},
    "prefix_suffix": {"enabled": true, "prefix": "2024_"},
    "replace": {"enabled": true, "use_regex": true, "find_text": "img_(\\d+)", "replace_text": "photo_\\1"}
}
JSON
datetime="$BENCH_TMP/datetime.json"
echo '{"datetime": {"enabled": true}}' >"$datetime"

# The same work on the last path component: lower case, runs of white space and of -/_ collapsed,
# a counter and a prefix before the name, the regular expression, the extension kept.
typical_perl='s{[^/]+$}{my $b = lc $&; $b =~ s/\s+/ /g; $b =~ s/[-_]{2,}/_/g;
    my ($s, $e) = $b =~ /^(.*?)(\.[^.]*)?$/; $s = sprintf("2024_%07d_%s", ++$::n, $s);
    $s =~ s/img_(\d+)/photo_$1/; $s . ($e // "")}e'
datetime_perl='require POSIX; s{[^/]+$}{POSIX::strftime("%Y%m%d_", localtime((lstat)[9])) . $&}e'

rename_dry_run() { # TREE PERL
    find "$1" -type f -print0 | rename -0 -n "$2" >/dev/null 2>&1
}

for size in "${bench_sizes[@]}"; do
    tree="$(bench_tree "$size")"
    files="$(bench_file_count "$size")"
    for rules in "$typical" "$datetime"; do
        pending=$("$cli" preview --scan --filter files_only --rules "$rules" "$tree" 2>/dev/null |
            awk -F '\t' '$3 == "pending" && $2 != "" { n++ } END { print n + 0 }')
        if [ "$pending" != "$files" ]; then
            echo "kestrune-cli preview: $pending of $files items pending with $(basename "$rules")" >&2
            exit 1
        fi
    done

    ours_typical() { bench_seconds "$cli" preview --scan --filter files_only --rules "$typical" "$tree"; }
    ref_typical() { bench_seconds rename_dry_run "$tree" "$typical_perl"; }
    bench_compare "kestrune-cli preview $size, typical rules" "rename -0 -n" ours_typical ref_typical

    ours_datetime() { bench_seconds "$cli" preview --scan --filter files_only --rules "$datetime" "$tree"; }
    ref_datetime() { bench_seconds rename_dry_run "$tree" "$datetime_perl"; }
    bench_compare "kestrune-cli preview $size, date/time rule" "rename -0 -n" ours_datetime ref_datetime

    cli_rss=()
    rename_rss=()
    for ((i = 1; i <= KESTRUNE_BENCH_RUNS; i++)); do
        cli_rss+=("$(bench_peak_mb "$cli" preview --scan --filter files_only --rules "$typical" "$tree")")
        rename_rss+=("$(bench_peak_mb bash -c 'find "$1" -type f -print0 | rename -0 -n "$2"' _ "$tree" "$typical_perl")")
        bench_log "run $i: kestrune-cli ${cli_rss[-1]} MB, rename ${rename_rss[-1]} MB"
    done
    cli_mb="$(bench_median "${cli_rss[@]}")"
    bench_result "peak memory, kestrune-cli preview $size" "$cli_mb" "rename -0 -n" \
        "$(bench_median "${rename_rss[@]}")" MB
    bench_result "peak memory per item, kestrune-cli preview $size" \
        "$(awk -v mb="$cli_mb" -v n="$files" 'BEGIN { printf "%.1f\n", mb * 1048576 / n }')" - - B

    in_process() {
        local count
        count="$("$preview_driver" "$tree" "$typical" 2>&1 >"$BENCH_TMP/seconds")"
        [ "$count" = "$files $files" ] || { echo "bench_preview: $count (items, changed), expected $files" >&2; return 1; }
        cat "$BENCH_TMP/seconds"
    }
    bench_alone "in-process: preview_rename $size, typical rules" in_process
done
