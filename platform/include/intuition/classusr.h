#ifndef INTUITION_CLASSUSR_H
#define INTUITION_CLASSUSR_H
/*
 * Objects of the window toolkit: created from a class with a tag list, changed
 * and read by attribute tags, and told to do things by method messages. Both
 * are opaque to programs.
 */
#include <exec/types.h>
#include <utility/tagitem.h>

struct Object;
struct Class;

/* A method message: the method id, then the method's arguments, each one
 * pointer-sized word. */
typedef std::uintptr_t* Msg;

#define OM_Dummy 0x100
#define OM_NEW (OM_Dummy + 1)
#define OM_DISPOSE (OM_Dummy + 2)
#define OM_SET (OM_Dummy + 3)
#define OM_GET (OM_Dummy + 4)
#define OM_UPDATE (OM_Dummy + 5)

#endif
