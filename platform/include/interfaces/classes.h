/*
 * Declares three interface types from lists of function rows. CLASS_FUNCS holds the one row they
 * share, and the layout and list browser lists expand it first, so code that needs a class to
 * create objects from calls GetClass on whichever interface it holds. The list browser type also
 * gets a template that packs loose tag arguments into an array and passes it to
 * AllocListBrowserNodeA, so a node can be built without a separate tag list.
 */
#ifndef INTERFACES_CLASSES_H
#define INTERFACES_CLASSES_H
/*
 * The interfaces of the toolkit's class libraries ("window.class",
 * "gadgets/layout.gadget", ...). Each gives its class; some have functions of
 * their own.
 */
#include <exec/interfaces.h>
#include <gadgets/listbrowser.h>
#include <intuition/intuition.h>

struct Requester;

/* A row gives result type, name, parenthesised parameters and parenthesised argument names.
   GetClass takes nothing, so both of its last two fields are empty parentheses; they still have to
   be there to fill the macro's four arguments. */
#define CLASS_FUNCS(F) F(struct Class*, GetClass, (), ())

/* window.class, requester.class, arexx.class, and the gadgets and images of the
 * preferences window. */
DECLARE_INTERFACE(ClassIFace, CLASS_FUNCS)

/* gadgets/layout.gadget */
#define LAYOUT_FUNCS(F)                                                                                 \
    CLASS_FUNCS(F)                                                                                      \
    F(uint32, RethinkLayout, (struct Object * gadget, struct Window * window, struct Requester * req, int32 refresh), \
      (gadget, window, req, refresh))

DECLARE_INTERFACE(LayoutIFace, LAYOUT_FUNCS)

/* gadgets/listbrowser.gadget */
#define LISTBROWSER_FUNCS(F)                                                                            \
    CLASS_FUNCS(F)                                                                                      \
    F(struct Node*, AllocListBrowserNodeA, (uint16 columns, const struct TagItem* tags), (columns, tags)) \
    F(void, FreeListBrowserNode, (struct Node * node), (node))                                          \
    F(void, FreeListBrowserList, (struct List * list), (list))

#define LISTBROWSER_VARARGS                                                                      \
    template <class... A> struct Node* AllocListBrowserNode(uint16 columns, A... tags)            \
    {                                                                                            \
        QV_TAG_WORDS(tags);                                                                      \
        return AllocListBrowserNodeA(columns, reinterpret_cast<const struct TagItem*>(qv_words)); \
    }

DECLARE_INTERFACE_EXTRA(ListBrowserIFace, LISTBROWSER_FUNCS, LISTBROWSER_VARARGS)

#endif
