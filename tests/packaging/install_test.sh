#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads:
# the program, the manual page (rendered without a warning), the desktop
# entry and the AppStream metadata (both passing their validators, naming
# the same file types), the application icons at their sizes, the .BAX file
# type (known by name and by content once in a MIME database), the
# thumbnailer's entry, the copyright file and the changelog.
#   install_test.sh BUILD_DIR VERSION SOURCE_DIR
set -uo pipefail
build=$1
version=$2
source_dir=$3
source "$(dirname "$0")/check_support.sh"
prefix=$scratch/prefix

if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi

program=$prefix/bin/icondeck
man_page=$prefix/share/man/man1/icondeck.1.gz
desktop=$prefix/share/applications/icondeck.desktop
metainfo=$(find "$prefix/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)

# The installed program runs and says what it is, with no display needed.
if [ -x "$program" ]; then
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version 2>&1)
    [ "$said" = "icondeck $version" ] || fail "bin/icondeck --version said: $said"
else
    fail "no program at bin/icondeck"
fi

# Three program files and no more: the command with its tools, the browser
# program, and the picture decoders' module.
programs=$(cd "$prefix" && find . -type f \( -perm -u+x -o -name '*.so' \) | sed 's|^\./||' |
    LC_ALL=C sort | xargs)
case "$programs" in
bin/icondeck\ lib*/icondeck/icondeck-codecs.so\ libexec/icondeck/icondeck-browser) ;;
*) fail "the program files are: $programs" ;;
esac

# The manual page, compressed, renders at 80 columns without a warning and
# has the parts a reader looks for.
if [ -f "$man_page" ]; then
    gzip -t "$man_page" || fail "the man page is not a gzip file"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >"$scratch/man.txt")
    [ -z "$warnings" ] || fail "man page warnings: $warnings"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS SUBCOMMANDS KEYS FILES "EXIT STATUS" \
        ENVIRONMENT EXAMPLES; do
        grep -q "^$section\$" "$scratch/man.txt" || fail "man page has no $section section"
    done
    for text in 'icondeck \[--integer-scale\] \[DIR | FILE.ICO | FILE.BAX\]' '--integer-scale' 'HOME' 'CTRL+G' 'F1' 'PAGE UP' 'mouse wheel' 'TEMP.VLT' 'NAME.BAX' 'DISPLAY' 'WAYLAND_DISPLAY' \
        'icondeck convert' 'icondeck export' 'icondeck import'; do
        grep -q -e "$text" "$scratch/man.txt" || fail "man page does not mention $text"
    done
    # The claims of the manual that the suite checks (the lengths listed, a
    # directory that cannot be written, where screenshots go, the message
    # window, the thumbnail written in place) are there as tested, across
    # the lines they are filled into.
    flat=$(tr -s ' \n' '  ' <"$scratch/man.txt")
    for text in '766 or 671 bytes long' '.BAX files cannot be written here' 'B only rings the bell' \
        'XDG_PICTURES_DIR' 'says why in a message window' 'OUT.png is written in place'; do
        grep -qF -- "$text" <<<"$flat" || fail "man page does not say: $text"
    done
    for status in 0 2 129 130 143 255; do
        grep -Eq "^ +$status +" "$scratch/man.txt" || fail "man page lists no exit status $status"
    done
    wide=$(LC_ALL=C.UTF-8 grep -E '^.{81,}' "$scratch/man.txt")
    [ -z "$wide" ] || fail "man page lines wider than 80 characters: $wide"
else
    fail "no man page at share/man/man1/icondeck.1.gz"
fi

# The file types the program claims: only the one it shows in full, the
# .BAX memory image. Not the .ico types, whose files it mostly cannot show
# (other sizes, several images, 32-bit colour): the desktop's image viewer
# stays their default, and an icon is opened with icondeck by hand. Never a
# directory: that would make the program the desktop's file manager.
bax_type=image/x-icondeck-bax
ico_types="image/vnd.microsoft.icon image/x-icon"
opened_types=$bax_type

# The desktop entry is valid, starts the installed program on one file,
# declares the types it opens, and names an installed icon and the window's
# class.
if [ -f "$desktop" ]; then
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$prefix/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not the installed program"
    [ "$exec_line" = "icondeck %f" ] || fail "Exec=$exec_line does not open one file"
    declared=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | LC_ALL=C sort | xargs)
    [ "$declared" = "$opened_types" ] || fail "MimeType declares \"$declared\""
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
    provided=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | LC_ALL=C sort | xargs)
    [ "$provided" = "$opened_types" ] || fail "metainfo provides the media types \"$provided\""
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

# The .BAX type, in a MIME database of its own made by shared-mime-info's
# update-mime-database, as a desktop sees it through GLib: a .BAX the
# program wrote, by its name in any case and by its content under another
# name; a file of the same length that is no memory image is not one.
mime_xml=$prefix/share/mime/packages/icondeck.xml
if [ -f "$mime_xml" ]; then
    grep -q "<comment>" "$mime_xml" || fail "the MIME type has no comment"
    grep -q '<generic-icon name="image-x-generic"/>' "$mime_xml" ||
        fail "the MIME type has not the generic image icon"
    mkdir -p "$scratch/data/mime/packages" "$scratch/files"
    cp "$mime_xml" "$scratch/data/mime/packages/"
    out=$(update-mime-database -V "$scratch/data/mime" 2>&1) || fail "update-mime-database: $out"
    grep -qi 'warning\|error' <<<"$out" && fail "update-mime-database: $out"
    if "$program" convert -o "$scratch/files" "$source_dir/samples/IMAGE.ICO" >/dev/null; then
        cp "$scratch/files/IMAGE.BAX" "$scratch/files/lower.bax"
        cp "$scratch/files/IMAGE.BAX" "$scratch/files/block.data"
        head -c 671 /dev/zero >"$scratch/files/zeros.data"
        printf '\375\0\0\0\0\377\1' | cat - <(head -c 664 /dev/zero) >"$scratch/files/long.data"
        type_of() {
            XDG_DATA_HOME=$scratch/data XDG_DATA_DIRS=$scratch/data:/usr/share \
                gio info -a standard::content-type "$scratch/files/$1" |
                sed -n 's/^ *standard::content-type: //p'
        }
        for file in IMAGE.BAX lower.bax block.data; do
            [ "$(type_of "$file")" = "$bax_type" ] || fail "$file is of type $(type_of "$file")"
        done
        for file in zeros.data long.data; do
            [ "$(type_of "$file")" != "$bax_type" ] || fail "$file taken for a .BAX file"
        done
    else
        fail "icondeck convert made no .BAX file"
    fi
