/*
 * Declares the blocking call for the About requester, which needs the class libraries open.
 */
#ifndef QUORVGUI_ABOUT_H
#define QUORVGUI_ABOUT_H
#include <exec/types.h>

void ShowAbout(CONST_STRPTR name, uint32 version, uint32 revision);

#endif
