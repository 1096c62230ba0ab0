#!/bin/sh
# docs/CLIENTS.md as a client author follows it: each command flag with the
# value the header gives it, each ARexx word and client menu item that sends
# one, each option the front end takes, and the place of an m68k_program line
# in m68k/CMakeLists.txt (below the function's definition).
# Usage: docs_clients_test.sh path/to/the/project path/to/quorvdesk
set -u
ROOT=$1 BIN=$2
DOC=$ROOT/docs/CLIENTS.md
status=0
fail() { echo "FAIL: $*"; status=1; }
[ -f "$DOC" ] || { echo "FAIL: no $DOC"; exit 1; }

# Every flag of the header, in a row of the table with its value.
flags=$(grep -E '^#define CMD_[A-Z]+ +0x[0-9A-Fa-f]+' "$ROOT/include/quorvgui/quorvgui_ids.h")
[ -n "$flags" ] || fail "no CMD_ flags in the header"
printf '%s\n' "$flags" | while read -r _ name value _; do
    row=$(grep -E "^\| \`$name\` \|" "$DOC") || { echo "FAIL: the table has no row for $name"; exit 1; }
    shown=$(printf '%s' "$row" | awk -F'|' '{ gsub(/ /, "", $3); print $3 }')
    [ $((shown)) -eq $((value)) ] || { echo "FAIL: $name is $shown in the table, $value in the header"; exit 1; }
done || status=1

# Every ARexx word, and every item of a client's menu but Pause (a toggle), in the table.
table=$(grep -E '^\| `CMD_' "$DOC")
for word in $(grep -oE 'AREXXCMD\("[A-Z]+"' "$ROOT/clients/vocabulary.cpp" | cut -d'"' -f2); do
    case $word in HIDE | SHOW) grep -qF "ARexx HIDE and SHOW" "$DOC" || fail "HIDE and SHOW are not said" ;;
    *) printf '%s\n' "$table" | grep -qE "\| $word \|$" || fail "the table lacks the ARexx word $word" ;;
    esac
done
# The items of a client's menu, written once for both (CLIENT_MENU).
items=$(awk '/^#define CLIENT_MENU/ { inmenu = 1; next } inmenu && !/\\$/ { print; exit } inmenu' "$ROOT/clients/vocabulary.cpp" |
    grep -oE 'NM_ITEM, "[^"]+"' | cut -d'"' -f2)
[ -n "$items" ] || fail "no items of the 68K Client menu found"
printf '%s\n' "$items" | while IFS= read -r item; do
    printf '%s\n' "$table" | grep -qF "its menu's $item" || { echo "FAIL: the table lacks the item $item"; exit 1; }
done || status=1

# Every option named is one the front end or run68k takes.
usage=$("$BIN" --help 2>&1)
for option in $(grep -oE -- '--[a-z0-9]+' "$DOC" | sort -u); do
    printf '%s\n' "$usage" | grep -qE -- "^  $option( |$)" || fail "$option is not an option of quorvdesk"
done

# The m68k_program line goes where the doc says: below the line it names,
# which comes after the function's definition.
anchor=$(tr '\n' ' ' <"$DOC" | grep -oE 'below +`m68k_program\([^`]+\)`' | head -n 1 | sed 's/^below *`//; s/`$//')
[ -n "$anchor" ] || fail "the doc does not say below which line an m68k_program line goes"
cmake=$ROOT/m68k/CMakeLists.txt
defined=$(grep -nE '^function\(m68k_program ' "$cmake" | cut -d: -f1)
at=$(grep -nF -- "$anchor" "$cmake" | head -n 1 | cut -d: -f1)
[ -n "$at" ] || fail "$anchor is not in m68k/CMakeLists.txt"
[ -n "$defined" ] && [ -n "$at" ] && [ "$at" -gt "$defined" ] || fail "$anchor is not below the function's definition"
tr '\n' ' ' <"$DOC" | grep -qE 'm68k_program\([^)]*\)` +anywhere' && fail "the doc still says anywhere"

[ $status = 0 ] && echo "ok"
exit $status
