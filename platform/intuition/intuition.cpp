/* intuition.library: the toolkit's objects, the default public screen, menus. */
#include "../toolkit/Object.h"
#include "../toolkit/window.h"

#include <cstring>
#include <interfaces/intuition.h>

namespace host {

namespace {
Desktop& DeskOf(IntuitionIFace* self) { return Desktop::Of(SysOf(self)); }

const struct Class* const allClasses[] = {&windowClass,  &layoutClass,    &listBrowserClass, &arexxClass,
                                          &requesterClass, &getFontClass, &buttonClass,      &checkBoxClass,
                                          &integerClass,  &chooserClass,  &labelClass};

/* The object behind o, or nullptr. A pointer that is no live object (one
 * disposed of, or never made) is a misuse: the real classes would work on freed
 * memory. NULL is allowed and does nothing. Without the host's checks o is
 * taken as it is, as the real classes take it. */
[[gnu::noinline, gnu::cold]] ToolkitObject* LiveChecked(Desktop& desk, struct Object* o, const char* call)
{
    if (desk.IsObject(o))
        return ObjectOf(o);
    desk.sys().misuses().Record(std::string(call) + " on an object that is not there (disposed of?)");
    return nullptr;
}

inline ToolkitObject* Live(Desktop& desk, struct Object* o, const char* call)
{
    if (!o)
        return nullptr;
    if (!desk.sys().checks())
        return ObjectOf(o);
    return LiveChecked(desk, o, call);
}

/* The same from the interface, for the calls a pane gets with every line:
 * the checks asked of the system, and the desktop looked up only for them. */
inline ToolkitObject* Live(IntuitionIFace* self, struct Object* o, const char* call)
{
    if (!o)
        return nullptr;
    System& sys = SysOf(self);
    if (!sys.checks())
        return ObjectOf(o);
    return LiveChecked(Desktop::Of(sys), o, call);
}

struct MenuItem* ItemOf(struct Menu* strip, uint16 number, struct Menu** menuOut)
{
    if (number == MENUNULL)
        return nullptr;
    uint16 m = MENUNUM(number), i = ITEMNUM(number), s = SUBNUM(number);
    struct Menu* menu = strip;
    for (uint16 k = 0; menu && k < m; ++k)
        menu = menu->NextMenu;
    if (menuOut)
        *menuOut = menu;
    if (!menu || i == NOITEM)
        return nullptr;
    struct MenuItem* item = menu->FirstItem;
    for (uint16 k = 0; item && k < i; ++k)
        item = item->NextItem;
    if (!item || s == NOSUB)
        return item;
    struct MenuItem* sub = item->SubItem;
    for (uint16 k = 0; sub && k < s; ++k)
        sub = sub->NextItem;
    return sub;
}

/* Enables or disables a whole menu (item NOITEM), an item, or a sub-item. */
void SetMenuEnabled(IntuitionIFace* self, struct Window* window, uint16 number, bool on)
{
    if (!window || !window->MenuStrip)
        return;
    std::lock_guard<std::recursive_mutex> g(DeskOf(self).mutex());
    auto* w = static_cast<WindowObject*>(window->UserData);
    if (w)
        w->CheckStrip("at OnMenu or OffMenu");
    struct Menu* menu = nullptr;
    struct MenuItem* item = ItemOf(window->MenuStrip, number, &menu);
    if (ITEMNUM(number) == NOITEM) {
        if (menu)
            menu->Flags = static_cast<uint16>(on ? menu->Flags | MENUENABLED : menu->Flags & ~MENUENABLED);
    } else if (item) {
        item->Flags = static_cast<uint16>(on ? item->Flags | ITEMENABLED : item->Flags & ~ITEMENABLED);
    }
    if (w)
        w->MarkStrip();
    DeskOf(self).Changed();
}
} // namespace

HOST_INTERFACE_IMPL(IntuitionImpl, IntuitionIFace, INTUITION_FUNCS);

struct Object* IntuitionImpl::NewObjectA(Self* self, struct Class* cls, CONST_STRPTR classID, const struct TagItem* tags)
{
    if (!cls && classID)
        for (const struct Class* c : allClasses)
            if (std::strcmp(c->name, classID) == 0)
                cls = const_cast<struct Class*>(c);
    return MakeObject(DeskOf(self), cls, tags);
}

void IntuitionImpl::DisposeObject(Self* self, struct Object* object)
{
    Desktop& desk = DeskOf(self);
    if (ToolkitObject* o = Live(desk, object, "DisposeObject")) {
        if (o->parent)
            return; // owned by a layout or window, which disposes of it
        DisposeToolkitObject(desk, o);
    }
}

/* What a program sets or asks of an object may change what the screen shows:
 * the desktop hears of each (Desktop::Changed). */
uint32 IntuitionImpl::SetAttrsA(Self* self, struct Object* object, const struct TagItem* tags)
{
    Desktop& desk = DeskOf(self);
    ToolkitObject* o = Live(desk, object, "SetAttrs");
    uint32 r = o ? o->Set(tags, nullptr) : 0;
    if (!o || !o->announcesChanges)
        desk.Changed();
    return r;
}

uint32 IntuitionImpl::GetAttr(Self* self, uint32 attrID, struct Object* object, APTR storage)
{
    ToolkitObject* o = Live(self, object, "GetAttr");
    return o && storage && o->Get(attrID, storage) ? 1 : 0;
}

uint32 IntuitionImpl::SetGadgetAttrsA(Self* self, struct Object* gadget, struct Window* window, struct Requester*,
                                      const struct TagItem* tags)
{
    ToolkitObject* o = Live(self, gadget, "SetGadgetAttrs");
    uint32 r = o ? o->Set(tags, window) : 0;
    if (r != 0 && window)
        o->undrawn.store(true, std::memory_order_relaxed); // the caller is to have it drawn
    if (!o || !o->announcesChanges)
        DeskOf(self).Changed();
    return r;
}

std::uintptr_t IntuitionImpl::IDoMethodA(Self* self, struct Object* object, Msg msg)
{
    Desktop& desk = DeskOf(self);
    ToolkitObject* o = Live(desk, object, "IDoMethod");
    std::uintptr_t r = o && msg ? o->Method(msg) : 0;
    desk.Changed();
    return r;
}

struct Screen* IntuitionImpl::LockPubScreen(Self* self, CONST_STRPTR name)
{
    // Only the default public screen exists; it answers to no name and to its own.
    if (name && std::strcmp(name, "Workbench") != 0)
        return nullptr;
    if (SysOf(self).faults().Hit("LockPubScreen"))
        return nullptr;
    return DeskOf(self).LockScreen();
}

void IntuitionImpl::UnlockPubScreen(Self* self, CONST_STRPTR, struct Screen* screen)
{
    if (screen)
        DeskOf(self).UnlockScreen(screen);
}

struct MenuItem* IntuitionImpl::ItemAddress(Self*, struct Menu* strip, uint16 menuNumber)
{
    return strip ? ItemOf(strip, menuNumber, nullptr) : nullptr;
}

void IntuitionImpl::OnMenu(Self* self, struct Window* window, uint16 menuNumber)
{
    SetMenuEnabled(self, window, menuNumber, true);
}

void IntuitionImpl::OffMenu(Self* self, struct Window* window, uint16 menuNumber)
{
    SetMenuEnabled(self, window, menuNumber, false);
}

void IntuitionImpl::ActivateWindow(Self* self, struct Window* window)
{
    if (window && window->UserData)
        DeskOf(self).Activate(static_cast<WindowObject*>(window->UserData));
}

void IntuitionImpl::ClearMenuStrip(Self* self, struct Window* window)
{
    if (!window)
        return;
    std::lock_guard<std::recursive_mutex> g(DeskOf(self).mutex());
    if (auto* w = static_cast<WindowObject*>(window->UserData))
        w->CheckStrip("as it was taken off");
    window->MenuStrip = nullptr;
    DeskOf(self).Changed();
}

BOOL IntuitionImpl::ResetMenuStrip(Self* self, struct Window* window, struct Menu* menu)
{
    if (!window)
        return FALSE;
    std::lock_guard<std::recursive_mutex> g(DeskOf(self).mutex());
    auto* w = static_cast<WindowObject*>(window->UserData);
    if (w)
        w->CheckStrip("as it was put back without being taken off");
    window->MenuStrip = menu;
    if (w)
        w->MarkStrip();
    DeskOf(self).Changed();
    return TRUE;
}

HOST_LIBRARY(intuition, IntuitionImpl, INTUITION_FUNCS, 10)

} // namespace host
