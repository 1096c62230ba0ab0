#ifndef HOST_TOOLKIT_WINDOW_H
#define HOST_TOOLKIT_WINDOW_H
/* The window class's object: the window, its gadgets, its menus and its input. */
#include "Object.h"

#include <classes/window.h>
#include <string>
#include <vector>

namespace host {

class ListBrowserObject;
class GadgetObject;

/* A box in window coordinates. */
struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

/* The layout class: children stacked vertically or side by side. The length
 * of the layout (less the spacing) is shared by the children's weights, 100
 * each unless CHILD_WeightedHeight or CHILD_WeightedWidth says otherwise; a
 * child of weight 0 keeps its smallest size. A framed group (BVS_GROUP) keeps
 * its children inside a frame whose top edge holds its title. */
class LayoutObject : public ToolkitObject {
public:
    /* A child with the CHILD_* attributes that came with it. */
    struct Child {
        ToolkitObject* object = nullptr;
        ToolkitObject* label = nullptr; // CHILD_Label: owned, and disposed of, with the child
        int weightedWidth = 100, weightedHeight = 100;
        Box placed; // where the last layout put it (see Place)
    };

    LayoutObject(Desktop& desk, const struct TagItem* tags);
    ~LayoutObject() override;
    uint32 Set(const struct TagItem* tags, struct Window* window) override;
    bool Get(uint32 attr, APTR storage) override;
    const struct TextAttr* Font() const override;
    /* The box of a child, given the layout's own. */
    Box ChildBox(const ToolkitObject* child, Box own) const;
    /* Its smallest width or height: its children's, their spacing and its frame. */
    int Smallest(bool height) const;
    /* Lays the children out in own, and those of the layouts among them: from
     * now on each stays where this put it (PlacedBox) until the next layout,
     * as on the platform, where a child added or resized while the window is
     * open keeps its old place (a new one has none) until the layout is
     * rethought. Unplace goes back to working boxes out as asked (a closed
     * window, which is laid out afresh as it opens). */
    void Place(Box own);
    void Unplace();
    /* Where child lies: placed, as the last layout put it; otherwise as a
     * layout in own would put it now. */
    Box PlacedBox(const ToolkitObject* child, Box own) const;
    const std::vector<Child>& children() const { return children_; }
    bool placed() const { return placed_; }
    bool vertical() const { return vertical_; }
    bool framed() const { return framed_; }
    const std::string& title() const { return title_; }

private:
    int SmallestSize(const Child& c, bool height) const;
    int MinOf(const Child& c, bool height) const; // a sub-layout's Smallest, else SmallestSize
    bool vertical_ = false, spaceInner_ = false, spaceOuter_ = false, framed_ = false;
    bool placed_ = false;
    std::string title_;
    HeldFont font_;
    std::vector<Child> children_;
};

/* The box an object occupies in its window, found through its parents. */
Box BoxOf(const ToolkitObject* obj);
/* The object and all a layout holds are drawn now; whether any of them waits
 * for a redraw (see ToolkitObject::undrawn). */
void MarkDrawn(ToolkitObject* obj);
bool AnyUndrawn(const ToolkitObject* obj);

/* While one lives on a thread, the boxes and smallest sizes found are kept
 * until it ends: a window's view asks for the box of every gadget, each of
 * which lays out its parents again, and with the desktop locked nothing can
 * move meanwhile. One made while another lives changes nothing. */
class LayoutMemo {
public:
    LayoutMemo();
    ~LayoutMemo();
    LayoutMemo(const LayoutMemo&) = delete;
    LayoutMemo& operator=(const LayoutMemo&) = delete;

private:
    bool outer_ = false;
};

class WindowObject : public ToolkitObject {
public:
    WindowObject(Desktop& desk, const struct TagItem* tags);
    ~WindowObject() override;
    uint32 Set(const struct TagItem* tags, struct Window* window) override;
    bool Get(uint32 attr, APTR storage) override;
    std::uintptr_t Method(Msg msg) override;
    const struct TextAttr* Font() const override;

    WindowView View() const; // called with the desktop locked
    struct Window* window() const { return win_; }
    Box InnerBox() const;
    ToolkitObject* layout() const { return layout_; }

    // What the desktop needs to deliver input; with the desktop locked.
    const std::string& title() const { return title_; }
    bool busy() const { return busy_; }
    bool hasCloseGadget() const { return closeGadget_; }
    bool hasIconifyGadget() const { return iconifyGadget_; }
    bool hasDragBar() const { return dragBar_; }
    bool hasSizeGadget() const { return sizeGadget_; }
    /* The person moved the window (outer top-left) or sized it (inner size),
     * with the desktop locked. False while it is not open. */
    bool ChangeBox(int left, int top, int innerWidth, int innerHeight);
    /* Lays its gadgets out in the window as it is now (at its opening, a new
     * size, a RethinkLayout), its panes then showing as many rows as fit. */
    void LayOut();
    /* Its list browsers, top to bottom (the order of WindowView::panes). */
    std::vector<ListBrowserObject*> Panes() const;
    /* Its other gadgets in layout order (the order of WindowView::gadgets),
     * each with the text a person reads on it and its group's title. */
    struct ShownGadget {
        GadgetObject* gadget;
        std::string text, group;
    };
    std::vector<ShownGadget> Gadgets() const;

    /* The menu strip the open window shows. A program changes a strip only
     * while no window shows it (ClearMenuStrip ... ResetMenuStrip): the real
     * Intuition may be drawing it. MarkStrip notes its items' flags as they are
     * now (after it is attached, and after Intuition's own changes: OnMenu,
     * OffMenu, a person's pick); CheckStrip records a misuse when they have
     * changed since. With the desktop locked. */
    void MarkStrip();
    void CheckStrip(const char* when) const;

private:
    struct Window* Open();
    void Close();
    void Iconify();
    std::uintptr_t HandleInput(uint16* code);
    struct IntuiMessage* TakeOwnMessage();
    /* The id of the app icon it leaves when iconified. */
    uint32 AppIconId() const { return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(this)); }
    void Apply(const struct TagItem* tags);

    int left_ = 0, top_ = 0, innerWidth_ = 200, innerHeight_ = 100, position_ = 0;
    bool sizeBBottom_ = false, dragBar_ = false, closeGadget_ = false, depthGadget_ = false;
    bool sizeGadget_ = false, activate_ = false, iconifyGadget_ = false, busy_ = false;
    std::string title_, screenTitle_, iconTitle_;
    bool hasTitle_ = false, hasScreenTitle_ = false;
    bool kept_ = false; // left_ .. innerHeight_ are the box it had when it closed
    struct MsgPort* sharedPort_ = nullptr;
    struct MsgPort* ownPort_ = nullptr;
    struct MsgPort* appPort_ = nullptr;
    struct Hook* appHook_ = nullptr;
    struct Menu* menuStrip_ = nullptr;
    struct DiskObject* icon_ = nullptr;
    ToolkitObject* layout_ = nullptr;
    struct Window* win_ = nullptr;
    void* appIcon_ = nullptr;
    APTR userData_ = nullptr;
    const struct Menu* markedStrip_ = nullptr;
    std::vector<uint16> stripFlags_;
};

} // namespace host

#endif
