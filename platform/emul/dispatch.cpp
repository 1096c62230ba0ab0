/*
 * The way from a 68K jump table into a library: entry lookup, pointer checks,
 * dispatch. Shared by native callers of 68K entries and by the 68K CPU.
 */
#include "emul.h"

#include <system/host.h>

#include <cstdio>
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
    {"dos.library", 14, "Lock", {{REG68K_D1, Kind::String, "name"}}},
    {"dos.library", 32, "DateStamp", {{REG68K_D1, Kind::Bytes, "date", -1, 12}}},
};

const char* const kRegNames[REG68K_COUNT] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                             "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};

std::string Hex(uint32 v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

uint32 ReadBE32(const uint8* p) { return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3]; }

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
    auto* p = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(a));
    std::size_t room = arena.base() + arena.size() - uint64(a);
    return std::memchr(p, 0, room) != nullptr;
}

bool CheckPointer(host::Arena& arena, const EntryPointers& e, const PointerArg& arg, const uint32* regs,
                  Fault* fault)
{
    uint32 a = regs[arg.reg];
    if (arg.kind == Kind::Bytes) {
        // NULL is no buffer either, unless nothing is to go there.
        const uint32 n = arg.lengthReg >= 0 ? regs[arg.lengthReg] : arg.size;
        if (n == 0 || InArena(arena, a, n))
            return true;
        return Fail(fault,
                    std::string(e.function) + ": " + arg.role + " of " + std::to_string(n) + " bytes (" +
                        kRegNames[arg.reg] + ") at " + Hex(a) + " is not in 68K memory",
                    a);
    }
    if (a == 0)
        return true;
    auto bad = [&](const char* role, uint32 at) {
        return Fail(fault,
                    std::string(e.function) + ": " + role + " (" + kRegNames[arg.reg] + ") at " + Hex(at) +
                        " is not in 68K memory",
                    at);
    };
    switch (arg.kind) {
    case Kind::String:
        return StringInArena(arena, a) || bad(arg.role, a);
    case Kind::Bytes:
        break;
    case Kind::WBArg: {
        if (!InArena(arena, a, 8))
            return bad(arg.role, a);
        uint32 name = ReadBE32(reinterpret_cast<const uint8*>(static_cast<std::uintptr_t>(a)) + 4);
        return name == 0 || StringInArena(arena, name) || bad("wbArg's name", name);
    }
    }
    return true;
}

} // namespace

Dispatched Dispatch(host::System& sys, uint32 stub, uint32* regs, Fault* fault)
{
    auto* base = reinterpret_cast<struct Library*>(static_cast<std::uintptr_t>(regs[REG68K_A6]));
    const EntryPointers* checks[std::size(kEntries)];
    std::size_t nChecks = 0;
    {
        host::Forbidden f(sys.priv().forbid);
        if (!sys.priv().traps.count(stub))
            return Dispatched::NoStub;
        auto it = sys.priv().libs.find(base);
        if (it == sys.priv().libs.end()) {
            Fail(fault, "A6 " + Hex(regs[REG68K_A6]) + " is no library base (call at stub " + Hex(stub) + ")",
                 regs[REG68K_A6]);
            return Dispatched::Refused;
        }
        // A library's stubs lie in a row, entry k's at the k-th slot.
        const auto& stubs = it->second.stubs;
        const std::size_t i = stubs.empty() ? 0 : (stub - stubs.front()) / 4;
        const int entry = i < stubs.size() && stubs[i] == stub ? static_cast<int>(i) + 1 : 0;
        const char* name = base->lib_Node.ln_Name ? base->lib_Node.ln_Name : "";
        if (entry == 0) {
            Fail(fault, Hex(stub) + " is no entry of the library in A6 (" + name + ")", stub);
            return Dispatched::Refused;
        }
        if (!sys.priv().traps.find(stub)->second) { // an empty slot of the entry table
            Fail(fault, std::string(name) + " has no entry -" + std::to_string(entry * LIB_VECTSIZE) + " for 68K programs",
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
        return Fail(fault, "jump table entry " + std::to_string(k) + " of " + Hex(a6) + " is not in 68K memory", at);
    const auto* p = reinterpret_cast<const uint8*>(static_cast<std::uintptr_t>(at));
    const uint16 opcode = static_cast<uint16>((p[0] << 8) | p[1]);
    if (opcode != JMP_ABS_L)
        return Fail(fault, "no JMP at " + Hex(at) + " (opcode " + Hex(opcode) + ")", at);
    const uint32 target = ReadBE32(p + 2);
    const uint32 savedA6 = regs[REG68K_A6];
    regs[REG68K_A6] = a6;
    switch (Dispatch(sys, target, regs, fault)) {
    case Dispatched::Called:
        return true;
    case Dispatched::NoStub:
        regs[REG68K_A6] = savedA6;
        return Fail(fault, "the JMP at " + Hex(at) + " leads to " + Hex(target) + ", no trap stub", target);
    case Dispatched::Refused:
        break;
    }
    return false;
}

} // namespace emul
