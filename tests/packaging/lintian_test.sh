#!/usr/bin/env bash
# Packs the build as a maintainer would (DEBFULLNAME and DEBEMAIL set) and
# has lintian, Debian's own package checker, look at the package: it must
# report nothing, no error, no warning and no note either (the notes are
# where lintian tells of missing hardening, such as immediate binding or
# fortified functions, and of sections a stripped binary should not keep).
# Exits 77 (skipped) where lintian or the tools that pack are missing.
#   lintian_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
for tool in lintian dpkg-shlibdeps file cpack; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: no $tool" >&2
        exit 77
    fi
done
source "$(dirname "$0")/check_support.sh"

if ! DEBFULLNAME="Package Check" DEBEMAIL=check@example.org \
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    echo "FAIL: cpack -G DEB" >&2
    exit 1
fi
deb=$scratch/icondeck_${version}_$(dpkg --print-architecture).deb

# lintian's complaint about being run as root goes to stderr, with its own
# failures; the tags go to stdout.
report=$(lintian --display-info "$deb" 2>"$scratch/lintian.err")
status=$?
[ "$status" -eq 0 ] || fail "lintian ended with status $status: $(cat "$scratch/lintian.err")"
[ -z "$report" ] || fail "lintian reports:"$'\n'"$report"

checks_done "lintian: $(basename "$deb"), nothing to report"
