#ifndef HOST_STUBS_H
#define HOST_STUBS_H
/*
 * The trap stubs of the 68K jump tables, each with what a call through it needs,
 * worked out once when its library is made: the trap record, the library base,
 * the entry number and the checks of the pointers it is handed. A call from 68K
 * code finds its stub's record without a lock and without a name.
 */
#include <exec/emulation.h>
#include <exec/libraries.h>
#include <dos/dos.h>

#include "OpenTable.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace host {

using PointerKind = EmuPointerKind;
using PointerArg = EmuPointerArg;
using EntryPointers = EmuEntryPointers;

/* The pointer arguments of entry (numbered from 1) in a library's table of
 * them (CLT_Pointers68K, ending with entry 0), or nullptr. */
const EntryPointers* PointersOf(const EntryPointers* table, int entry);

struct StubRecord {
    uint32 stub = 0;
    const struct EmuTrap* trap = nullptr; // nullptr: a slot the library gives 68K code nothing in
    struct Library* base = nullptr;
    uint32 a6 = 0;                         // the base as 68K callers hold it: its 68K view
    int entry = 0;                         // from 1, as -6 is entry 1
    const EntryPointers* pointers = nullptr;
    BPTR seg = 0;                          // the file the library came from, if any
};

/* The native function behind a stub, with its result in D0 where it has one. */
inline uint32 CallTrap(const StubRecord& r, uint32* regs)
{
    uint32 result = r.trap->et_Function(regs);
    if (r.trap->et_Kind == TRAPKIND_RESULT32)
        regs[REG68K_D0] = result;
    return result;
}

/* Stub address to record. Changed only under Forbid; read by anyone without a
 * lock. A record, once made, lives as long as the system, so a program that
 * calls a library while it goes reads a record that is no longer found, never
 * freed memory. The table holds the records themselves: each tells its stub. */
class StubTable {
public:
    void Add(const StubRecord& r);
    void Remove(uint32 stub) { slots_.Erase(stub); }
    const StubRecord* Find(uint32 stub) const { return reinterpret_cast<const StubRecord*>(slots_.Find(stub)); }
    /* Points every record of base's stubs at a6 (under Forbid): where its 68K
     * view has moved to. */
    void SetA6(const struct Library* base, uint32 a6)
    {
        for (StubRecord& r : records_)
            if (r.base == base)
                r.a6 = a6;
    }

private:
    struct Traits {
        using Key = uint32;
        static std::size_t Hash(uint32 stub) { return stub >> 2; } // stubs lie 4 bytes or more apart
        static bool Matches(std::uintptr_t w, uint32 stub)
        {
            return reinterpret_cast<const StubRecord*>(w)->stub == stub;
        }
    };
    OpenTable<Traits, 1 << 14> slots_;
    std::deque<StubRecord> records_;
};

} // namespace host

#endif
