/* Making, setting, getting and disposing of toolkit objects, whatever their class. */
#include "Object.h"

namespace host {

struct Object* MakeObject(Desktop& desk, const struct Class* cls, const struct TagItem* tags)
{
    if (!cls || desk.sys().faults().Hit("NewObject", cls->name))
        return nullptr;
    ToolkitObject* obj = cls->make(desk, tags);
    if (!obj)
        return nullptr;
    desk.ObjectCreated(obj, cls->name);
    return AsObject(obj);
}

void DisposeToolkitObject(Desktop& desk, ToolkitObject* obj)
{
    if (!obj || !desk.IsObject(obj))
        return;
    // Fetched while obj still exists.
    const char* name = obj->cls()->name;
    desk.ObjectDisposed(obj, name);
    delete obj;
}

} // namespace host
