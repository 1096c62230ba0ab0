/*
 * The way from a 68K jump table into a library: entry lookup, pointer checks,
 * dispatch. Shared by native callers of 68K entries and by the 68K CPU.
 */
#include "emul.h"

#include <system/host.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace emul {

namespace {

using host::EntryPointers;
using host::PointerArg;
using host::PointerKind;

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

/* Whether n bytes at a are all 68K code may write: the arena's open zone, or
 * the caller's own stack. */
bool Writable68K(host::Arena& arena, uint32 a, uint32 n, Range68K stack)
{
    const uint64 open = arena.base() + uint64(arena.protectedSize()), end = arena.base() + uint64(arena.size());
    return (a >= open && uint64(a) + n <= end) || (a >= stack.first && uint64(a) + n <= stack.second);
}

bool CheckPointer(host::Arena& arena, const EntryPointers& e, const PointerArg& arg, const uint32* regs,
                  Fault* fault, Range68K stack)
{
    const uint32 a = regs[arg.reg];
    auto bad = [&](const std::string& what, uint32 at) {
        return Fail(fault,
                    std::string(e.function) + ": " + what + " (" + kRegNames[arg.reg] + ") at " + Hex68K(at) +
                        " is not in 68K memory",
                    at);
    };
    switch (arg.kind) {
    case PointerKind::String:
        return a == 0 || StringInArena(arena, a) || bad(arg.role, a);
    case PointerKind::WBArg: {
        if (a == 0)
            return true;
        if (!InArena(arena, a, 8))
            return bad(arg.role, a);
        uint32 name = ReadBE32(From68K<const uint8>(a) + 4);
        return name == 0 || StringInArena(arena, name) || bad("wbArg's name", name);
    }
    case PointerKind::Bytes: {
        // NULL is no buffer either, unless nothing is to go there.
        const uint32 n = arg.lengthReg >= 0 ? regs[arg.lengthReg] : arg.size;
        if (n == 0)
            return true;
        if (!InArena(arena, a, n))
            return bad(std::string(arg.role) + " of " + std::to_string(n) + " bytes", a);
        return !arg.filled || Writable68K(arena, a, n, stack) ||
               Fail(fault,
                    std::string(e.function) + ": " + arg.role + " (" + kRegNames[arg.reg] + ") of " +
                        std::to_string(n) + " bytes at " + Hex68K(a) + " is not memory 68K code may write",
                    a);
    }
    }
    return true;
}

std::string NameOf(const host::StubRecord& r)
{
    const char* lib = r.base && r.base->lib_Node.ln_Name ? r.base->lib_Node.ln_Name : "a library";
    const std::string offset = "-" + std::to_string(r.entry * LIB_VECTSIZE);
    return r.pointers && r.pointers->function ? std::string(lib) + " " + r.pointers->function + " (" + offset + ")"
                                              : std::string(lib) + " " + offset;
}

/* Why a call through a stub cannot be made: A6 is not the stub's library, or
 * the slot is empty. Looked at under the system lock: only refusals come here. */
Dispatched Refuse(host::System& sys, const host::StubRecord& r, const uint32* regs, Fault* fault)
{
    host::Forbidden f(sys.priv().forbid);
    const uint32 stub = r.stub;
    const char* name = r.base->lib_Node.ln_Name ? r.base->lib_Node.ln_Name : "";
    if (regs[REG68K_A6] != r.a6) {
        // Another library's base names that library's entry, where there is one.
        for (const auto& [lib, rec] : sys.priv().libs)
            if ((rec.view68K == regs[REG68K_A6] || Addr68K(lib) == regs[REG68K_A6]) && lib != r.base)
                return Fail(fault,
                            Hex68K(stub) + " is no entry of the library in A6 (" +
                                (lib->lib_Node.ln_Name ? lib->lib_Node.ln_Name : "") + ")",
                            stub),
                       Dispatched::Refused;
        return Fail(fault,
                    "A6 " + Hex68K(regs[REG68K_A6]) + " is no library base (a call of " + NameOf(r) + " at stub " +
                        Hex68K(stub) + ")",
                    regs[REG68K_A6]),
               Dispatched::Refused;
    }
    Fail(fault, std::string(name) + " has no entry -" + std::to_string(r.entry * LIB_VECTSIZE) + " for 68K programs",
         regs[REG68K_A6] - static_cast<uint32>(r.entry) * LIB_VECTSIZE);
    return Dispatched::Refused;
}

/* The entries the system calls a library by, as they begin every jump table. */
constexpr int kOpenEntry = 1, kCloseEntry = 2, kExpungeEntry = 3;

/* Open, Close or Expunge of base reached from 68K code, as OpenLibrary,
 * CloseLibrary and RemLibrary call them, with the system lock held. Gives the
 * segment list to unload once the lock is given up, or 0. */
BPTR LibraryCall(host::System& sys, const host::StubRecord& r, uint32* regs, Held* held)
{
    struct Library* base = r.base;
    const int entry = r.entry;
    const BPTR seg = r.seg;
    auto heldAt = held ? std::find(held->rbegin(), held->rend(), base) : Held::reverse_iterator();
    if (entry == kCloseEntry && held && heldAt == held->rend()) {
        regs[REG68K_D0] = 0;
        return 0;
    }
    host::CallTrap(r, regs);
    host::SyncView68K(sys, base); // unless it has gone
    if (entry == kOpenEntry && regs[REG68K_D0] == Addr68K(base))
        regs[REG68K_D0] = r.a6; // the base as its 68K callers hold it
    const uint32 d0 = regs[REG68K_D0];
    if (entry == kOpenEntry && d0 != 0) {
        sys.counts().Add(host::Res::Libraries, 1);
        if (held)
            held->push_back(base);
    } else if (entry == kCloseEntry) {
        sys.counts().Add(host::Res::Libraries, -1);
        if (held)
            held->erase(std::next(heldAt).base());
    }
    // D0 holds the low half of the segment list's host address.
    return entry != kOpenEntry && seg != 0 && d0 == static_cast<uint32>(seg) ? seg : 0;
}

} // namespace

