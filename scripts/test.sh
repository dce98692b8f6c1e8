#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: a build with warnings as
# errors, a build with AddressSanitizer and UndefinedBehaviorSanitizer, both
# running every test once, and the fuzzers (file formats, picture import)
# for a bounded time. No test gets a second run: the X server rig alone
# tries again when a server fails to start, and the tests that measure time
# run alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --tests
jobs=$(nproc)
run_tests() {
    ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

echo "== clang-format check"
cd "$root"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build with warnings as errors"
cmake -S "$root" -B "$root/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DICONDECK_WERROR=ON
cmake --build "$root/build/ci" -j "$jobs"
run_tests "$root/build/ci"

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DICONDECK_WERROR=ON \
    -DICONDECK_SANITIZE=ON -DICONDECK_BENCHMARKS=OFF
cmake --build "$root/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests "$root/build/asan"

if [ -f "$root/fuzz/CMakeLists.txt" ]; then
    echo "== fuzzing the file formats and the picture import"
    cmake -S "$root" -B "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DICONDECK_FUZZ=ON -DICONDECK_TESTS=OFF \
        -DICONDECK_BENCHMARKS=OFF
    cmake --build "$root/build/fuzz" --target icondeck_formats_fuzz icondeck_picture_fuzz -j "$jobs"
    "$root/scripts/fuzz.sh" "$root/build/fuzz" 60
fi
echo "== all tests passed"
