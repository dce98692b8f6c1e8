#!/usr/bin/env bash
# Runs the file-format fuzzer for a bounded time on a scratch copy of the seed
# corpus and fails when it finds a crash.
#   scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
fuzzer="$build/fuzz/icondeck_formats_fuzz"
if [ ! -x "$fuzzer" ]; then
    echo "no fuzzer at $fuzzer (configure with -DICONDECK_FUZZ=ON and clang++)" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/icondeck-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/artifacts"
cp "$root"/fuzz/corpus/* "$work/corpus/"

status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$fuzzer" -max_total_time="$seconds" -max_len=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" || status=$?

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
    mkdir -p "$build/fuzz-artifacts"
    cp "$work"/artifacts/* "$build/fuzz-artifacts/" 2>/dev/null || true
    echo "fuzzer failed (status $status); inputs kept in $build/fuzz-artifacts" >&2
    exit 1
fi
echo "fuzzer ran ${seconds}s without a fault"
