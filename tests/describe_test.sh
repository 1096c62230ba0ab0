#!/bin/sh
# cmake/describe.py: what it makes follows the description, and what does not
# agree with the library fails the build.
# Usage: describe_test.sh path/to/the/project c++-compiler
set -u
ROOT=$1
CXX=$2
GEN="python3 $ROOT/cmake/describe.py"
FD=$ROOT/library/quorvgui.fd
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# A copy of the library's sources, whose prototypes a case may change.
mkdir "$T/src"
for d in library clients console window prefs; do cp -r "$ROOT/$d" "$T/src/"; done
cp "$T/src/clients/clients.h" "$T/clients.h"

# vectors.cpp compiled with the tables made from a description (and the
# library's prototypes as they are); its output.
compiles() {
    $GEN "$1" --entries "$T/quorvgui_entries.inc" || return 2
    "$CXX" -std=c++20 -fsyntax-only -I"$T" -I"$T/src" -I"$ROOT/include" -I"$ROOT/platform/include" \
        "$T/src/library/vectors.cpp" >"$T/errors" 2>&1
}

# As it is, the description builds.
compiles "$FD" || { fail "the description as it is does not compile"; cat "$T/errors"; }

# A register moved in the description moves in the client's call, the thunk and
# the pointer check alike: GuiConsoleOut's text from A0 to A2.
sed 's/^    text const char\* A0 string$/    text const char* A2 string/' "$FD" >"$T/moved.fd"
cmp -s "$FD" "$T/moved.fd" && fail "the test's edit of GuiConsoleOut's text register found nothing"
$GEN "$T/moved.fd" --entries "$T/moved.inc" --header "$T/moved.h" || fail "the moved description is refused"
grep -qF 'CALL68K(GuiBase, -48, cpu, overwrite, 0, 0, 0, 0, text, 0)' "$T/moved.h" ||
    fail "the client's GuiConsoleOut does not put text in A2"
sed -n '/^uint32 Entry68K_GuiConsoleOut/,/^}/p' "$T/moved.inc" | grep -q 'ArgOf<F, 1>>(regs\[REG68K_A2\])' ||
    fail "the thunk does not read text from A2"
grep -qF '{8, "GuiConsoleOut", {{REG68K_A2, EmuPointerKind::String, "text"' "$T/moved.inc" ||
    fail "the host does not check A2 as GuiConsoleOut's text"

# A3 is loaded too (as RawDoFmt's data): GuiConsoleOut's text moved there.
sed 's/^    text const char\* A0 string$/    text const char* A3 string/' "$FD" >"$T/a3.fd"
$GEN "$T/a3.fd" --entries "$T/a3.inc" --header "$T/a3.h" || fail "a description with A3 is refused"
grep -qF 'CALL68K(GuiBase, -48, cpu, overwrite, 0, 0, 0, 0, 0, text)' "$T/a3.h" ||
    fail "the client's GuiConsoleOut does not put text in A3"

# What disagrees with the interface or the library's functions fails to build.
# case | sed edit of the description | of clients/clients.h | what the compiler says
while IFS='|' read -r what edit proto says; do
    [ -n "$what" ] || continue
    sed "${edit:-p;d}" "$FD" >"$T/bad.fd"
    sed "${proto:-p;d}" "$T/clients.h" >"$T/src/clients/clients.h"
    cmp -s "$FD" "$T/bad.fd" && cmp -s "$T/clients.h" "$T/src/clients/clients.h" &&
        { fail "$what: the edit changed nothing"; continue; }
    if compiles "$T/bad.fd"; then
        fail "$what: compiles"
    elif ! grep -q "$says" "$T/errors"; then
        fail "$what: not refused for the reason ($says)"; cat "$T/errors"
    fi
done <<'CASES'
GuiClose described after GuiHandleMsgs|/^-36 GuiClose/,/^    reserved/d; /^    signals ULONG D0$/a\-36 GuiClose -> ULONG\n    reserved void* A0||GuiClose is slot
a helper that converts to another type|s/via WBArgFrom68K/via ReadBE32/||ReadBE32
an entry the interface does not have|s/^-42 GuiHandleMsgs/-42 GuiHandleMessages/||GuiHandleMessages
GuiClose written with another signature||s/^uint32 GuiClose(struct GuiIFace\* Self, APTR reserved);/uint32 GuiClose(struct GuiIFace* Self, uint32 reserved);/|GuiClose
CASES
cp "$T/clients.h" "$T/src/clients/clients.h"

