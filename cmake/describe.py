#!/usr/bin/env python3
"""
From a library's function description (a .fd file of our own format, below),
everything that follows from it:

  --entries FILE  C++ for the library's side, included by one hand-written
                  source that offers what the description names: the native
                  vector table (each function cast to its interface slot's own
                  type, so a wrong prototype does not compile, and its slot
                  asserted), the 68K thunks (registers to arguments, typed by
                  the native function they call), their trap records, the 68K
                  entry table and the pointer checks the host makes before each
                  call.
  --header FILE   the 68K client header: one inline function per entry that
                  puts its arguments in the registers the description gives.
  --glue FILE     the one call glue those headers use (CALL68K).
  --interface FILE  the native interface's header: its slots as a FUNCS list
                  (##funcs) with each argument's native type, declared as the
                  interface (DECLARE_INTERFACE); the library's own prototypes
                  come from that same list.
  --include DIR   where the platform's headers are, for ##constants.

The format, one item a line, '#' to the end of a line a comment:

  ##library dos.library         the library's name
  ##base DOSBase                the 68K client's variable holding the base
  ##entries 33                  the 68K entry table's length (entry k at -6k)
  ##interface GuiIFace          the native interface of the vector table ...
  ##vectors mainVectors         ... its name, and the functions of slots 0-3
  ##standard libObtain libRelease - -
  ##manager managerVectors libOpen libClose libExpunge -
                                the manager interface's table too: slots 0-3
                                as ##standard, then Open, Close, Expunge and
                                GetInterface, each as its slot's type wants it
  ##funcs GUI_FUNCS             the name of the FUNCS list --interface makes
  ##call MainOf(regs)->{name}   what a thunk calls ({name}: the entry's name)
  ##function &GuiIFace::{name}  that callee's address, whose type gives the
                                argument types (member or free function)
  ##self Dos68K(regs)           a first argument the thunk passes, if any
  ##results all                 every entry's trap is of the kind that puts a
                                32-bit result in D0 (a void entry's is 0);
                                without it a void entry leaves D0 as it was
  ##header ... ##end            text copied into the 68K header before the
                                entries (types, constants, the base)
  ##constants dos/dos.h A B     the #defines A and B (and those their values
                                name) copied from that platform header into
                                the 68K header, so each number is written once
  ##doc text                    a comment above the next entry's 68K function

  -30 GuiOpen -> ULONG          an entry: its offset, name and 68K result type
                                (void: the entry leaves D0 as it was)
  -78 IEEEDPMul -> double D0/D1 a result of 64 bits: the high half in D0,
                                the low in D1
      cpu ULONG D0              an argument: name, 68K type, register; then,
      text const char* A0 string   comma-separated, what the host checks:
      wbArg struct WBArg68* A1 wbarg via WBArgFrom68K
      buffer void* D2 bytes D3 filled   string, wbarg, bytes REG|SIZE, filled;
      overwrite ULONG D1.W      and how it converts: .W (the low word, signed),
                                via Helper (Helper(register, &storage))
      y double D2/D3            an argument of 64 bits, its high half in the
                                first register; float and double go as
                                their bits, never converted
      cpu ULONG D0 as uint32    (last) the native parameter's type, where it
  -30 GuiOpen -> ULONG as uint32  is not the 68K one; the same for a result
  -36 Close -> long calls DosImpl::Close
                                (after the result) the native function the
                                thunk calls, in place of ##call and ##function
  -6 Open = m68kOpen            an entry whose thunk is written by hand
  -30 GuiOpen ... native        (after the result) a native slot only
  -552 OpenLibrary ... 68k      a 68K entry only, not in the vector table
"""
import argparse
import re
import sys

REGS = ["D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"]
GLUE_REGS = ["D0", "D1", "D2", "D3", "A0", "A1", "A2", "A3"]  # what CALL68K loads, in its order


class Fail(Exception):
    pass


