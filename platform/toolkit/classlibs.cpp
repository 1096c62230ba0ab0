/*
 * The class libraries: each a library of the system whose main interface gives
 * its class, with the list browser's node functions and the layout's
 * RethinkLayout where they belong.
 */
#include "listbrowser.h"

#include <cstdlib>
#include <cstring>
#include <interfaces/classes.h>

namespace host {

namespace {

template <const struct Class* C> struct Plain {
    static struct Class* GetClass(ClassIFace*) { return const_cast<struct Class*>(C); }
    static inline const APTR vectors[] = {HOST_STANDARD_VECTORS, reinterpret_cast<APTR>(&GetClass), VECTOR_END};
};

HOST_INTERFACE_IMPL(LayoutImpl, LayoutIFace, LAYOUT_FUNCS);

struct Class* LayoutImpl::GetClass(Self*) { return const_cast<struct Class*>(&layoutClass); }

/* A layout's children stay where they were put until it is rethought: a
 * layout gadget given here lays its whole window out afresh (as the
 * platform's does when what it holds changed size), which the window must
 * show. Any other gadget keeps the place its layout gave it. With refresh
 * the gadget is drawn, a layout with all it holds; without, it waits for a
 * redraw (see ToolkitObject::undrawn). A live object and a window mean
 * "done". */
uint32 LayoutImpl::RethinkLayout(Self* self, struct Object* gadget, struct Window* window, struct Requester*,
                                 int32 refresh)
{
    System& sys = SysOf(self);
    if (!gadget || !window || (sys.checks() && !Desktop::Of(sys).IsObject(gadget)))
        return 0;
    ToolkitObject* obj = ObjectOf(gadget);
    if (obj->cls() != &layoutClass) {
        // A pane's, with every line it shows: no lock taken.
        if (refresh)
            obj->undrawn.store(false, std::memory_order_relaxed);
        return 1;
    }
    Desktop& desk = Desktop::Of(sys);
    std::lock_guard<std::recursive_mutex> g(desk.mutex());
    ToolkitObject* top = obj;
    while (top->parent)
        top = top->parent;
    if (top->cls() == &windowClass && static_cast<WindowObject*>(top)->window() == window)
        static_cast<WindowObject*>(top)->LayOut();
    if (refresh)
        MarkDrawn(obj);
    else
        obj->undrawn = true;
    return 1;
}

HOST_INTERFACE_VECTORS(LayoutImpl, LAYOUT_FUNCS);

HOST_INTERFACE_IMPL(ListBrowserImpl, ListBrowserIFace, LISTBROWSER_FUNCS);

struct Class* ListBrowserImpl::GetClass(Self*) { return const_cast<struct Class*>(&listBrowserClass); }

struct Node* ListBrowserImpl::AllocListBrowserNodeA(Self* self, uint16 columns, const struct TagItem* tags)
{
    System& sys = SysOf(self);
    if (columns == 0 || sys.faults().Hit("AllocListBrowserNode"))
        return nullptr;
    bool copy = false;
    const char* text = nullptr;
    while (const struct TagItem* t = NextTag(&tags)) {
        if (t->ti_Tag == LBNCA_CopyText)
            copy = t->ti_Data != 0;
        else if (t->ti_Tag == LBNCA_Text)
            text = reinterpret_cast<const char*>(t->ti_Data);
    }
    // The text, or the pointer to it, right after the node, in the same block.
    const bool inline_ = copy && text;
    std::size_t length = inline_ ? std::strlen(text) + 1 : sizeof(char*);
    auto* n = static_cast<ListBrowserNode*>(std::malloc(sizeof(ListBrowserNode) + length));
    if (!n)
        return nullptr;
    std::memset(n, 0, sizeof *n);
    n->columns = columns;
    if (inline_) {
        n->flags = LBN_COPIED;
        std::memcpy(n + 1, text, length);
    } else {
        std::memcpy(n + 1, &text, sizeof text);
    }
    sys.counts().Add(Res::ListBrowserNodes, 1);
    if (text) // a row's text, for a front end that logs what programs write
        Desktop::Of(sys).ListLineMade(text, inline_ ? length - 1 : std::strlen(text));
    return &n->node;
}

void ListBrowserImpl::FreeListBrowserNode(Self* self, struct Node* node)
{
    if (!node)
        return;
    std::free(reinterpret_cast<ListBrowserNode*>(node));
    SysOf(self).counts().Add(Res::ListBrowserNodes, -1);
}

void ListBrowserImpl::FreeListBrowserList(Self* self, struct List* list)
{
    if (!list)
        return;
    while (struct Node* n = SysOf(self).IExec()->RemHead(list))
        FreeListBrowserNode(self, n);
}

HOST_INTERFACE_VECTORS(ListBrowserImpl, LISTBROWSER_FUNCS);

} // namespace

#define CLASS_LIBRARY(ident, libName, pri, vectors)                                                        \
    HOST_LIBRARY_INIT(ident, HostLibBase, vectors)                                                         \
    HOST_RESIDENT(ident, libName, libName " 53.1 (host)\r\n", pri);

CLASS_LIBRARY(windowClassLib, "window.class", 0, Plain<&windowClass>::vectors)
CLASS_LIBRARY(requesterClassLib, "requester.class", 0, Plain<&requesterClass>::vectors)
CLASS_LIBRARY(arexxClassLib, "arexx.class", 0, Plain<&arexxClass>::vectors)
CLASS_LIBRARY(layoutClassLib, "layout.gadget", 0, LayoutImpl::vectors)
CLASS_LIBRARY(listBrowserClassLib, "listbrowser.gadget", 0, ListBrowserImpl::vectors)
CLASS_LIBRARY(getFontClassLib, "getfont.gadget", 0, Plain<&getFontClass>::vectors)
CLASS_LIBRARY(buttonClassLib, "button.gadget", 0, Plain<&buttonClass>::vectors)
CLASS_LIBRARY(checkBoxClassLib, "checkbox.gadget", 0, Plain<&checkBoxClass>::vectors)
CLASS_LIBRARY(integerClassLib, "integer.gadget", 0, Plain<&integerClass>::vectors)
CLASS_LIBRARY(chooserClassLib, "chooser.gadget", 0, Plain<&chooserClass>::vectors)
CLASS_LIBRARY(labelClassLib, "label.image", 0, Plain<&labelClass>::vectors)

} // namespace host
