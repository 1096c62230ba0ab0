#ifndef HOST_TOOLKIT_LISTBROWSER_H
#define HOST_TOOLKIT_LISTBROWSER_H
#include "window.h"

#include <gadgets/listbrowser.h>

namespace host {

/*
 * The list browser: a list of nodes shown one row per node under an optional
 * title row. It reads the list only while the list is attached; setting
 * LISTBROWSER_Labels to ~0 detaches it, after which the program may change the
 * list freely. The scroller values describe the view as it was at the last
 * attach (or scroll), and LISTBROWSER_Top is held so that the last row stays in
 * view: at most total - visible.
 *
 * Rows are the font's height plus 2 pixels; the pane has a 2-pixel frame above
 * and below, and the title row is one row high.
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
    /* Scrolling by the person, as the scroller does it. */
    void ScrollTo(uint32 top);
    /* Its box changed (the window was sized): as many rows as fit now, a
     * view at the end staying at the end. */
    void Relayout();

private:
    uint32 CountNodes() const;
    uint32 MaxTop() const;
    bool readOnly_ = false, titles_ = false;
    const struct ColumnInfo* columns_ = nullptr;
    const struct TextAttr* font_ = nullptr;
    struct List* labels_ = nullptr;
    uint32 top_ = 0, total_ = 0, visible_ = 0;
};

/* A node: the Exec node first, then its one column's text. */
struct ListBrowserNode {
    struct Node node;
    char* text;
    bool copied;
    uint16 columns;
};

} // namespace host

#endif
