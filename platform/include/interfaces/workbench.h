/*
 * Declares the calls that put a program's icon or menu item on the Workbench and take it away
 * again. Each add call returns a handle that the matching remove call needs, so the program keeps
 * it for as long as the entry exists.
 */
#ifndef INTERFACES_WORKBENCH_H
#define INTERFACES_WORKBENCH_H
/* The Workbench interface, "main" of workbench.library: app icons and
 * Tools-menu items. Their use arrives at the given port as an AppMessage. */
#include <exec/interfaces.h>
#include <workbench/workbench.h>

/* userData is 32 bits wide, so a pointer does not fit in it on a 64-bit host; an index or a small
   number does. */
#define WORKBENCH_FUNCS(F)                                                                           \
    F(struct AppMenuItem*, AddAppMenuItemA,                                                         \
      (uint32 id, uint32 userData, CONST_STRPTR text, struct MsgPort * port, const struct TagItem* tags), \
      (id, userData, text, port, tags))                                                              \
    F(BOOL, RemoveAppMenuItem, (struct AppMenuItem * item), (item))                                  \
    F(struct AppIcon*, AddAppIconA,                                                                  \
      (uint32 id, uint32 userData, CONST_STRPTR text, struct MsgPort * port, BPTR lock,               \
       struct DiskObject * diskObject, const struct TagItem* tags),                                  \
      (id, userData, text, port, lock, diskObject, tags))                                            \
    F(BOOL, RemoveAppIcon, (struct AppIcon * icon), (icon))

DECLARE_INTERFACE(WorkbenchIFace, WORKBENCH_FUNCS)

#endif
