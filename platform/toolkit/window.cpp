/*
 * The window class. A window object lives from NewObject to DisposeObject; its
 * window is open between WM_OPEN and WM_CLOSE (or WM_ICONIFY, which leaves an
 * app icon in its place). Borders: 4 pixels left and right, the screen font's
 * height plus 6 on top, 4 below, or 10 with the size gadget in the bottom border.
 * As the platform's class does, the object keeps the box its window had when it
 * closed (or iconified): opened again it comes back there and at that size,
 * whatever WINDOW_Position asked for the first opening, until the program sets
 * a place or a position of its own.
 */
#include "window.h"

#include "../exec/ExecImpl.h"
#include "gadgets.h"
#include "listbrowser.h"

#include <algorithm>
#include <cstring>
#include <workbench/workbench.h>

namespace host {

WindowObject::WindowObject(Desktop& desk, const struct TagItem* tags) : ToolkitObject(desk, &windowClass)
{
    Apply(tags);
}

WindowObject::~WindowObject()
{
    Close();
    if (appIcon_)
        desk().RemoveAppIcon(appIcon_);
    if (layout_)
        DisposeToolkitObject(desk(), layout_);
}

void WindowObject::Apply(const struct TagItem* tags)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    auto str = [](std::uintptr_t v) { return v ? std::string(reinterpret_cast<const char*>(v)) : std::string(); };
    while (const struct TagItem* t = NextTag(&tags)) {
        std::uintptr_t d = t->ti_Data;
        switch (t->ti_Tag) {
        case WA_Left: left_ = static_cast<int16>(d); kept_ = false; break;
        case WA_Top: top_ = static_cast<int16>(d); kept_ = false; break;
        case WA_InnerWidth: innerWidth_ = static_cast<int>(d); break;
        case WA_InnerHeight: innerHeight_ = static_cast<int>(d); break;
        case WA_SizeBBottom: sizeBBottom_ = d != 0; break;
        case WA_DragBar: dragBar_ = d != 0; break;
        case WA_CloseGadget: closeGadget_ = d != 0; break;
        case WA_DepthGadget: depthGadget_ = d != 0; break;
        case WA_SizeGadget: sizeGadget_ = d != 0; break;
        case WA_Activate: activate_ = d != 0; break;
        case WA_BusyPointer: busy_ = d != 0; break;
        case WA_Title:
            title_ = str(d);
            hasTitle_ = d != 0;
            if (win_)
                win_->Title = hasTitle_ ? title_.c_str() : nullptr;
            break;
        case WA_ScreenTitle:
            screenTitle_ = str(d);
            hasScreenTitle_ = d != 0;
            if (win_)
                win_->ScreenTitle = hasScreenTitle_ ? screenTitle_.c_str() : nullptr;
            break;
        case WINDOW_SharedPort: sharedPort_ = reinterpret_cast<struct MsgPort*>(d); break;
        case WINDOW_AppPort: appPort_ = reinterpret_cast<struct MsgPort*>(d); break;
        case WINDOW_AppMsgHook: appHook_ = reinterpret_cast<struct Hook*>(d); break;
        case WINDOW_MenuStrip:
            menuStrip_ = reinterpret_cast<struct Menu*>(d);
            if (win_) {
                CheckStrip("as another strip was set");
                win_->MenuStrip = menuStrip_;
                MarkStrip();
            }
            break;
        case WINDOW_Icon: icon_ = reinterpret_cast<struct DiskObject*>(d); break;
        case WINDOW_IconTitle: iconTitle_ = str(d); break;
        case WINDOW_IconifyGadget: iconifyGadget_ = d != 0; break;
        case WINDOW_Position: position_ = static_cast<int>(d); kept_ = false; break;
        case WINDOW_UserData: userData_ = reinterpret_cast<APTR>(d); break;
        case WINDOW_FrontBack:
            if (win_ && d == WT_FRONT)
                desk().ToFront(this);
            break;
        case WINDOW_Layout: {
            auto* l = ObjectOf(reinterpret_cast<struct Object*>(d));
            if (l && desk().IsObject(l) && !l->parent && l != layout_) {
                if (layout_)
                    DisposeToolkitObject(desk(), layout_);
                layout_ = l;
                l->parent = this;
            }
            break;
        }
        default:
            break;
        }
    }
}

