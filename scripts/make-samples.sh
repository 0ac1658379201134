#!/usr/bin/env bash
# Makes the small sample images in samples/ that the main job converts: one of every kind
# the converter reads. Run it again after changing it; the results are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
im=convert-im6.q16
out=samples
mkdir -p "$out/photos" "$out/scans"

# A colour photo stand-in as JPEG at 150 dpi, and the same picture as a 24-bit PNG at 96 dpi.
"$im" -size 300x200 gradient:'#1e64c8-#f0c828' \
    -fill '#c83232' -draw 'circle 150,100 150,40' \
    -fill white -pointsize 28 -gravity center -annotate 0 'Folionic' \
    -density 150 -units PixelsPerInch -quality 90 -sampling-factor 2x2 "$out/photos/cover.jpg"
"$im" "$out/photos/cover.jpg" -density 96 -units PixelsPerInch -define png:exclude-chunks=date,time \
    "$out/photos/cover.png"

# An 8-bit palette BMP without any resolution.
"$im" -size 160x120 plasma:fractal -seed 7 -colors 16 -type Palette -density 0 \
    "BMP3:$out/photos/palette.bmp" 2>/dev/null || \
"$im" -size 160x120 xc:'#336699' -fill '#ffcc00' -draw 'rectangle 20,20 140,100' -colors 16 \
    -type Palette "BMP3:$out/photos/palette.bmp"

# A three-page bi-level fax-like TIFF at 200 dpi, G4 compressed.
pages=()
for i in 1 2 3; do
    "$im" -size 400x300 xc:white -fill black -pointsize 40 -gravity center \
        -annotate 0 "Page $i" -draw "rectangle 10,10 390,20" -monochrome \
        "$out/scans/page-$i.pbm"
    pages+=("$out/scans/page-$i.pbm")
done
"$im" "${pages[@]}" -density 200 -units PixelsPerInch -compress Group4 "$out/scans/scan.tif"
rm -f "${pages[@]}"

# A small enhanced metafile: a frame, a filled ellipse and a line, on a 1024 x 768 reference
# device of 320 x 240 millimetres.
python3 - "$out/drawing.emf" <<'PY'
import struct, sys

records = []

def record(kind, payload):
    records.append(struct.pack("<II", kind, 8 + len(payload)) + payload)

record(17, struct.pack("<I", 1))                                    # SETMAPMODE MM_TEXT
record(39, struct.pack("<IIII", 1, 0, 0xC86400, 0))                 # CREATEBRUSHINDIRECT 1: solid blue
record(38, struct.pack("<IIiiI", 2, 0, 4, 0, 0x3232C8))             # CREATEPEN 2: 4 px red
record(37, struct.pack("<I", 1))                                    # SELECTOBJECT brush
record(37, struct.pack("<I", 2))                                    # SELECTOBJECT pen
record(43, struct.pack("<iiii", 40, 40, 984, 728))                  # RECTANGLE
record(42, struct.pack("<iiii", 312, 184, 712, 584))                # ELLIPSE
record(27, struct.pack("<ii", 40, 40))                              # MOVETOEX
record(54, struct.pack("<ii", 984, 728))                            # LINETO
record(14, struct.pack("<III", 0, 16, 20))                          # EOF

header_size = 108
body = b"".join(records)
total = header_size + len(body)
header = struct.pack(
    "<II4i4iIIIIHHIIIiiiiIIIii",
    1, header_size,
    0, 0, 1023, 767,                # bounds (device pixels)
    0, 0, 31999, 23999,             # frame (0.01 mm)
    0x464D4520, 0x10000, total, len(records) + 1, 3, 0,
    0, 0, 0,                        # description count/offset, palette entries
    1024, 768,                      # reference device in pixels
    320, 240,                       # ... and in millimetres
    0, 0, 0,                        # pixel format, OpenGL
    320000, 240000,                 # ... and in micrometres
)
assert len(header) == header_size, len(header)
with open(sys.argv[1], "wb") as f:
    f.write(header + body)
PY
ls -l "$out" "$out"/*
