#ifndef GADGETS_BUTTON_H
#define GADGETS_BUTTON_H
/* The button gadget class. */
#include <reaction/reaction.h>

/* A button shows GA_Text. */
#define BUTTON_Dummy (REACTION_Dummy + 0x4000)
#define BUTTON_Justification (BUTTON_Dummy + 1)

#endif
