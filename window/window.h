#ifndef QUORVGUI_WINDOW_H
#define QUORVGUI_WINDOW_H
/* Building and tearing down the GUI; hiding and showing the main window. */
#include "../clients/GuiState.h"

struct WBArg;

BOOL BuildGui(struct ClientSlot* slot, struct WBArg* wbArg, CONST_STRPTR name);
void DestroyGui(void);
void CloseClassLibraries(void);
void HideWindow(void);
void ShowWindow(void);

#endif
