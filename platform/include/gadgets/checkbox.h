#ifndef GADGETS_CHECKBOX_H
#define GADGETS_CHECKBOX_H
/* The checkbox gadget class. */
#include <reaction/reaction.h>

/* A checkbox shows GA_Text beside its box; GA_Selected is its state. Its
 * release reports the new state in the code word (1 checked, 0 unchecked). */
#define CHECKBOX_Dummy (REACTION_Dummy + 0x11000)
#define CHECKBOX_TextPlace (CHECKBOX_Dummy + 1)

#endif
