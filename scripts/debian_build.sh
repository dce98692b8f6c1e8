#!/usr/bin/env bash
# Builds the Debian packages from this checkout with dpkg-buildpackage, as
# Debian does from a source package: the tree's files (those git knows or
# would add: tracked and new, not ignored) are copied into
# OUTDIR/icondeck-VERSION/, and `dpkg-buildpackage -us -uc` runs there,
# leaving the source package (icondeck_VERSION.dsc and .tar.xz), the binary
# packages (icondeck_VERSION_ARCH.deb and its -dbgsym companion), the
# .buildinfo and the .changes in OUTDIR. Options after OUTDIR go to
# dpkg-buildpackage (-S: the source package alone). The log is OUTDIR/build.log.
#   scripts/debian_build.sh OUTDIR [DPKG-BUILDPACKAGE-OPTION...]
#
# Who maintains the package is read as Debian's own tools (dch) read it:
# DEBFULLNAME is the name, DEBEMAIL the address, or "Full Name <address>"
# with the name in it (DEBFULLNAME, when set, still wins). The copy's
# debian/control then names them as Maintainer and its newest changelog
# entry is signed by them, its date kept, as a maintainer prepares a
# release. Without an address the packages keep the checkout's placeholder,
# whose mail domain "invalid" no mail reaches.
set -euo pipefail
[ $# -ge 1 ] || {
    echo "usage: $0 OUTDIR [DPKG-BUILDPACKAGE-OPTION...]" >&2
    exit 2
}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
shift
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
tree=$out/icondeck-$version

rm -rf "$tree"
mkdir -p "$tree"
git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && while IFS= read -r -d '' file; do
        [ -e "$file" ] && printf '%s\0' "$file"
    done) |
    tar -C "$root" --null --no-recursion -T - -cf - | tar -C "$tree" -xf -

name=${DEBFULLNAME:-}
address=${DEBEMAIL:-}
if [[ $address =~ ^(.*)\<([^\<\>]*)\>[[:space:]]*$ ]]; then
    [ -n "$name" ] || name=${BASH_REMATCH[1]}
    address=${BASH_REMATCH[2]}
fi
# Blanks around either dropped.
trim() {
    local text=${1#"${1%%[![:space:]]*}"}
    printf '%s' "${text%"${text##*[![:space:]]}"}"
}
name=$(trim "$name")
address=$(trim "$address")
if [ -n "$address" ]; then
    maintainer="${name:-icondeck developers} <$address>"
    # Taken as it is by sed: its backslashes, ampersands and bars escaped.
    literal=${maintainer//\\/\\\\}
    literal=${literal//&/\\&}
    literal=${literal//|/\\|}
    sed -i "s|^Maintainer: .*|Maintainer: $literal|" "$tree/debian/control"
    sed -i "0,/^ -- .*  /s|^ -- .*  | -- $literal  |" "$tree/debian/changelog"
fi

cd "$tree"
dpkg-buildpackage -us -uc "$@" >"$out/build.log" 2>&1 || {
    tail -30 "$out/build.log" >&2
    echo "dpkg-buildpackage failed; the whole log is $out/build.log" >&2
    exit 1
}
