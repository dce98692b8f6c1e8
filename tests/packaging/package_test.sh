#!/usr/bin/env bash
# Checks the packages dpkg-buildpackage made (debian_build_test.sh): the
# source package's control fields, the binary package's fields (the library
# dependencies computed by dpkg-shlibdeps, the maintainer taken from
# DEBFULLNAME and DEBEMAIL as Debian's tools take them), its files (what
# CMake's install put in place, every binary stripped) and that the packed
# program runs. Exits 77 (skipped) where the tools that build are missing.
#   package_test.sh SOURCE_DIR VERSION PACKAGES_DIR
set -uo pipefail
source_dir=$1
version=$2
packages=$3
for tool in dpkg-buildpackage dh git readelf; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: no $tool" >&2
        exit 77
    fi
done
source "$(dirname "$0")/check_support.sh"
arch=$(dpkg --print-architecture)
deb=$packages/icondeck_${version}_$arch.deb
dsc=$packages/icondeck_$version.dsc
for file in "$deb" "$dsc"; do
    [ -f "$file" ] || {
        echo "FAIL: no $file (made by packaging.debian_build)" >&2
        exit 1
    }
done

# The version is the one CMake builds, and the changelog entry's date is
# the release date CMake puts in the AppStream metadata.
changelog_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
    fail "debian/changelog is at $changelog_version, the build at $version"
release_date=$(sed -n 's/^set(ICONDECK_RELEASE_DATE \(.*\))$/\1/p' "$source_dir/CMakeLists.txt")
changelog_date=$(date -u -d "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Date)" +%F)
[ "$changelog_date" = "$release_date" ] ||
    fail "debian/changelog is dated $changelog_date, the release $release_date"

# Who the packages name, with the variables of Debian's tools or without:
# the source package's Maintainer field and the changelog's signature
# agree (source-only builds, which take a second).
placeholder="icondeck developers <icondeck@invalid>"
maintainer_cases=(
    "$placeholder|"
    "Jane Doe <jane@example.org>|DEBFULLNAME=Jane Doe|DEBEMAIL=jane@example.org"
    "Jane Doe <jane@example.org>|DEBEMAIL=Jane Doe <jane@example.org>"
    "Joe Bloggs <jane@example.org>|DEBFULLNAME=Joe Bloggs|DEBEMAIL=Jane Doe <jane@example.org>"
    "icondeck developers <jane@example.org>|DEBEMAIL=jane@example.org"
    "Seán O'Brien & Sons <sean@example.org>|DEBFULLNAME= Seán O'Brien & Sons |DEBEMAIL=sean@example.org"
)
for n in "${!maintainer_cases[@]}"; do
    IFS='|' read -r -a fields <<<"${maintainer_cases[$n]}"
    expected=${fields[0]}
    out=$scratch/maintainer-$n
    if ! env -u DEBFULLNAME -u DEBEMAIL "${fields[@]:1}" \
        "$source_dir/scripts/debian_build.sh" "$out" -S >/dev/null 2>&1; then
        fail "with ${fields[*]:1}: no source package"
        continue
    fi
    said=$(sed -n 's/^Maintainer: //p' "$out/icondeck_$version.dsc")
    [ "$said" = "$expected" ] || fail "with ${fields[*]:1}: Maintainer: $said"
    signed=$(dpkg-parsechangelog -l "$out/icondeck-$version/debian/changelog" -S Maintainer)
    [ "$signed" = "$expected" ] || fail "with ${fields[*]:1}: the changelog is signed by $signed"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = icondeck ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "Package Check <check@example.org>" ] ||
    fail "Maintainer: $(field Maintainer)"
signed=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/icondeck/changelog.gz |
    zcat | sed -n 's/^ -- \(.*\)  .*/\1/p')
[ "$signed" = "Package Check <check@example.org>" ] || fail "the changelog is signed by $signed"
depends=$(field Depends)
# Computed from the program's libraries, with versions.
for library in 'libc6 (>=' 'libsdl2-2.0-0 (>=' 'libstdc++6 (>='; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

