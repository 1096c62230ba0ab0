#ifndef QUORVGUI_PREFSWINDOW_H
#define QUORVGUI_PREFSWINDOW_H
/* The preferences window. */
#include "../clients/GuiState.h"

void ClosePrefsWindow(void);
void HandlePrefsEvents(void);

#endif
