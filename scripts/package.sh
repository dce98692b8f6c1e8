#!/usr/bin/env bash
# Builds the Debian packages the way Debian does, from the source package
# in debian/ (scripts/debian_build.sh), into build/package/: the source
# package icondeck_VERSION.dsc with its .tar.xz, icondeck_VERSION_ARCH.deb
# and its -dbgsym companion, the .buildinfo and the .changes. lintian then
# checks them all, the source tree included, with its pedantic and
# informational tags too, and must report nothing.
#
# The package's maintainer is taken from DEBFULLNAME and DEBEMAIL, as
# Debian's own tools do (DEBEMAIL may also be "Full Name <address>"):
#   DEBFULLNAME="Jane Doe" DEBEMAIL=jane@example.org scripts/package.sh
# Without DEBEMAIL the package names the checkout's placeholder, which
# lintian refuses, and this script says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/package
"$root/scripts/setup.sh" --packaging
rm -rf "$out"
"$root/scripts/debian_build.sh" "$out" -j"$(nproc)"
version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)

if [ -z "${DEBEMAIL:-}" ]; then
    echo "package: Maintainer is the placeholder" \
        "\"$(dpkg-deb -f "$out/icondeck_${version}_$arch.deb" Maintainer)\", since DEBEMAIL is" \
        "not set; set DEBFULLNAME and DEBEMAIL to name the package's maintainer" >&2
fi
if command -v lintian >/dev/null; then
    echo "== lintian --pedantic --display-info icondeck_${version}_$arch.changes"
    lintian --pedantic --display-info --fail-on error,warning,info,pedantic \
        "$out/icondeck_${version}_$arch.changes"
    echo "lintian: nothing to report"
fi
echo "package: $out/icondeck_${version}_$arch.deb"
