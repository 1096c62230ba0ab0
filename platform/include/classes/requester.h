#ifndef CLASSES_REQUESTER_H
#define CLASSES_REQUESTER_H
/* The requester class: a message with buttons, shown until it is answered. */
#include <reaction/reaction.h>

#define REQ_Dummy (REACTION_Dummy + 0x45000)
#define REQ_Type (REQ_Dummy + 1)       /* REQTYPE_* */
#define REQ_TitleText (REQ_Dummy + 2)
#define REQ_BodyText (REQ_Dummy + 3)   /* a format when REQ_VarArgs is given */
#define REQ_GadgetText (REQ_Dummy + 4) /* buttons separated by '|' */
#define REQ_VarArgs (REQ_Dummy + 5)    /* the body's values: one pointer-sized word each */
#define REQ_ReturnCode (REQ_Dummy + 6) /* (get) */

#define REQTYPE_INFO 0
#define REQTYPE_INTEGER 1
#define REQTYPE_STRING 2

#define RM_Dummy 0x5A0000
#define RM_OPENREQ (RM_Dummy + 1) /* Msg: MethodID, TagItem* attrs, Window*, Screen* */

#endif
