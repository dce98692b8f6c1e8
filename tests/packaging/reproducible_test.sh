#!/usr/bin/env bash
# Builds the binary packages a second time from the source package that
# packaging.debian_build made, with reprotest, Debian's own rebuilder, in
# another build path, at another time (faketime), as another user
# (nobody), with another umask, locale, time zone, home, kernel name, CPU
# count, PATH and environment, and has it compare the .deb files with the first
# build's: they must be byte for byte the same (diffoscope, which reprotest
# runs, shows any difference). The first build took its time stamps from
# SOURCE_DATE_EPOCH (the changelog's date), as dpkg-buildpackage sets it.
# Needs root for the other user; exits 77 (skipped) without it or where
# reprotest, faketime, sudo or diffoscope is missing.
#   reproducible_test.sh VERSION PACKAGES_DIR
set -uo pipefail
version=$1
packages=$2
for tool in reprotest faketime sudo diffoscope; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: no $tool" >&2
        exit 77
    fi
done
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: building as another user needs root" >&2
    exit 77
fi
source "$(dirname "$0")/check_support.sh"
dsc=$packages/icondeck_$version.dsc
[ -f "$dsc" ] || {
    echo "FAIL: no $dsc (made by packaging.debian_build)" >&2
    exit 1
}

# The first build's packages, laid out as reprotest keeps a build's
# artifacts (with the empty source-root folder it adds).
mkdir -p "$scratch/control/source-root"
cp "$packages"/*.deb "$scratch/control/"
mkdir -p "$scratch/source"
dpkg-source -x "$dsc" "$scratch/source/icondeck-$version" >/dev/null || {
    echo "FAIL: dpkg-source -x $dsc" >&2
    exit 1
}
# reprotest 0.7.23 calls sudo with "-h localhost", which sudo 1.9 takes only
# when listing privileges: the same call without it.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/sudo" <<'SHIM'
#!/bin/sh
if [ "$1" = -h ]; then shift 2; fi
exec /usr/bin/sudo "$@"
SHIM
chmod +x "$scratch/bin/sudo"
chmod 755 "$scratch"

# Every variation reprotest has but the file order, which needs FUSE
# (disorderfs); the host and domain names through sudo too.
PATH=$scratch/bin:$PATH reprotest --vary=-fileordering --vary=domain_host.use_sudo=1 \
    --vary=user_group.available+=nobody:nogroup --vary=locales.locale=fr_CH.UTF-8 \
    --min-cpus=4 --control-build "$scratch/control" --store-dir "$scratch/rebuilt" \
    "$scratch/source/icondeck-$version" '../*.deb' -- null >"$scratch/reprotest.log" 2>&1
status=$?
if [ "$status" -ne 0 ] || ! grep -q '^Reproduction successful' "$scratch/reprotest.log"; then
    grep -v '^ ' "$scratch/reprotest.log" | tail -40 >&2
    cat "$scratch"/rebuilt/*.diffoscope.out 2>/dev/null | head -100 >&2
    fail "reprotest ended with status $status: the rebuilt packages differ"
fi
checks_done "reprotest: the rebuilt packages are byte for byte the first build's:
$(cat "$scratch/rebuilt/SHA256SUMS" 2>/dev/null)"
