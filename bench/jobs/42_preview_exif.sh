#!/usr/bin/env bash
# Previewing 2,000 JPEGs that carry EXIF tags with the EXIF rule (date, time and camera from the
# tags) as a whole kestrune-cli process, against exiv2 -g printing the same tags of the same files.
# Inside one process, labelled as such, the second preview of the same list, which reads no file
# again (the results are kept per path, size and modification time).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

photos="$BENCH_TMP/photos"
folders=20
per_folder=100
command -v exiv2 >/dev/null || { echo "exiv2 is not installed (scripts/setup.sh bench)" >&2; exit 1; }

# An 8x8 grey JPEG, given its tags once and copied.
base="$BENCH_TMP/base.jpg"
base64 -d >"$base" <<'JPEG'
/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBkeFxlZ2P/wAALCAAIAAgBAREA/8QAFAABAAAAAAAAAAAAAAAAAAAAAf/EABQQAQAAAAAAAAAAAAAAAAAAAAD/2gAIAQEAAD8AH//Z
JPEG
exiv2 -M"set Exif.Image.Model Kestrune X100" -M"set Exif.Image.DateTime 2023:05:01 10:20:30" \
    -M"set Exif.Photo.DateTimeOriginal 2023:05:01 10:20:30" \
    -M"set Exif.Photo.DateTimeDigitized 2023:05:01 10:20:31" "$base"
bench_log "making $((folders * per_folder)) JPEGs with EXIF tags in $photos"
files=()
for ((f = 0; f < folders; f++)); do
    mkdir -p "$photos/旅行 $f"
    for ((p = 0; p < per_folder; p++)); do
        files+=("$photos/旅行 $f/IMG_$((f * per_folder + p)).jpg")
    done
done
for file in "${files[@]}"; do
    cp "$base" "$file"
done

rules="$BENCH_TMP/exif.json"
echo '{"exif": {"enabled": true, "field_order": ["date", "time", "camera", "original"], "include_camera": true}}' \
    >"$rules"
expected="${#files[@]} ${#files[@]}"
count="$BENCH_TMP/count"

cli="$(bench_cli)"
pending=$("$cli" preview --scan --filter files_only --rules "$rules" "$photos" 2>/dev/null |
    awk -F '\t' '$3 == "pending" && $2 ~ /^2023/ { n++ } END { print n + 0 }')
if [ "$pending" != "${#files[@]}" ]; then
    echo "kestrune-cli preview: $pending of ${#files[@]} names made from the tags" >&2
    exit 1
fi
ours_first() { bench_seconds "$cli" preview --scan --filter files_only --rules "$rules" "$photos"; }
ours_second() {
    "$KESTRUNE_BENCH_BIN/bench_preview" "$photos" "$rules" 2 2>"$count"
    if [ "$(cat "$count")" != "$expected" ]; then
        echo "bench_preview: $(cat "$count") (items, changed), expected $expected" >&2
        return 1
    fi
}
reference() {
    bench_seconds exiv2 -q -g Exif.Image.Model -g Exif.Image.DateTime -g Exif.Photo.DateTimeOriginal \
        -g Exif.Photo.DateTimeDigitized "${files[@]}"
}

bench_compare "kestrune-cli preview 2k JPEGs, EXIF rule" "exiv2 -g" ours_first reference
bench_alone "in-process: second preview 2k JPEGs (kept)" ours_second
