/* Memory: every block comes from the shared arena and is counted. */
#include "ExecImpl.h"

#include <cstring>

namespace host {

void* SysAlloc(System& sys, std::size_t size, bool clear, Arena::Zone zone)
{
    if (size == 0 || sys.faults().Hit("AllocVec"))
        return nullptr;
    void* p = sys.arena().Alloc(size, clear, zone);
    if (p)
        sys.counts().Add(Res::ArenaBlocks, 1);
    return p;
}

void SysFree(System& sys, void* p)
{
    if (p && sys.arena().Free(p))
        sys.counts().Add(Res::ArenaBlocks, -1);
}

APTR ExecImpl::AllocVec(ExecIFace* self, uint32 size, uint32 flags)
{
    return SysAlloc(SysOf(self), size, (flags & MEMF_CLEAR) != 0);
}

void ExecImpl::FreeVec(ExecIFace* self, APTR memory) { SysFree(SysOf(self), memory); }

void ExecImpl::CopyMem(ExecIFace*, CONST_APTR source, APTR dest, uint32 size)
{
    if (source && dest && size)
        std::memmove(dest, source, size);
}

} // namespace host
