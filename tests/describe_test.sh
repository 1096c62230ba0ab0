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

# A copy of the library's sources, compiled against what a description makes.
mkdir "$T/src" "$T/quorvgui"
for d in library clients console window prefs; do cp -r "$ROOT/$d" "$T/src/"; done

# The interface's header, the tables and the 68K entries made from a
# description, and the library's sources that offer them compiled with both
# (a definition that matches no prototype the description gives is refused,
# as the module's link would refuse the prototype left undefined); the
# compiler's output.
compiles() {
    $GEN "$1" --entries "$T/quorvgui_entries.inc" --interface "$T/quorvgui/quorvgui_interface.h" || return 2
    for f in library/vectors.cpp clients/clients.cpp clients/messages.cpp console/console.cpp; do
        "$CXX" -std=c++20 -fsyntax-only -Werror=missing-declarations -I"$T" -I"$T/src" -I"$ROOT/include" \
            -I"$ROOT/platform/include" "$T/src/$f" || return 1
    done >"$T/errors" 2>&1
}

# As it is, the description builds.
compiles "$FD" || { fail "the description as it is does not compile"; cat "$T/errors"; }

# A register moved in the description moves in the client's call, the thunk and
# the pointer check alike: GuiConsoleOut's text from A0 to A2.
sed 's/^    text const char\* A0 string as CONST_STRPTR$/    text const char* A2 string as CONST_STRPTR/' "$FD" >"$T/moved.fd"
cmp -s "$FD" "$T/moved.fd" && fail "the test's edit of GuiConsoleOut's text register found nothing"
$GEN "$T/moved.fd" --entries "$T/moved.inc" --header "$T/moved.h" || fail "the moved description is refused"
grep -qF 'CALL68K(GuiBase, -48, cpu, overwrite, 0, 0, 0, 0, text, 0)' "$T/moved.h" ||
    fail "the client's GuiConsoleOut does not put text in A2"
sed -n '/^uint32 Entry68K_GuiConsoleOut/,/^}/p' "$T/moved.inc" | grep -q 'ArgOf<F, 1>>(regs\[REG68K_A2\])' ||
    fail "the thunk does not read text from A2"
grep -qF '{8, "GuiConsoleOut", {{REG68K_A2, EmuPointerKind::String, "text"' "$T/moved.inc" ||
    fail "the host does not check A2 as GuiConsoleOut's text"

# A3 is loaded too (as RawDoFmt's data): GuiConsoleOut's text moved there.
sed 's/^    text const char\* A0 string as CONST_STRPTR$/    text const char* A3 string as CONST_STRPTR/' "$FD" >"$T/a3.fd"
$GEN "$T/a3.fd" --entries "$T/a3.inc" --header "$T/a3.h" || fail "a description with A3 is refused"
grep -qF 'CALL68K(GuiBase, -48, cpu, overwrite, 0, 0, 0, 0, 0, text)' "$T/a3.h" ||
    fail "the client's GuiConsoleOut does not put text in A3"

# D4 is loaded for an entry that takes it (FRead's count, Fault's length), by
# the glue's CALL68K_D4, and only then: the other entries keep CALL68K.
sed 's/^    text const char\* A0 string as CONST_STRPTR$/    text const char* D4 string as CONST_STRPTR/' "$FD" >"$T/d4.fd"
$GEN "$T/d4.fd" --entries "$T/d4.inc" --header "$T/d4.h" || fail "a description with D4 is refused"
grep -qF 'CALL68K_D4(GuiBase, -48, cpu, overwrite, 0, 0, 0, 0, 0, 0, text)' "$T/d4.h" ||
    fail "the client's GuiConsoleOut does not put text in D4"
grep -q 'CALL68K(GuiBase' "$T/d4.h" || fail "the entries without D4 no longer use CALL68K"
$GEN --glue "$T/call68k.h" && grep -q '"r"(call68k_d4)' "$T/call68k.h" || fail "the glue does not load D4"

