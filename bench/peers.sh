#!/usr/bin/env bash
# Converts five sets of images into one PDF each with folionic and with the converters a user
# might pick instead, and prints one table: median time, ratio to folionic, CPU time over wall
# time, peak memory and output size, with the floor (the inputs copied into one file).
#
# Run by hand, never by CI; it asserts nothing. The sets are made once, deterministically
# (fixed seeds and drawn patterns), and kept in the data folder. Each round runs every
# command of a set once, one after the other, so all commands see the same load; the table
# shows the median over the rounds. Each command writes a new file (its output of the round
# before is removed first), unless --into-existing asks every command to replace one.
#
#   bench/peers.sh                    # the full sets (about 900 MB of inputs)
#   bench/peers.sh --quick            # quarter-size pages, a tenth of the files
#   bench/peers.sh --sets jpeg,g4 --rounds 5 --folionic build/bin/folionic
#   bench/peers.sh --peers mutool,tiff2pdf   # only these peers (folionic and the floor always)
#   bench/peers.sh --into-existing    # every output replaces the file of the run before
#
# Needs: hyperfine, GNU time, ImageMagick (convert-im6.q16), python3, and the peers
# (img2pdf, mupdf-tools, libpodofo-utils, graphicsmagick, libtiff-tools); a peer that is
# missing is left out of the table. folionic, its options server and comcall are copied into
# a program folder of the bench's own and registered in a settings folder of its own
# (XDG_CONFIG_HOME in the data folder), which holds the profiles.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
folionic="$repo/build/bin/folionic"
data="${TMPDIR:-/tmp}/folionic-peers"
sets="jpeg,png,g4,bmp,small"
rounds=3
quick=0
peers=""
into_existing=0

while [ $# -gt 0 ]; do
    case "$1" in
    --quick) quick=1 ;;
    --sets) sets="$2"; shift ;;
    --rounds) rounds="$2"; shift ;;
    --peers) peers="$2"; shift ;;
    --folionic) folionic=$(realpath "$2"); shift ;;
    --data) data="$2"; shift ;;
    --into-existing) into_existing=1 ;;
    -h | --help) sed -n '2,22p' "$0"; exit 0 ;;
    *) echo "peers.sh: unknown argument $1" >&2; exit 1 ;;
    esac
    shift
done

for tool in hyperfine convert-im6.q16 python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "peers.sh: $tool is missing" >&2; exit 1; }
done
[ -x "$folionic" ] || { echo "peers.sh: no $folionic (build it first)" >&2; exit 1; }

# Sizes: an A4 page at 300 dpi, or a quarter of it each way for a quick run.
if [ "$quick" = 1 ]; then
    scale=quick; page_w=620; page_h=877; jpeg_n=10; png_n=5; g4_n=10; bmp_n=4; bmp_side=500
    small_n=500
else
    scale=full; page_w=2480; page_h=3508; jpeg_n=100; png_n=50; g4_n=100; bmp_n=20
    bmp_side=1000; small_n=5000
fi
sets_dir="$data/$scale"
work="$data/work"
mkdir -p "$sets_dir" "$work"
im() { convert-im6.q16 "$@"; }

# ---- the sets ------------------------------------------------------------------------------

# A photo-like picture: plasma with a fixed seed, blurred a little as a lens would.
photo() { # width height seed out
    im -seed "$3" -size "$1x$2" plasma:fractal -blur 0x1.2 "$4"
}