Dispatched Dispatch(host::System& sys, uint32 stub, uint32* regs, Fault* fault, Held* held, Range68K stack)
{
    const host::StubRecord* r = sys.priv().stubs->Find(stub);
    if (!r)
        return Dispatched::NoStub;
    // A 68K caller holds the library's 68K view; its native entries want the
    // base itself, which is where the view leads.
    if (r->a6 != regs[REG68K_A6] || !r->trap)
        return Refuse(sys, *r, regs, fault);
    regs[REG68K_A6] = Addr68K(r->base);
    if (r->entry <= kExpungeEntry) {
        // As OpenLibrary, CloseLibrary and RemLibrary call them: under the
        // system lock, and what an expunge hands back unloaded after it.
        BPTR unload;
        {
            host::Forbidden f(sys.priv().forbid);
            unload = LibraryCall(sys, *r, regs, held);
        }
        if (unload)
            host::UnLoadSeg(sys, unload);
        return Dispatched::Called;
    }
    if (r->pointers)
        for (const PointerArg& arg : r->pointers->args)
            if (arg.role && !CheckPointer(sys.arena(), *r->pointers, arg, regs, fault, stack))
                return Dispatched::Refused;
    host::CallTrap(*r, regs);
    // What the entry met on its way and would not follow (host::Refuse68KCall).
    if (host::HostTask* t = host::BoundTask(sys); t && !t->refused68K.empty()) {
        Fail(fault, std::move(t->refused68K), t->refusedAt68K);
        t->refused68K.clear();
        return Dispatched::Refused;
    }
    return Dispatched::Called;
}

std::string EntryName(host::System& sys, uint32 stub)
{
    for (uint32 at : {stub, stub - 2})
        if (const host::StubRecord* r = sys.priv().stubs->Find(at))
            return NameOf(*r);
    return {};
}

uint32 View68K(host::System& sys, struct Library* lib)
{
    host::Forbidden f(sys.priv().forbid);
    auto it = sys.priv().libs.find(lib);
    return it == sys.priv().libs.end() ? 0 : it->second.view68K;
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
    // As a 68K caller would hold it: the library's 68K view.
    const host::StubRecord* r = sys.priv().stubs->Find(target);
    regs[REG68K_A6] = r && r->base == base ? r->a6 : a6;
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
