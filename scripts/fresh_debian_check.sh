#!/usr/bin/env bash
# Uses icondeck on a fresh Debian as a new user would, in minimal bookworm
# roots made by debootstrap from Debian's archive. Needs root (chroot,
# mounting /proc) and network to Debian's archive.
#
#   scripts/fresh_debian_check.sh PACKAGE.deb [BASE]
#       installs the package with `apt-get install ./icondeck_*.deb`, then
#       reads the manual, runs a subcommand, checks that the MIME database
#       learnt the .BAX type and that the thumbnailer makes a picture, and
#       runs `icondeck DIR` in a window on an Xvfb server, ended with ESC.
#   scripts/fresh_debian_check.sh --checkout [BASE]
#       clones this checkout (its committed HEAD) into a fresh root with
#       only git added and runs the README's commands there, each timed:
#       scripts/test.sh, then scripts/run.sh against an X server (ended with
#       ESC once its window shows), the plain install into ~/.local, and
#       scripts/package.sh; then installs that package on another fresh
#       root and uses it as above.
#   scripts/fresh_debian_check.sh --source [BASE]
#       builds the source package of this checkout (its files as git lists
#       them, scripts/debian_build.sh -S) and builds it as sbuild would: on
#       a fresh root with build-essential added, the Build-Depends installed
#       by `apt-get build-dep` from the unpacked source, then
#       `dpkg-buildpackage -us -uc` as an unprivileged user without network;
#       then installs the package it made on a second fresh root and uses
#       it as above, and runs the package's own tests (debian/tests) with
#       autopkgtest on a third fresh root, each step timed.
#
# Without BASE each root is made afresh by debootstrap; with BASE (made
# before, e.g. by debootstrap --variant=minbase bookworm BASE) each is a
# copy of it, so BASE stays fresh. Work files go below $TMPDIR (/tmp).
set -euo pipefail
usage() {
    echo "usage: $0 PACKAGE.deb [BASE] | $0 --checkout [BASE] | $0 --source [BASE]" >&2
    exit 2
}
[ $# -ge 1 ] && [ $# -le 2 ] || usage
checkout_dir=$(cd "$(dirname "$0")/.." && pwd)
mode=package
deb=
if [ "$1" = --checkout ] || [ "$1" = --source ]; then
    mode=${1#--}
else
    [ -f "$1" ] || usage
    deb=$(realpath "$1")
fi
base=${2:-}
[ -z "$base" ] || base=$(realpath "$base")
work=$(mktemp -d "${TMPDIR:-/tmp}/icondeck-fresh-XXXXXX")
logs=$work-logs
mkdir "$logs"
mounted=()
cleanup() {
    cp "$work"/build-root/root/*.log "$logs/" 2>/dev/null || true
    cp "$work"/build-root/build/*.log "$work"/test-root/build/*.log "$logs/" 2>/dev/null || true
    rmdir "$logs" 2>/dev/null || echo "logs of the checkout's commands: $logs"
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# make_root DIR: a fresh minimal bookworm at DIR, with /proc and /dev/shm.
make_root() {
    if [ -n "$base" ]; then
        cp -a "$base" "$1"
    else
        command -v debootstrap >/dev/null || apt-get install -y -q debootstrap
        debootstrap --variant=minbase bookworm "$1" http://deb.debian.org/debian \
            >"$work/debootstrap.log" 2>&1 || {
            tail "$work/debootstrap.log" >&2
            exit 1
        }
    fi
    mount -t proc proc "$1/proc"
    mounted+=("$1/proc")
    mount -t tmpfs shm "$1/dev/shm"
    mounted+=("$1/dev/shm")
    # Pseudo-terminals, as every booted machine has them (the tools' progress
    # line is tested on one): a private instance, its ptmx the root's.
    mkdir -p "$1/dev/pts"
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/dev/pts"
    mounted+=("$1/dev/pts")
    ln -sf pts/ptmx "$1/dev/ptmx"
}

failed=0
# in_chroot ROOT COMMAND [offline]: runs COMMAND with bash in ROOT, in a
# clean environment of a root login; a failure is counted and the run goes
# on. With "offline" it runs in a network namespace of its own, without
# network: a chroot shares the machine's abstract socket names, so an X
# server in it would share display numbers with the X servers already
# running outside (X clients try those names first).
in_chroot() {
    local isolate=()
    [ "${3:-}" != offline ] || isolate=(unshare --net --)
    "${isolate[@]}" chroot "$1" /usr/bin/env -i HOME=/root \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        TERM=dumb LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/bash -c "set -o pipefail; $2" ||
        {
            echo "FAILED"
            failed=1
        }
}

# timed NAME ROOT COMMAND [offline]: in_chroot, with the wall-clock time it
# took.
timed() {
    local start=$SECONDS before=$failed
    in_chroot "$2" "$3" "${4:-}"
    local verdict=passed
    [ "$failed" -eq "$before" ] || verdict=FAILED
    echo "== $1: $verdict in $((SECONDS - start)) s"
    times_report+=("$1: $verdict in $((SECONDS - start)) s")
}
times_report=()

# A window session inside ROOT: an Xvfb server on the display it picks, the
# command given run in the background with DISPLAY set, the window awaited
# for WAIT seconds and described, ESC sent, the exit status awaited.
#   window_session ROOT WAIT COMMAND...
window_session() {
    local root=$1 wait=$2
    shift 2
    in_chroot "$root" "
        Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>/root/display 2>/dev/null &
        server=\$!
        for i in \$(seq 50); do [ -s /root/display ] && break; sleep 0.1; done
        export DISPLAY=:\$(cat /root/display) SDL_AUDIODRIVER=dummy
        $* >/root/window.log 2>&1 &
        program=\$!
        w=
        for i in \$(seq $((wait * 10))); do
            w=\$(xdotool search --classname '^icondeck\$' 2>/dev/null | head -1) && [ -n \"\$w\" ] && break
            kill -0 \$program 2>/dev/null || break
            sleep 0.1
        done
        status=1
        if [ -n \"\$w\" ]; then
            echo \"window: \$(xdotool getwindowname \$w), \$(xdotool getwindowgeometry \$w | tail -1)\"
            sleep 1
            xdotool key --window \$w Escape 2>/dev/null
            wait \$program
            status=\$?
            echo \"exit status \$status\"
        else
            echo 'no window'
            kill \$program 2>/dev/null
        fi
        tail -5 /root/window.log
        kill \$server
        rm -f /root/display
        [ \$status -eq 0 ]" offline
}

# The package installed and used on the fresh ROOT.
check_package() {
    local root=$1 deb=$2
    cp "$deb" "$root/root/"
    cp -r "$checkout_dir/samples" "$root/root/icons"
    local name
    name=$(basename "$deb")

    echo "== apt-get install ./$name (with shared-mime-info, as a desktop has it)"
    in_chroot "$root" "apt-get update -q >/dev/null && \
        apt-get install -y -q --no-install-recommends shared-mime-info >/dev/null && cd /root && \
        apt-get install -y -q ./$name | grep -E '^(Setting up icondeck|The following NEW|Processing triggers)'"
    in_chroot "$root" "dpkg -s icondeck | grep -E '^(Status|Version|Maintainer|Depends)'"

    echo "== icondeck --version, icondeck --help"
    in_chroot "$root" "icondeck --version && icondeck --help | head -3"

    echo "== without a display (expects exit status 255)"
    in_chroot "$root" "cd /root/icons && icondeck; echo \"exit status \$?\""

    echo "== man icondeck"
    in_chroot "$root" "apt-get install -y -q --no-install-recommends man-db >/dev/null && \
        MANWIDTH=80 man --warnings icondeck 2>&1 | head -12"

    echo "== the desktop entry, the MIME database (rebuilt by the trigger), the thumbnailer"
    in_chroot "$root" "grep -E '^(Exec|MimeType)=' /usr/share/applications/icondeck.desktop && \
        ls /usr/share/mime/image/x-icondeck-bax.xml && \
        grep -x 'image/x-icondeck-bax:\*\.bax' /usr/share/mime/globs && \
        grep -E '^(Exec|MimeType)=' /usr/share/thumbnailers/icondeck.thumbnailer"

    echo "== icondeck export and convert (no display needed)"
    in_chroot "$root" "mkdir -p /root/png && icondeck export -o /root/png --scale 2 /root/icons/HOME.ICO && \
        icondeck convert -o /root/bax /root/icons/HOME.ICO && ls -l /root/png /root/bax"

    echo "== the thumbnailer's command on a .BAX the program wrote, at 128 pixels"
    in_chroot "$root" "command=\$(sed -n 's/^Exec=//p' /usr/share/thumbnailers/icondeck.thumbnailer) && \
        command=\${command//'%s'/128} && command=\${command//'%i'//root/bax/HOME.BAX} && \
        command=\${command//'%o'//root/thumbnail.png} && echo \"\$command\" && \$command && \
        od -An -tu1 -j16 -N8 /root/thumbnail.png"

    echo "== icondeck /root/icons in a window on Xvfb, ended with ESC"
    in_chroot "$root" "apt-get install -y -q --no-install-recommends xvfb xdotool >/dev/null"
    window_session "$root" 10 "cd / && icondeck /root/icons"
    in_chroot "$root" "[ ! -e /root/icons/TEMP.VLT ] && echo 'TEMP.VLT removed'"
}

if [ "$mode" = package ]; then
    make_root "$work/root"
    check_package "$work/root" "$deb"
    exit "$failed"
fi

# The source package built, installed and tested as Debian does, each on a
# fresh root of its own.
if [ "$mode" = source ]; then
    version=$(dpkg-parsechangelog -l "$checkout_dir/debian/changelog" -S Version)
    arch=$(dpkg --print-architecture)
    start=$SECONDS
    "$checkout_dir/scripts/debian_build.sh" "$work/source" -S >/dev/null
    times_report+=("the source package, on this machine: $((SECONDS - start)) s")
    ls "$work/source/icondeck_$version".*

    echo "== a fresh root to build in"
    start=$SECONDS
    make_root "$work/build-root"
    times_report+=("a fresh root: $((SECONDS - start)) s")
    mkdir "$work/build-root/build"
    cp "$work/source/icondeck_$version.dsc" "$work/source/icondeck_$version.tar.xz" \
        "$work/build-root/build/"
    timed "apt-get install build-essential" "$work/build-root" \
        "apt-get update -q >/dev/null && \
        apt-get install -y -q --no-install-recommends build-essential >/dev/null"
    timed "dpkg-source -x, apt-get build-dep (the Build-Depends)" "$work/build-root" \
        "cd /build && dpkg-source -x icondeck_$version.dsc >/dev/null && \
        apt-get build-dep -y -q --no-install-recommends ./icondeck-$version | \
            grep -E '^(The following NEW|[0-9]+ upgraded)' && \
        useradd --create-home builder && chown -R builder: /build"
    timed "dpkg-buildpackage -us -uc, as a user without network" "$work/build-root" \
        "cd /build/icondeck-$version && \
        runuser -u builder -- env DEB_BUILD_OPTIONS=parallel=\$(nproc) \
            dpkg-buildpackage -us -uc >/build/build.log 2>&1 || { tail -30 /build/build.log; false; }
        ls /build" offline
    built=$work/build-root/build/icondeck_${version}_$arch.deb
    if [ ! -f "$built" ]; then
        echo "FAILED: dpkg-buildpackage made no package"
        failed=1
    else
        cp "$work/build-root/build/"*.deb "$work/source/"
        echo "== a second fresh root for the package"
        start=$SECONDS
        make_root "$work/use-root"
        times_report+=("a second fresh root: $((SECONDS - start)) s")
        start=$SECONDS
        check_package "$work/use-root" "$built"
        times_report+=("the package installed and used: $((SECONDS - start)) s")

        echo "== a third fresh root for the package's tests"
        start=$SECONDS
        make_root "$work/test-root"
        times_report+=("a third fresh root: $((SECONDS - start)) s")
        mkdir "$work/test-root/build"
        cp "$work/source/icondeck_$version.dsc" "$work/source/icondeck_$version.tar.xz" \
            "$work/source"/*.deb "$work/test-root/build/"
        timed "apt-get install autopkgtest" "$work/test-root" \
            "apt-get update -q >/dev/null && \
            apt-get install -y -q --no-install-recommends autopkgtest >/dev/null"
        timed "autopkgtest (debian/tests) on the package" "$work/test-root" \
            "cd /build && autopkgtest --output-dir /build/autopkgtest \
                ./icondeck_${version}_$arch.deb ./icondeck_$version.dsc -- null \
                >/build/autopkgtest.log 2>&1; status=\$?; \
            sed -n '/@@@@@@@@* summary/,\$p' /build/autopkgtest.log; \
            [ \$status -eq 0 ] || tail -40 /build/autopkgtest.log; exit \$status"
    fi
    echo "== times"
    printf '%s\n' "${times_report[@]}"
    exit "$failed"
fi

# The README's commands in a fresh clone on a fresh root.
commit=$(git -C "$checkout_dir" rev-parse HEAD)
branch=$(git -C "$checkout_dir" rev-parse --abbrev-ref HEAD)
echo "== a fresh root for the checkout at $commit ($branch)"
start=$SECONDS
make_root "$work/build-root"
echo "== made in $((SECONDS - start)) s"
git clone -q --no-hardlinks "$checkout_dir" "$work/build-root/root/icondeck"
git -C "$work/build-root/root/icondeck" checkout -q -B "$branch" "$commit"
timed "apt-get install git" "$work/build-root" \
    "apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends git >/dev/null"

# What scripts/test.sh installs first, with network; the rest of it, which
# finds everything installed, offline, for its X servers.
timed "scripts/test.sh: its set-up (scripts/setup.sh --tests)" "$work/build-root" \
    "cd /root/icondeck && scripts/setup.sh --tests >/root/setup.log 2>&1 || { tail /root/setup.log; false; }"
timed "scripts/test.sh" "$work/build-root" \
    "cd /root/icondeck && scripts/test.sh >/root/test.log 2>&1; status=\$?; tail -15 /root/test.log; exit \$status" \
    offline

start=$SECONDS
before=$failed
echo "== scripts/run.sh against an X server"
window_session "$work/build-root" 900 "cd /root/icondeck && scripts/run.sh"
verdict=passed
[ "$failed" -eq "$before" ] || verdict=FAILED
times_report+=("scripts/run.sh (built, its window shown, ended with ESC): $verdict in $((SECONDS - start)) s")

timed "the plain install into ~/.local" "$work/build-root" "cd /root/icondeck && \
    cmake -S . -B build/install -DCMAKE_BUILD_TYPE=Release -DICONDECK_TESTS=OFF \
        -DICONDECK_BENCHMARKS=OFF >/dev/null && \
    cmake --build build/install -j \$(nproc) >/dev/null && \
    cmake --install build/install --prefix ~/.local --strip >/dev/null && \
    ~/.local/bin/icondeck --version && ls -l ~/.local/bin && \
    ls ~/.local/share/man/man1 ~/.local/share/applications ~/.local/share/doc/icondeck" offline

timed "scripts/package.sh" "$work/build-root" "cd /root/icondeck && \
    DEBFULLNAME='Fresh Check' DEBEMAIL=fresh-check@example.org scripts/package.sh 2>&1 | tail -4" \
    offline
built=$(ls "$work"/build-root/root/icondeck/build/package/icondeck_*.deb 2>/dev/null | head -1)

if [ -n "$built" ]; then
    echo "== a second fresh root for the package"
    make_root "$work/use-root"
    start=$SECONDS
    check_package "$work/use-root" "$built"
    times_report+=("the package installed and used: $((SECONDS - start)) s")
else
    echo "FAILED: scripts/package.sh made no package"
    failed=1
fi

echo "== times"
printf '%s\n' "${times_report[@]}"
exit "$failed"
