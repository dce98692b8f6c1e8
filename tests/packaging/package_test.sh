#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks its control
# fields (the library dependencies computed by dpkg-shlibdeps, the
# maintainer taken from DEBFULLNAME and DEBEMAIL) and its files (every
# binary stripped). Exits 77 (skipped) where the tools that pack are
# missing.
#   package_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
for tool in dpkg-deb dpkg-shlibdeps file cpack readelf; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: no $tool" >&2
        exit 77
    fi
done
source "$(dirname "$0")/check_support.sh"
arch=$(dpkg --print-architecture)

# pack DIR [NAME=VALUE...]: packs into DIR with the maintainer variables
# given and no others; prints the package's path, or fails the run.
pack() {
    local out=$1
    shift
    mkdir -p "$out"
    if ! env -u DEBFULLNAME -u DEBEMAIL "$@" \
        cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
        cat "$out/cpack.log" >&2
        echo "FAIL: cpack -G DEB" >&2
        exit 1
    fi
    local deb=$out/icondeck_${version}_$arch.deb
    if [ ! -f "$deb" ]; then
        ls "$out" >&2
        echo "FAIL: no $(basename "$deb")" >&2
        exit 1
    fi
    echo "$deb"
}

# Who the package names, with the variables of Debian's tools or without:
# the Maintainer field and the changelog's signature agree.
placeholder="icondeck developers <icondeck@invalid>"
maintainer_cases=(
    "$placeholder|"
    "Jane Doe <jane@example.org>|DEBFULLNAME=Jane Doe|DEBEMAIL=jane@example.org"
    "Jane Doe <jane@example.org>|DEBEMAIL=Jane Doe <jane@example.org>"
    "Joe Bloggs <jane@example.org>|DEBFULLNAME=Joe Bloggs|DEBEMAIL=Jane Doe <jane@example.org>"
    "icondeck developers <jane@example.org>|DEBEMAIL=jane@example.org"
)
for n in "${!maintainer_cases[@]}"; do
    IFS='|' read -r -a fields <<<"${maintainer_cases[$n]}"
    expected=${fields[0]}
    deb=$(pack "$scratch/maintainer-$n" "${fields[@]:1}") || exit 1
    said=$(dpkg-deb -f "$deb" Maintainer)
    [ "$said" = "$expected" ] || fail "with ${fields[*]:1}: Maintainer: $said"
    signed=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/icondeck/changelog.gz |
        zcat | sed -n 's/^ -- \(.*\)  .*/\1/p')
    [ "$signed" = "$expected" ] || fail "with ${fields[*]:1}: the changelog is signed by $signed"
done

deb=$(pack "$scratch/package" "DEBFULLNAME=Package Check" "DEBEMAIL=check@example.org") || exit 1
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = icondeck ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# Computed from the program's libraries, with versions.
for library in 'libc6 (>=' 'libsdl2-2.0-0 (>=' 'libstdc++6 (>='; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

listing=$(dpkg-deb -c "$deb")
for path in ./usr/bin/icondeck ./usr/share/man/man1/icondeck.1.gz \
    ./usr/share/applications/icondeck.desktop \
    ./usr/share/icons/hicolor/32x32/apps/icondeck.png \
    ./usr/share/icons/hicolor/64x64/apps/icondeck.png \
    ./usr/share/mime/packages/icondeck.xml \
    ./usr/share/thumbnailers/icondeck.thumbnailer \
    ./usr/share/doc/icondeck/copyright ./usr/share/doc/icondeck/changelog.gz \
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

# Every binary of the package stripped: no symbol table, no debugging
# information, no note of the compiler.
dpkg-deb -x "$deb" "$scratch/unpacked"
binaries=0
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
    binaries=$((binaries + 1))
    sections=$(readelf -SW "$file" | grep -oE ' \.(symtab|debug_[a-z]+|comment) ' | sort -u | xargs)
    [ -z "$sections" ] || fail "${file#"$scratch/unpacked"} keeps $sections"
done < <(find "$scratch/unpacked" -type f -print0)
[ "$binaries" -gt 0 ] || fail "no binary in the package"

# The packed program runs from the unpacked tree.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/unpacked/usr/bin/icondeck" --version 2>&1)
[ "$said" = "icondeck $version" ] || fail "the packed icondeck --version said: $said"

checks_done "package: $(basename "$deb"), Depends: $depends"
