/*
 * Declares UtilityIFace: string comparison that ignores case, over whole strings or up to a given
 * length, and case conversion of one character at a time.
 */
#ifndef INTERFACES_UTILITY_H
#define INTERFACES_UTILITY_H
/* The Utility interface, "main" of utility.library. */
#include <exec/interfaces.h>

#define UTILITY_FUNCS(F)                                                                  \
    F(int32, Stricmp, (CONST_STRPTR a, CONST_STRPTR b), (a, b))                           \
    F(int32, Strnicmp, (CONST_STRPTR a, CONST_STRPTR b, int32 length), (a, b, length))    \
    F(uint8, ToUpper, (uint8 c), (c))                                                     \
    F(uint8, ToLower, (uint8 c), (c))

DECLARE_INTERFACE(UtilityIFace, UTILITY_FUNCS)

#endif
