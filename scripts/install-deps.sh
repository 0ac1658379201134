#!/usr/bin/env bash
# Installs what Folionic needs on Debian 12 (as root, or through sudo).
#     scripts/install-deps.sh           what building and running need, and what testing needs
#     scripts/install-deps.sh --build   only what building and running need
#     scripts/install-deps.sh --test    only what the tests, the checks and the tools need
set -euo pipefail
# Building, and running what was built.
build_packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libxcb1-dev
    libargtable2-dev libtiff-dev libjpeg-dev libpng-dev zlib1g-dev libdeflate-dev nettle-dev
    libuemf-dev libharfbuzz-dev libfontconfig-dev
    fonts-dejavu-core fonts-liberation2 fonts-wqy-microhei
)
# The tests (GoogleTest, independent PDF readers and reference decoders), the format check,
# fuzzing, screenshots, and the checks of the installed files.
test_packages=(
    googletest libgtest-dev libgmock-dev
    libemf-dev
    qpdf poppler-utils mupdf-tools imagemagick emf2svg librsvg2-bin libjpeg-turbo-progs
    clang clang-format libclang-rt-14-dev
    xvfb x11-apps xdotool fonts-urw-base35
    qt6-qpa-plugins desktop-file-utils appstream man-db
    locales
)
case "${1:-}" in
--build) packages=("${build_packages[@]}") ;;
--test) packages=("${test_packages[@]}") ;;
"") packages=("${build_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: scripts/install-deps.sh [--build|--test]" >&2
    exit 2
    ;;
esac
sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A locale whose decimal separator is a comma, for the tests that check numbers in files
# ignore the locale.
if [ "${1:-}" != --build ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    if grep -qE '^#[[:space:]]*de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        "${sudo_cmd[@]}" sed -i -E 's/^#[[:space:]]*(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
    elif ! grep -qE '^de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi
