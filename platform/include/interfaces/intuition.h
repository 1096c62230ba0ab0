#ifndef INTERFACES_INTUITION_H
#define INTERFACES_INTUITION_H
/* The Intuition interface, "main" of intuition.library. */
#include <exec/interfaces.h>

#define INTUITION_FUNCS(F)

DECLARE_INTERFACE(IntuitionIFace, INTUITION_FUNCS)

#endif