uint32 WindowObject::Set(const struct TagItem* tags, struct Window*)
{
    Apply(tags);
    return 0;
}

bool WindowObject::Get(uint32 attr, APTR storage)
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    switch (attr) {
    case WINDOW_Window:
        StorePtr(storage, win_);
        return true;
    case WINDOW_SigMask: {
        struct MsgPort* p = win_ ? win_->UserPort : sharedPort_;
        uint32 m = (p ? 1UL << p->mp_SigBit : 0) | (appPort_ ? 1UL << appPort_->mp_SigBit : 0);
        StoreU32(storage, m);
        return true;
    }
    case WINDOW_Iconified:
        StoreU32(storage, appIcon_ != nullptr);
        return true;
    case WINDOW_UserData:
        StorePtr(storage, userData_);
        return true;
    case WA_BusyPointer:
        StoreU32(storage, busy_);
        return true;
    default:
        return false;
    }
}

const struct TextAttr* WindowObject::Font() const
{
    return win_ && win_->WScreen ? win_->WScreen->Font : nullptr;
}

Box WindowObject::InnerBox() const
{
    if (!win_)
        return {0, 0, innerWidth_, innerHeight_};
    return {win_->BorderLeft, win_->BorderTop, win_->GZZWidth, win_->GZZHeight};
}

struct Window* WindowObject::Open()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    if (win_)
        return win_;
    if (sys().faults().Hit("WM_OPEN"))
        return nullptr;
    struct Screen* scr = desk().LockScreen();
    if (!scr)
        return nullptr;
    ExecIFace* exec = sys().IExec();
    struct MsgPort* port = sharedPort_;
    if (!port) {
        ownPort_ = exec->CreateMsgPort();
        if (!ownPort_) {
            desk().UnlockScreen(scr);
            return nullptr;
        }
        port = ownPort_;
    }
    auto* w = new (std::nothrow) ::Window();
    if (!w) {
        if (ownPort_)
            exec->DeleteMsgPort(ownPort_);
        ownPort_ = nullptr;
        desk().UnlockScreen(scr);
        return nullptr;
    }
    w->WScreen = scr;
    w->BorderLeft = 4;
    w->BorderRight = 4;
    w->BorderTop = static_cast<int8>(scr->Font->ta_YSize + 6);
    w->BorderBottom = static_cast<int8>(sizeBBottom_ ? 10 : 4);
    // Never opened smaller than its layout needs, as the window class does;
    // and, as Intuition adjusts a window too large for its screen, never
    // larger than the screen (the layout then gets less than it asks for).
    if (auto* root = dynamic_cast<const LayoutObject*>(layout_)) {
        innerWidth_ = std::max(innerWidth_, root->Smallest(false));
        innerHeight_ = std::max(innerHeight_, root->Smallest(true));
    }
    const int bw = w->BorderLeft + w->BorderRight, bh = w->BorderTop + w->BorderBottom;
    const int innerWidth = std::max(1, std::min(innerWidth_, scr->Width - bw));
    const int innerHeight = std::max(1, std::min(innerHeight_, scr->Height - bh));
    w->GZZWidth = static_cast<int16>(innerWidth);
    w->GZZHeight = static_cast<int16>(innerHeight);
    w->Width = static_cast<int16>(innerWidth + bw);
    w->Height = static_cast<int16>(innerHeight + bh);
    int x = left_, y = top_;
    if (kept_) {
        // where it was when it closed
    } else if (position_ == WPOS_CENTERSCREEN) {
        x = (scr->Width - w->Width) / 2;
        y = (scr->Height - w->Height) / 2;
    } else if (position_ == WPOS_CENTERMOUSE) {
        x = desk().mouseX() - w->Width / 2;
        y = desk().mouseY() - w->Height / 2;
    } else if (position_ == WPOS_TOPLEFT) {
        x = y = 0;
    }
    // A window always lies on its screen.
    x = std::clamp(x, 0, std::max(0, scr->Width - w->Width));
    y = std::clamp(y, 0, std::max(0, scr->Height - w->Height));
    w->LeftEdge = static_cast<int16>(x);
    w->TopEdge = static_cast<int16>(y);
    w->Title = hasTitle_ ? title_.c_str() : nullptr;
    w->ScreenTitle = hasScreenTitle_ ? screenTitle_.c_str() : nullptr;
    w->UserPort = port;
    w->MenuStrip = menuStrip_;
    w->UserData = this;
    win_ = w;
    LayOut();
    MarkDrawn(layout_); // a window opens drawn whole
    MarkStrip();
    // An iconified window gives up its app icon as it opens.
    if (appIcon_) {
        desk().RemoveAppIcon(appIcon_);
        appIcon_ = nullptr;
    }
    desk().WindowOpened(this);
    if (activate_)
        desk().Activate(this);
    return w;
}

