#!/usr/bin/env bash
# Builds the Debian package and checks it on this machine (Debian 12, as root): installs it
# with apt-get, converts the samples as a new user who never registered anything, then
# removes it and checks that nothing is left but that user's own state. Leaves the machine as
# it found it (the package removed, the user deleted).
#     scripts/check-deb.sh [BUILD_DIR]
# BUILD_DIR: a configured build folder to package (default: build-deb, made here as a release
# build without tests).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${1:-build-deb}

if [ "$(id -u)" != 0 ]; then
    echo "check-deb: run as root (it installs and removes the package and adds a user)" >&2
    exit 2
fi
if dpkg-query -W -f='${Status}' folionic 2>/dev/null | grep -q "install ok installed"; then
    echo "check-deb: folionic is installed already; remove it first" >&2
    exit 2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFOLIONIC_BUILD_TESTS=OFF
fi
# What the package holds, not the tests.
cmake --build "$build" -j"$(nproc)" --target folionic folionic-desktop optwright \
    folionic-handover tallowray regsvr comcall manual_pages
rm -f "$build"/folionic_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$top/$build"/folionic_*.deb)
echo "Package: $deb"
dpkg-deb -f "$deb" Depends

user=folionic-check-$$
home=/tmp/$user
work=$(mktemp -d /tmp/folionic-deb-XXXXXX)
cleanup() {
    if dpkg-query -W -f='${Status}' folionic 2>/dev/null | grep -q "ok installed"; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq folionic >/dev/null || true
    fi
    # Removed, dpkg still remembers the maintainer scripts until the package is purged.
    dpkg --purge folionic >/dev/null 2>&1 || true
    userdel -r "$user" >/dev/null 2>&1 || true
    rm -rf "$work" "$home"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
for path in /usr/bin/folionic /usr/bin/optwright /usr/lib/folionic/libtallowray.so \
    /usr/lib/folionic/folionic-desktop.so /usr/lib/folionic/regsvr /usr/share/folionic/Lang \
    /usr/share/folionic/folionic.html \
    /usr/share/man/man1/folionic.1.gz /usr/share/applications/org.example.Folionic.desktop \
    /usr/share/metainfo/org.example.Folionic.metainfo.xml /etc/xdg/brindlewick/registry; do
    [ -e "$path" ] || fail "$path is not installed"
done

# A new user, who never registered anything, converts the samples.
useradd --create-home --home-dir "$home" --shell /bin/sh "$user"
cp -r samples "$work/samples"
chmod -R a+rX "$work"
as_user() {
    (cd "$home" && setpriv --reuid="$user" --regid="$user" --init-groups \
        env -i HOME="$home" PATH=/usr/bin:/bin "$@")
}
as_user folionic -o "$home/samples.pdf" -r "$work/samples" || fail "the conversion failed"
as_user folionic -e -o "$home/per-file" -r "$work/samples" || fail "the conversion failed"
[ -s "$home/samples.pdf" ] || fail "no document"
# The progress window comes from the window module the package installs (offscreen).
as_user env QT_QPA_PLATFORM=offscreen folionic -w -o "$home/window.pdf" \
    "$work/samples/photos/cover.jpg" 2>"$work/window-stderr" || fail "folionic -w failed"
! grep -q "Cannot" "$work/window-stderr" || fail "folionic -w: $(cat "$work/window-stderr")"
pdfinfo "$home/samples.pdf" 2>/dev/null | grep -E '^Pages' || true
[ -f "$home/.config/folionic/PdfPrinter.ini" ] || fail "no store in the user's folder"
[ "$(as_user /usr/lib/folionic/comcall Tallowray GetProfilesCount)" = 1 ] ||
    fail "comcall does not see the user's store"
[ ! -e "$home/.config/brindlewick/registry" ] || fail "the user needed a registration"
man -l /usr/share/man/man1/folionic.1.gz >/dev/null 2>&1 || fail "the manual page does not render"

# Removed, nothing is left of it but the user's own files.
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq folionic >/dev/null
for path in /usr/bin/folionic /usr/bin/optwright /usr/lib/folionic /usr/share/folionic \
    /etc/xdg/brindlewick; do
    [ ! -e "$path" ] || fail "$path is left after removal"
done
[ -f "$home/.config/folionic/PdfPrinter.ini" ] || fail "the user's own store went too"
echo "PASS: $(basename "$deb") installs, converts for a new user and removes cleanly"
