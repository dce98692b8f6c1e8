#!/usr/bin/env bash
# Installs a built package on a fresh Debian and uses it as a new user would:
# a minimal bookworm made by debootstrap from Debian's archive, then
# `apt-get install ./icondeck_*.deb` inside it, `man icondeck`, a subcommand,
# and the browser in a window on an Xvfb server inside the chroot, ended
# with ESC. Needs root (chroot, mounting /proc) and network to Debian's
# archive.
#   scripts/fresh_debian_check.sh PACKAGE.deb [CHROOT]
# Without CHROOT a new one is made in a temporary directory and removed
# afterwards; with CHROOT (made before, e.g. by debootstrap --variant=minbase
# bookworm CHROOT) a copy of it is used, so it stays fresh.
set -euo pipefail
deb=$(realpath "$1")
base=${2:-}
work=$(mktemp -d /tmp/icondeck-fresh-XXXXXX)
root=$work/root
cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ -n "$base" ]; then
    cp -a "$base" "$root"
else
    command -v debootstrap >/dev/null || apt-get install -y -q debootstrap
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$work/debootstrap.log"
fi
mount -t proc proc "$root/proc"
cp "$deb" "$root/root/"
cp -r "$(dirname "$0")/../samples" "$root/root/icons"

failed=0
in_chroot() {
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        DEBIAN_FRONTEND=noninteractive /bin/bash -c "set -o pipefail; $1" ||
        { echo "FAILED"; failed=1; }
}

echo "== apt-get install ./$(basename "$deb")"
in_chroot "apt-get update -q >/dev/null && cd /root && apt-get install -y -q ./$(basename "$deb") \
    | grep -E '^(Setting up icondeck|The following NEW)' "
in_chroot "dpkg -s icondeck | grep -E '^(Status|Version|Depends)'"

echo "== icondeck --version, icondeck --help"
in_chroot "icondeck --version && icondeck --help | head -3"

echo "== without a display (expects exit status 255)"
in_chroot "cd /root/icons && icondeck; echo \"exit status \$?\"" || true

echo "== man icondeck"
in_chroot "apt-get install -y -q --no-install-recommends man-db >/dev/null && \
    MANWIDTH=80 man --warnings icondeck 2>&1 | head -12"

echo "== icondeck export (no display needed)"
in_chroot "mkdir -p /root/png && icondeck export -o /root/png --scale 2 /root/icons/HOME.ICO && \
    ls -l /root/png"

echo "== the window on Xvfb, ended with ESC"
in_chroot "apt-get install -y -q --no-install-recommends xvfb xdotool >/dev/null"
in_chroot '
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>/root/display 2>/dev/null &
    server=$!
    sleep 1
    export DISPLAY=:$(cat /root/display) SDL_AUDIODRIVER=dummy
    cd /root/icons
    icondeck >/root/run.log 2>&1 &
    program=$!
    sleep 3
    w=$(xdotool search --classname "^icondeck\$" | head -1)
    echo "window: $(xdotool getwindowname "$w"), $(xdotool getwindowgeometry "$w" | tail -1)"
    ls TEMP.VLT
    xdotool key --window "$w" Escape 2>/dev/null
    wait "$program"
    echo "exit status $?"
    cat /root/run.log
    [ ! -e TEMP.VLT ] && echo "TEMP.VLT removed"
    kill "$server"'
exit "$failed"