# The interface clients are built against is the description's: its slots in
# the description's order, each parameter of its native type.
$GEN "$FD" --interface "$T/iface.h" || fail "the interface's header is not made"
sed -n '/^#define GUI_FUNCS/,/^$/p' "$T/iface.h" | grep -o 'F([^)]*([^)]*)' >"$T/slots"
cat >"$T/slots.want" <<'SLOTS'
F(uint32, GuiOpen, (uint32 cpu, APTR reserved, struct WBArg* wbArg, CONST_STRPTR name)
F(uint32, GuiClose, (APTR reserved)
F(uint32, GuiHandleMsgs, (uint32 signals)
F(void, GuiConsoleOut, (uint32 cpu, CONST_STRPTR text, int32 overwrite)
SLOTS
cmp -s "$T/slots" "$T/slots.want" || { fail "the main interface is not slots 4-7 as clients know them"; diff "$T/slots.want" "$T/slots"; }
grep -qF 'DECLARE_INTERFACE(GuiIFace, GUI_FUNCS)' "$T/iface.h" || fail "the header does not declare GuiIFace"
sed '/^-36 GuiClose/,/^    reserved/d; /^    signals ULONG D0 as uint32$/a\-36 GuiClose -> ULONG as uint32\n    reserved void* A0 as APTR' "$FD" >"$T/moved.fd"
$GEN "$T/moved.fd" --interface "$T/moved.h" || fail "the reordered description is refused"
sed -n '/^#define GUI_FUNCS/,/^$/p' "$T/moved.h" | grep -o 'F([^,]*, [A-Za-z]*' | tr '\n' ' ' |
    grep -qF 'F(uint32, GuiOpen F(uint32, GuiHandleMsgs F(uint32, GuiClose F(void, GuiConsoleOut' ||
    fail "the interface's slots do not follow the description's order"

# The manager interface's table is the description's too: slots 4-6 Open,
# Close and Expunge, each as its slot's type wants it.
$GEN "$FD" --entries "$T/manager.inc" || fail "the description is refused"
sed -n '/^const APTR managerVectors/,/^};/p' "$T/manager.inc" | grep -c 'LibraryManagerInterface::' | grep -qx 3 ||
    fail "the manager table does not type Open, Close and Expunge by their slots"

# What disagrees with the interface or the library's functions fails to build.
# case | sed edit of the description | what the compiler says
while IFS='|' read -r what edit says; do
    [ -n "$what" ] || continue
    sed "$edit" "$FD" >"$T/bad.fd"
    cmp -s "$FD" "$T/bad.fd" && { fail "$what: the edit changed nothing"; continue; }
    if compiles "$T/bad.fd"; then
        fail "$what: compiles"
    elif ! grep -q "$says" "$T/errors"; then
        fail "$what: not refused for the reason ($says)"; cat "$T/errors"
    fi
done <<'CASES'
a helper that converts to another type|s/via WBArgFrom68K/via ReadBE32/|ReadBE32
an entry the library does not define|s/^-42 GuiHandleMsgs/-42 GuiHandleMessages/|GuiHandleMsgs
GuiClose described with another native signature|/^-36 GuiClose/,/^-42/s/^    reserved void\* A0 as APTR$/    reserved void* A0 as uint32/|GuiClose
a manager slot given a function of another type|s/^##manager managerVectors libOpen libClose/##manager managerVectors libClose libOpen/|libClose
CASES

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
a register twice|s/^    name const char\* A2 string as CONST_STRPTR$/    name const char* A1 string as CONST_STRPTR/|A1 twice
an offset of no entry|s/^-42 GuiHandleMsgs/-40 GuiHandleMsgs/|no entry's offset
two entries at one offset|s/^-42 GuiHandleMsgs/-36 GuiHandleMsgs/|both at -36
an entry past the table|s/^##entries 8$/##entries 7/|past ##entries
a kind of no meaning|s/ A2 string as/ A2 strung as/|strung
a register the call glue does not load|s/^    text const char\* A0 string as CONST_STRPTR$/    text const char* A4 string as CONST_STRPTR/|loads no A4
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

# Every entry of the library is a trap that sets D0 (##results all), the one
# with no result too; without the setting such an entry leaves D0 alone.
$GEN "$FD" --entries "$T/traps.inc" || fail "the description is refused"
[ "$(grep -c 'TRAPKIND_RESULT32, ' "$T/traps.inc")" -eq 8 ] || fail "not all eight entries set D0"
grep -qF 'trap68K_GuiConsoleOut = {TRAPKIND_RESULT32, Entry68K_GuiConsoleOut}' "$T/traps.inc" ||
    fail "GuiConsoleOut's entry does not set D0"
sed '/^##results all$/d' "$FD" >"$T/noresults.fd"
cmp -s "$FD" "$T/noresults.fd" && fail "the test's edit of ##results found nothing"
$GEN "$T/noresults.fd" --entries "$T/noresults.inc" || fail "a description without ##results is refused"
grep -qF 'trap68K_GuiConsoleOut = {TRAPKIND_NORESULT, Entry68K_GuiConsoleOut}' "$T/noresults.inc" ||
    fail "without ##results a void entry sets D0"
sed 's/^##results all$/##results some/' "$FD" >"$T/badresults.fd"
$GEN "$T/badresults.fd" --entries "$T/badresults.inc" 2>/dev/null && fail "##results some is accepted"

# An entry that is the native function itself names it: the thunk calls it
# with the interface, and no forwarder is asked for.
DOSFD=$ROOT/platform/dos/dos.fd
$GEN "$DOSFD" --entries "$T/dos.inc" || fail "dos's description is refused"
sed -n '/^uint32 Entry68K_Close/,/^}/p' "$T/dos.inc" | grep -q 'using F = decltype(&DosImpl::Close);' ||
    fail "Close's thunk is not typed by DosImpl::Close"
sed -n '/^uint32 Entry68K_Close/,/^}/p' "$T/dos.inc" | grep -q 'return entries68k::ToD0(DosImpl::Close(Dos68K::Of(regs),' ||
    fail "Close's thunk does not call DosImpl::Close with the interface"
sed -n '/^uint32 Entry68K_Read/,/^}/p' "$T/dos.inc" | grep -q 'Dos68K::Read(' || fail "Read no longer calls the ##call"
sed 's/^-48 GuiConsoleOut -> void$/-48 GuiConsoleOut -> void calls Other native/' "$FD" >"$T/bad.fd"
$GEN "$T/bad.fd" --entries "$T/bad.inc" 2>"$T/errors" && fail "a native-only slot that calls a thunk's function is accepted"

# The 68K headers' numbers are the platform's: copied from the header named,
# with what their values name, and following it when it changes.
mkdir -p "$T/inc/dos" "$T/inc/exec"
cp "$ROOT/platform/include/dos/dos.h" "$T/inc/dos/"; cp "$ROOT/platform/include/exec/tasks.h" "$T/inc/exec/"
$GEN "$DOSFD" --include "$T/inc" --header "$T/dos68k.h" || fail "dos's 68K header is not made"
grep -qx '#define MODE_OLDFILE 1005' "$T/dos68k.h" || fail "dos68k.h lacks the platform's MODE_OLDFILE"
sed -i 's/^#define MODE_OLDFILE 1005/#define MODE_OLDFILE 1099/' "$T/inc/dos/dos.h"
$GEN "$DOSFD" --include "$T/inc" --header "$T/dos68k.h" || fail "dos's 68K header is not made again"
grep -qx '#define MODE_OLDFILE 1099' "$T/dos68k.h" || fail "dos68k.h does not follow the platform's MODE_OLDFILE"
printf '##library x.library\n##base XBase\n##constants exec/tasks.h SIGBREAKF_CTRL_C\n' >"$T/x.fd"
$GEN "$T/x.fd" --include "$T/inc" --header "$T/x.h" || fail "a header of constants only is refused"
grep -A1 -x '#define SIGBREAKB_CTRL_C 12' "$T/x.h" | grep -qx '#define SIGBREAKF_CTRL_C (1UL << SIGBREAKB_CTRL_C)' ||
    fail "SIGBREAKF_CTRL_C comes without the SIGBREAKB_CTRL_C it names"
printf '##library x.library\n##base XBase\n##constants exec/tasks.h NO_SUCH_THING\n' >"$T/x.fd"
$GEN "$T/x.fd" --include "$T/inc" --header "$T/x.h" 2>"$T/errors" && fail "a constant the header lacks is accepted"
grep -q "defines no NO_SUCH_THING" "$T/errors" || fail "the missing constant is not named"

# Each call is documented once, at its source, and only the description's
# entries carry public doc tags: the library's own helpers are marked internal.
public=$(cd "$ROOT" && grep -rhoE '^/\*{6} quorvgui\.library/[A-Za-z0-9_-]+' library clients console window prefs |
    sed 's|.*/||' | sort)
entries=$(grep -oE '^-[0-9]+ [A-Za-z]+' "$FD" | cut -d' ' -f2 | sort)
for name in $public; do
    printf '%s\n' "$entries" | grep -qx "$name" || fail "$name has a public doc tag but is no entry of the description"
done
for name in GuiOpen GuiClose GuiHandleMsgs GuiConsoleOut; do
    [ "$(printf '%s\n' "$public" | grep -cx "$name")" -eq 1 ] || fail "$name is not documented exactly once"
done
grep -q 'quorvgui.library/' "$ROOT/include/quorvgui/quorvgui.h" && fail "the client header documents a call again"

[ $status -eq 0 ] && echo "describe.py: its tables follow the description and what disagrees does not build"
exit $status
