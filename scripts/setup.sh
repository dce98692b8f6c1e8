#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing icondeck
# need, if any are missing (through sudo when not root). With --tools, also
# what tools/ needs to regenerate the font, the samples and the screenshot.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang clang-format
    libsdl2-dev libpng-dev librsvg2-dev libgdk-pixbuf-2.0-dev libx11-dev
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev libxdamage-dev libxtst-dev
    libclang-rt-14-dev
    xvfb xdotool x11-apps x11-utils openbox
    python3 python3-pil python3-numpy tango-icon-theme adwaita-icon-theme
    imagemagick librsvg2-bin
    desktop-file-utils appstream man-db dpkg-dev fakeroot
)
if [ "${1:-}" = "--tools" ]; then
    packages+=(console-setup-linux imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