FLOATS = ("float", "double")
NARROW = ("LONG", "ULONG", "long", "unsigned long")


class Arg:
    def __init__(self, name, ctype, reg, word, kind, lengthReg, size, filled, via, low=None, native=None):
        self.name, self.ctype, self.reg, self.word = name, ctype, reg, word
        self.native = native or ctype  # the native parameter's type
        self.low = low  # the register of the low half of a 64-bit argument
        self.kind, self.lengthReg, self.size, self.filled, self.via = kind, lengthReg, size, filled, via


class Entry:
    def __init__(self, offset, name, result, handWritten, only, doc):
        self.pair = False  # a 64-bit result in D0 (high) and D1 (low)
        if result and result.endswith(" D0/D1"):
            result, self.pair = result[:-len(" D0/D1")].strip(), True
        self.offset, self.name, self.result = offset, name, result
        self.handWritten, self.only, self.doc = handWritten, only, doc
        self.native = result  # the native function's result type
        self.calls = None  # the native function the thunk calls, if the entry names one
        self.args = []

    @property
    def number(self):
        return self.offset // 6


class Description:
    def __init__(self):
        self.settings = {}
        self.headerText = []
        self.constants = []  # (platform header, [names]) for ##constants
        self.entries = []


def parse(path):
    d = Description()
    entry = None
    doc = []
    inHeader = False
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for lineNo, raw in enumerate(lines, 1):
        where = "%s:%d" % (path, lineNo)
        if inHeader:
            if raw.strip() == "##end":
                inHeader = False
            else:
                d.headerText.append(raw)
            continue
        if raw.startswith("##"):
            key, _, value = raw[2:].partition(" ")
            value = value.strip()
            if key == "header":
                inHeader = True
            elif key == "doc":
                doc.append(value)
            elif key == "constants":
                words = value.split()
                if len(words) < 2:
                    raise Fail("%s: ##constants names a header and what to take from it" % where)
                d.constants.append((words[0], words[1:]))
            elif key in ("library", "base", "entries", "interface", "vectors", "standard", "call", "function", "self",
                         "results", "manager", "funcs"):
                d.settings[key] = value
            else:
                raise Fail("%s: no setting ##%s" % (where, key))
            continue
        line = raw.split("#", 1)[0].rstrip()
        if not line.strip():
            continue
        m = re.match(r"^-(\d+)\s+(\w+)\s*=\s*(\w+)$", line)
        if m:
            entry = Entry(int(m.group(1)), m.group(2), None, m.group(3), "68k", doc)
            doc = []
            d.entries.append(entry)
            continue
        m = re.match(r"^-(\d+)\s+(\w+)\s*->\s*(.+?)(?:\s+as\s+(.+?))?(?:\s+calls\s+([\w:]+))?(\s+(native|68k))?$",
                     line)
        if m:
            entry = Entry(int(m.group(1)), m.group(2), m.group(3).strip(), None, m.group(7), doc)
            if m.group(4):
                entry.native = m.group(4).strip()
            entry.calls = m.group(5)
            if entry.calls and entry.only == "native":
                raise Fail("%s: %s is a native slot only: no thunk calls %s" % (where, entry.name, entry.calls))
            doc = []
            d.entries.append(entry)
            continue
        m = re.match(r"^\s+(\w+)\s+(.+?)\s+([DA][0-7])(?:/([DA][0-7]))?(\.W)?\s*(.*)$", line)
        if m and entry is not None and entry.handWritten is None:
            name, ctype, reg, low, word, rest = m.groups()
            if low and (word or rest.strip()):
                raise Fail("%s: %s is a value of two registers, not a word or a pointer" % (where, name))
            if low == reg:
                raise Fail("%s: %s in %s twice" % (where, name, reg))
            kind, lengthReg, size, filled, via, native = None, None, 0, False, None, None
            m = re.match(r"^(.*?)(?:^|\s|,)as\s+(.+)$", rest)
            if m:
                rest, native = m.group(1), m.group(2).strip()
            for opt in [o.strip() for o in rest.split(",") if o.strip()]:
                words = opt.split()
                if words[0] == "via" and len(words) == 2:
                    via = words[1]
                    continue
                for i, w in enumerate(words):
                    if w == "string" or w == "wbarg":
                        kind = w
                    elif w == "filled":
                        filled = True
                    elif w == "bytes":
                        kind = "bytes"
                    elif kind == "bytes" and w in REGS:
                        lengthReg = w
                    elif kind == "bytes" and w.isdigit():
                        size = int(w)
                    elif w == "via" and i + 1 < len(words):
                        via = words[i + 1]
                        break
                    else:
                        raise Fail("%s: what is '%s'?" % (where, w))
            if kind == "bytes" and lengthReg is None and size == 0:
                raise Fail("%s: bytes of what length?" % where)
            if filled and kind != "bytes":
                raise Fail("%s: only bytes are filled" % where)
            for r in (reg, low):
                if r and any(r in (a.reg, a.low) for a in entry.args):
                    raise Fail("%s: %s twice in %s" % (where, r, entry.name))
            entry.args.append(Arg(name, ctype, reg, bool(word), kind, lengthReg, size, filled, via, low, native))
            continue
        raise Fail("%s: cannot read '%s'" % (where, line))
    if inHeader:
        raise Fail("%s: ##header without ##end" % path)
    for key in ("library",):
        if key not in d.settings:
            raise Fail("%s: no ##%s" % (path, key))
    seen = {}
    for e in d.entries:
        if e.offset % 6 or e.offset == 0:
            raise Fail("%s: %s at -%d, which is no entry's offset" % (path, e.name, e.offset))
        if e.offset in seen:
            raise Fail("%s: %s and %s both at -%d" % (path, seen[e.offset], e.name, e.offset))
        seen[e.offset] = e.name
    if "funcs" in d.settings and "interface" not in d.settings:
        raise Fail("%s: ##funcs without the ##interface it declares" % path)
    return d


