/*
 * workbench.library: a program's app icons and Tools-menu items. They live on
 * the desktop, which reports their use to the given port; the handles handed
 * out are the desktop's own entries.
 */
#include "../desktop/Desktop.h"
#include "../system/host.h"

#include <interfaces/workbench.h>

namespace host {

namespace {

void* Add(System& sys, const char* fault, bool icon, uint32 id, uint32 userData, CONST_STRPTR text,
          struct MsgPort* port, struct DiskObject* diskObject)
{
    if (!text || !port || sys.faults().Hit(fault, text))
        return nullptr;
    Desktop::AppEntry e;
    e.text = text;
    e.id = id;
    e.userData = userData;
    e.port = port;
    e.icon = diskObject;
    Desktop& desk = Desktop::Of(sys);
    return icon ? desk.AddAppIcon(std::move(e)) : desk.AddToolsItem(std::move(e));
}

} // namespace

HOST_INTERFACE_IMPL(WorkbenchImpl, WorkbenchIFace, WORKBENCH_FUNCS);

struct AppMenuItem* WorkbenchImpl::AddAppMenuItemA(Self* self, uint32 id, uint32 userData, CONST_STRPTR text,
                                                   struct MsgPort* port, const struct TagItem*)
{
    return static_cast<struct AppMenuItem*>(
        Add(SysOf(self), "AddAppMenuItem", false, id, userData, text, port, nullptr));
}

BOOL WorkbenchImpl::RemoveAppMenuItem(Self* self, struct AppMenuItem* item)
{
    return item && Desktop::Of(SysOf(self)).RemoveToolsItem(item) ? TRUE : FALSE;
}

struct AppIcon* WorkbenchImpl::AddAppIconA(Self* self, uint32 id, uint32 userData, CONST_STRPTR text,
                                           struct MsgPort* port, BPTR, struct DiskObject* diskObject,
                                           const struct TagItem*)
{
    return static_cast<struct AppIcon*>(
        Add(SysOf(self), "AddAppIcon", true, id, userData, text, port, diskObject));
}

BOOL WorkbenchImpl::RemoveAppIcon(Self* self, struct AppIcon* icon)
{
    return icon && Desktop::Of(SysOf(self)).RemoveAppIcon(icon) ? TRUE : FALSE;
}

HOST_LIBRARY(workbench, WorkbenchImpl, WORKBENCH_FUNCS, -60)

} // namespace host