else
    fail "no MIME type at share/mime/packages/icondeck.xml"
fi

# As the desktop's own clients see the installed entry, in a data folder of
# the test's own with another viewer that claims icons, as an image viewer
# does: GLib's gio and xdg-utils' xdg-mime name icondeck for the .BAX type
# and the viewer, never icondeck, for the .ico types.
if [ -f "$desktop" ] && [ -f "$mime_xml" ]; then
    apps=$scratch/data/applications
    mkdir -p "$apps"
    cp "$desktop" "$apps/"
    sed -i "s|^Exec=icondeck|Exec=$program|" "$apps/icondeck.desktop"
    printf '%s
' '[Desktop Entry]' 'Type=Application' 'Name=Viewer' 'Exec=true %f'         'MimeType=image/vnd.microsoft.icon;image/x-icon;image/png;' >"$apps/viewer.desktop"
    update-desktop-database "$apps" 2>/dev/null || fail "update-desktop-database"
    in_own_data() {
        env XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS="$scratch/data:/usr/share"             XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config"             XDG_CURRENT_DESKTOP= "$@"
    }
    default_of() {
        in_own_data gio mime "$1" | sed -n 's/^Default application for .*: //p'
    }
    [ "$(default_of "$bax_type")" = icondeck.desktop ] ||
        fail "gio's default for $bax_type is '$(default_of "$bax_type")'"
    [ "$(in_own_data xdg-mime query default "$bax_type")" = icondeck.desktop ] ||
        fail "xdg-mime's default for $bax_type is '$(in_own_data xdg-mime query default "$bax_type")'"
    for type in $ico_types; do
        listed=$(in_own_data gio mime "$type")
        grep -q icondeck <<<"$listed" && fail "gio names icondeck for $type: $listed"
        [ "$(default_of "$type")" = viewer.desktop ] ||
            fail "gio's default for $type is '$(default_of "$type")'"
        [ "$(in_own_data xdg-mime query default "$type")" = viewer.desktop ] ||
            fail "xdg-mime's default for $type is '$(in_own_data xdg-mime query default "$type")'"
    done
fi

# The thumbnailer's entry, for the .BAX type alone: the desktop's own image
# loaders already thumbnail .ico files.
thumbnailer=$prefix/share/thumbnailers/icondeck.thumbnailer
if [ -f "$thumbnailer" ]; then
    grep -qx '\[Thumbnailer Entry\]' "$thumbnailer" || fail "the thumbnailer has no entry group"
    grep -qx 'TryExec=icondeck' "$thumbnailer" || fail "the thumbnailer tries no icondeck"
    grep -qx 'Exec=icondeck thumbnail --size %s %i %o' "$thumbnailer" ||
        fail "the thumbnailer runs $(grep '^Exec=' "$thumbnailer")"
    grep -qx "MimeType=$bax_type;" "$thumbnailer" ||
        fail "the thumbnailer is for $(grep '^MimeType=' "$thumbnailer")"
else
    fail "no thumbnailer at share/thumbnailers/icondeck.thumbnailer"
fi

# The copyright file in Debian's machine-readable format, with the licences
# of the code, the font and the sample icons; the changelog in Debian's
# format for this version.
doc=$prefix/share/doc/icondeck
if [ -f "$doc/copyright" ]; then
    head -1 "$doc/copyright" |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "the copyright file is not in the machine-readable format"
    for licence in Expat OFL-1.1 public-domain; do
        grep -qx "License: $licence" "$doc/copyright" || fail "the copyright file lacks $licence"
    done
    # The licence texts word for word those of the files that carry them,
    # from the line each begins with.
    licence_text() {
        awk -v name="$1" '
            $0 == "License: " name { inside = 1; next }
            inside && /^ / { line = substr($0, 2); print (line == "." ? "" : line); next }
            inside { inside = 0 }' "$doc/copyright" | sed 's/[[:space:]]*$//' | sed '/./,$!d'
    }
    for pair in "Expat|LICENSE|Permission is hereby granted" \
        "OFL-1.1|gfx/FONT-LICENSE|SIL OPEN FONT LICENSE Version 1.1"; do
        IFS='|' read -r licence file first <<<"$pair"
        carried=$(sed -n "/$first/,\$p" "$source_dir/$file" | sed 's/[[:space:]]*$//')
        [ "$(licence_text "$licence")" = "$carried" ] ||
            fail "the copyright file's $licence text is not that of $file"
    done
else
    fail "no copyright file at share/doc/icondeck/copyright"
fi
if [ -f "$doc/changelog.gz" ]; then
    zcat "$doc/changelog.gz" >"$scratch/changelog"
    said=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1)
    [ "$said" = "$version" ] || fail "the changelog's version: $said"
else
    fail "no changelog at share/doc/icondeck/changelog.gz"
fi

checks_done "install: every file in place and valid"
