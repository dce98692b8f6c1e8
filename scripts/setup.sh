#!/usr/bin/env bash
# Installs the Debian packages that icondeck needs, if any are missing
# (through sudo when not root), by what is going to be done:
#   scripts/setup.sh               building and running the program
#   scripts/setup.sh --packaging   ... and building the Debian package
#   scripts/setup.sh --tests       ... and the whole test suite, which also
#                                  builds and checks the package
#   scripts/setup.sh --generators  ... and what generators/ needs to regenerate
#                                  the font, the samples and the screenshot
# Options can be combined.
set -euo pipefail

# Building and running: the compiler, CMake and the libraries the program
# links or opens (the picture decoders' module: librsvg, gdk-pixbuf, cairo),
# the source package's Build-Depends (debian/control) but debhelper.
packages=(
    build-essential cmake pkgconf
    libsdl2-dev libpng-dev zlib1g-dev librsvg2-dev libgdk-pixbuf-2.0-dev libcairo2-dev
    libx11-dev
)
# Building the Debian packages: dpkg-buildpackage (dpkg-dev) with debhelper
# and its CMake support, and git, which lists the tree's files.
packaging=(dpkg-dev debhelper git)
# The test suite: GoogleTest and Google Benchmark, the X damage and test
# extensions' headers for the start-up measure, clang for the fuzzers and
# the format check, a private X server with a window manager and the X tools
# that drive it, Python with Pillow, the icon themes, ImageMagick and
# rsvg-convert for the layer check and the import comparison, icoutils for
# the tools' start measure, the desktop's
# validators, man for the manual page check, the MIME database tools and
# GLib's gio and xdg-utils' xdg-mime to see the .BAX type and the defaults as
# a desktop does, the desktop's thumbnail
# clients (tumbler on a private D-Bus session, the GNOME thumbnail factory
# through Python's GObject bindings, its bubblewrap sandbox), lintian for the
# package check, reprotest for the rebuild that must give the same bytes
# (with diffoscope to compare, faketime for another time, sudo for another
# user and every locale for another one), and bash-completion for the
# completion check.
tests=(
    clang clang-format libclang-rt-14-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libxdamage-dev libxtst-dev
    xvfb xdotool x11-apps x11-utils openbox
    python3 python3-pil python3-numpy tango-icon-theme adwaita-icon-theme
    imagemagick librsvg2-bin icoutils
    desktop-file-utils appstream man-db shared-mime-info libglib2.0-bin xdg-utils lintian
    reprotest diffoscope-minimal faketime sudo locales-all bash-completion
    tumbler dbus-daemon dbus-bin python3-gi gir1.2-gnomedesktop-3.0 bubblewrap
    "${packaging[@]}"
)
generators=(console-setup-linux imagemagick python3 python3-pil python3-numpy tango-icon-theme)

for option in "$@"; do
    case "$option" in
    --packaging) packages+=("${packaging[@]}") ;;
    --tests) packages+=("${tests[@]}") ;;
    --generators) packages+=("${generators[@]}") ;;
    *)
        echo "usage: $0 [--packaging] [--tests] [--generators]" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
# Each package once, in the order first named.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk 'NF && !seen[$0]++')

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
