#ifndef GADGETS_GETFONT_H
#define GADGETS_GETFONT_H
/* The getfont gadget class: a font shown and picked in the font requester. */
#include <reaction/reaction.h>

#define GETFONT_Dummy (REACTION_Dummy + 0x40000)
#define GETFONT_TextAttr (GETFONT_Dummy + 1)  /* struct TextAttr*: the font shown; get gives the chosen one */
#define GETFONT_TitleText (GETFONT_Dummy + 2)

/* Method: let the person pick a font in the font requester; blocks until the
 * requester is answered. Msg: MethodID, struct Window* */
#define GFONT_Dummy 0x5B0000
#define GFONT_REQUEST (GFONT_Dummy + 1)

#endif
