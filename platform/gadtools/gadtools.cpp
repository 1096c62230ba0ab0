/*
 * gadtools.library: visual infos and menu strips built from NewMenu tables.
 *
 * Everything lives on the host heap: a strip is read by Intuition and the
 * desktop, both native, and never by 68K code, so it need not be in the arena.
 * Each strip is one record here owning its menus, items, texts and label copies
 * (the caller's table may go once CreateMenus returns); the record is found by
 * the strip's first Menu, which is what the caller holds. Each item is followed
 * directly by its user data word, where GTMENUITEM_USERDATA looks.
 *
 * The records and visual infos of a system are kept in a registry that belongs
 * to its SystemPrivate, so that a pointer handed back to us can be checked
 * before it is used: FreeMenus and FreeVisualInfo leave what is not ours
 * alone and record the misuse (on the platform, freeing memory twice or that
 * was never given corrupts it), and LayoutMenus refuses it. Whatever a program
 * leaks goes with the system.
 *
 * Choices of ours:
 *  - A bad table gives NULL: an unknown entry type, an item before any title, a
 *    sub-item with no text item to hang on, a title or text item without a
 *    label, a bar as a title, more than 31 menus, 63 items in a menu or 31
 *    sub-items of an item (the numbers left over mean "none" in a menu number).
 *    An empty table gives NULL too, as there is no strip to return.
 *  - Text items get HIGHCOMP as well, so they highlight by complementing.
 *    Separator bars have no text and no flags: they cannot be chosen.
 *  - Only the first character of nm_CommKey is the shortcut.
 *  - The layout is our own: 8 pixels a character, rows 10 high, bars 6 high,
 *    titles side by side with 8 pixels either side, a 16-pixel check column in a
 *    menu that has a checkable item, room for the shortcut (3 characters) in a
 *    menu that has one and for a sub-menu arrow (2). Every item of a column is
 *    as wide as the widest; sub-items open at their item's right edge, less a
 *    character. LayoutMenus reads no tags: GTMN_NewLookMenus changes nothing,
 *    and a GTMN_TextAttr font is not measured.
 *  - A layout belongs to the visual info it was made with, whose pens and
 *    images the items then use: once that visual info is freed the strip counts
 *    as not laid out, until it is laid out again (the desktop shows this).
 *  - Freeing a strip that an open window shows is a misuse, and recorded; the
 *    strip is taken off those windows, so that the host reads no freed memory.
 */
#include "../desktop/Desktop.h"
#include "../system/host.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <interfaces/gadtools.h>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