def regConst(r):
    return "REG68K_" + r


def isPointer68K(ctype):
    return ctype.endswith("*")


# ---- the library's side ------------------------------------------------------

def thunk(d, e):
    """A thunk's C++: each argument from its register as the callee's
    parameter type wants it, the callee called, its result put in D0."""
    call = e.calls or d.settings["call"].replace("{name}", e.name)
    function = "&" + e.calls if e.calls else d.settings["function"].replace("{name}", e.name)
    first = 1 if d.settings.get("self") else 0
    out = ["uint32 Entry68K_%s(uint32* regs)" % e.name, "{"]
    if e.args:
        out.append("    using F = decltype(%s);" % function)
    params = []
    if first:
        params.append(d.settings["self"])
    for i, a in enumerate(e.args):
        t = "entries68k::ArgOf<F, %d>" % (i + first)
        value = "regs[%s]" % regConst(a.reg)
        if a.low:
            params.append("entries68k::FromRegisters<%s>(%s, regs[%s])" % (t, value, regConst(a.low)))
        elif a.word:
            value = "static_cast<int16>(%s & 0xFFFF)" % value
            params.append("static_cast<%s>(%s)" % (t, value))
        elif a.via:
            out.append("    std::remove_pointer_t<%s> %sHeld;" % (t, a.name))
            params.append("%s(%s, &%sHeld)" % (a.via, value, a.name))
        else:
            params.append("entries68k::FromRegister<%s>(%s)" % (t, value))
    expr = "%s(%s)" % (call, ",\n        ".join(params))
    if e.result == "void":
        out += ["    %s;" % expr, "    return 0;"]
    elif e.pair:
        out.append("    return entries68k::ToD0D1(%s, regs);" % expr)
    else:
        out.append("    return entries68k::ToD0(%s);" % expr)
    out.append("}")
    return out


