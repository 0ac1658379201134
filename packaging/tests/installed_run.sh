#!/usr/bin/env bash
# Installs the build into a temporary prefix owned by root, registers the options server for
# every user (in a system-wide store of the test's own), and runs the installed programs as
# the unprivileged user "nobody" with a home of its own: the document is written, the log
# lands in the state folder and the store in the configuration folder, and comcall and
# optwright started from other folders use that same store. folionic opens its window (and its
# progress window) from the module installed beside the options server, and hands files to
# that window. Nothing is written into the prefix. Needs root and setpriv; exits 77 (skipped) without them.
#     installed_run.sh BUILD_DIR SAMPLES_DIR
set -euo pipefail
build=$1
samples=$2

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: needs root, to install into a prefix owned by root and run as another user"
    exit 77
fi
if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
    echo "SKIP: needs setpriv and the user nobody"
    exit 77
fi
for file in "$samples/photos/cover.jpg" "$samples/drawing.emf"; do
    if [ ! -f "$file" ]; then
        echo "SKIP: $file is missing (scripts/make-samples.sh makes the samples)"
        exit 77
    fi
done

work=$(mktemp -d /tmp/folionic-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
prefix=$work/prefix
home=$work/home
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir -p "$work/xdg" "$home/elsewhere" "$home/another" "$home/runtime" "$work/input"
chmod 700 "$home/runtime"
cp -r "$samples/." "$work/input/"
# An input that cannot be converted, so that the run has something to log.
printf '\x89PNG\r\n\x1a\n broken' >"$work/input/broken.png"
chown -R nobody: "$home"
chmod -R a+rX "$work/input"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Registered for every user, the way the package's install step does it.
XDG_CONFIG_DIRS=$work/xdg "$prefix/lib/folionic/regsvr" --system \
    "$prefix/lib/folionic/libtallowray.so"
[ -f "$work/xdg/brindlewick/registry" ] || fail "no system-wide registration"
touch "$work/installed"

# Runs a command as nobody, in `folder`, with nothing of root's environment.
as_user() {
    local folder=$1
    shift
    (cd "$folder" && setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin XDG_CONFIG_DIRS="$work/xdg" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" "$@")
}

status=0
as_user "$home" "$prefix/bin/folionic" -o "$home/out/samples.pdf" -r "$work/input" \
    >"$work/stdout" 2>"$work/stderr" || status=$?
[ "$status" = 3 ] || fail "folionic exited with $status, not 3 (one input is broken): $(cat "$work/stderr")"
[ -s "$home/out/samples.pdf" ] || fail "no document written"
grep -q "Cannot convert .*broken.png" "$work/stderr" || fail "the broken input was not reported"

state=$home/.local/state/folionic
config=$home/.config/folionic
grep -q "Cannot convert .*broken.png" "$state/logfile" || fail "no log in $state"
[ -f "$config/PdfPrinter.ini" ] || fail "no store in $config"
for folder in "$state" "$config"; do
    [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is not private"
    [ "$(stat -c %U "$folder")" = nobody ] || fail "$folder does not belong to the user"
done
[ -z "$(ls -A "$state" | grep -v '^logfile$')" ] || fail "job files left in $state"
[ ! -e "$home/.config/brindlewick/registry" ] || fail "the user needed a registration of their own"

# comcall from another folder: the same store.
as_user "$home/elsewhere" "$prefix/lib/folionic/comcall" Tallowray AddProfile scans >/dev/null ||
    fail "comcall could not add a profile"
count=$(as_user "$home/another" "$prefix/lib/folionic/comcall" Tallowray GetProfilesCount)
[ "$count" = 2 ] || fail "comcall from another folder sees $count profiles, not 2"
grep -q '^Name=scans' "$config/PdfPrinter.ini" || fail "the profile is not in $config"
# ... and folionic finds it there.
as_user "$home/another" "$prefix/bin/folionic" -s scans -o "$home/out/photo.pdf" \
    "$work/input/photos/cover.jpg" 2>"$work/stderr" || fail "folionic -s scans: $(cat "$work/stderr")"

# The progress window of -w comes from the window module in lib/folionic/ (offscreen).
as_user "$home" env QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/folionic" -w \
    -o "$home/out/window.pdf" "$work/input/photos/cover.jpg" >/dev/null 2>"$work/stderr" ||
    fail "folionic -w: $(cat "$work/stderr")"
[ -s "$home/out/window.pdf" ] || fail "folionic -w wrote no document"
! grep -q "Cannot" "$work/stderr" || fail "folionic -w: $(cat "$work/stderr")"

# Without arguments the window opens from the same module and listens for hand-overs; a later
# start with a file hands it over. The window is stopped then.
as_user "$home" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$home/runtime" timeout 60 \
    "$prefix/bin/folionic" >/dev/null 2>"$work/window-stderr" &
window=$!
for _ in $(seq 600); do
    [ -S "$home/runtime/QuorvelMainFrame" ] && break
    kill -0 "$window" 2>/dev/null || break
    sleep 0.1
done
opened=no handed=0
if [ -S "$home/runtime/QuorvelMainFrame" ]; then
    opened=yes
    as_user "$home" env XDG_RUNTIME_DIR="$home/runtime" "$prefix/bin/folionic" \
        "$work/input/photos/cover.jpg" >/dev/null 2>&1 || handed=$?
fi
pkill -TERM -P "$window" 2>/dev/null || true
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
[ "$opened" = yes ] || fail "the window did not open from the module: $(cat "$work/window-stderr")"
[ "$handed" = 0 ] || fail "the file was not handed to the window (exit $handed)"

# optwright from a third folder makes its object on the same store: a missing store is made
# anew there, before the dialog shows (offscreen; it waits for an answer, so it is stopped
# once the store is there).
rm "$config/PdfPrinter.ini"
as_user "$home/elsewhere" env QT_QPA_PLATFORM=offscreen timeout 60 "$prefix/bin/optwright" -s \
    >/dev/null 2>&1 &
dialog=$!
for _ in $(seq 600); do
    [ -f "$config/PdfPrinter.ini" ] && break
    sleep 0.1
done
pkill -TERM -P "$dialog" 2>/dev/null || true
kill "$dialog" 2>/dev/null || true
wait "$dialog" 2>/dev/null || true
[ -f "$config/PdfPrinter.ini" ] || fail "optwright did not use the store in $config"

for folder in elsewhere another; do
    [ -z "$(ls -A "$home/$folder")" ] || fail "something was written into $home/$folder"
done
written=$(find "$prefix" -newer "$work/installed" -print)
[ -z "$written" ] || fail "written into the prefix: $written"
echo "PASS: installed programs ran as nobody; state in $state, store in $config"
