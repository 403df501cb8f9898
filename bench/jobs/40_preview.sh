#!/usr/bin/env bash
# Previewing 100,000 file items in 100 folders (validation included):
#  - with a typical rule set (regular-expression replace, prefix, numbering, case, character
#    cleaning), timed in the engine and as the whole kestrune-cli program, against the Debian rename
#    tool's one-process dry run of an equivalent Perl expression;
#  - with the date/time rule only, against rename's dry run stamping the modification date;
#  - the peak memory of kestrune-cli previewing the 100,000 items, against that of rename.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

tree="$BENCH_TMP/tree"
folders=100
files=1000 # per folder
cli="$(bench_cli)"

names=()
for ((i = 0; i < files / 4; i++)); do
    names+=("IMG_$((1000 + i)).JPG" "照片  第$i张.jpeg" "Report--final $i.PDF" "会议__记录 $i.docx")
done
bench_albums "$tree" "$folders" "${names[@]}"
expected="$((folders * files)) $((folders * files))" # items, changed names

typical="$BENCH_TMP/typical.json"
cat >"$typical" <<'JSON'
{
    "case": {"enabled": true, "case_type": "lower"},
    "char_clean": {"enabled": true},
    "numbering": {"enabled": true, "padding": 6},
    "prefix_suffix": {"enabled": true, "prefix": "2024_"},
    "replace": {"enabled": true, "use_regex": true, "find_text": "img_(\\d+)", "replace_text": "photo_\\1"}
}
JSON
datetime="$BENCH_TMP/datetime.json"
echo '{"datetime": {"enabled": true}}' >"$datetime"

# The same work on the last path component: lower case, runs of white space and of -/_ collapsed,
# a counter and a prefix before the name, the regular expression, the extension kept.
typical_perl='s{[^/]+$}{my $b = lc $&; $b =~ s/\s+/ /g; $b =~ s/[-_]{2,}/_/g;
    my ($s, $e) = $b =~ /^(.*?)(\.[^.]*)?$/; $s = sprintf("2024_%06d_%s", ++$::n, $s);
    $s =~ s/img_(\d+)/photo_$1/; $s . ($e // "")}e'
datetime_perl='require POSIX; s{[^/]+$}{POSIX::strftime("%Y%m%d_", localtime((lstat)[9])) . $&}e'

count="$BENCH_TMP/count"
engine_preview() { # RULES
    "$KESTRUNE_BENCH_BIN/bench_preview" "$tree" "$1" 2>"$count"
    if [ "$(cat "$count")" != "$expected" ]; then
        echo "bench_preview: $(cat "$count") (items, changed), expected $expected" >&2
        return 1
    fi
}
rename_dry_run() { # PERL
    local start end
    start=$EPOCHREALTIME
    find "$tree" -type f -print0 | rename -0 -n "$1" >/dev/null 2>&1
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}

ours_typical() { engine_preview "$typical"; }
ref_typical() { rename_dry_run "$typical_perl"; }
bench_compare "preview 100k, typical rules" "rename -0 -n" ours_typical ref_typical

ours_cli() {
    local lines start end
    start=$EPOCHREALTIME
    lines=$("$cli" preview --scan --filter files_only --rules "$typical" "$tree" 2>/dev/null | wc -l)
    end=$EPOCHREALTIME
    if [ "$lines" != "$((folders * files))" ]; then
        echo "kestrune-cli printed $lines lines, expected $((folders * files))" >&2
        return 1
    fi
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
}
bench_compare "kestrune-cli preview 100k, typical" "rename -0 -n" ours_cli ref_typical

ours_datetime() { engine_preview "$datetime"; }
ref_datetime() { rename_dry_run "$datetime_perl"; }
bench_compare "preview 100k, date/time rule" "rename -0 -n" ours_datetime ref_datetime

cli_rss=()
rename_rss=()
for ((i = 1; i <= KESTRUNE_BENCH_RUNS; i++)); do
    cli_rss+=("$(bench_peak_mb "$cli" preview --scan --filter files_only --rules "$typical" "$tree")")
    rename_rss+=("$(bench_peak_mb bash -c 'find "$1" -type f -print0 | rename -0 -n "$2"' _ "$tree" "$typical_perl")")
    bench_log "run $i: kestrune-cli ${cli_rss[-1]} MB, rename ${rename_rss[-1]} MB"
done
bench_result "peak memory, kestrune-cli preview 100k" "$(bench_median "${cli_rss[@]}")" \
    "rename -0 -n" "$(bench_median "${rename_rss[@]}")" MB
