/* Exec's vector table, and what every host library shares: the standard slots,
 * the manager interface, the init function and tag reading. */
#include "ExecImpl.h"

#include <atomic>

namespace host {

uint32 HostObtain(struct Interface* self)
{
    return std::atomic_ref<uint32>(self->Data.RefCount).fetch_add(1);
}

uint32 HostRelease(struct Interface* self)
{
    return std::atomic_ref<uint32>(self->Data.RefCount).fetch_sub(1);
}

namespace {
/* A host library stays in memory for the life of the system: Open and Close
 * only count, and Expunge never lets it go. */
struct HostManager {
    using Self = LibraryManagerInterface;
    static struct Library* Open(Self* self, uint32)
    {
        struct Library* lib = self->Data.LibBase;
        ++lib->lib_OpenCnt;
        lib->lib_Flags &= ~LIBF_DELEXP;
        return lib;
    }
    static APTR Close(Self* self)
    {
        struct Library* lib = self->Data.LibBase;
        if (lib->lib_OpenCnt)
            --lib->lib_OpenCnt;
        return nullptr;
    }
    static APTR LibExpunge(Self*) { return nullptr; }
    static struct Interface* GetInterface(Self*, CONST_STRPTR, uint32, struct TagItem*) { return nullptr; }
};
} // namespace

const APTR hostManagerVectors[] = {
    HOST_STANDARD_VECTORS,
    reinterpret_cast<APTR>(&HostManager::Open),
    reinterpret_cast<APTR>(&HostManager::Close),
    reinterpret_cast<APTR>(&HostManager::LibExpunge),
    nullptr,
    VECTOR_END,
};

struct Library* HostLibInit(struct Library* base, BPTR, ExecIFace* exec)
{
    if (exec) // Exec itself is made before there is an Exec to pass; the system fills it in
        reinterpret_cast<HostLibBase*>(base)->sys = &SysOf(exec);
    base->lib_Revision = 1;
    return base;
}

const struct TagItem* NextTagControl(const struct TagItem** list)
{
    while (*list) {
        const struct TagItem* t = *list;
        switch (t->ti_Tag) {
        case TAG_DONE:
            *list = nullptr;
            return nullptr;
        case TAG_IGNORE:
            ++*list;
            break;
        case TAG_MORE:
            *list = reinterpret_cast<const struct TagItem*>(t->ti_Data);
            break;
        case TAG_SKIP:
            *list += 1 + t->ti_Data;
            break;
        default:
            ++*list;
            return t;
        }
    }
    return nullptr;
}

std::uintptr_t TagValue(const struct TagItem* list, Tag tag, std::uintptr_t def)
{
    while (const struct TagItem* t = NextTag(&list))
        if (t->ti_Tag == tag)
            return t->ti_Data;
    return def;
}

void ExecImpl::DebugReport(ExecIFace* self, CONST_STRPTR text)
{
    if (text)
        SysOf(self).Attribute(text, true); // a program may do it in a loop: shown once, counted each time
}

HOST_LIBRARY(exec, ExecImpl, EXEC_FUNCS, 126)

} // namespace host