def pointerChecks(e):
    args = [a for a in e.args if a.kind]
    if len(args) > 2:
        raise Fail("%s follows more than two pointers" % e.name)
    if not args:
        return "    {%d, \"%s\", {}}," % (e.number, e.name)  # its name, for what a fault report says
    kinds = {"string": "EmuPointerKind::String", "wbarg": "EmuPointerKind::WBArg", "bytes": "EmuPointerKind::Bytes"}
    items = []
    for a in args:
        items.append("{%s, %s, \"%s\", %s, %d, %s}" % (
            regConst(a.reg), kinds[a.kind], a.name, regConst(a.lengthReg) if a.lengthReg else "-1", a.size,
            "true" if a.filled else "false"))
    return "    {%d, \"%s\", {%s}}," % (e.number, e.name, ", ".join(items))


def entriesSource(d, ident, source):
    out = ["/* Made by cmake/describe.py from %s: change that, not this. */" % source, "",
           "#include <exec/entries68k.h>", "", "#include <cstddef>", "#include <type_traits>", ""]
    native = [e for e in d.entries if e.only != "68k"]
    if "interface" in d.settings:
        iface = d.settings["interface"]
        name = d.settings.get("vectors", "mainVectors")
        standard = d.settings.get("standard", "- - - -").split()
        if len(standard) != 4:
            raise Fail("##standard names the four functions of slots 0-3")
        out.append("/* The \"main\" interface's vector table: slots 0-3, then each function")
        out.append(" * in its slot, as the type of that slot of %s wants it. */" % iface)
        items = ["NULL" if s == "-" else "reinterpret_cast<APTR>(&%s)" % s for s in standard]
        for e in native:
            items.append("reinterpret_cast<APTR>(static_cast<decltype(%s::%s_)>(&%s))" % (iface, e.name, e.name))
        out.append("const APTR %s[] = {" % name)
        out += ["    %s," % i for i in items]
        out += ["    VECTOR_END,", "};", ""]
        out.append("/* Each function in the slot the interface declares for it: the");
        out.append(" * description's order is the interface's. */")
        for slot, e in enumerate(native, 4):
            out.append("static_assert(offsetof(%s, %s_) == offsetof(%s, Obtain_) + %d * sizeof(APTR), "
                       "\"%s is slot %d of %s\");" % (iface, e.name, iface, slot, e.name, slot, iface))
        out.append("")
    if "manager" in d.settings:
        out += managerTable(d)
    entries68 = [e for e in d.entries if e.only != "native"]
    if entries68:
        count = int(d.settings.get("entries", str(max(e.number for e in entries68))))
        if max(e.number for e in entries68) > count:
            raise Fail("an entry lies past ##entries %d" % count)
        out.append("/* The 68K entries: each register converted for the function it calls. */")
        out.append("namespace {")
        out.append("")
        for e in entries68:
            if e.handWritten:
                continue
            out += thunk(d, e)
            out.append("")
        results = d.settings.get("results")
        if results not in (None, "all"):
            raise Fail("##results takes only all, not %s" % results)
        allResults = results == "all"
        for e in entries68:
            fn = e.handWritten or "Entry68K_%s" % e.name
            kind = "TRAPKIND_NORESULT" if e.result == "void" and not allResults else "TRAPKIND_RESULT32"
            out.append("const struct EmuTrap trap68K_%s = {%s, %s};" % (e.name, kind, fn))
        out.append("")
        out.append("} // namespace")
        out.append("")
        out.append("/* Entry k at -6k; the entries not described are empty. */")
        out.append("const APTR %sVectors68K[] = {" % ident)
        byNumber = {e.number: e for e in entries68}
        for k in range(1, count + 1):
            e = byNumber.get(k)
            out.append("    const_cast<struct EmuTrap*>(&trap68K_%s), // -%d" % (e.name, k * 6) if e else "    NULL, // -%d" % (k * 6))
        out += ["    VECTOR_END,", "};", ""]
        out.append("/* Each entry's name and the pointers its native code follows, checked by")
        out.append(" * the host before the call (CLT_Pointers68K). */")
        out.append("const struct EmuEntryPointers %sPointers68K[] = {" % ident)
        for e in entries68:
            out.append(pointerChecks(e))
        out += ["    {0, NULL, {}},", "};", ""]
    return "\n".join(out)


