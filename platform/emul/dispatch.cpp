/*
 * The way from a 68K jump table into a library: entry lookup, pointer checks,
 * dispatch. Shared by native callers of 68K entries and by the 68K CPU.
 */
#include "emul.h"

#include <system/host.h>

#include <cstring>
#include <iterator>

namespace emul {

namespace {

enum class Kind {
    String, // NUL-terminated, or NULL
    WBArg,  // two big-endian words, lock and name (a String); or NULL
    Bytes,  // a buffer of the length in another register, or of a fixed size
};

struct PointerArg {
    int reg;
    Kind kind;
    const char* role;
    int lengthReg = -1; // Bytes: the register holding its length ...
    uint32 size = 0;    // ... or its size
};

/* The entries whose native code follows a pointer argument, by library name and
 * entry number. Kept here rather than in the libraries, which trust their
 * callers; a library missing from the table takes no pointers from 68K code. */
struct EntryPointers {
    const char* library;
    int entry;
    const char* function;
    PointerArg args[2];
};

const EntryPointers kEntries[] = {
    {"quorvgui.library", 5, "GuiOpen", {{REG68K_A1, Kind::WBArg, "wbArg"}, {REG68K_A2, Kind::String, "name"}}},
    {"quorvgui.library", 8, "GuiConsoleOut", {{REG68K_A0, Kind::String, "text"}}},
    {"exec.library", 49, "FindTask", {{REG68K_A1, Kind::String, "name"}}},
    {"exec.library", 92, "OpenLibrary", {{REG68K_A1, Kind::String, "name"}}},
    {"dos.library", 5, "Open", {{REG68K_D1, Kind::String, "name"}}},
    {"dos.library", 7, "Read", {{REG68K_D2, Kind::Bytes, "buffer", REG68K_D3}}},
    {"dos.library", 8, "Write", {{REG68K_D2, Kind::Bytes, "buffer", REG68K_D3}}},
    {"dos.library", 12, "DeleteFile", {{REG68K_D1, Kind::String, "name"}}},
    {"dos.library", 13, "Rename", {{REG68K_D1, Kind::String, "oldName"}, {REG68K_D2, Kind::String, "newName"}}},
    {"dos.library", 14, "Lock", {{REG68K_D1, Kind::String, "name"}}},
    {"dos.library", 32, "DateStamp", {{REG68K_D1, Kind::Bytes, "date", -1, 12}}},
};

const char* const kRegNames[REG68K_COUNT] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                             "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};

using host::From68K;
using host::Hex68K;
using host::ReadBE32;

bool Fail(Fault* fault, std::string what, uint32 address)
{
    if (fault) {
        fault->what = std::move(what);
        fault->address = address;
    }
    return false;
}

/* Whether n bytes at a lie in the arena. */
bool InArena(host::Arena& arena, uint32 a, uint32 n)
{
    uint64 begin = arena.base(), end = begin + arena.size();
    return a >= begin && uint64(a) + n <= end;
}

/* A string at a that ends inside the arena. */
bool StringInArena(host::Arena& arena, uint32 a)
{
    if (!InArena(arena, a, 1))
        return false;
    auto* p = From68K<const char>(a);
    std::size_t room = arena.base() + arena.size() - uint64(a);
    return std::memchr(p, 0, room) != nullptr;
}

bool CheckPointer(host::Arena& arena, const EntryPointers& e, const PointerArg& arg, const uint32* regs,
                  Fault* fault)
{
    const uint32 a = regs[arg.reg];
    auto bad = [&](const std::string& what, uint32 at) {
        return Fail(fault,
                    std::string(e.function) + ": " + what + " (" + kRegNames[arg.reg] + ") at " + Hex68K(at) +
                        " is not in 68K memory",
                    at);
    };
    switch (arg.kind) {
    case Kind::String:
        return a == 0 || StringInArena(arena, a) || bad(arg.role, a);
    case Kind::WBArg: {
        if (a == 0)
            return true;
        if (!InArena(arena, a, 8))
            return bad(arg.role, a);
        uint32 name = ReadBE32(From68K<const uint8>(a) + 4);
        return name == 0 || StringInArena(arena, name) || bad("wbArg's name", name);
    }
    case Kind::Bytes: {
        // NULL is no buffer either, unless nothing is to go there.
        const uint32 n = arg.lengthReg >= 0 ? regs[arg.lengthReg] : arg.size;
        return n == 0 || InArena(arena, a, n) || bad(std::string(arg.role) + " of " + std::to_string(n) + " bytes", a);
    }
    }
    return true;
}

} // namespace

Dispatched Dispatch(host::System& sys, uint32 stub, uint32* regs, Fault* fault)
{
    auto* base = From68K<struct Library>(regs[REG68K_A6]);
    const EntryPointers* checks[std::size(kEntries)];
    std::size_t nChecks = 0;
    {
        host::Forbidden f(sys.priv().forbid);
        const auto trap = sys.priv().traps.find(stub);
        if (trap == sys.priv().traps.end())
            return Dispatched::NoStub;
        auto it = sys.priv().libs.find(base);
        if (it == sys.priv().libs.end()) {
            Fail(fault, "A6 " + Hex68K(regs[REG68K_A6]) + " is no library base (call at stub " + Hex68K(stub) + ")",
                 regs[REG68K_A6]);
            return Dispatched::Refused;
        }
        // A library's stubs lie in a row, entry k's at the k-th slot.
        const auto& stubs = it->second.stubs;
        const std::size_t i = stubs.empty() ? 0 : (stub - stubs.front()) / 4;
        const int entry = i < stubs.size() && stubs[i] == stub ? static_cast<int>(i) + 1 : 0;
        const char* name = base->lib_Node.ln_Name ? base->lib_Node.ln_Name : "";
        if (entry == 0) {
            Fail(fault, Hex68K(stub) + " is no entry of the library in A6 (" + name + ")", stub);
            return Dispatched::Refused;
        }
        if (!trap->second) { // an empty slot of the entry table
            Fail(fault,
                 std::string(name) + " has no entry -" + std::to_string(entry * LIB_VECTSIZE) + " for 68K programs",
                 regs[REG68K_A6] - static_cast<uint32>(entry) * LIB_VECTSIZE);
            return Dispatched::Refused;
        }
        for (const EntryPointers& e : kEntries)
            if (e.entry == entry && std::strcmp(name, e.library) == 0)
                checks[nChecks++] = &e;
    }
    for (std::size_t i = 0; i < nChecks; ++i)
        for (const PointerArg& arg : checks[i]->args)
            if (arg.role && !CheckPointer(sys.arena(), *checks[i], arg, regs, fault))
                return Dispatched::Refused;
    sys.DispatchTrap(stub, regs);
    return Dispatched::Called;
}

bool Call68K(host::System& sys, struct Library* base, int k, uint32* regs, Fault* fault)
{
    host::Arena& arena = sys.arena();
    const uint32 a6 = Addr68K(base);
    const uint32 at = a6 - static_cast<uint32>(k) * LIB_VECTSIZE;
    if (k < 1 || !InArena(arena, a6, 1) || at > a6 || !InArena(arena, at, LIB_VECTSIZE))
        return Fail(fault, "jump table entry " + std::to_string(k) + " of " + Hex68K(a6) + " is not in 68K memory", at);
    const auto* p = From68K<const uint8>(at);
    const uint16 opcode = static_cast<uint16>((p[0] << 8) | p[1]);
    if (opcode != JMP_ABS_L)
        return Fail(fault, "no JMP at " + Hex68K(at) + " (opcode " + Hex68K(opcode) + ")", at);
    const uint32 target = ReadBE32(p + 2);
    const uint32 savedA6 = regs[REG68K_A6];
    regs[REG68K_A6] = a6;
    switch (Dispatch(sys, target, regs, fault)) {
    case Dispatched::Called:
        return true;
    case Dispatched::NoStub:
        regs[REG68K_A6] = savedA6;
        return Fail(fault, "the JMP at " + Hex68K(at) + " leads to " + Hex68K(target) + ", no trap stub", target);
    case Dispatched::Refused:
        break;
    }
    return false;
}

} // namespace emul
