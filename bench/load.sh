#!/usr/bin/env bash
# Long jobs: a job of many mixed JPEG, PNG and G4 pages, and one TIFF of many G4 frames, each
# converted at two lengths (a tenth and the whole). Prints a table of peak memory, the most
# descriptors the process held open (sampled from /proc/PID/fd every 50 ms) and time. Peak
# memory and descriptors must not grow with the page count.
#
# Run by hand, never by CI; it asserts nothing. The inputs are made once, deterministically,
# and kept in the data folder.
#
#   bench/load.sh                  # 5,000 mixed pages, a 2,000-frame TIFF
#   bench/load.sh --pages 1000 --frames 400
#
# Needs GNU time, ImageMagick (convert-im6.q16) and tiffcp. folionic, its options server and
# comcall are copied into a program folder of the bench's own, registered in a settings store
# of its own, with a profile that copies JPEG data (DCT), writes other colour pages with Flate
# and bi-level pages with G4.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
built="$repo/build/bin"
data="${TMPDIR:-/tmp}/folionic-load"
pages=5000
frames=2000

while [ $# -gt 0 ]; do
    case "$1" in
    --pages) pages="$2"; shift ;;
    --frames) frames="$2"; shift ;;
    --data) data="$2"; shift ;;
    --built) built=$(realpath "$2"); shift ;;
    -h | --help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "load.sh: unknown argument $1" >&2; exit 1 ;;
    esac
    shift
done

for tool in convert-im6.q16 tiffcp /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "load.sh: $tool is missing" >&2; exit 1; }
done
[ -x "$built/folionic" ] || { echo "load.sh: no $built/folionic (build it first)" >&2; exit 1; }

inputs="$data/inputs"
work="$data/work"
mkdir -p "$inputs" "$work"
im() { convert-im6.q16 "$@"; }

# Three distinct half-letter pages at 150 dpi: a photo (JPEG), a colour scan (PNG) and a text
# page (G4 TIFF). A job names them in turn, each under names of its own.
if [ ! -f "$inputs/.done" ]; then
    im -seed 3 -size 1275x825 plasma:fractal -blur 0x1 -density 150 -quality 85 "$inputs/photo.jpg"
    im -size 1275x825 xc:'#f3efe4' -seed 5 -attenuate 0.1 +noise Gaussian -fill '#2a2a30' \
        -draw "rectangle 100,100 1100,140 rectangle 100,200 900,240 rectangle 100,300 1000,340" \
        -density 150 -define png:color-type=2 "PNG24:$inputs/scan.png"
    im -size 1275x825 xc:white -fill black \
        -draw "rectangle 100,100 1100,120 rectangle 100,200 900,220 circle 600,500 650,550" \
        -monochrome -density 150 -compress Group4 "$inputs/text.tif"
    touch "$inputs/.done"
fi

# A job of `n` pages: links to the three pages in turn, so every page is a file of its own.
make_job() { # n
    local dir="$inputs/job-$1"
    if [ ! -f "$dir/.done" ]; then
        rm -rf "$dir" && mkdir -p "$dir"
        for i in $(seq -w 1 "$1"); do
            case $((10#$i % 3)) in
            0) ln -s ../photo.jpg "$dir/p$i.jpg" ;;
            1) ln -s ../scan.png "$dir/p$i.png" ;;
            2) ln -s ../text.tif "$dir/p$i.tif" ;;
            esac
        done
        touch "$dir/.done"
    fi
    find "$dir" -name 'p*' | sort >"$work/job-$1.txt"
}

# One TIFF of `n` G4 frames.
make_tiff() { # n
    local file="$inputs/frames-$1.tif"
    if [ ! -f "$file" ]; then
        local list=()
        for _ in $(seq 1 "$1"); do list+=("$inputs/text.tif"); done
        tiffcp "${list[@]}" "$file"
    fi
    echo "$file" >"$work/frames-$1.txt"
}

bin="$work/bin"
rm -rf "$bin" && mkdir -p "$bin"
cp "$built/folionic" "$built/libtallowray.so" "$built/comcall" "$built/regsvr" "$bin/"
export XDG_CONFIG_HOME="$work/config"
"$bin/regsvr" "$bin/libtallowray.so" >/dev/null
(
    cd "$bin"
    "$bin/comcall" Tallowray AddProfile load >/dev/null
    "$bin/comcall" Tallowray SetActual 1 -- ColorImageCompression=1 -- BWImageCompression=4 \
        -- UpdateProfile >/dev/null
)

# Runs one job; prints its table row.
run() { # label list
    local out="$work/out.pdf" most=0 count pid
    rm -f "$out"
    /usr/bin/time -v -o "$work/time.txt" "$bin/folionic" -s load -@ "$2" -o "$out" \
        >"$work/run.txt" 2>&1 &
    local timer=$!
    sleep 0.05
    pid=$(pgrep -P "$timer" -n folionic || true)
    while kill -0 "$timer" 2>/dev/null; do
        if [ -n "$pid" ] && count=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l); then
            [ "$count" -gt "$most" ] && most=$count
        fi
        sleep 0.05
    done
    wait "$timer" || { echo "load.sh: folionic failed on $1:" >&2; cat "$work/run.txt" >&2; }
    local peak_kb wall
    peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
    printf '| %s | %d | %d | %s | %d |\n' "$1" "$((peak_kb >> 10))" "$most" "$wall" \
        "$(($(stat -c %s "$out" 2>/dev/null || echo 0) >> 20))"
}

echo "| job | peak MB | most open descriptors | wall | output MB |"
echo "|---|---|---|---|---|"
for n in $((pages / 10)) "$pages"; do
    make_job "$n"
    run "$n mixed pages" "$work/job-$n.txt"
done
for n in $((frames / 10)) "$frames"; do
    make_tiff "$n"
    run "TIFF of $n frames" "$work/frames-$n.txt"
done
