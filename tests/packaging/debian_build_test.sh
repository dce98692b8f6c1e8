#!/usr/bin/env bash
# Builds the source and binary packages from the checkout with
# dpkg-buildpackage (scripts/debian_build.sh) into PACKAGES_DIR, for the
# package checks that follow, as a maintainer would (DEBFULLNAME and
# DEBEMAIL set). Exits 77 (skipped) where the tools that build are missing.
#   debian_build_test.sh SOURCE_DIR PACKAGES_DIR
set -uo pipefail
source_dir=$1
packages=$2
for tool in dpkg-buildpackage dh git; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: no $tool" >&2
        exit 77
    fi
done
rm -rf "$packages"
DEBFULLNAME="Package Check" DEBEMAIL=check@example.org \
    "$source_dir/scripts/debian_build.sh" "$packages" -j4 || exit 1
ls "$packages"