namespace host {

namespace {

/* An item and its user data, in the order GTMENUITEM_USERDATA expects. */
struct ItemNode {
    struct MenuItem item;
    APTR userData;
};
static_assert(offsetof(ItemNode, userData) == sizeof(struct MenuItem), "user data must follow the item directly");

struct Strip {
    // Deques, so that what has been handed out never moves as more is added.
    std::deque<struct Menu> menus;
    std::deque<ItemNode> items;
    std::deque<struct IntuiText> texts;
    std::deque<std::string> labels;
    const void* laidOutWith = nullptr; // the visual info of its last layout, while held
};

struct VisualInfo {
    struct Screen* screen;
};

struct Registry {
    std::unordered_map<const struct Menu*, std::unique_ptr<Strip>> strips;
    std::unordered_map<const void*, std::unique_ptr<VisualInfo>> visualInfos;
};

/* The registry of sys, made on first use; the caller holds gadtoolsMutex. */
Registry& RegistryOf(System& sys)
{
    SystemPrivate& p = sys.priv();
    if (!p.gadtools)
        p.gadtools = std::make_shared<Registry>();
    return *static_cast<Registry*>(p.gadtools.get());
}

constexpr int kMaxMenus = NOMENU;  // 0-30; 31 means no menu
constexpr int kMaxItems = NOITEM;  // 0-62
constexpr int kMaxSubs = NOSUB;    // 0-30

bool IsBar(CONST_STRPTR label) { return label == NM_BARLABEL; }

/* Whether the table describes a strip we can build. */
bool Valid(const struct NewMenu* nm)
{
    int menus = 0, items = 0, subs = 0;
    bool lastItemIsText = false; // in the current menu
    for (; nm->nm_Type != NM_END; ++nm) {
        switch (nm->nm_Type) {
        case NM_TITLE:
            if (!nm->nm_Label || IsBar(nm->nm_Label) || ++menus > kMaxMenus)
                return false;
            items = 0;
            lastItemIsText = false;
            break;
        case NM_ITEM:
            if (menus == 0 || !nm->nm_Label || ++items > kMaxItems)
                return false;
            subs = 0;
            lastItemIsText = !IsBar(nm->nm_Label);
            break;
        case NM_SUB:
            if (!lastItemIsText || !nm->nm_Label || ++subs > kMaxSubs)
                return false;
            break;
        default:
            return false;
        }
    }
    return menus > 0;
}

/* Fills one item or sub-item from its entry. */
struct MenuItem* AddItem(Strip& s, const struct NewMenu* nm)
{
    ItemNode& node = s.items.emplace_back();
    std::memset(&node, 0, sizeof node);
    struct MenuItem& it = node.item;
    node.userData = nm->nm_UserData;
    it.NextSelect = MENUNULL;
    it.MutualExclude = nm->nm_MutualExclude;
    if (IsBar(nm->nm_Label))
        return &it;
    struct IntuiText& text = s.texts.emplace_back();
    std::memset(&text, 0, sizeof text);
    text.FrontPen = 0;
    text.BackPen = 1;
    text.IText = s.labels.emplace_back(nm->nm_Label).c_str();
    it.ItemFill = &text;
    it.Flags = static_cast<uint16>(ITEMTEXT | HIGHCOMP | (nm->nm_Flags & (CHECKIT | MENUTOGGLE | CHECKED)));
    if (!(nm->nm_Flags & NM_ITEMDISABLED))
        it.Flags |= ITEMENABLED;
    if (nm->nm_CommKey && nm->nm_CommKey[0]) {
        it.Flags |= COMMSEQ;
        it.Command = static_cast<int8>(nm->nm_CommKey[0]);
    }
    return &it;
}

/* Builds the strip of a valid table. */
void Build(Strip& s, const struct NewMenu* nm)
{
    struct Menu* menu = nullptr;
    struct MenuItem** nextItem = nullptr; // where the next item of the menu goes
    struct MenuItem** nextSub = nullptr;  // where the next sub-item of the last item goes
    for (; nm->nm_Type != NM_END; ++nm) {
        if (nm->nm_Type == NM_TITLE) {
            struct Menu& m = s.menus.emplace_back();
            std::memset(&m, 0, sizeof m);
            m.MenuName = s.labels.emplace_back(nm->nm_Label).c_str();
            m.Flags = (nm->nm_Flags & NM_MENUDISABLED) ? 0 : MENUENABLED;
            if (menu)
                menu->NextMenu = &m;
            menu = &m;
            nextItem = &m.FirstItem;
        } else if (nm->nm_Type == NM_ITEM) {
            struct MenuItem* it = AddItem(s, nm);
            *nextItem = it;
            nextItem = &it->NextItem;
            nextSub = &it->SubItem;
        } else {
            struct MenuItem* sub = AddItem(s, nm);
            *nextSub = sub;
            nextSub = &sub->NextItem;
        }
    }
}

constexpr int16 kCharWidth = 8;
constexpr int16 kRowHeight = 10;
constexpr int16 kBarHeight = 6;
constexpr int16 kTitlePad = 8;
constexpr int16 kCheckWidth = 16;
constexpr int16 kCommChars = 3;  // a space, the command key sign, the key
constexpr int16 kArrowChars = 2; // the sign that a sub-menu opens

int16 TextWidth(CONST_STRPTR s) { return static_cast<int16>(std::strlen(s) * kCharWidth); }

/* Lays out one column of items from (left, top); returns its width. */
int16 LayoutColumn(struct MenuItem* first, int16 left, int16 top)
{
    bool check = false, comm = false, subs = false;
    int16 label = 0;
    for (struct MenuItem* it = first; it; it = it->NextItem) {
        check |= (it->Flags & CHECKIT) != 0;
        comm |= (it->Flags & COMMSEQ) != 0;
        subs |= it->SubItem != nullptr;
        if (it->Flags & ITEMTEXT)
            label = std::max(label, TextWidth(static_cast<struct IntuiText*>(it->ItemFill)->IText));
    }
    int16 indent = check ? kCheckWidth : 0;
    int16 width = static_cast<int16>(indent + label + (comm ? kCommChars * kCharWidth : 0) +
                                     (subs ? kArrowChars * kCharWidth : 0));
    int16 y = top;
    for (struct MenuItem* it = first; it; it = it->NextItem) {
        it->LeftEdge = left;
        it->TopEdge = y;
        it->Width = width;
        it->Height = (it->Flags & ITEMTEXT) ? kRowHeight : kBarHeight;
        if (it->Flags & ITEMTEXT) {
            auto* text = static_cast<struct IntuiText*>(it->ItemFill);
            text->LeftEdge = indent;
            text->TopEdge = 1;
        }
        // Sub-item positions are relative to their item.
        if (it->SubItem)
            LayoutColumn(it->SubItem, static_cast<int16>(width - kCharWidth), 0);
        y = static_cast<int16>(y + it->Height);
    }
    return width;
}

} // namespace

HOST_INTERFACE_IMPL(GadToolsImpl, GadToolsIFace, GADTOOLS_FUNCS);

APTR GadToolsImpl::GetVisualInfoA(Self* self, struct Screen* screen, const struct TagItem*)
{
    System& sys = SysOf(self);
    if (!screen || sys.faults().Hit("GetVisualInfo"))
        return nullptr;
    try {
        auto vi = std::make_unique<VisualInfo>(VisualInfo{screen});
        APTR handle = vi.get();
        std::lock_guard<std::mutex> g(sys.priv().gadtoolsMutex);
        RegistryOf(sys).visualInfos.emplace(handle, std::move(vi));
        sys.counts().Add(Res::VisualInfo, 1);
        return handle;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void GadToolsImpl::FreeVisualInfo(Self* self, APTR visualInfo)
{
    if (!visualInfo)
        return;
    System& sys = SysOf(self);
    std::unique_ptr<VisualInfo> gone;
    std::unique_lock<std::mutex> g(sys.priv().gadtoolsMutex);
    auto& vis = RegistryOf(sys).visualInfos;
    auto at = vis.find(visualInfo);
    if (at == vis.end()) {
        g.unlock();
        sys.misuses().Record("gadtools.library: FreeVisualInfo on what is not a visual info, or one freed already");
        return;
    }
    gone = std::move(at->second);
    vis.erase(at);
    for (auto& [menu, strip] : RegistryOf(sys).strips)
        if (strip->laidOutWith == visualInfo)
            strip->laidOutWith = nullptr;
    sys.counts().Add(Res::VisualInfo, -1);
}

struct Menu* GadToolsImpl::CreateMenusA(Self* self, const struct NewMenu* newMenu, const struct TagItem*)
{
    System& sys = SysOf(self);
    if (!newMenu || !Valid(newMenu) || sys.faults().Hit("CreateMenus"))
        return nullptr;
    try {
        auto strip = std::make_unique<Strip>();
        Build(*strip, newMenu);
        struct Menu* first = &strip->menus.front();
        std::lock_guard<std::mutex> g(sys.priv().gadtoolsMutex);
        RegistryOf(sys).strips.emplace(first, std::move(strip));
        sys.counts().Add(Res::MenuStrips, 1);
        return first;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BOOL GadToolsImpl::LayoutMenusA(Self* self, struct Menu* menu, APTR visualInfo, const struct TagItem*)
{
    if (!menu || !visualInfo)
        return FALSE;
    System& sys = SysOf(self);
    std::lock_guard<std::mutex> g(sys.priv().gadtoolsMutex);
    Registry& reg = RegistryOf(sys);
    auto strip = reg.strips.find(menu);
    if (strip == reg.strips.end() || !reg.visualInfos.count(visualInfo))
        return FALSE;
    strip->second->laidOutWith = visualInfo;
    int16 x = 0;
    for (struct Menu* m = menu; m; m = m->NextMenu) {
        m->LeftEdge = x;
        m->TopEdge = 0;
        m->Width = static_cast<int16>(TextWidth(m->MenuName) + 2 * kTitlePad);
        m->Height = kRowHeight;
        x = static_cast<int16>(x + m->Width);
        // Items are placed relative to their menu's title.
        LayoutColumn(m->FirstItem, 0, 0);
    }
    return TRUE;
}

void GadToolsImpl::FreeMenus(Self* self, struct Menu* menu)
{
    if (!menu)
        return;
    System& sys = SysOf(self);
    if (Desktop::Of(sys).TakeOffStrip(menu))
        sys.misuses().Record("gadtools.library: FreeMenus on a strip that an open window shows");
    std::unique_ptr<Strip> gone; // freed after the lock is let go
    std::unique_lock<std::mutex> g(sys.priv().gadtoolsMutex);
    auto& strips = RegistryOf(sys).strips;
    auto at = strips.find(menu);
    if (at == strips.end()) {
        g.unlock();
        sys.misuses().Record("gadtools.library: FreeMenus on what is not a strip, or one freed already");
        return;
    }
    gone = std::move(at->second);
    strips.erase(at);
    sys.counts().Add(Res::MenuStrips, -1);
}

bool MenusLaidOut(System& sys, const struct Menu* strip)
{
    std::lock_guard<std::mutex> g(sys.priv().gadtoolsMutex);
    Registry& reg = RegistryOf(sys);
    auto at = reg.strips.find(strip);
    return at != reg.strips.end() && at->second->laidOutWith != nullptr;
}

HOST_LIBRARY(gadtools, GadToolsImpl, GADTOOLS_FUNCS, 0)

} // namespace host
