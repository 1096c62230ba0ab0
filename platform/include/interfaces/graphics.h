#ifndef INTERFACES_GRAPHICS_H
#define INTERFACES_GRAPHICS_H
/* The Graphics interface, "main" of graphics.library. The library holds it open
 * for as long as it is open itself but calls none of its functions. */
#include <exec/interfaces.h>

#define GRAPHICS_FUNCS(F)

DECLARE_INTERFACE(GraphicsIFace, GRAPHICS_FUNCS)

#endif
