#!/bin/sh
# docs/ARCHITECTURE.md (or the page given) names files and functions: each must
# be in the tree.
# A step written as `path` `Function` must define Function in that file; every
# other path must exist, every bare file name be found, and every other name be
# a word of the sources.
# Usage: docs_test.sh path/to/the/project [page, relative to it]
set -u
ROOT=$1
PAGE=${2:-docs/ARCHITECTURE.md}
DOC=$ROOT/$PAGE
SOURCES="include library clients console window prefs platform tools m68k examples tests bench fuzz cmake"
status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$DOC" ] || { echo "FAIL: no $DOC"; exit 1; }
# The page as one line, so that a step broken over two lines still pairs up;
# its pictures (fenced blocks) are no names.
flat=$(awk '/^```/ { fenced = !fenced; next } !fenced' "$DOC" | tr '\n' ' ')

# `path` `Function`: the file defines the function (a method X::Y as X::Y( or
# within its class X).
pairs=$(printf '%s' "$flat" | grep -oE '`[A-Za-z0-9_.-]+/[A-Za-z0-9_./-]+` +`[A-Za-z_][A-Za-z0-9_:]*`' | tr -d '`')
[ -n "$pairs" ] || [ $# -gt 1 ] || fail "no step names a file and a function"
printf '%s\n' "$pairs" | while read -r path name; do
    [ -n "$path" ] || continue
    file=$ROOT/$path
    [ -f "$file" ] || { echo "FAIL: $path (for $name) is not a file"; exit 1; }
    last=${name##*::}
    case $name in
    *::*)
        rest=${name%::*}
        owner=${rest##*::}
        grep -qF "$owner::$last(" "$file" ||
            { grep -qE "(class|struct) $owner\b" "$file" && grep -qE "^ +.*\b$last\(" "$file"; } ||
            { echo "FAIL: $path defines no $name"; exit 1; }
        ;;
    *)
        grep -qE "^[^ #/*].*\b$last\(|^#define $last\(" "$file" || { echo "FAIL: $path defines no $name"; exit 1; }
        ;;
    esac
done || status=1

# Every other name in backquotes.
printf '%s' "$flat" | grep -oE '`[^`]+`' | tr -d '`' | sort -u | while IFS= read -r token; do
    case $token in
    */*)
        [ -e "$ROOT/$token" ] || { echo "FAIL: $token is not in the tree"; exit 1; } ;;
    *.c | *.cpp | *.h | *.sh | *.md)
        [ -n "$(cd "$ROOT" && find $SOURCES docs -name "$token" -print -quit)" ] ||
            { echo "FAIL: no file $token in the tree"; exit 1; } ;;
    *)
        # Names only: a word, or words joined by ::; anything else is prose.
        printf '%s' "$token" | grep -qE '^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$' || continue
        found=no
        (cd "$ROOT" && grep -rqwF --exclude="*.md" -- "$token" $SOURCES) && found=yes
        case $token in
        *::*) # a method defined within its class
            rest=${token%::*}
            (cd "$ROOT" && grep -rqE --exclude="*.md" "(class|struct) ${rest##*::}\b" $SOURCES && grep -rqw --exclude="*.md" -- "${token##*::}" $SOURCES) &&
                found=yes ;;
        esac
        [ $found = yes ] || { echo "FAIL: $token is nowhere in the sources"; exit 1; } ;;
    esac
done || status=1

[ $status -eq 0 ] && echo "$PAGE: every path and name is in the tree"
exit $status
