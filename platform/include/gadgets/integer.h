#ifndef GADGETS_INTEGER_H
#define GADGETS_INTEGER_H
/* The integer gadget class: a number typed in a field, within limits. */
#include <reaction/reaction.h>

#define INTEGER_Dummy (REACTION_Dummy + 0x2000)
#define INTEGER_Number (INTEGER_Dummy + 1)   /* int32 */
#define INTEGER_MaxChars (INTEGER_Dummy + 2) /* characters the field takes */
#define INTEGER_Minimum (INTEGER_Dummy + 3)
#define INTEGER_Maximum (INTEGER_Dummy + 4)

#endif
