#!/usr/bin/env bash
# Runs the installed thumbnailer's command as a file manager does, with %s,
# %i and %o filled in, on a .BAX file the installed program wrote: a PNG of
# the asked size, the block as the .BAX view shows it at the largest whole
# scale that fits; a .BAX that the browser refuses gives no picture and
# exit status 1. Exits 77 (skipped) while the program has no thumbnail
# subcommand.
#   thumbnailer_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source_dir=$2
source "$(dirname "$0")/check_support.sh"
prefix=$scratch/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi
program=$prefix/bin/icondeck
if ! "$program" thumbnail --help 2>/dev/null | head -1 | grep -q '^Usage: icondeck thumbnail'; then
    echo "SKIP: icondeck has no thumbnail subcommand" >&2
    exit 77
fi
command=$(sed -n 's/^Exec=//p' "$prefix/share/thumbnailers/icondeck.thumbnailer")
[ -n "$command" ] || { echo "FAIL: the thumbnailer has no Exec line" >&2; exit 1; }

mkdir -p "$scratch/files"
"$program" convert -o "$scratch/files" "$source_dir/samples/IMAGE.ICO" >/dev/null ||
    fail "icondeck convert made no .BAX file"
head -c 671 /dev/zero | tr '\0' x >"$scratch/files/BROKEN.BAX"

# thumbnail SIZE INPUT OUTPUT: the thumbnailer's command, run from the
# installed bin directory as a desktop finds it on PATH; its exit status.
thumbnail() {
    local line=${command//'%s'/$1}
    line=${line//'%i'/$2}
    line=${line//'%o'/$3}
    read -r -a argv <<<"$line"
    PATH=$prefix/bin:$PATH env -u DISPLAY -u WAYLAND_DISPLAY "${argv[@]}"
}

# The pixels of two pictures alike: Pillow decodes both to RGB.
same_pixels() {
    /usr/bin/python3 -c '
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)' "$1" "$2"
}
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8) }'
}

# Asked size and the picture's size: 32 pixels times the largest whole
# number that fits.
for size_case in 128:128 256:256 100:96; do
    asked=${size_case%%:*}
    side=${size_case##*:}
    out=$scratch/thumb-$asked.png
    if thumbnail "$asked" "$scratch/files/IMAGE.BAX" "$out" && [ -f "$out" ]; then
        [ "$(png_size "$out")" = "${side}x$side" ] ||
            fail "--size $asked gave $(png_size "$out"), not ${side}x$side"
        scale=$((side / 32))
        mkdir -p "$scratch/export-$scale"
        "$program" export -o "$scratch/export-$scale" --scale "$scale" \
            "$scratch/files/IMAGE.BAX" >/dev/null
        same_pixels "$out" "$scratch/export-$scale/IMAGE.png" ||
            fail "--size $asked is not the block as export --scale $scale shows it"
    else
        fail "the thumbnailer made no picture at --size $asked"
    fi
done

thumbnail 128 "$scratch/files/BROKEN.BAX" "$scratch/broken.png" 2>/dev/null
status=$?
[ "$status" -eq 1 ] || fail "a refused .BAX ended with status $status"
[ ! -e "$scratch/broken.png" ] || fail "a refused .BAX gave a picture"

checks_done "thumbnailer: $command makes the .BAX view's picture"
