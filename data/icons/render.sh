#!/usr/bin/env bash
# Renders the application icon into the PNG sizes of the hicolor theme (needs rsvg-convert from
# librsvg2-bin). The sizes up to 24 pixels come from the drawing made on a 16-pixel grid, which stays
# sharp where the full drawing would blur. Run it after changing either SVG and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")"
id=io.github.kestrune.Kestrune
for size in 16 22 24 32 48 64 128 256; do
    source_svg="$id.svg"
    [ "$size" -le 24 ] && source_svg="$id-small.svg"
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" "$source_svg" -o "hicolor/${size}x${size}/apps/$id.png"
done