/* As Intuition does for the drag bar and the size gadget: a moved window
 * stays on its screen at its size, a sized one where it is, at most as large
 * as the screen leaves it there and with room for its borders and a little
 * inside (kMinInner). The window class lays its gadgets out again at once, so
 * its panes show as many rows as now fit. The program is sent nothing: none
 * of what it handles depends on the box, which it reads from the window when
 * it needs it (a snapshot of the place). */
bool WindowObject::ChangeBox(int left, int top, int innerWidth, int innerHeight)
{
    constexpr int kMinInner = 40;
    if (!win_ || !win_->WScreen)
        return false;
    const struct Screen* scr = win_->WScreen;
    const int bw = win_->BorderLeft + win_->BorderRight, bh = win_->BorderTop + win_->BorderBottom;
    const bool sized = innerWidth != win_->GZZWidth || innerHeight != win_->GZZHeight;
    if (sized) {
        innerWidth = std::clamp(innerWidth, kMinInner, std::max(kMinInner, scr->Width - win_->LeftEdge - bw));
        innerHeight = std::clamp(innerHeight, kMinInner, std::max(kMinInner, scr->Height - win_->TopEdge - bh));
        win_->GZZWidth = static_cast<int16>(innerWidth);
        win_->GZZHeight = static_cast<int16>(innerHeight);
        win_->Width = static_cast<int16>(innerWidth + bw);
        win_->Height = static_cast<int16>(innerHeight + bh);
    }
    win_->LeftEdge = static_cast<int16>(std::clamp(left, 0, std::max(0, scr->Width - win_->Width)));
    win_->TopEdge = static_cast<int16>(std::clamp(top, 0, std::max(0, scr->Height - win_->Height)));
    LayOut();
    if (sized)
        MarkDrawn(layout_); // the window class draws a sized window whole
    return true;
}

void MarkDrawn(ToolkitObject* obj)
{
    if (!obj)
        return;
    obj->undrawn = false;
    if (auto* l = dynamic_cast<LayoutObject*>(obj))
        for (const LayoutObject::Child& c : l->children()) {
            MarkDrawn(c.object);
            MarkDrawn(c.label);
        }
}

bool AnyUndrawn(const ToolkitObject* obj)
{
    if (!obj)
        return false;
    if (obj->undrawn)
        return true;
    if (auto* l = dynamic_cast<const LayoutObject*>(obj))
        for (const LayoutObject::Child& c : l->children())
            if (AnyUndrawn(c.object) || AnyUndrawn(c.label))
                return true;
    return false;
}

void WindowObject::LayOut()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    if (!win_)
        return;
    if (layout_ && layout_->cls() == &layoutClass)
        static_cast<LayoutObject*>(layout_)->Place(InnerBox());
    desk().LaidOut(); // before the panes work out their rows anew
    for (ListBrowserObject* lb : Panes())
        lb->Relayout();
}

