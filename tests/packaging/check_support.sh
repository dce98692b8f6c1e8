# Sourced by the packaging checks: a scratch directory removed on exit, and
# fail, which counts a failed check and goes on, so that one run lists every
# fault; checks_done ends the run with the verdict.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# checks_done SUMMARY: exit status 1 after any failure, else prints SUMMARY.
checks_done() {
    [ "$failures" -eq 0 ] || exit 1
    echo "$1"
}
