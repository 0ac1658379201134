#!/usr/bin/env bash
# Installs the build and test dependencies on Debian 12 (as root, or through sudo).
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config
    googletest libgtest-dev libgmock-dev
    qt6-base-dev libxcb1-dev
    libargtable2-dev libtiff-dev libjpeg-dev libpng-dev zlib1g-dev nettle-dev
    libuemf-dev libemf-dev
    qpdf poppler-utils mupdf-tools imagemagick emf2svg librsvg2-bin
    clang clang-format libclang-rt-14-dev
    xvfb x11-apps xdotool fonts-dejavu-core fonts-urw-base35
    locales
)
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
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    if grep -qE '^#[[:space:]]*de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        "${sudo_cmd[@]}" sed -i -E 's/^#[[:space:]]*(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
    elif ! grep -qE '^de_DE\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
        echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi
