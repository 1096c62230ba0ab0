/*
 * Declares IntuitionIFace in two layers. The function rows hold the real calls, which take a tag
 * list or a message as a pointer; the templates after them accept the same data as loose
 * arguments, pack it into an array of words and call the matching function whose name ends in A.
 * An object is created with NewObject, changed and read through attributes, driven by methods and
 * ended with DisposeObject. Screens are borrowed with LockPubScreen and given back with
 * UnlockPubScreen.
 */
#ifndef INTERFACES_INTUITION_H
#define INTERFACES_INTUITION_H
/*
 * The Intuition interface, "main" of intuition.library: objects of the window
 * toolkit, the default public screen, and menus.
 *
 * GetAttr stores into *storage a uint32 for numeric attributes and a pointer
 * for attributes that are pointers (WINDOW_Window, ...), as each attribute's
 * documentation says. IDoMethodA returns a pointer-sized result, so that
 * WM_OPEN can hand back the window.
 *
 * A program changes the items of a window's menu strip (CHECKED, say) only
 * between ClearMenuStrip and ResetMenuStrip: meanwhile the person cannot use the
 * menus and Intuition does not look at them.
 */
#include <exec/interfaces.h>
#include <intuition/intuition.h>

/* Only pointers to it are passed here, so the incomplete type is enough, and declaring it again
   elsewhere does no harm. */
struct Requester;

/* GetAttr takes the attribute before the object, unlike the setters, which take the object first.
   Its storage is untyped, so the compiler cannot catch a variable of the wrong size: a pointer
   attribute read into a uint32 would overwrite what lies next to it on a 64-bit host. The
   menuNumber arguments are packed numbers: menu 1, item 2 and no sub-item make 0xF800 | 0x40 | 1,
   or 0xF841. */
#define INTUITION_FUNCS(F)                                                                               \
    F(struct Object*, NewObjectA, (struct Class * cls, CONST_STRPTR classID, const struct TagItem* tags), \
      (cls, classID, tags))                                                                              \
    F(void, DisposeObject, (struct Object * object), (object))                                          \
    F(uint32, SetAttrsA, (struct Object * object, const struct TagItem* tags), (object, tags))           \
    F(uint32, GetAttr, (uint32 attrID, struct Object * object, APTR storage), (attrID, object, storage)) \
    F(uint32, SetGadgetAttrsA,                                                                           \
      (struct Object * gadget, struct Window * window, struct Requester * req, const struct TagItem* tags), \
      (gadget, window, req, tags))                                                                       \
    F(std::uintptr_t, IDoMethodA, (struct Object * object, Msg msg), (object, msg))                      \
    F(struct Screen*, LockPubScreen, (CONST_STRPTR name), (name))                                        \
    F(void, UnlockPubScreen, (CONST_STRPTR name, struct Screen * screen), (name, screen))                \
    F(struct MenuItem*, ItemAddress, (struct Menu * strip, uint16 menuNumber), (strip, menuNumber))      \
    F(void, OnMenu, (struct Window * window, uint16 menuNumber), (window, menuNumber))                   \
    F(void, OffMenu, (struct Window * window, uint16 menuNumber), (window, menuNumber))                  \
    F(void, ActivateWindow, (struct Window * window), (window))                                         \
    F(void, ClearMenuStrip, (struct Window * window), (window))                                         \
    F(BOOL, ResetMenuStrip, (struct Window * window, struct Menu * menu), (window, menu))

/* The tag wrappers view the packed words as TagItem entries, two words to an entry, so arguments
   must come in tag and value pairs: A, 1, B, 2 becomes two entries, and one left out shifts all
   that follow. IDoMethod passes its words on without a cast, as a message is a plain row of words:
   the method id first, then its arguments in the order the method defines. */
#define INTUITION_VARARGS                                                                               \
    template <class... A> struct Object* NewObject(struct Class* cls, CONST_STRPTR classID, A... tags)  \
    {                                                                                                   \
        QV_TAG_WORDS(tags);                                                                             \
        return NewObjectA(cls, classID, reinterpret_cast<const struct TagItem*>(qv_words));             \
    }                                                                                                   \
    template <class... A> uint32 SetAttrs(struct Object* object, A... tags)                             \
    {                                                                                                   \
        QV_TAG_WORDS(tags);                                                                             \
        return SetAttrsA(object, reinterpret_cast<const struct TagItem*>(qv_words));                    \
    }                                                                                                   \
    template <class... A>                                                                               \
    uint32 SetGadgetAttrs(struct Object* gadget, struct Window* window, struct Requester* req, A... tags) \
    {                                                                                                   \
        QV_TAG_WORDS(tags);                                                                             \
        return SetGadgetAttrsA(gadget, window, req, reinterpret_cast<const struct TagItem*>(qv_words)); \
    }                                                                                                   \
    template <class... A> std::uintptr_t IDoMethod(struct Object* object, A... words)                   \
    {                                                                                                   \
        QV_TAG_WORDS(words);                                                                            \
        return IDoMethodA(object, qv_words);                                                            \
    }

DECLARE_INTERFACE_EXTRA(IntuitionIFace, INTUITION_FUNCS, INTUITION_VARARGS)

#endif
