#ifndef HOST_TOOLKIT_LISTBROWSER_H
#define HOST_TOOLKIT_LISTBROWSER_H
/* The list browser class's object. */
#include "window.h"

#include <gadgets/listbrowser.h>

#include <atomic>

namespace host {

/*
 * The list browser: a list of nodes shown one row per node under an optional
 * title row. It reads the list only while the list is attached; setting
 * LISTBROWSER_Labels to ~0 detaches it, after which the program may change the
 * list freely. The scroller values describe the view as it was at the last
 * attach (or scroll), and LISTBROWSER_Top is held so that the last row stays in
 * view: at most total - visible.
 *
 * A list changed while attached is a misuse: the real gadget may be drawing it
 * at that moment (on another task). It is found, and recorded, when the gadget
 * next looks at the list (to draw it, or as it is attached again or detached),
 * by the ends of the list as they were at the attach: the first and last nodes
 * and their neighbours. Everything the library does to a list happens at its
 * ends, so this needs no walk of the list.
 *
 * The gadget numbers the nodes it has counted, so that attaching a list again
 * costs what changed at its ends, not a walk of the list: the nodes after the
 * last one it numbered are new, and the first one's number says how many went
 * from the front. A list whose first node it did not number (a new list, or
 * nodes put in front) is counted and numbered whole. As with the check above,
 * a list changed in its middle while detached is not noticed; the library
 * changes its lists only at their ends.
 *
 * Rows are the font's height plus 2 pixels; the pane has a 2-pixel frame above
 * and below, and the title row is one row high.
 *
 * A program that fills a pane detaches and attaches its list with every line,
 * so that round trip takes no lock. The attached list is one word, with a bit
 * a drawer sets (under the desktop's lock) while it reads the list: a detach
 * swaps the word for nothing in one atomic step and, only when it finds the
 * bit, waits for the drawer on the desktop's lock; an attach stores the word
 * once the rest is in place. The rows that fit are kept under the desktop's
 * layout count and worked out again, under the lock, once it has moved. A
 * detach draws nothing (the pane keeps its pixels until the list is back): it
 * asks for no redraw. A gadget's attributes are set by one task at a time, as
 * with the real toolkit, where its program holds its own lock around them.
 */
class ListBrowserObject : public ToolkitObject {
public:
    ListBrowserObject(Desktop& desk, const struct TagItem* tags);
    uint32 Set(const struct TagItem* tags, struct Window* window) override;
    bool Get(uint32 attr, APTR storage) override;
    const struct TextAttr* Font() const override;

    PaneView View() const;
    /* Rows the pane has room for in its current box. */
    uint32 RowsFit() const;
    /* The texts of rows first to last (counted from 0, as the view's top),
     * as far as the attached list has them: what a person copies. */
    std::vector<std::string> RowTexts(uint32 first, uint32 last) const;
    /* Scrolling by the person, as the scroller does it. */
    void ScrollTo(uint32 top);
    /* Its box changed (the window was sized): as many rows as fit now, a
     * view at the end staying at the end. */
    void Relayout();

    ~ListBrowserObject() override;

private:
    /* LISTBROWSER_Labels set to v (~0 detaches), then Top when withTop: the
     * detach and attach of a line, without the desktop's lock. */
    uint32 SetLabels(std::uintptr_t v, bool withTop, uint32 top);
    /* Any other list of attributes, under the desktop's lock. */
    [[gnu::noinline]] uint32 SetTags(const struct TagItem* tags, struct Window* window);
    /* The attributes read under the desktop's lock. */
    [[gnu::noinline]] bool GetLocked(uint32 attr, APTR storage);
    /* Swaps the attached list for none; waits for a drawer reading it. */
    void Detach();
    /* Attaches l: counts it, keeps the view in range, then stores it. */
    void Attach(struct List* l, bool toTop, uint32 top);
    /* The rows that fit as of the last layout, worked out again after one. */
    uint32 Fit();
    [[gnu::noinline]] uint32 Refit();
    struct List* Labels() const
    {
        return reinterpret_cast<struct List*>(word_.load(std::memory_order_acquire) & ~kDrawing);
    }
    static constexpr std::uintptr_t kDrawing = 1;
    /* The ends of the attached list, as the gadget last saw them. */
    struct Ends {
        const struct Node *head = nullptr, *tail = nullptr, *second = nullptr, *beforeTail = nullptr;
        bool operator==(const Ends&) const = default;
    };
    static Ends EndsOf(const struct List* l);
    /* Records a misuse when the attached list changed since it was seen. */
    void CheckUnchanged(const struct List* list, const char* when) const
    {
        if (list && sys().checks())
            CheckEnds(list, when);
    }
    void CheckEnds(const struct List* list, const char* when) const;
    /* The attached list's length, numbering the nodes not yet numbered: a
     * line's new last node (and the head it dropped) at once, else the whole. */
    uint32 CountNodes(struct List* labels);
    [[gnu::noinline]] uint32 CountNodesWhole(struct List* labels);
    uint32 NumberFrom(struct Node* from, uint32 number);
    uint32 MaxTop(uint32 fit) const;
    /* The attached list's node at place i (of total_), reached from the
     * nearest of its ends and the node last drawn at the top. */
    struct Node* NodeAt(struct List* labels, uint32 i, uint32 total) const;
    const uint32 serial_; // the mark of the nodes this gadget has numbered
    bool readOnly_ = false, titles_ = false;
    const struct ColumnInfo* columns_ = nullptr;
    // The columns the ColumnInfo names, up to its end (a width of -1): each
    // node shown must have as many, or the platform's draws from beyond it.
    uint16 columnCount_ = 1;
    mutable bool columnsReported_ = false;
    HeldFont font_;
    /* The attached list, or 0; kDrawing set while a drawer reads it. */
    mutable std::atomic<std::uintptr_t> word_{0};
    Ends seen_;
    mutable std::atomic<bool> reported_{false}; // once per attach
    /* The node last drawn at the top and its number, so that a view scrolled
     * back into a long list costs what it moved since, not its distance from
     * an end. Kept only while that node is known to be in the list: its
     * number lies among those that survived the last count. */
    mutable struct Node* cursor_ = nullptr;
    mutable uint32 cursorNumber_ = 0;
    const struct List* counted_ = nullptr; // the list the numbers were counted in
    // Changed under the desktop's lock; the scroller's values are read without.
    std::atomic<uint32> top_{0}, total_{0}, visible_{0};
    std::atomic<uint32> fit_{0};
    std::atomic<unsigned long> fitAt_{~0UL}; // the layout count fit_ was worked out at
};

/* A node: the Exec node first, then its column count and the number a gadget
 * gave it. Its one column's text follows in the same allocation: the text
 * itself when it was copied, or else a pointer to the program's. */
struct ListBrowserNode {
    struct Node node;
    uint16 columns;
    uint16 flags;       // LBN_COPIED
    uint32 numberedBy;  // the serial of the gadget that numbered it, 0 for none
    uint32 number;      // its place as that gadget counted it
};
constexpr uint16 LBN_COPIED = 1;

inline const char* TextOf(const ListBrowserNode* n)
{
    if (n->flags & LBN_COPIED)
        return reinterpret_cast<const char*>(n + 1);
    return *reinterpret_cast<char* const*>(n + 1);
}

} // namespace host

#endif
