/*
 * Declares a call that blocks until the user answers.
 */
#ifndef QUORVGUI_ABOUT_H
#define QUORVGUI_ABOUT_H
/* The About requester. */
#include <exec/types.h>

/* Returns at once when the requester cannot be made. */
void ShowAbout(CONST_STRPTR name, uint32 version, uint32 revision);

#endif