# The package holds what CMake's install put in place (its manifest in the
# package's build tree), those dh_compress compressed with .gz added, and
# nothing else but directories.
listing=$(dpkg-deb -c "$deb")
manifest=$packages/icondeck-$version/obj-$(dpkg-architecture -qDEB_HOST_MULTIARCH)/install_manifest.txt
packed=$(awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' <<<"$listing" | LC_ALL=C sort)
if [ -f "$manifest" ]; then
    installed=$(while IFS= read -r path || [ -n "$path" ]; do
        if grep -qx "$path.gz" <<<"$packed"; then echo "$path.gz"; else echo "$path"; fi
    done <"$manifest" | LC_ALL=C sort)
    extra=$(LC_ALL=C comm -13 <(echo "$installed") <(echo "$packed"))
    missing=$(LC_ALL=C comm -23 <(echo "$installed") <(echo "$packed"))
    [ -z "$extra" ] || fail "the package holds what CMake did not install: $extra"
    [ -z "$missing" ] || fail "the package lacks what CMake installed: $missing"
else
    fail "no install manifest at $manifest"
fi
# What a desktop and Debian look for, whatever else the build installs.
for path in /usr/bin/icondeck /usr/share/man/man1/icondeck.1.gz \
    /usr/share/applications/icondeck.desktop \
    /usr/share/icons/hicolor/32x32/apps/icondeck.png \
    /usr/share/icons/hicolor/64x64/apps/icondeck.png \
    /usr/share/mime/packages/icondeck.xml \
    /usr/share/thumbnailers/icondeck.thumbnailer \
    /usr/share/bash-completion/completions/icondeck \
    /usr/share/doc/icondeck/copyright /usr/share/doc/icondeck/changelog.gz; do
    grep -qx "$path" <<<"$packed" || fail "the package lacks $path"
done
grep -Eqx '/usr/share/doc/icondeck/FONT-LICENSE(\.gz)?' <<<"$packed" ||
    fail "the package lacks the font's licence"
grep -Eqx '/usr/share/metainfo/[^/]+\.metainfo\.xml' <<<"$packed" ||
    fail "the package lacks the AppStream metadata"
# Everything under /usr, owned by root: nothing from the build machine.
outside=$(awk '{ print $6 }' <<<"$listing" | grep -v -e '^\./$' -e '^\./usr/')
[ -z "$outside" ] || fail "files outside /usr: $outside"
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "owners: $owners"
# Time stamps from SOURCE_DATE_EPOCH, which dpkg-buildpackage sets from the
# changelog's date: every entry dated then, and no compressed file keeping
# a time of its own in its gzip header.
stamp=$(date -u -d "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Date)" '+%Y-%m-%d %H:%M')
dates=$(TZ=UTC dpkg-deb -c "$deb" | awk '{ print $4 " " $5 }' | sort -u | xargs)
[ "$dates" = "$stamp" ] || fail "the package's files are dated $dates, not $stamp"
# bash-completion's own place for it.
if completions=$(pkg-config --variable=completionsdir bash-completion 2>/dev/null); then
    grep -qx "$completions/icondeck" <<<"$packed" ||
        fail "the completion is not in bash-completion's $completions"
fi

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
while IFS= read -r -d '' file; do
    [ "$(od -An -tx1 -j4 -N4 "$file" | tr -d ' ')" = 00000000 ] ||
        fail "${file#"$scratch/unpacked"} keeps a time in its gzip header"
done < <(find "$scratch/unpacked" -name '*.gz' -type f -print0)

# The packed program runs from the unpacked tree.
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/unpacked/usr/bin/icondeck" --version 2>&1)
[ "$said" = "icondeck $version" ] || fail "the packed icondeck --version said: $said"

checks_done "package: $(basename "$deb"), Depends: $depends"
