/*
 * Declares the calls that build a menu strip from a NewMenu table. The order is GetVisualInfoA for
 * the screen, CreateMenusA, then LayoutMenusA, which needs the results of both; FreeMenus and
 * FreeVisualInfo give them back.
 */
#ifndef INTERFACES_GADTOOLS_H
#define INTERFACES_GADTOOLS_H
/* The GadTools interface, "main" of gadtools.library: visual info and menus. */
#include <exec/interfaces.h>
#include <libraries/gadtools.h>

#define GADTOOLS_FUNCS(F)                                                                             \
    F(APTR, GetVisualInfoA, (struct Screen * screen, const struct TagItem* tags), (screen, tags))     \
    F(void, FreeVisualInfo, (APTR visualInfo), (visualInfo))                                          \
    F(struct Menu*, CreateMenusA, (const struct NewMenu* newMenu, const struct TagItem* tags), (newMenu, tags)) \
    F(BOOL, LayoutMenusA, (struct Menu * menu, APTR visualInfo, const struct TagItem* tags),          \
      (menu, visualInfo, tags))                                                                       \
    F(void, FreeMenus, (struct Menu * menu), (menu))

/* LayoutMenus takes its tags as loose arguments, tag and value in turn, and forwards them as an
   array. The other calls that take tags have no such form here, so their callers pass a TagItem
   pointer. */
#define GADTOOLS_VARARGS                                                                 \
    template <class... A> BOOL LayoutMenus(struct Menu* menu, APTR vi, A... tags)         \
    {                                                                                    \
        QV_TAG_WORDS(tags);                                                              \
        return LayoutMenusA(menu, vi, reinterpret_cast<const struct TagItem*>(qv_words)); \
    }

DECLARE_INTERFACE_EXTRA(GadToolsIFace, GADTOOLS_FUNCS, GADTOOLS_VARARGS)

#endif