void WindowObject::Close()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    if (!win_)
        return;
    ExecIFace* exec = sys().IExec();
    CheckStrip("as the window closed");
    markedStrip_ = nullptr;
    left_ = win_->LeftEdge;
    top_ = win_->TopEdge;
    innerWidth_ = win_->GZZWidth;
    innerHeight_ = win_->GZZHeight;
    kept_ = true;
    if (layout_ && layout_->cls() == &layoutClass)
        static_cast<LayoutObject*>(layout_)->Unplace();
    desk().LaidOut();
    // The desktop first, which then queues nothing more for it; then the
    // messages still queued for this window, which must not outlive it.
    desk().WindowClosed(this);
    exec->Forbid();
    struct MsgPort* port = win_->UserPort;
    for (struct Node* n = port->mp_MsgList.lh_Head; n->ln_Succ;) {
        struct Node* next = n->ln_Succ;
        auto* im = reinterpret_cast<struct IntuiMessage*>(n);
        if (im->IDCMPWindow == win_) {
            exec->Remove(n);
            exec->FreeVec(im);
        }
        n = next;
    }
    exec->Permit();
    desk().UnlockScreen(win_->WScreen);
    delete win_;
    win_ = nullptr;
    if (ownPort_) {
        exec->DeleteMsgPort(ownPort_);
        ownPort_ = nullptr;
    }
}

void WindowObject::Iconify()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    Close();
    if (!appIcon_) {
        Desktop::AppEntry e;
        e.text = iconTitle_;
        e.id = AppIconId();
        e.port = appPort_;
        e.icon = icon_;
        appIcon_ = desk().AddAppIcon(e);
    }
}

/* The first message on the window's port that is for this window; those of
 * other windows sharing the port stay where they are, in their order. */
struct IntuiMessage* WindowObject::TakeOwnMessage()
{
    std::lock_guard<std::recursive_mutex> g(desk().mutex());
    if (!win_)
        return nullptr;
    ExecIFace* exec = sys().IExec();
    Forbidden f(sys().priv().forbid);
    struct MsgPort* port = win_->UserPort;
    if (!sys().priv().ports.count(port))
        return nullptr; // a shared port the program has already deleted
    for (struct Node* n = port->mp_MsgList.lh_Head; n->ln_Succ; n = n->ln_Succ) {
        auto* im = reinterpret_cast<struct IntuiMessage*>(n);
        if (im->IDCMPWindow == win_) {
            exec->Remove(n);
            return im;
        }
    }
    return nullptr;
}

/* One message per call: the window's own first, then its app port's. Messages
 * of a kind the class does not report are skipped, so that WMHI_LASTMSG always
 * means nothing is left. */
std::uintptr_t WindowObject::HandleInput(uint16* code)
{
    ExecIFace* exec = sys().IExec();
    while (struct IntuiMessage* im = TakeOwnMessage()) {
        std::uintptr_t result = 0;
        switch (im->Class) {
        case IDCMP_CLOSEWINDOW:
            result = WMHI_CLOSEWINDOW;
            break;
        case IDCMP_MENUPICK:
            result = WMHI_MENUPICK | im->Code;
            break;
        case IDCMP_RAWKEY:
            result = WMHI_RAWKEY | (im->Code & 0xFFFFu);
            break;
        case IDCMP_EXTENDED:
            if (im->Code == ICONIFY_CODE)
                result = WMHI_ICONIFY;
            break;
        case IDCMP_GADGETUP: {
            uint32 id = im->Code;
            ToolkitObject* gadget = ObjectOf(static_cast<struct Object*>(im->IAddress));
            if (im->IAddress && desk().IsObject(gadget))
                gadget->Get(GA_ID, &id);
            result = WMHI_GADGETUP | (id & WMHI_GADGETMASK);
            break;
        }
        default:
            break;
        }
        uint16 c = im->Code;
        exec->FreeVec(im);
        if (result) {
            if (code)
                *code = c;
            return result;
        }
    }

    struct MsgPort* appPort;
    struct Hook* hook;
    {
        std::lock_guard<std::recursive_mutex> g(desk().mutex());
        appPort = appPort_;
        hook = appHook_;
    }
    if (!appPort)
        return WMHI_LASTMSG;
    while (auto* am = reinterpret_cast<struct AppMessage*>(exec->GetMsg(appPort))) {
        if (am->am_Type == AMTYPE_APPICON && am->am_ID == AppIconId()) {
            exec->FreeVec(am);
            if (code)
                *code = 0;
            return WMHI_UNICONIFY;
        }
        // Not the class's own: the program's hook sees it, then it is done.
        if (hook && hook->h_Entry)
            hook->h_Entry(hook, AsObject(this), am);
        exec->FreeVec(am);
    }
    return WMHI_LASTMSG;
}

