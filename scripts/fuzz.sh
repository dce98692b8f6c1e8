#!/usr/bin/env bash
# Runs the fuzzers for a bounded time in all, each on a scratch copy of its
# seed corpus, and fails when one finds a fault: the file formats fuzzer
# (fuzz/corpus) and the picture import fuzzer (fuzz/corpus_pictures), each
# for half the time.
#   scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
targets=(icondeck_formats_fuzz:corpus icondeck_picture_fuzz:corpus_pictures)
share=$((seconds / ${#targets[@]}))
if [ "$share" -lt 1 ]; then share=1; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/icondeck-fuzz-run-XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=0
for target in "${targets[@]}"; do
    name=${target%%:*}
    corpus=${target#*:}
    fuzzer="$build/fuzz/$name"
    if [ ! -x "$fuzzer" ]; then
        echo "no fuzzer at $fuzzer (configure with -DICONDECK_FUZZ=ON and clang++)" >&2
        exit 2
    fi
    mkdir "$work/$name" "$work/$name/corpus" "$work/$name/artifacts"
    cp "$root/fuzz/$corpus"/* "$work/$name/corpus/"
    status=0
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$fuzzer" -max_total_time="$share" -max_len=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" || status=$?
    if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/$name/artifacts")" ]; then
        mkdir -p "$build/fuzz-artifacts"
        cp "$work/$name"/artifacts/* "$build/fuzz-artifacts/" 2>/dev/null || true
        echo "$name failed (status $status); inputs kept in $build/fuzz-artifacts" >&2
        failed=1
    else
        echo "$name ran ${share}s without a fault"
    fi
done
exit "$failed"
