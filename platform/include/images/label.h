#ifndef IMAGES_LABEL_H
#define IMAGES_LABEL_H
/* The label image class: text beside a gadget. */
#include <reaction/reaction.h>

/* A label image: text shown beside the gadget it labels (CHILD_Label). */
#define LABEL_Dummy (REACTION_Dummy + 0x6000)
#define LABEL_Text (LABEL_Dummy + 1)

#endif