std::uintptr_t WindowObject::Method(Msg msg)
{
    switch (msg[0]) {
    case WM_OPEN:
        return reinterpret_cast<std::uintptr_t>(Open());
    case WM_CLOSE:
        Close();
        return 1;
    case WM_ICONIFY:
        Iconify();
        return 1;
    case WM_HANDLEINPUT:
        return HandleInput(reinterpret_cast<uint16*>(msg[1]));
    default:
        return 0;
    }
}

namespace {
void CollectPanes(ToolkitObject* o, std::vector<ListBrowserObject*>& out)
{
    if (auto* lb = dynamic_cast<ListBrowserObject*>(o)) {
        out.push_back(lb);
        return;
    }
    if (auto* l = dynamic_cast<LayoutObject*>(o))
        for (const LayoutObject::Child& c : l->children())
            CollectPanes(c.object, out);
}

/* group: the title of the innermost framed group around l. */
void CollectGadgets(const LayoutObject* l, const std::string& group, std::vector<WindowObject::ShownGadget>& out)
{
    const std::string& inner = l->framed() ? l->title() : group;
    for (const LayoutObject::Child& c : l->children()) {
        if (auto* sub = dynamic_cast<const LayoutObject*>(c.object)) {
            CollectGadgets(sub, inner, out);
        } else if (auto* g = dynamic_cast<GadgetObject*>(c.object)) {
            std::string text = g->text();
            if (auto* label = dynamic_cast<const LabelObject*>(c.label); label && text.empty())
                text = label->text();
            out.push_back({g, text, inner});
        }
    }
}

/* Depth first; as a child, with the weights its parent gives it. */
void CollectGroups(const LayoutObject* l, const LayoutObject::Child* asChild, int depth, std::vector<GroupView>& out)
{
    GroupView v;
    v.title = l->title();
    v.vertical = l->vertical();
    v.framed = l->framed();
    Box b = BoxOf(l);
    v.box = {b.left, b.top, b.width, b.height};
    v.depth = depth;
    if (asChild) {
        v.weightedWidth = asChild->weightedWidth;
        v.weightedHeight = asChild->weightedHeight;
    }
    out.push_back(v);
    for (const LayoutObject::Child& c : l->children())
        if (auto* sub = dynamic_cast<const LayoutObject*>(c.object))
            CollectGroups(sub, &c, depth + 1, out);
}

/* The flags of every menu, item and sub-item of a strip, in strip order. */
std::vector<uint16> StripFlags(const struct Menu* strip)
{
    std::vector<uint16> out;
    for (const struct Menu* m = strip; m; m = m->NextMenu) {
        out.push_back(m->Flags);
        for (const struct MenuItem* i = m->FirstItem; i; i = i->NextItem) {
            out.push_back(i->Flags);
            for (const struct MenuItem* s = i->SubItem; s; s = s->NextItem)
                out.push_back(s->Flags);
        }
    }
    return out;
}

/* StripFlags(strip) == flags, without building the list: asked at every view. */
bool SameFlags(const struct Menu* strip, const std::vector<uint16>& flags)
{
    std::size_t k = 0;
    auto next = [&](uint16 f) { return k < flags.size() && flags[k++] == f; };
    for (const struct Menu* m = strip; m; m = m->NextMenu) {
        if (!next(m->Flags))
            return false;
        for (const struct MenuItem* i = m->FirstItem; i; i = i->NextItem) {
            if (!next(i->Flags))
                return false;
            for (const struct MenuItem* s = i->SubItem; s; s = s->NextItem)
                if (!next(s->Flags))
                    return false;
        }
    }
    return k == flags.size();
}

std::vector<MenuView> ViewMenus(const struct Menu* strip)
{
    std::vector<MenuView> out;
    for (const struct Menu* m = strip; m; m = m->NextMenu) {
        MenuView mv;
        mv.title = m->MenuName ? m->MenuName : "";
        mv.enabled = (m->Flags & MENUENABLED) != 0;
        std::size_t items = 0;
        for (const struct MenuItem* i = m->FirstItem; i; i = i->NextItem)
            ++items;
        mv.items.reserve(items);
        for (const struct MenuItem* i = m->FirstItem; i; i = i->NextItem) {
            MenuItemView iv;
            auto* text = static_cast<const struct IntuiText*>(i->ItemFill);
            if ((i->Flags & ITEMTEXT) && text && text->IText)
                iv.label = text->IText;
            else
                iv.bar = true;
            iv.enabled = (i->Flags & ITEMENABLED) != 0;
            iv.checkable = (i->Flags & CHECKIT) != 0;
            iv.checked = (i->Flags & CHECKED) != 0;
            if (i->Flags & COMMSEQ)
                iv.key = std::string(1, static_cast<char>(i->Command));
            mv.items.push_back(std::move(iv));
        }
        out.push_back(std::move(mv));
    }
    return out;
}
} // namespace

