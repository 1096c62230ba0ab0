/*
 * Defines attribute tags as fixed offsets from bases above TAG_USER, which keeps them apart from
 * control tags such as TAG_DONE and TAG_SKIP: GA_ID, for one, comes to 0x80030010.
 */
#ifndef REACTION_REACTION_H
#define REACTION_REACTION_H
/* What all gadget classes share: the GA_ attributes. */
#include <intuition/intuition.h>

#define GA_Dummy (TAG_USER + 0x30000)
#define GA_Left (GA_Dummy + 1)
#define GA_Top (GA_Dummy + 3)
#define GA_Width (GA_Dummy + 5)
#define GA_Height (GA_Dummy + 7)
#define GA_Text (GA_Dummy + 9)
#define GA_Disabled (GA_Dummy + 14)
#define GA_Selected (GA_Dummy + 15)
#define GA_ID (GA_Dummy + 16)
#define GA_UserData (GA_Dummy + 17)
#define GA_RelVerify (GA_Dummy + 22)
#define GA_TextAttr (GA_Dummy + 40)
#define GA_ReadOnly (GA_Dummy + 41)

#define REACTION_Dummy (TAG_USER + 0x5000000)

#endif
