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

/* A handle that is not on the desktop (removed already, or of the other
 * kind) names memory the target has freed or never made: removing it is a
 * misuse, recorded. NULL is allowed. */
BOOL Removed(System& sys, bool found, const char* what)
{
    if (!found)
        sys.misuses().Record(what);
    return found ? TRUE : FALSE;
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
    if (!item)
        return FALSE;
    return Removed(SysOf(self), Desktop::Of(SysOf(self)).RemoveToolsItem(item), "RemoveAppMenuItem of an item that is not (or no longer) there");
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
    if (!icon)
        return FALSE;
    return Removed(SysOf(self), Desktop::Of(SysOf(self)).RemoveAppIcon(icon), "RemoveAppIcon of an icon that is not (or no longer) there");
}

HOST_LIBRARY(workbench, WorkbenchImpl, WORKBENCH_FUNCS, -60)

} // namespace host
