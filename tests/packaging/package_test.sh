#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks its control
# fields (the library dependencies computed by dpkg-shlibdeps) and its files.
# Exits 77 (skipped) where the dpkg tools are missing.
#   package_test.sh BUILD_DIR
set -uo pipefail
build=$1
for tool in dpkg-deb dpkg-shlibdeps cpack; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: no $tool" >&2
        exit 77
    fi
done
source "$(dirname "$0")/check_support.sh"
out=$scratch

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
fi
deb=$out/icondeck_1.0_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    ls "$out" >&2
    echo "FAIL: no $(basename "$deb")" >&2
    exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = icondeck ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.0 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
# Computed from the program's libraries, with versions.
for library in 'libc6 (>=' 'libsdl2-2.0-0 (>=' 'libstdc++6 (>='; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/icondeck ./usr/share/man/man1/icondeck.1 \
    ./usr/share/applications/icondeck.desktop \
    ./usr/share/icons/hicolor/32x32/apps/icondeck.png \
    ./usr/share/icons/hicolor/64x64/apps/icondeck.png \
    ./usr/share/doc/icondeck/FONT-LICENSE; do
    grep -q " $path\$" <<<"$listing" || fail "the package lacks $path"
done
grep -Eq ' \./usr/share/metainfo/[^/]+\.metainfo\.xml$' <<<"$listing" ||
    fail "the package lacks the AppStream metadata"
# Everything under /usr, owned by root: nothing from the build machine.
outside=$(awk '{ print $6 }' <<<"$listing" | grep -v -e '^\./$' -e '^\./usr/')
[ -z "$outside" ] || fail "files outside /usr: $outside"
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "owners: $owners"

checks_done "package: $(basename "$deb"), Depends: $depends"