MANAGER_SLOTS = ("Open", "Close", "LibExpunge", "GetInterface")  # LibraryManagerInterface's slots 4-7


def managerTable(d):
    words = d.settings["manager"].split()
    if len(words) != 1 + len(MANAGER_SLOTS):
        raise Fail("##manager names its table and the four functions of slots 4-7")
    name, functions = words[0], words[1:]
    standard = d.settings.get("standard", "- - - -").split()
    out = ["/* The manager interface's (\"__library\") vector table: slots 0-3 as the",
           " * main interface's, then Open, Close, Expunge and GetInterface, each as",
           " * the type of its slot of LibraryManagerInterface wants it. */"]
    items = ["NULL" if s == "-" else "reinterpret_cast<APTR>(&%s)" % s for s in standard]
    for slot, f in zip(MANAGER_SLOTS, functions):
        items.append("NULL" if f == "-" else
                     "reinterpret_cast<APTR>(static_cast<decltype(LibraryManagerInterface::%s_)>(&%s))" % (slot, f))
    out.append("const APTR %s[] = {" % name)
    out += ["    %s," % i for i in items]
    out += ["    VECTOR_END,", "};", ""]
    return out


# ---- the native interface's header -------------------------------------------

def interfaceSource(d, guard, source):
    """The interface's slots as a FUNCS list, each parameter of its native
    type, and the interface declared from it."""
    iface = d.settings.get("interface")
    funcs = d.settings.get("funcs")
    if not iface or not funcs:
        raise Fail("--interface needs ##interface and ##funcs")
    native = [e for e in d.entries if e.only != "68k" and not e.handWritten]
    out = ["/* Made by cmake/describe.py from %s: change that, not this. */" % source,
           "#ifndef %s" % guard, "#define %s" % guard,
           "/* The \"main\" interface: slots 0-3 are the standard ones, then one slot",
           " * for each function in the order of the description. */",
           "#include <exec/interfaces.h>", ""]
    for e in native:
        for a in e.args:
            m = re.match(r"^(?:const\s+)?struct\s+(\w+)\s*\*+$", a.native)
            if m and "struct %s;" % m.group(1) not in out:
                out.append("struct %s;" % m.group(1))
    out.append("")
    lines = []
    for e in native:
        params = ", ".join("%s %s" % (a.native, a.name) for a in e.args)
        names = ", ".join(a.name for a in e.args)
        lines.append("    F(%s, %s, (%s), (%s))" % (e.native, e.name, params, names))
    out.append("#define %s(F) \\" % funcs)
    out += [l + " \\" for l in lines[:-1]] + lines[-1:]
    out += ["", "DECLARE_INTERFACE(%s, %s)" % (iface, funcs), "", "#endif"]
    return "\n".join(out) + "\n"


# ---- the 68K client's side ---------------------------------------------------