# A description that cannot be is refused, naming the fault.
# case | sed edit | what the generator says
while IFS='|' read -r what edit says; do
    [ -n "$what" ] || continue
    sed "$edit" "$FD" >"$T/bad.fd"
    if $GEN "$T/bad.fd" --entries "$T/bad.inc" --header "$T/bad.h" 2>"$T/errors"; then
        fail "$what: accepted"
    elif ! grep -q "$says" "$T/errors"; then
        fail "$what: not refused for the reason ($says)"; cat "$T/errors"
    fi
done <<'CASES'
a register twice|s/^    name const char\* A2 string$/    name const char* A1 string/|A1 twice
an offset of no entry|s/^-42 GuiHandleMsgs/-40 GuiHandleMsgs/|no entry's offset
two entries at one offset|s/^-42 GuiHandleMsgs/-36 GuiHandleMsgs/|both at -36
an entry past the table|s/^##entries 8$/##entries 7/|past ##entries
a kind of no meaning|s/ A2 string$/ A2 strung/|strung
a register the call glue does not load|s/^    text const char\* A0 string$/    text const char* A4 string/|loads no A4
CASES

# A 64-bit value in two registers, the high half in the first: IEEEDPAdd's
# doubles go in D0/D1 and D2/D3 and its result comes back in D0 and D1.
DFD=$ROOT/platform/math/mathieeedoubbas.fd
$GEN "$DFD" --entries "$T/d.inc" --header "$T/d.h" || fail "the double description is refused"
grep -qF 'CALL68K_D0D1(MathIeeeDoubBasBase, -66, (ULONG)(left_bits >> 32), (ULONG)left_bits, (ULONG)(right_bits >> 32), (ULONG)right_bits, 0, 0, 0, 0)' "$T/d.h" ||
    fail "the client's IEEEDPAdd does not put its doubles in D0/D1 and D2/D3"
sed -n '/^uint32 Entry68K_IEEEDPAdd/,/^}/p' "$T/d.inc" | grep -q 'FromRegisters<entries68k::ArgOf<F, 1>>(regs\[REG68K_D2\], regs\[REG68K_D3\])' ||
    fail "the thunk does not read right from D2 (high) and D3 (low)"
sed -n '/^uint32 Entry68K_IEEEDPAdd/,/^}/p' "$T/d.inc" | grep -q 'return entries68k::ToD0D1(' ||
    fail "the thunk does not give its result in D0 and D1"
sed 's|^    right double D2/D3$|    right double D3/D2|' "$DFD" >"$T/swapped.fd"
$GEN "$T/swapped.fd" --header "$T/swapped.h" || fail "the swapped description is refused"
grep -qF '(ULONG)right_bits, (ULONG)(right_bits >> 32), 0, 0, 0, 0)' "$T/swapped.h" ||
    fail "the high half of right does not follow its first register"
while IFS='|' read -r what edit says; do
    [ -n "$what" ] || continue
    sed "$edit" "$DFD" >"$T/bad.fd"
    cmp -s "$DFD" "$T/bad.fd" && { fail "$what: the edit changed nothing"; continue; }
    if $GEN "$T/bad.fd" --entries "$T/bad.inc" --header "$T/bad.h" 2>"$T/errors"; then
        fail "$what: accepted"
    elif ! grep -q "$says" "$T/errors"; then
        fail "$what: not refused for the reason ($says)"; cat "$T/errors"
    fi
done <<'CASES'
a pair over another argument's register|0,/^    right double D2\/D3$/s//    right double D1\/D2/|D1 twice
a pair of one register|0,/^    right double D2\/D3$/s//    right double D2\/D2/|in D2 twice
a pair that is a pointer too|0,/^    right double D2\/D3$/s//    right double D2\/D3 string/|two registers
CASES

[ $status -eq 0 ] && echo "describe.py: its tables follow the description and what disagrees does not build"
exit $status
