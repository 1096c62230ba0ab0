#ifndef GADGETS_LAYOUT_H
#define GADGETS_LAYOUT_H
/* The layout gadget class: groups of gadgets laid out in rows or columns. */
#include <reaction/reaction.h>

#define LAYOUT_Dummy (REACTION_Dummy + 0x7000)
#define LAYOUT_Orientation (LAYOUT_Dummy + 1)   /* LAYOUT_ORIENT_* */
#define LAYOUT_FixedHoriz (LAYOUT_Dummy + 2)
#define LAYOUT_FixedVert (LAYOUT_Dummy + 3)
#define LAYOUT_SpaceOuter (LAYOUT_Dummy + 9)    /* spacing around the edge */
#define LAYOUT_SpaceInner (LAYOUT_Dummy + 10)   /* spacing between the children */
#define LAYOUT_DeferLayout (LAYOUT_Dummy + 12)  /* lay out on the input task, later */
#define LAYOUT_BevelStyle (LAYOUT_Dummy + 14)
#define LAYOUT_Label (LAYOUT_Dummy + 16)        /* a group's frame title */
#define LAYOUT_EvenSize (LAYOUT_Dummy + 18)
#define LAYOUT_AddChild (LAYOUT_Dummy + 20)     /* add a gadget below/after the others */
#define LAYOUT_AddImage (LAYOUT_Dummy + 21)
#define LAYOUT_RemoveChild (LAYOUT_Dummy + 22)  /* remove and dispose of a child */
#define LAYOUT_WeightedHeight (LAYOUT_Dummy + 25)
#define LAYOUT_ShrinkWrap (LAYOUT_Dummy + 27)
#define LAYOUT_InnerSpacing (LAYOUT_Dummy + 29)

/* Attributes of the child just added, in the same tag list. */
#define CHILD_Dummy (LAYOUT_Dummy + 0x100)
#define CHILD_MinWidth (CHILD_Dummy + 1)
#define CHILD_MinHeight (CHILD_Dummy + 2)
#define CHILD_WeightedWidth (CHILD_Dummy + 5)
#define CHILD_WeightedHeight (CHILD_Dummy + 6)
#define CHILD_Label (CHILD_Dummy + 8)          /* a label image for the child */

#define LAYOUT_ORIENT_HORIZ 0
#define LAYOUT_ORIENT_VERT 1

#define BVS_GROUP 1
#define BVS_SBAR_VERT 2

#endif