def clientFunction(d, e):
    base = d.settings.get("base")
    if not base:
        raise Fail("no ##base for the 68K functions")
    regs = GLUE_REGS + (["D4"] if any(a.reg == "D4" for a in e.args) else [])
    values = {r: "0" for r in regs}
    body = []
    for a in e.args:
        for r in (a.reg, a.low):
            if r and r not in regs:
                raise Fail("%s: the glue loads no %s" % (e.name, r))
        if a.low:
            # Its bits, whatever its type: a double is not converted.
            body.append("unsigned long long %s_bits;" % a.name)
            body.append("__builtin_memcpy(&%s_bits, &%s, 8);" % (a.name, a.name))
            values[a.reg] = "(ULONG)(%s_bits >> 32)" % a.name
            values[a.low] = "(ULONG)%s_bits" % a.name
        elif a.ctype in FLOATS:
            body.append("ULONG %s_bits;" % a.name)
            body.append("__builtin_memcpy(&%s_bits, &%s, 4);" % (a.name, a.name))
            values[a.reg] = "%s_bits" % a.name
        else:
            values[a.reg] = a.name
    params = ", ".join("%s %s" % (a.ctype, a.name) if not a.ctype.endswith("*") else "%s%s" % (a.ctype, a.name)
                       for a in e.args) or "void"
    params = params.replace("*", "* ").replace("*  ", "* ").replace("* *", "**")
    # A pair of a 32-bit type (a quotient in D0, its remainder in D1) gives C
    # what the platform's prototype gives, D0.
    wide = e.pair and e.result not in NARROW
    if wide and "D4" in regs:
        raise Fail("%s: the glue gives no result in D0 and D1 for an entry that takes D4" % e.name)
    glue = "CALL68K_D0D1" if wide else "CALL68K_D4" if "D4" in regs else "CALL68K"
    call = "%s(%s, -%d, %s)" % (glue, base, e.offset, ", ".join(values[r] for r in regs))
    if wide or e.result in FLOATS:
        body += ["%s result_bits = %s;" % ("unsigned long long" if wide else "ULONG", call),
                 "%s result;" % e.result,
                 "__builtin_memcpy(&result, &result_bits, sizeof result);", "return result;"]
    elif e.result == "void":
        body.append("(void)%s;" % call)
    elif isPointer68K(e.result):
        body.append("return (%s)%s;" % (e.result, call))
    elif e.result == "ULONG":
        body.append("return %s;" % call)
    else:
        body.append("return (%s)%s;" % (e.result, call))
    out = []
    if e.doc:
        out.append("/* " + "\n * ".join(e.doc) + " */")
    out += ["static inline %s %s(%s)" % (e.result, e.name, params), "{"] + ["    " + b for b in body] + ["}", ""]
    return out


def constantsFrom(include, header, names):
    """The #defines of names in the platform header, each with the defines its
    value names before it; the header's own comments stay behind."""
    path = "%s/%s" % (include, header)
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        raise Fail("##constants: no header %s" % path)
    defines = {}
    for m in re.finditer(r"^#define\s+(\w+)\s+(.*?)\s*(?:/\*.*)?$", text, re.M):
        defines[m.group(1)] = m.group(2)
    out, done = [], set()

    def take(name):
        if name in done:
            return
        if name not in defines:
            raise Fail("##constants: %s defines no %s" % (header, name))
        done.add(name)
        for used in re.findall(r"\b[A-Z_][A-Z0-9_]*\b", defines[name]):
            if used in defines and not re.fullmatch(r"\d+U?L?", used):
                take(used)
        out.append("#define %s %s" % (name, defines[name]))

    for n in names:
        take(n)
    return out


def headerSource(d, guard, source, include=None):
    out = ["/* Made by cmake/describe.py from %s: change that, not this. */" % source,
           "#ifndef %s" % guard, "#define %s" % guard]
    out += d.headerText
    byHeader = {}
    for header, names in d.constants:
        byHeader.setdefault(header, []).extend(names)
    for header, names in byHeader.items():
        if not include:
            raise Fail("##constants wants --include, where the platform's headers are")
        out.append("")
        out.append("/* From the platform's <%s>. */" % header)
        out += constantsFrom(include, header, names)
    out.append("")
    for e in d.entries:
        if e.handWritten or e.only == "native":
            continue
        out += clientFunction(d, e)
    out.append("#endif")
    return "\n".join(out) + "\n"