# A page of text-like marks: rows of words of varying length, drawn from a fixed seed.
text_page_draw() { # width height seed
    python3 - "$@" <<'EOF'
import random, sys
w, h, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
r = random.Random(seed)
line = max(4, h // 60)
margin = w // 12
y = margin
out = []
while y + line < h - margin:
    x = margin
    while True:
        word = r.randint(2, 9) * line * 0.45
        if x + word > w - margin:
            break
        out.append(f"rectangle {x:.0f},{y} {x + word:.0f},{y + line * 0.6:.0f}")
        x += word + line * 0.4
    y += line * (1.6 if r.random() > 0.08 else 3.2)
print("\n".join(out))
EOF
}

make_jpeg() {
    local dir="$sets_dir/jpeg"
    [ -f "$dir/.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    photo "$page_w" "$page_h" 11 "$work/photo.mpc"
    # Ten distinct photos, each copied to a tenth of the files (a file is a file to a converter).
    for i in $(seq 0 9); do
        im "$work/photo.mpc" -roll "+$((i * 97))+$((i * 53))" -modulate "100,$((80 + i * 4)),100" \
            -quality 85 "$work/photo_$i.jpg"
    done
    for i in $(seq -w 1 "$jpeg_n"); do cp "$work/photo_$((10#$i % 10)).jpg" "$dir/photo_$i.jpg"; done
    touch "$dir/.done"
}

make_png() {
    local dir="$sets_dir/png"
    [ -f "$dir/.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    # Paper with a little grain and a faint tint, dark grey text: a colour scan. Five distinct
    # scans, each copied to a fifth of the files.
    im -size "${page_w}x${page_h}" xc:'#f3efe4' -seed 5 -attenuate 0.1 +noise Gaussian \
        -fill '#2a2a30' -draw "$(text_page_draw "$page_w" "$page_h" 5)" -blur 0x0.7 "$work/scan.mpc"
    for i in $(seq 0 4); do
        im "$work/scan.mpc" -roll "+0+$((i * 41))" -define png:color-type=2 "PNG24:$work/scan_$i.png"
    done
    for i in $(seq -w 1 "$png_n"); do cp "$work/scan_$((10#$i % 5)).png" "$dir/scan_$i.png"; done
    touch "$dir/.done"
}

make_g4() {
    local dir="$sets_dir/g4"
    [ -f "$dir/.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    # Ten distinct pages of text, each one strip coded G4 at 300 dpi, repeated into one file.
    local pages=()
    for i in $(seq 0 9); do
        im -size "${page_w}x${page_h}" xc:white -fill black \
            -draw "$(text_page_draw "$page_w" "$page_h" "$i")" -monochrome -density 300 \
            -compress Group4 "$work/page_$i.tif"
    done
    for i in $(seq 1 "$g4_n"); do pages+=("$work/page_$((i % 10)).tif"); done
    tiffcp "${pages[@]}" "$dir/book.tif"
    touch "$dir/.done"
}

make_bmp() {
    local dir="$sets_dir/bmp"
    [ -f "$dir/.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    photo "$bmp_side" "$bmp_side" 23 "$work/bmp.mpc"
    for i in $(seq -w 1 "$bmp_n"); do
        im "$work/bmp.mpc" -roll "+$((10#$i * 31))+0" -type TrueColor "BMP3:$dir/picture_$i.bmp"
    done
    touch "$dir/.done"
}

make_small() {
    local dir="$sets_dir/small"
    [ -f "$dir/.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    photo 320 240 31 "$work/small.mpc"
    for i in $(seq -w 0 49); do
        im "$work/small.mpc" -roll "+$((10#$i * 7))+$((10#$i * 3))" -quality 80 "$work/small_$i.jpg"
    done
    for i in $(seq -w 0 $((small_n - 1))); do
        cp "$work/small_$((10#$i % 50 / 10))$((10#$i % 10)).jpg" "$dir/small_$i.jpg"
    done
    touch "$dir/.done"
}

# ---- the runs ------------------------------------------------------------------------------

# The options profiles folionic converts with: DCT for photos, Flate for the rest, G4 for
# bi-level frames. The store lives in the working folder.
setup_profiles() {
    local built
    built=$(dirname "$folionic")
    bin="$work/bin"
    rm -rf "$bin" && mkdir -p "$bin"
    cp "$folionic" "$built/libtallowray.so" "$built/comcall" "$built/regsvr" "$bin/"
    folionic="$bin/$(basename "$folionic")"
    # The profiles are made anew each run: the store of an earlier run already has them.
    export XDG_CONFIG_HOME="$work/config"
    rm -rf "$XDG_CONFIG_HOME"
    "$bin/regsvr" "$bin/libtallowray.so" >/dev/null
    (
        cd "$bin"
        "$bin/comcall" Tallowray AddProfile photos -- AddProfile lossless >/dev/null
        "$bin/comcall" Tallowray SetActual 1 -- ColorImageCompression=1 -- BWImageCompression=4 \
            -- UpdateProfile >/dev/null
        "$bin/comcall" Tallowray SetActual 2 -- ColorImageCompression=0 -- BWImageCompression=4 \
            -- UpdateProfile >/dev/null
    )
}

# name|command lines of one set, with IN for the inputs and OUT for the output file.
commands_for() {
    local set=$1 profile=lossless
    [ "$set" = jpeg ] || [ "$set" = small ] && profile=photos
    echo "folionic|'$folionic' -s $profile IN -o OUT"
    if [ "$set" = g4 ]; then
        command -v tiff2pdf >/dev/null && echo "tiff2pdf|tiff2pdf -o OUT IN"
    fi
    command -v img2pdf >/dev/null && echo "img2pdf|img2pdf IN -o OUT"
    command -v mutool >/dev/null && echo "mutool|mutool convert -O compress -o OUT IN"
    if [ "$set" != g4 ]; then
        command -v podofoimg2pdf >/dev/null && echo "podofoimg2pdf|podofoimg2pdf OUT -useimgsize IN"
    fi
    command -v gm >/dev/null && echo "gm|gm convert IN OUT"
    echo "floor (cat)|cat IN > OUT"
}

inputs_of() {
    case "$1" in
    jpeg) echo "$sets_dir/jpeg/*.jpg" ;;
    png) echo "$sets_dir/png/*.png" ;;
    g4) echo "$sets_dir/g4/book.tif" ;;
    bmp) echo "$sets_dir/bmp/*.bmp" ;;
    small) echo "$sets_dir/small/*.jpg" ;;
    esac
}

results="$work/results.tsv"
: >"$results"

run_set() {
    local set=$1 inputs
    inputs=$(inputs_of "$set")
    local names=() lines=() outs=()
    while IFS='|' read -r name line; do
        if [ -n "$peers" ] && [[ ",$peers,folionic,floor (cat)," != *",$name,"* ]]; then
            continue
        fi
        local out="$work/out_${set}_${#names[@]}.pdf"
        line=${line//IN/$inputs}
        line=${line//OUT/$out}
        names+=("$name")
        lines+=("$line")
        outs+=("$out")
    done < <(commands_for "$set")

    # Peak memory and output size, one run each.
    local peaks=()
    for k in "${!lines[@]}"; do
        rm -f "${outs[$k]}"
        local peak
        /usr/bin/time -v -o "$work/time.txt" bash -c "${lines[$k]}" >/dev/null 2>&1 || true
        peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
        peaks+=("${peak:-0}")
    done

    # The rounds: every command once per round, in turn.
    local args=()
    for k in "${!lines[@]}"; do
        if [ "$into_existing" = 1 ]; then
            args+=(--prepare true)
        else
            args+=(--prepare "rm -f '${outs[$k]}'")
        fi
    done
    for line in "${lines[@]}"; do args+=("$line"); done
    for r in $(seq 1 "$rounds"); do
        hyperfine --style none --ignore-failure --runs 1 --export-json "$work/round_${set}_$r.json" \
            "${args[@]}" >/dev/null 2>&1 || true
    done

    local input_bytes
    input_bytes=$(eval "du -cb $inputs" | tail -1 | cut -f1)
    for k in "${!lines[@]}"; do
        local size=0
        [ -f "${outs[$k]}" ] && size=$(stat -c %s "${outs[$k]}")
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$set" "${names[$k]}" "$k" "${peaks[$k]}" "$size" \
            "$input_bytes" >>"$results"
    done
}

setup_profiles
IFS=',' read -r -a chosen <<<"$sets"
for set in "${chosen[@]}"; do
    echo "making the $set set ($scale) ..." >&2
    "make_$set"
    echo "measuring $set ..." >&2
    run_set "$set"
done

echo
echo "load average before the table: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $rounds rounds"
python3 - "$results" "$work" "$rounds" <<'EOF'
import json, statistics, sys
results, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = [line.rstrip("\n").split("\t") for line in open(results) if line.strip()]
print("| set (inputs) | tool | median s | × folionic | CPU/wall | peak MB | output MB | output/inputs |")
print("|---|---|---|---|---|---|---|---|")
by_set = {}
for row in rows:
    by_set.setdefault(row[0], []).append(row)
for s, entries in by_set.items():
    times = {}
    for r in range(1, rounds + 1):
        try:
            data = json.load(open(f"{work}/round_{s}_{r}.json"))
        except (OSError, ValueError):
            continue
        for k, res in enumerate(data["results"]):
            times.setdefault(k, []).append((res["times"][0], res["user"] + res["system"]))
    base = None
    for _, name, k, _, _, _ in entries:
        if name == "folionic" and times.get(int(k)):
            base = statistics.median(t for t, _ in times[int(k)])
    for _, name, k, peak, size, inputs in entries:
        t = times.get(int(k))
        if not t or int(size) == 0:
            print(f"| {s} | {name} | failed | | | | | |")
            continue
        wall = statistics.median(x for x, _ in t)
        cpu = statistics.median(c for _, c in t)
        ratio = f"{wall / base:.2f}" if base else ""
        label = f"{s} ({int(inputs) / 1e6:.0f} MB)"
        print(f"| {label} | {name} | {wall:.3f} | {ratio} | {cpu / wall if wall else 0:.2f} | "
              f"{int(peak) / 1024:.0f} | {int(size) / 1e6:.1f} | {int(size) / int(inputs):.2f} |")
EOF
