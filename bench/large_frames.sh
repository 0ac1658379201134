#!/usr/bin/env bash
# Converts single large frames (by default 30000 × 30000 8-bit grey: 900 MB of pixels) with
# folionic under GNU time and prints a table of peak memory, time and output size. Frames this
# large are read by rows straight into their Flate image streams, so the peak stays far below
# the size of the pixels. Three files of a few hundred bytes that claim the same size (a TIFF,
# a PNG, a JPEG) are to be refused from what they hold, in little memory and time.
#
# Run by hand, never by CI; it asserts nothing. The frames are written once, deterministically,
# by build/bin/large_frames (a TIFF with Deflate strips, one with LZW strips, a PNG) and kept in
# the data folder (about 1 GB for the default side).
#
#   bench/large_frames.sh                         # 30000 × 30000
#   bench/large_frames.sh --side 12000 --data /var/tmp/large
#
# folionic, its options server and comcall are copied into a program folder of the bench's own
# and registered in a settings store of its own, with a profile that writes colour and grey
# pages with Flate.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
built="$repo/build/bin"
data="${TMPDIR:-/tmp}/folionic-large"
side=30000

while [ $# -gt 0 ]; do
    case "$1" in
    --side) side="$2"; shift ;;
    --data) data="$2"; shift ;;
    --built) built=$(realpath "$2"); shift ;;
    -h | --help) sed -n '2,19p' "$0"; exit 0 ;;
    *) echo "large_frames.sh: unknown argument $1" >&2; exit 1 ;;
    esac
    shift
done

for tool in "$built/folionic" "$built/large_frames" /usr/bin/time; do
    [ -x "$tool" ] || { echo "large_frames.sh: no $tool (build folionic and large_frames)" >&2; exit 1; }
done

frames="$data/$side"
work="$data/work"
mkdir -p "$frames" "$work"
"$built/large_frames" "$frames" "$side"

bin="$work/bin"
rm -rf "$bin" && mkdir -p "$bin"
cp "$built/folionic" "$built/libtallowray.so" "$built/comcall" "$built/regsvr" "$bin/"
export XDG_CONFIG_HOME="$work/config"
"$bin/regsvr" "$bin/libtallowray.so" >/dev/null
(
    cd "$bin"
    "$bin/comcall" Tallowray AddProfile lossless >/dev/null
    "$bin/comcall" Tallowray SetActual 1 -- ColorImageCompression=0 -- UpdateProfile >/dev/null
)

echo "| frame | file bytes | peak MB | wall | output MB | result |"
echo "|---|---|---|---|---|---|"
for name in grey-deflate.tif grey-lzw.tif grey.png bomb.tif bomb.png bomb.jpg; do
    out="$work/${name%.*}-${name##*.}.pdf"
    rm -f "$out"
    result=written
    if ! /usr/bin/time -v -o "$work/time.txt" "$bin/folionic" -s lossless "$frames/$name" \
        -o "$out" >"$work/run.txt" 2>&1; then
        # The first line that says why; the bombs are to be refused this way.
        result=$(grep -m1 -E 'Cannot|Nothing' "$work/run.txt" | sed "s|$frames/||" || true)
        result="refused: ${result:-$(head -n1 "$work/run.txt")}"
    fi
    peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
    printf '| %s | %d | %d | %s | %d | %s |\n' "$name" "$(stat -c %s "$frames/$name")" \
        "$((peak_kb >> 10))" "$wall" "$(($(stat -c %s "$out" 2>/dev/null || echo 0) >> 20))" \
        "$result"
done
