#!/usr/bin/env bash
# Installs the build into a temporary prefix and completes icondeck command
# lines in a real interactive bash with bash-completion, through readline,
# as a user's TAB does: bash-completion finds the installed completion by
# itself (below the data directories, XDG_DATA_DIRS), and the candidates are the
# subcommands, the options the program's --help lists for each, the files
# each takes by extension in any case, and directories. The options
# completed are then checked against every option --help names, so the
# completion cannot fall behind the program. Exits 77 (skipped) where
# bash-completion is missing.
#   completion_test.sh BUILD_DIR
set -uo pipefail
build=$1
loader=/usr/share/bash-completion/bash_completion
if [ ! -f "$loader" ]; then
    echo "SKIP: no bash-completion" >&2
    exit 77
fi
source "$(dirname "$0")/check_support.sh"
prefix=$scratch/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log" >&2
    echo "FAIL: cmake --install" >&2
    exit 1
fi
[ -f "$prefix/share/bash-completion/completions/icondeck" ] ||
    fail "no completion at share/bash-completion/completions/icondeck"

# Files of every kind the tools take or refuse, in a folder to complete in.
files=$scratch/home/files
mkdir -p "$files/deck.d"
for name in HOME.ICO lower.ico IMAGE.BAX shot.bax photo.png Art.SVG art.svgz pic.bmp anim.gif \
    pointer.cur notes.txt; do
    : >"$files/$name"
done
cat >"$scratch/rc" <<RC
export HOME=$scratch/home PATH=$prefix/bin:/usr/bin:/bin XDG_DATA_DIRS=$prefix/share:/usr/share
unset BASH_COMPLETION_USER_DIR XDG_DATA_HOME
source $loader
bind '"\ei": insert-completions'
bind 'set bell-style none'
bind 'set enable-bracketed-paste off'
PS1='\$ '
cd $files
echo READY
RC

# A typed line, then the words the completion gives its last word, sorted
# (none: the word stays as typed).
cases=(
    "icondeck con|convert"
    "icondeck --ver|--version"
    "icondeck |HOME.ICO IMAGE.BAX convert deck.d export help import lower.ico shot.bax thumbnail"
    "icondeck help |convert export import thumbnail"
    "icondeck help ex|export"
    "icondeck help export |"
    "icondeck convert |HOME.ICO deck.d lower.ico"
    "icondeck export |HOME.ICO IMAGE.BAX deck.d lower.ico shot.bax"
    "icondeck import |Art.SVG HOME.ICO anim.gif art.svgz deck.d lower.ico photo.png pic.bmp pointer.cur"
    "icondeck thumbnail |IMAGE.BAX deck.d shot.bax"
    "icondeck thumbnail --size 128 |IMAGE.BAX deck.d shot.bax"
    "icondeck export --output |Art.SVG HOME.ICO IMAGE.BAX anim.gif art.svgz deck.d lower.ico notes.txt photo.png pic.bmp pointer.cur shot.bax"
    "icondeck export --output=de|--output=deck.d"
    "icondeck import -o |Art.SVG HOME.ICO IMAGE.BAX anim.gif art.svgz deck.d lower.ico notes.txt photo.png pic.bmp pointer.cur shot.bax"
    "icondeck thumbnail -s |"
    "icondeck export --scale |"
    "icondeck export -q HOME.ICO --sy|--sync"
    "icondeck -- con|"
    "icondeck -- |HOME.ICO IMAGE.BAX deck.d lower.ico shot.bax"
    "icondeck deck.d |"
)
lines=$(for row in "${cases[@]}"; do echo "${row%%|*}"; done)
results=$(python3 "$(dirname "$0")/completion_drive.py" "$scratch/rc" <<<"$lines") ||
    fail "bash did not complete: $results"
mapfile -t said <<<"$results"
for n in "${!cases[@]}"; do
    typed=${cases[$n]%%|*}
    expected=${cases[$n]#*|}
    # The words put in for the last one typed, sorted: the line less what
    # was typed before that word.
    read -r -a typed_words <<<"$typed"
    keep=${#typed_words[@]}
    [[ $typed == *" " ]] || keep=$((keep - 1))
    read -r -a got_words <<<"${said[$n]:-}"
    got=$(printf '%s\n' "${got_words[@]:keep}" | LC_ALL=C sort | paste -sd " " -)
    # No candidate leaves the word as typed.
    if [ -z "$expected" ] && [[ $typed != *" " ]]; then
        expected=${typed_words[-1]}
    fi
    [ "$got" = "$expected" ] || fail "\"$typed\" completes to \"$got\", not \"$expected\""
done

# Each subcommand's options as completed, and the ones its --help names:
# the same.
program=$prefix/bin/icondeck
subcommand_lines=$(for sub in "" convert export import thumbnail; do
    echo "icondeck $sub${sub:+ }-"
done)
results=$(python3 "$(dirname "$0")/completion_drive.py" "$scratch/rc" <<<"$subcommand_lines") ||
    fail "bash did not complete: $results"
mapfile -t said <<<"$results"
n=0
for sub in "" convert export import thumbnail; do
    read -r -a got_words <<<"${said[$n]:-}"
    skip=1
    [ -z "$sub" ] || skip=2
    got=$(printf '%s\n' "${got_words[@]:skip}" | LC_ALL=C sort -u | paste -sd " " -)
    named=$("$program" $sub --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z][a-z-]*' |
        grep -oE -- '--[a-z-]+$' | LC_ALL=C sort -u | paste -sd " " -)
    [ -n "$named" ] || fail "icondeck $sub --help names no option"
    [ "$got" = "$named" ] || fail "icondeck $sub - completes to \"$got\", --help names \"$named\""
    n=$((n + 1))
done

checks_done "completion: every line completes as expected in bash"
