#!/usr/bin/env bash
# Saves a picture of every page of the settings dialog and one of the desktop window with a
# few sample files listed, taken from a real X server (Xvfb) with ImageMagick's import. The
# options server is registered into a registry of its own and the programs work on a store of
# their own, so nothing of the user's settings is touched.
#
#   scripts/screenshot.sh [output folder]     (default: docs/screenshots)
#
# Needs a build in build/ (optwright, folionic, folionic-handover, regsvr, libtallowray.so),
# xvfb-run, xdotool and import-im6.q16.
set -euo pipefail

# Runs under the X server: starts the dialog with every page, photographs the page shown,
# moves to the next tab from the keyboard, and ends the dialog.
shoot() {
    local bin="$1" out="$2" store="$3"
    unset QT_QPA_PLATFORM
    cd "$store"
    "$bin/optwright" -b -m -d -p -s -r -o &
    local pid=$! window=""
    for _ in $(seq 100); do
        window="$(xdotool search --pid "$pid" --name '^Settings$' 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "screenshot.sh: the dialog did not come up" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    sleep 0.5
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key Tab # from the profile list to the tabs (Save and Delete are disabled)
    sleep 0.2
    for page in document-info security general raster-settings common; do
        import-im6.q16 -window "$window" "$out/settings-$page.png"
        echo "saved $out/settings-$page.png"
        xdotool key Right
        sleep 0.3
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Runs under the X server: opens the desktop window, hands it the sample pictures (copied to
# a neutral folder first) and photographs it.
shoot_desktop() {
    local bin="$1" out="$2" pictures="$3"
    unset QT_QPA_PLATFORM
    "$bin/folionic" &
    local pid=$! window=""
    for _ in $(seq 100); do
        window="$(xdotool search --onlyvisible --pid "$pid" --name '^Folionic 1.31$' 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "screenshot.sh: the desktop window did not come up" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    xdotool windowsize --sync "$window" 760 520 2>/dev/null || true
    sleep 0.3
    "$bin/folionic-handover" "$pictures"/*.*
    sleep 0.5
    import-im6.q16 -window "$window" "$out/desktop-window.png"
    echo "saved $out/desktop-window.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Runs under the X server: the preview with a photo and with a metafile (the list is focused
# and walked with the keyboard), then the progress window of a long command-line conversion.
shoot_preview_and_progress() {
    local bin="$1" out="$2" pictures="$3" slow="$4"
    unset QT_QPA_PLATFORM
    "$bin/folionic" &
    local pid=$! window=""
    for _ in $(seq 100); do
        window="$(xdotool search --onlyvisible --pid "$pid" --name '^Folionic 1.31$' 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "screenshot.sh: the desktop window did not come up" >&2; kill "$pid"; return 1; }
    xdotool windowsize --sync "$window" 760 560 2>/dev/null || true
    sleep 0.3
    "$bin/folionic-handover" "$pictures"/cover.jpg "$pictures"/drawing.emf "$pictures"/scan.tif
    sleep 0.5
    xdotool mousemove --window "$window" 120 46 click 1 # the first row: the photo
    sleep 1.5
    import-im6.q16 -window "$window" "$out/preview-photo.png"
    echo "saved $out/preview-photo.png"
    xdotool key Down # the metafile
    sleep 1.5
    import-im6.q16 -window "$window" "$out/preview-metafile.png"
    echo "saved $out/preview-metafile.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    "$bin/folionic" -w -o "$slow/book.pdf" "$slow"/*.png &
    pid=$!
    window=""
    for _ in $(seq 200); do
        window="$(xdotool search --onlyvisible --pid "$pid" --name '^Folionic 1.31$' 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "screenshot.sh: the progress window did not come up" >&2; kill "$pid"; return 1; }
    sleep 3
    import-im6.q16 -window "$window" "$out/progress-window.png"
    echo "saved $out/progress-window.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

if [ "${1:-}" = "--under-x-preview" ]; then
    shift
    shoot_preview_and_progress "$@"
    exit
fi

if [ "${1:-}" = "--under-x" ]; then
    shift
    shoot "$@"
    exit
fi
if [ "${1:-}" = "--under-x-desktop" ]; then
    shift
    shoot_desktop "$@"
    exit
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${FOLIONIC_BIN_DIR:-$root/build/bin}"
out="$(mkdir -p "${1:-$root/docs/screenshots}" && cd "${1:-$root/docs/screenshots}" && pwd)"

for tool in xvfb-run xdotool import-im6.q16; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
for file in optwright folionic folionic-handover regsvr libtallowray.so; do
    [ -e "$bin/$file" ] || { echo "screenshot.sh: $bin/$file is missing; build first" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/store" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
"$bin/regsvr" "$bin/libtallowray.so" >/dev/null

xvfb-run -a -s "-screen 0 1024x768x24" "$0" --under-x "$bin" "$out" "$work/store"

mkdir -p "$work/Pictures"
find "$root/samples" -type f \( -name '*.jpg' -o -name '*.png' -o -name '*.tif' -o -name '*.bmp' \
    -o -name '*.emf' \) -exec cp {} "$work/Pictures/" \;
xvfb-run -a -s "-screen 0 1024x768x24" "$0" --under-x-desktop "$bin" "$out" "$work/Pictures"

# Large noisy pictures keep a conversion busy long enough to photograph its progress window.
mkdir -p "$work/slow"
convert-im6.q16 -size 2400x2400 xc: +noise Random "$work/slow/noise-00.png"
for i in $(seq -w 1 24); do cp "$work/slow/noise-00.png" "$work/slow/noise-$i.png"; done
xvfb-run -a -s "-screen 0 1024x768x24" "$0" --under-x-preview "$bin" "$out" "$work/Pictures" \
    "$work/slow"
