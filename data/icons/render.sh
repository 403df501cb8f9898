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
# The Windows icon: the same PNGs packed into one .ico (PNG-compressed entries, read since Windows Vista).
/usr/bin/python3 - "$id" <<'PY'
import struct, sys
app_id = sys.argv[1]
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [open(f"hicolor/{s}x{s}/apps/{app_id}.png", "rb").read() for s in sizes]
offset = 6 + 16 * len(sizes)
header = struct.pack("<HHH", 0, 1, len(sizes))
entries = b""
for size, data in zip(sizes, images):
    entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open("../windows/kestrune.ico", "wb") as ico:
    ico.write(header + entries + b"".join(images))
PY
