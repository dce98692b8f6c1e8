#!/usr/bin/env bash
# Builds the Debian package build/package/icondeck_1.0_<arch>.deb: the
# program without tests or benchmarks, installed and packed by CPack's Debian
# generator (dependencies computed by dpkg-shlibdeps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/package" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DICONDECK_TESTS=OFF -DICONDECK_BENCHMARKS=OFF
cmake --build "$root/build/package" -j "$(nproc)"
cd "$root/build/package"
cpack -G DEB
