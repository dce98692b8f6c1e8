#!/usr/bin/env bash
# Takes the README screenshot: builds icondeck (release), runs it on a copy of
# the sample icons under a private Xvfb, waits until the first page stands
# still, grabs the window with xwd and writes docs/screenshot.png.
#
#   generators/readme_screenshot.sh [output.png]
#
# ICONDECK_BINARY=path uses an existing build instead of building.
# Needs: xvfb, xdotool, x11-apps (xwd), imagemagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshot.png}
"$root/scripts/setup.sh" --generators

need() { command -v "$1" >/dev/null || { echo "readme_screenshot: $1 missing (Debian package $2)" >&2; exit 1; }; }
need Xvfb xvfb
need xdotool xdotool
need xwd x11-apps
# /usr/bin/convert may be a stand-in; prefer ImageMagick's own binary.
convert=/usr/bin/convert-im6.q16
[ -x "$convert" ] || { need convert imagemagick; convert=$(command -v convert); }

binary=${ICONDECK_BINARY:-}
if [ -z "$binary" ]; then
    cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
        -DICONDECK_TESTS=OFF -DICONDECK_BENCHMARKS=OFF >/dev/null
    cmake --build "$root/build/release" --target icondeck -j 4 >/dev/null
    binary=$root/build/release/app/icondeck
fi

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    # Only the processes this script started.
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/deck"
cp "$root"/samples/*.ICO "$work/deck/"

# A private server on the first free display; -displayfd reports its number.
# 1024 x 768 keeps the window at its 1:1 size of 640 x 480.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "readme_screenshot: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

(cd "$work/deck" && SDL_AUDIODRIVER=dummy exec "$binary") >"$work/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --classname '^icondeck$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { echo "readme_screenshot: no icondeck window" >&2; cat "$work/app.log" >&2; exit 1; }

# The first page is done when the picture has not changed for a second and
# shows more than a blank frame (a page of icons has many colours).
last=
steady=0
done_waiting=
for _ in $(seq 300); do
    sleep 0.1
    kill -0 "$app_pid" 2>/dev/null || { echo "readme_screenshot: icondeck ended early" >&2; cat "$work/app.log" >&2; exit 1; }
    xwd -silent -id "$window" >"$work/shot.xwd" 2>/dev/null || continue
    sum=$(md5sum <"$work/shot.xwd")
    if [ "$sum" = "$last" ]; then steady=$((steady + 1)); else steady=0; last=$sum; fi
    if [ "$steady" -ge 10 ]; then
        colours=$("$convert" "xwd:$work/shot.xwd" -format '%k' info:)
        if [ "$colours" -ge 8 ]; then done_waiting=1; break; fi
    fi
done
[ -n "$done_waiting" ] || { echo "readme_screenshot: no settled page of icons" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
"$convert" "xwd:$work/shot.xwd" -strip "png:$out"
echo "readme_screenshot: wrote $out"

# Leave as a user would: ESC ends the program.
xdotool key --window "$window" Escape 2>/dev/null || true
for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
