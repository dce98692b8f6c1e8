#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads:
# the program, the manual page (rendered without a warning), the desktop
# entry and the AppStream metadata (both passing their validators) and the
# application icons at their sizes.
#   install_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
source "$(dirname "$0")/check_support.sh"
prefix=$scratch/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi

program=$prefix/bin/icondeck
man_page=$prefix/share/man/man1/icondeck.1
desktop=$prefix/share/applications/icondeck.desktop
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)

# The installed program runs and says what it is, with no display needed.
if [ -x "$program" ]; then
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1)
    [ "$said" = "icondeck $version" ] || fail "bin/icondeck --version said: $said"
else
    fail "no program at bin/icondeck"
fi

# The manual page renders at 80 columns without a warning and has the parts
# a reader looks for.
if [ -f "$man_page" ]; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >"$scratch/man.txt")
    [ -z "$warnings" ] || fail "man page warnings: $warnings"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS SUBCOMMANDS KEYS FILES "EXIT STATUS" \
        ENVIRONMENT EXAMPLES; do
        grep -q "^$section\$" "$scratch/man.txt" || fail "man page has no $section section"
    done
    for text in 'icondeck \[DIR | FILE.ICO | FILE.BAX\]' 'PAGE UP' 'mouse wheel' 'TEMP.VLT' 'NAME.BAX' 'DISPLAY' 'WAYLAND_DISPLAY' \
        'icondeck convert' 'icondeck export' 'icondeck import'; do
        grep -q "$text" "$scratch/man.txt" || fail "man page does not mention $text"
    done
    for status in 0 2 129 130 143 255; do
        grep -Eq "^ +$status +" "$scratch/man.txt" || fail "man page lists no exit status $status"
    done
    wide=$(LC_ALL=C.UTF-8 grep -E '^.{81,}' "$scratch/man.txt")
    [ -z "$wide" ] || fail "man page lines wider than 80 characters: $wide"
else
    fail "no man page at share/man/man1/icondeck.1"
fi

# The desktop entry is valid, starts the installed program and names an
# installed icon and the window's class.
if [ -f "$desktop" ]; then
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$prefix/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not the installed program"
    grep -qx 'Categories=Graphics;Viewer;' "$desktop" || fail "Categories"
    grep -qx 'Terminal=false' "$desktop" || fail "Terminal"
    grep -qx 'StartupWMClass=icondeck' "$desktop" || fail "StartupWMClass"
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
else
    fail "no desktop entry at share/applications/icondeck.desktop"
    icon_name=icondeck
fi

# The AppStream metadata is valid and launches that desktop entry.
if [ -n "$metainfo" ]; then
    out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
    grep -q "<launchable type=\"desktop-id\">icondeck.desktop</launchable>" "$metainfo" ||
        fail "metainfo does not launch icondeck.desktop"
else
    fail "no AppStream metadata in share/metainfo"
fi

# PNG width and height: big-endian words at bytes 16 and 20.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8) }'
}
for size in 32 64; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon_name.png
    if [ -f "$icon" ]; then
        [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
            fail "$icon is not a PNG"
        [ "$(png_size "$icon")" = "${size}x${size}" ] ||
            fail "$icon is $(png_size "$icon"), not ${size}x${size}"
    else
        fail "no ${size}x${size} application icon"
    fi
done

checks_done "install: every file in place and valid"
