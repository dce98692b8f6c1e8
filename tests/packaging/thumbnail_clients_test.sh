#!/usr/bin/env bash
# The desktop's own thumbnail clients on .BAX files the installed program
# wrote: XFCE's tumbler over a private D-Bus session (it makes the output
# file, keeps it open and reads the picture through its own descriptor),
# and the GNOME thumbnail factory (it runs the thumbnailer in a bubblewrap
# sandbox that shows it /usr and little else). So the program is installed
# into /usr/local of a private mount namespace, a tmpfs there, where both
# find it through the thumbnailer entry and the MIME type of a database of
# the test's own. Each client must show the picture that `icondeck
# thumbnail` makes at its size. Where no private mount namespace can be had
# (nor, then, the factory's own sandbox), the program is installed into a
# scratch prefix on PATH and tumbler alone is asked, which runs the
# thumbnailer without a sandbox; the GNOME half is said to be skipped. So it
# is for a sanitizer build (sanitized): LeakSanitizer cannot stop the
# program's threads inside the factory's seccomp sandbox.
#   thumbnail_clients_test.sh BUILD_DIR SOURCE_DIR [plain | sanitized]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
clients="tumbler gnome"
prefix=/usr/local
case "${1:-}" in
--in-namespace)
    shift
    ;;
*)
    if unshare --user --map-root-user --mount true 2>/dev/null; then
        exec unshare --user --map-root-user --mount bash "$0" --in-namespace "$@"
    fi
    echo "SKIP: the GNOME factory: no private mount namespace (unshare --user --mount" \
        "refused), so no sandbox can see the program; tumbler alone is asked" >&2
    clients=tumbler
    prefix=
    ;;
esac
build=$1
source_dir=$2
if [ "${3:-plain}" = sanitized ] && [ "$clients" != tumbler ]; then
    echo "SKIP: the GNOME factory: a sanitizer build's leak check cannot run in its seccomp" \
        "sandbox; tumbler alone is asked" >&2
    clients=tumbler
fi
source "$here/check_support.sh"
[ -n "$prefix" ] || prefix=$scratch/prefix

tumblerd=/usr/lib/$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)/tumbler-1/tumblerd
for needed in dbus-run-session "$tumblerd" bwrap update-mime-database; do
    command -v "$needed" >/dev/null || { echo "FAIL: $needed is not installed" >&2; exit 1; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("GnomeDesktop", "3.0")' ||
    { echo "FAIL: python3-gi or gir1.2-gnomedesktop-3.0 is not installed" >&2; exit 1; }

if [ "$prefix" = /usr/local ]; then
    mount -t tmpfs tmpfs /usr/local || { echo "FAIL: no tmpfs on /usr/local" >&2; exit 1; }
fi
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi
program=$prefix/bin/icondeck
export PATH=$prefix/bin:$PATH

# The .BAX type in a MIME database of the test's own; caches and the
# thumbnails the clients keep, in the scratch directory.
mkdir -p "$scratch/data/mime/packages" "$scratch/cache" "$scratch/home" "$scratch/files"
cp "$prefix/share/mime/packages/icondeck.xml" "$scratch/data/mime/packages/"
update-mime-database "$scratch/data/mime" >/dev/null 2>&1 || fail "update-mime-database"
export XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/data:$prefix/share:/usr/share
export XDG_CACHE_HOME=$scratch/cache HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/home
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# Two .BAX files as the program writes them: a sample's, and one under a
# long name with a blank in a folder of its own, as a user keeps them.
"$program" convert -o "$scratch/files" "$source_dir/samples/IMAGE.ICO" >/dev/null ||
    fail "icondeck convert made no .BAX file"
mkdir -p "$scratch/files/My Drawings"
cp "$source_dir/samples/IMAGE.ICO" "$scratch/files/My Drawings/a drawing.ico"
(cd "$scratch/files/My Drawings" && "$program" convert -q "a drawing.ico" >/dev/null) ||
    fail "icondeck convert made no .BAX file of a long name"
mapfile -t files < <(find "$scratch/files" -iname '*.bax' | LC_ALL=C sort)
[ "${#files[@]}" -eq 2 ] || fail "expected two .BAX files, found: ${files[*]}"

# What each client must show: the program's own thumbnail at the normal
# size.
for n in "${!files[@]}"; do
    "$program" thumbnail --size 128 "${files[$n]}" "$scratch/expected-$n.png" ||
        fail "icondeck thumbnail failed on ${files[$n]}"
done
# The pixels of two pictures alike: Pillow decodes both to RGB.
same_pixels() {
    /usr/bin/python3 -c '
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)' "$1" "$2"
}

for client in $clients; do
    mkdir -p "$scratch/$client"
    if dbus-run-session -- /usr/bin/python3 "$here/thumbnail_clients.py" "$client" \
        "$scratch/$client" "${files[@]}" 2>"$scratch/$client.log"; then
        for n in "${!files[@]}"; do
            same_pixels "$scratch/$client/$n.png" "$scratch/expected-$n.png" ||
                fail "$client shows ${files[$n]} otherwise than icondeck thumbnail draws it"
        done
    else
        grep -v -e '^$' -e 'dbus-daemon\[' -e 'tumblerd-CRITICAL' "$scratch/$client.log" >&2
        fail "$client made no thumbnail of every .BAX file"
    fi
done

checks_done "thumbnail clients ($clients): every .BAX file shown as icondeck draws it"
