#!/usr/bin/env bash
# Sets everything up, builds icondeck and runs it on the bundled sample icons.
# The samples are copied into build/deck first, so the .BAX files and the
# scratch file the program writes never land in the source tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release \
    -DICONDECK_TESTS=OFF -DICONDECK_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build/release" --target icondeck -j "$(nproc)"
mkdir -p "$root/build/deck"
cp -n "$root"/samples/*.ICO "$root/build/deck/" 2>/dev/null || true
cd "$root/build/deck"
exec "$root/build/release/app/icondeck"
