#!/usr/bin/env bash
# Has lintian, Debian's own package checker, look at everything
# dpkg-buildpackage made (debian_build_test.sh): the .changes, and with it
# the source package (.dsc, and the source tree it unpacks), the binary
# package and its -dbgsym companion; the source and the binary package
# also each on its own (the -dbgsym package only makes sense to lintian
# beside the package it belongs to, whose documentation it links). With
# --pedantic --display-info it must report nothing: no error, no warning,
# no note and no pedantic remark (the notes are where lintian tells of
# missing hardening, such as immediate binding or fortified functions, and
# of sections a stripped binary should not keep). Exits 77 (skipped) where
# lintian is missing.
#   lintian_test.sh VERSION PACKAGES_DIR
set -uo pipefail
version=$1
packages=$2
if ! command -v lintian >/dev/null; then
    echo "SKIP: no lintian" >&2
    exit 77
fi
source "$(dirname "$0")/check_support.sh"
arch=$(dpkg --print-architecture)

for file in "icondeck_${version}_$arch.changes" "icondeck_$version.dsc" \
    "icondeck_${version}_$arch.deb"; do
    if [ ! -f "$packages/$file" ]; then
        fail "no $file (made by packaging.debian_build)"
        continue
    fi
    # lintian's complaint about being run as root goes to stderr, with its
    # own failures; the tags go to stdout.
    report=$(lintian --pedantic --display-info "$packages/$file" 2>"$scratch/lintian.err")
    status=$?
    [ "$status" -eq 0 ] || fail "lintian on $file ended with status $status: $(cat "$scratch/lintian.err")"
    [ -z "$report" ] || fail "lintian reports on $file:"$'\n'"$report"
done

checks_done "lintian --pedantic --display-info: nothing to report"
