/*
 * Declares the open, event, apply and close calls, none of which takes or returns a window handle.
 */
#ifndef QUORVGUI_PREFSWINDOW_H
#define QUORVGUI_PREFSWINDOW_H
/* The preferences window. */
#include "../clients/GuiState.h"

void OpenPrefsWindow(CONST_STRPTR screenTitle);
void HandlePrefsEvents(void);
void ApplyPrefsGadgets(void);
void ClosePrefsWindow(void);

#endif