void WindowObject::MarkStrip()
{
    markedStrip_ = win_ ? win_->MenuStrip : nullptr;
    stripFlags_ = StripFlags(markedStrip_);
}

void WindowObject::CheckStrip(const char* when) const
{
    if (!win_ || !markedStrip_ || !sys().checks() || win_->MenuStrip != markedStrip_ || SameFlags(markedStrip_, stripFlags_))
        return;
    // Noted anew, so that one change is recorded once.
    const_cast<WindowObject*>(this)->MarkStrip();
    sys().misuses().Record(std::string("window.class: the menu strip was changed while the window showed it (seen ") +
                           when + ")");
}

WindowView WindowObject::View() const
{
    LayoutMemo memo; // each gadget's box below lays out the same parents
    WindowView v;
    v.title = title_;
    v.screenTitle = screenTitle_;
    v.position = position_;
    v.busy = busy_;
    v.outOfDate = AnyUndrawn(layout_);
    if (win_) {
        v.left = win_->LeftEdge;
        v.top = win_->TopEdge;
        v.width = win_->Width;
        v.height = win_->Height;
        v.innerWidth = win_->GZZWidth;
        v.innerHeight = win_->GZZHeight;
        v.borderLeft = win_->BorderLeft;
        v.borderTop = win_->BorderTop;
        v.borderRight = win_->BorderRight;
        v.borderBottom = win_->BorderBottom;
    }
    v.closeGadget = closeGadget_;
    v.iconifyGadget = iconifyGadget_;
    v.depthGadget = depthGadget_;
    v.sizeGadget = sizeGadget_;
    v.dragBar = dragBar_;
    // An open window shows the strip it has now: none while the program has
    // taken it off to change it.
    CheckStrip("as it was drawn");
    const struct Menu* strip = win_ ? win_->MenuStrip : menuStrip_;
    v.hasMenus = strip != nullptr;
    v.menusLaidOut = strip != nullptr && MenusLaidOut(sys(), strip);
    v.menus = ViewMenus(strip);
    const std::vector<ListBrowserObject*> panes = Panes();
    v.panes.reserve(panes.size());
    for (const ListBrowserObject* lb : panes)
        v.panes.push_back(lb->View());
    std::vector<ShownGadget> shown = Gadgets();
    v.gadgets.reserve(shown.size());
    for (ShownGadget& s : shown) {
        GadgetView g = s.gadget->View();
        g.text = std::move(s.text);
        g.group = std::move(s.group);
        v.gadgets.push_back(std::move(g));
    }
    if (auto* root = dynamic_cast<const LayoutObject*>(layout_))
        CollectGroups(root, nullptr, 0, v.groups);
    return v;
}

std::vector<ListBrowserObject*> WindowObject::Panes() const
{
    std::vector<ListBrowserObject*> out;
    if (layout_)
        CollectPanes(layout_, out);
    return out;
}

std::vector<WindowObject::ShownGadget> WindowObject::Gadgets() const
{
    std::vector<ShownGadget> out;
    if (auto* root = dynamic_cast<const LayoutObject*>(layout_))
        CollectGadgets(root, std::string(), out);
    return out;
}

static ToolkitObject* MakeWindow(Desktop& desk, const struct TagItem* tags) { return new WindowObject(desk, tags); }
const struct Class windowClass = {"window.class", MakeWindow};

} // namespace host
