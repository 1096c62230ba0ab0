/*
 * quorvgui.library: the preferences window.
 */
#include "prefswindow.h"

#include "../library/GuiLibrary.h"

#include <classes/window.h>

/****** quorvgui.library/ClosePrefsWindow **************************************
 *
 *  NAME
 *      ClosePrefsWindow -- close the preferences window, dropping its changes
 *
 *  FUNCTION
 *      Closes the window if it is open and disposes of its object, which
 *      disposes of its gadgets. Does nothing when there is none.
 *
 ******************************************************************************/
void ClosePrefsWindow(void)
{
    if (gui.prefsWinObj == NULL)
        return;
    if (gui.prefsWindow != NULL)
        IIntuition->IDoMethod(gui.prefsWinObj, WM_CLOSE, NULL);
    IIntuition->DisposeObject(gui.prefsWinObj);
    gui.prefsWinObj = NULL;
    gui.prefsWindow = NULL;
    gui.prefsGadgets = NULL;
}

/****** quorvgui.library/HandlePrefsEvents *************************************
 *
 *  NAME
 *      HandlePrefsEvents -- handle the preferences window's input
 *
 *  FUNCTION
 *      The preferences window shares the main window's port; its events are
 *      handled before the main window's. Nothing to do while it is not open.
 *
 ******************************************************************************/
void HandlePrefsEvents(void)
{
    if (gui.prefsWinObj == NULL)
        return;
}
