#ifndef INTERFACES_ICON_H
#define INTERFACES_ICON_H
/* The Icon interface, "main" of icon.library: icon files and their tool types. */
#include <exec/interfaces.h>
#include <workbench/workbench.h>

#define ICON_FUNCS(F)                                                                                  \
    F(struct DiskObject*, GetDiskObject, (CONST_STRPTR name), (name))                                   \
    F(void, FreeDiskObject, (struct DiskObject * diskObject), (diskObject))                             \
    F(STRPTR, FindToolType, (CONST_STRPTR const* toolTypes, CONST_STRPTR typeName), (toolTypes, typeName))

DECLARE_INTERFACE(IconIFace, ICON_FUNCS)

#endif
