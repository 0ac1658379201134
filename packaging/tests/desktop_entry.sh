#!/usr/bin/env bash
# The desktop entry as a launcher uses it: the entry and the AppStream file validate (where
# the validators are installed), and its command line, with %F replaced by two pictures, opens
# a window (offscreen) that takes them; a second "Open with" goes to the window that runs.
#     desktop_entry.sh PROGRAM_DIR DESKTOP_FILE METAINFO_FILE SAMPLES_DIR
set -euo pipefail
bin=$1
entry=$2
metainfo=$3
samples=$4

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "the desktop entry does not validate"
else
    echo "desktop-file-validate is not installed: the entry is not validated"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || fail "the metainfo does not validate"
else
    echo "appstreamcli is not installed: the metainfo is not validated"
fi
for type in image/png image/jpeg image/tiff image/bmp image/emf; do
    grep -q "^MimeType=.*$type;" "$entry" || fail "the entry does not open $type"
done

work=$(mktemp -d /tmp/folionic-desktop-XXXXXX)
window=
cleanup() {
    if [ -n "$window" ]; then kill "$window" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/runtime" "$work/config"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen

# The entry's command, as the launcher runs it: the program from the build's folder, %F the
# files chosen.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
read -r -a command <<<"$exec_line"
[ "${command[-1]}" = "%F" ] || fail "the entry does not take files with %F"
unset 'command[-1]'
command[0]=$bin/${command[0]}

# In a session of its own, so that the window it opens is found (and ended) by that session.
setsid "${command[@]}" "$samples/photos/cover.jpg" "$samples/drawing.emf" &
session=$!
wait "$session" || fail "the first \"Open with\" did not reach a window"
window=$(pgrep -s "$session" -x folionic || true)
[ -n "$window" ] || fail "no window runs"
[ -S "$XDG_RUNTIME_DIR/QuorvelMainFrame" ] || fail "the window does not listen for hand-overs"

"${command[@]}" "$samples/photos/cover.jpg" || fail "the second \"Open with\" was not taken"
[ "$(pgrep -c -x folionic -s "$session")" = 1 ] || fail "a second window was opened"
echo "PASS: the entry opens a window with its files and hands later ones to it"
