/* Memory: every block comes from the shared arena and is counted. */
#include "ExecImpl.h"

#include <cstring>

namespace host {

namespace {
void* Alloc(System& sys, std::size_t size, bool clear, Arena::Zone zone, TaskLedger* owner)
{
    if (size == 0 || sys.faults().Hit("AllocVec"))
        return nullptr;
    void* p = sys.arena().Alloc(size, clear, zone, owner);
    if (p) {
        sys.counts().Add(Res::ArenaBlocks, 1);
        if (owner) {
            owner->blocks.fetch_add(1, std::memory_order_relaxed);
            owner->bytes.fetch_add(static_cast<long>(size), std::memory_order_relaxed);
        }
    }
    return p;
}
} // namespace

void* SysAlloc(System& sys, std::size_t size, bool clear, Arena::Zone zone)
{
    return Alloc(sys, size, clear, zone, nullptr);
}

void SysFree(System& sys, void* p)
{
    void* owner = nullptr;
    std::size_t asked = 0;
    if (!p || !sys.arena().Free(p, &owner, &asked))
        return;
    sys.counts().Add(Res::ArenaBlocks, -1);
    // Counted against the task that made it, whoever frees it.
    if (auto* l = static_cast<TaskLedger*>(owner)) {
        l->blocks.fetch_sub(1, std::memory_order_relaxed);
        l->bytes.fetch_sub(static_cast<long>(asked), std::memory_order_relaxed);
    }
}

/* A program's own blocks are its task's; the host's structures (ports,
 * libraries, interfaces) come from SysAlloc and are counted as what they are. */
APTR ExecImpl::AllocVec(ExecIFace* self, uint32 size, uint32 flags)
{
    System& sys = SysOf(self);
    return Alloc(sys, size, (flags & MEMF_CLEAR) != 0, Arena::Zone::Open, LedgerOfCaller(sys));
}

void ExecImpl::FreeVec(ExecIFace* self, APTR memory) { SysFree(SysOf(self), memory); }

void ExecImpl::CopyMem(ExecIFace*, CONST_APTR source, APTR dest, uint32 size)
{
    if (source && dest && size)
        std::memmove(dest, source, size);
}

} // namespace host