GLUE = r'''/* Made by cmake/describe.py: the one call glue of the 68K headers. */
#ifndef CALL68K_H
#define CALL68K_H
/*
 * How a 68K program calls a library entry: the base in A6, the arguments in
 * D0-D3 and A0-A3 (and D4 for the entries that take it: CALL68K_D4), a jsr
 * to the entry's negative offset from the base, the result in D0 (or D0 and
 * D1). D0, D1, A0 and A1 are the callee's scratch; the other registers come
 * back as they went.
 *
 * A6 is also the compiler's frame pointer, so the base is never given to it in
 * a register variable: the call saves A6 on the stack, loads the base, jumps
 * and restores A6, all in its own assembly, and the compiler only sees a call
 * that leaves A6 as it was. The base comes in a register (never a memory
 * operand, which might be relative to the stack pointer the push moves); if
 * the compiler chose A6 itself for it, loading it again changes nothing.
 */
#include "lib68k.h"

struct Library68; /* a library base: only ever handed over in A6 */

/* The entry at offset (a literal, e.g. -552) of base, with those register
 * values; the value of D0 after it. Each argument is evaluated once, before
 * any register is loaded, so an argument may itself be a call. */
#define CALL68K(base, offset, d0v, d1v, d2v, d3v, a0v, a1v, a2v, a3v)                                          \
    ({                                                                                                         \
        CALL68K_JSR(base, offset, d0v, d1v, d2v, d3v, a0v, a1v, a2v, a3v);                                     \
        call68k_d0;                                                                                            \
    })

/* The same for an entry whose result is D0 and D1 both (a 64-bit value, a
 * quotient and its remainder): D0 in the high half, D1 in the low. */
#define CALL68K_D0D1(base, offset, d0v, d1v, d2v, d3v, a0v, a1v, a2v, a3v)                                     \
    ({                                                                                                         \
        CALL68K_JSR(base, offset, d0v, d1v, d2v, d3v, a0v, a1v, a2v, a3v);                                     \
        ((unsigned long long)call68k_d0 << 32) | call68k_d1;                                                   \
    })

/* The call itself, leaving D0 and D1 in call68k_d0 and call68k_d1. */
#define CALL68K_JSR(base, offset, d0v, d1v, d2v, d3v, a0v, a1v, a2v, a3v)                                      \
        struct Library68* const call68k_base = (base);                                                         \
        const ULONG call68k_v0 = (ULONG)(d0v), call68k_v1 = (ULONG)(d1v), call68k_v2 = (ULONG)(d2v);           \
        const ULONG call68k_v3 = (ULONG)(d3v), call68k_v4 = (ULONG)(a0v), call68k_v5 = (ULONG)(a1v);           \
        const ULONG call68k_v6 = (ULONG)(a2v), call68k_v7 = (ULONG)(a3v);                                      \
        register ULONG call68k_d0 __asm__("d0") = call68k_v0;                                                  \
        register ULONG call68k_d1 __asm__("d1") = call68k_v1;                                                  \
        register ULONG call68k_d2 __asm__("d2") = call68k_v2;                                                  \
        register ULONG call68k_d3 __asm__("d3") = call68k_v3;                                                  \
        register ULONG call68k_a0 __asm__("a0") = call68k_v4;                                                  \
        register ULONG call68k_a1 __asm__("a1") = call68k_v5;                                                  \
        register ULONG call68k_a2 __asm__("a2") = call68k_v6;                                                  \
        register ULONG call68k_a3 __asm__("a3") = call68k_v7;                                                  \
        __asm__ volatile("move.l %%a6,-(%%sp)\n\t"                                                             \
                         "move.l %[lib],%%a6\n\t"                                                             \
                         "jsr " #offset "(%%a6)\n\t"                                                           \
                         "move.l (%%sp)+,%%a6"                                                                 \
                         : "+r"(call68k_d0), "+r"(call68k_d1), "+r"(call68k_a0), "+r"(call68k_a1)              \
                         : [lib] "r"(call68k_base), "r"(call68k_d2), "r"(call68k_d3), "r"(call68k_a2),         \
                           "r"(call68k_a3)                                                                     \
                         : "cc", "memory")

/* The same with D4 loaded too (the compiler keeps D4 for itself otherwise:
 * it is not scratch, and the call gives it back as it was). */
#define CALL68K_D4(base, offset, d0v, d1v, d2v, d3v, a0v, a1v, a2v, a3v, d4v)                                  \
    ({                                                                                                         \
        struct Library68* const call68k_base = (base);                                                         \
        const ULONG call68k_v0 = (ULONG)(d0v), call68k_v1 = (ULONG)(d1v), call68k_v2 = (ULONG)(d2v);           \
        const ULONG call68k_v3 = (ULONG)(d3v), call68k_v4 = (ULONG)(a0v), call68k_v5 = (ULONG)(a1v);           \
        const ULONG call68k_v6 = (ULONG)(a2v), call68k_v7 = (ULONG)(a3v), call68k_v8 = (ULONG)(d4v);           \
        register ULONG call68k_d0 __asm__("d0") = call68k_v0;                                                  \
        register ULONG call68k_d1 __asm__("d1") = call68k_v1;                                                  \
        register ULONG call68k_d2 __asm__("d2") = call68k_v2;                                                  \
        register ULONG call68k_d3 __asm__("d3") = call68k_v3;                                                  \
        register ULONG call68k_d4 __asm__("d4") = call68k_v8;                                                  \
        register ULONG call68k_a0 __asm__("a0") = call68k_v4;                                                  \
        register ULONG call68k_a1 __asm__("a1") = call68k_v5;                                                  \
        register ULONG call68k_a2 __asm__("a2") = call68k_v6;                                                  \
        register ULONG call68k_a3 __asm__("a3") = call68k_v7;                                                  \
        __asm__ volatile("move.l %%a6,-(%%sp)\n\t"                                                             \
                         "move.l %[lib],%%a6\n\t"                                                             \
                         "jsr " #offset "(%%a6)\n\t"                                                           \
                         "move.l (%%sp)+,%%a6"                                                                 \
                         : "+r"(call68k_d0), "+r"(call68k_d1), "+r"(call68k_a0), "+r"(call68k_a1)              \
                         : [lib] "r"(call68k_base), "r"(call68k_d2), "r"(call68k_d3), "r"(call68k_a2),         \
                           "r"(call68k_a3), "r"(call68k_d4)                                                    \
                         : "cc", "memory");                                                                    \
        call68k_d0;                                                                                            \
    })

#endif
'''


def write(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return  # unchanged: nothing that depends on it is rebuilt
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser(description="Makes a library's tables and 68K header from its description.")
    p.add_argument("description", nargs="?")
    p.add_argument("--ident", help="the prefix of the generated tables' names (default: the library's name)")
    p.add_argument("--entries")
    p.add_argument("--header")
    p.add_argument("--glue")
    p.add_argument("--interface")
    p.add_argument("--include")
    o = p.parse_args()
    try:
        if o.glue:
            write(o.glue, GLUE)
        if o.description:
            d = parse(o.description)
            source = re.sub(r"^.*?/((library|platform|m68k)/)", r"\1", o.description)
            ident = o.ident or d.settings["library"].split(".")[0]
            if o.entries:
                write(o.entries, entriesSource(d, ident, source) + "\n")
            if o.header:
                guard = re.sub(r"\W", "_", o.header.rsplit("/", 1)[-1]).upper()
                write(o.header, headerSource(d, guard, source, o.include))
            if o.interface:
                guard = re.sub(r"\W", "_", o.interface.rsplit("/", 1)[-1]).upper()
                write(o.interface, interfaceSource(d, guard, source))
    except Fail as e:
        print("describe.py: " + str(e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
