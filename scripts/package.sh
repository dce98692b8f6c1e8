#!/usr/bin/env bash
# Builds the Debian package build/package/icondeck_<version>_<arch>.deb: a
# release build of the program without tests or benchmarks, installed and
# packed by CPack's Debian generator (dependencies computed by
# dpkg-shlibdeps), then checked by lintian when it is installed.
#
# The package's maintainer is taken from DEBFULLNAME and DEBEMAIL, as
# Debian's own tools do (DEBEMAIL may also be "Full Name <address>"):
#   DEBFULLNAME="Jane Doe" DEBEMAIL=jane@example.org scripts/package.sh
# Without DEBEMAIL the package names a placeholder maintainer, and this
# script says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/package
"$root/scripts/setup.sh" --packaging
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DICONDECK_TESTS=OFF -DICONDECK_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"
cd "$build"
cpack -G DEB
deb=$(ls -t "$build"/icondeck_*.deb | head -1)
maintainer=$(dpkg-deb -f "$deb" Maintainer)

if command -v lintian >/dev/null; then
    echo "== lintian $(basename "$deb")"
    lintian --info --fail-on error,warning "$deb" && echo "lintian: no error, no warning"
fi
if [ -z "${DEBEMAIL:-}" ]; then
    echo "package: Maintainer is the placeholder \"$maintainer\", since DEBEMAIL is not set;" \
        "set DEBFULLNAME and DEBEMAIL to name the package's maintainer" >&2
fi
echo "package: $deb"
