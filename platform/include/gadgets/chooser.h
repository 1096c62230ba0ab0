#ifndef GADGETS_CHOOSER_H
#define GADGETS_CHOOSER_H
/* The chooser gadget class: one choice of a list of labels. */
#include <reaction/reaction.h>

#define CHOOSER_Dummy (REACTION_Dummy + 0x1000)
#define CHOOSER_LabelArray (CHOOSER_Dummy + 1) /* CONST_STRPTR*, NULL-terminated: the choices */
#define CHOOSER_Selected (CHOOSER_Dummy + 2)   /* index of the choice shown */
#define CHOOSER_PopUp (CHOOSER_Dummy + 3)

#endif
