/*
 * quorvgui.library: building the GUI and taking it down; hiding and showing
 * the main window.
 */
#include "window.h"

#include "../clients/clients.h"
#include "../console/console.h"
#include "../library/GuiLibrary.h"
#include "../prefs/prefswindow.h"
#include "classlibs.h"

#include <classes/window.h>
#include <cstring>
#include <gadgets/layout.h>
#include <workbench/startup.h>

#define MAINWINDOW_TITLE "Quorvia client"
#define ICON_TITLE "quorv"

static const struct {
    CONST_STRPTR name;
    uint32 version;
} classLibNames[CLASSLIB_COUNT] = {
    {"icon.library", 36},
    {"workbench.library", 36},
    {"gadtools.library", 36},
    {"arexx.class", 0},
    {"window.class", 0},
    {"requester.class", 0},
    {"gadgets/layout.gadget", 0},
    {"gadgets/listbrowser.gadget", 0},
    {"gadgets/getfont.gadget", 0},
    {"gadgets/button.gadget", 0},
    {"gadgets/checkbox.gadget", 0},
    {"gadgets/integer.gadget", 0},
    {"gadgets/chooser.gadget", 0},
    {"images/label.image", 0},
};

/****i* quorvgui.library/CloseClassLibraries ***********************************
 *
 *  NAME
 *      CloseClassLibraries -- close the class and support libraries
 *
 *  FUNCTION
 *      Closes those of the 14 libraries that are open, the last opened first,
 *      and clears their handles.
 *
 ******************************************************************************/
void CloseClassLibraries(void)
{
    for (int i = CLASSLIB_COUNT - 1; i >= 0; i--) {
        if (gui.classLibs[i].base == NULL)
            continue;
        CloseLibraryInterface(gui.classLibs[i].base, gui.classLibs[i].iface);
        gui.classLibs[i].base = NULL;
        gui.classLibs[i].iface = NULL;
    }
}

static BOOL openClassLibraries(void)
{
    for (int i = 0; i < CLASSLIB_COUNT; i++) {
        gui.classLibs[i].base = OpenLibraryInterface(classLibNames[i].name, classLibNames[i].version,
                                                     &gui.classLibs[i].iface);
        if (gui.classLibs[i].base == NULL) {
            gui.classLibs[i].iface = NULL;
            CloseClassLibraries();
            return FALSE;
        }
    }
    return TRUE;
}

/****i* quorvgui.library/DestroyGui ********************************************
 *
 *  NAME
 *      DestroyGui -- release every object and port of the GUI, and its lines
 *
 *  FUNCTION
 *      Closes the preferences window, removes the Tools-menu item, closes and
 *      disposes of the main window (with its layout, panes and app icon), the
 *      ARexx host with its port, the menus, the two ports with their signals,
 *      the visual info and the client's icon, and frees all console lines.
 *      What is not there is skipped, so it also undoes a build that failed
 *      half way.
 *
 ******************************************************************************/
void DestroyGui(void)
{
    ClosePrefsWindow();
    if (gui.appMenuItem != NULL) {
        IWorkbench->RemoveAppMenuItem(gui.appMenuItem);
        gui.appMenuItem = NULL;
    }
    if (gui.window != NULL) {
        IIntuition->IDoMethod(gui.winObj, WM_CLOSE, NULL);
        gui.window = NULL;
    }
    if (gui.winObj != NULL) {
        IIntuition->DisposeObject(gui.winObj);
        gui.winObj = NULL;
        gui.layoutObj = NULL;
        gui.pane68K = NULL;
        gui.panePPC = NULL;
    }
    // The icon served the window object for iconifying; it can go now.
    if (gui.icon != NULL) {
        IIcon->FreeDiskObject(gui.icon);
        gui.icon = NULL;
    }
    if (gui.arexxObj != NULL) {
        IIntuition->DisposeObject(gui.arexxObj);
        gui.arexxObj = NULL;
        gui.arexxPort = NULL;
    }
    if (gui.menuStrip != NULL)
        IGadTools->FreeMenus(gui.menuStrip);
    if (gui.appPort != NULL) {
        // Workbench's messages nobody handled are ours to free, as the window
        // object frees those it handles.
        while (struct Message* msg = IExec->GetMsg(gui.appPort))
            IExec->FreeVec(msg);
        IExec->DeleteMsgPort(gui.appPort);
    }
    if (gui.winPort != NULL)
        IExec->DeleteMsgPort(gui.winPort);
    if (gui.visualInfo != NULL)
        IGadTools->FreeVisualInfo(gui.visualInfo);
    gui.visualInfo = NULL;
    gui.menuStrip = NULL;
    gui.appPort = NULL;
    gui.winPort = NULL;
    if (IListBrowser != NULL) {
        IListBrowser->FreeListBrowserList(&gui.list68K.lines);
        IListBrowser->FreeListBrowserList(&gui.listPPC.lines);
    }
}

/* Reads the building client's icon from its drawer and notes the HIDE tool type. */
static void readClientIcon(struct WBArg* wbArg)
{
    gui.hiddenToolType = 0;
    if (wbArg == NULL)
        return;
    BPTR oldDir = IDOS->CurrentDir(wbArg->wa_Lock);
    gui.icon = IIcon->GetDiskObject(wbArg->wa_Name);
    IDOS->CurrentDir(oldDir);
    if (gui.icon == NULL)
        return;
    // Workbench places the app icon made from it freely.
    gui.icon->do_CurrentX = NO_ICON_POSITION;
    gui.icon->do_CurrentY = NO_ICON_POSITION;
    if (IIcon->FindToolType(const_cast<CONST_STRPTR const*>(gui.icon->do_ToolTypes), "HIDE") != NULL)
        gui.hiddenToolType = 1;
}

/* Every field a build uses starts afresh: what an earlier GUI left is stale. */
static void clearGuiFields(void)
{
    gui.layoutObj = gui.pane68K = gui.panePPC = NULL;
    gui.winObj = NULL;
    gui.window = NULL;
    gui.menuStrip = NULL;
    gui.visualInfo = NULL;
    gui.arexxObj = NULL;
    gui.appMenuItem = NULL;
    gui.icon = NULL;
    gui.winPort = gui.appPort = gui.arexxPort = NULL;
    gui.winSigMask = gui.arexxSigMask = 0;
    gui.prefsWinObj = NULL;
    gui.prefsWindow = NULL;
    gui.pendingFlags = 0;
    gui.handoverFlags = 0;
    gui.arexxResult = 0;
}

/****i* quorvgui.library/BuildGui **********************************************
 *
 *  NAME
 *      BuildGui -- build the whole GUI for the first client
 *
 *  SYNOPSIS
 *      success = BuildGui(slot, wbArg, name)
 *
 *  FUNCTION
 *      Opens the class libraries, makes the ports, the menus, the ARexx host,
 *      the settings, the client's pane, the layout and the main window, and
 *      opens the window or hides it at once (by the settings or the HIDE tool
 *      type of the client's icon). Sets the slot's signal bits and mask to the
 *      ports'. Called with the GUI semaphore held and no GUI present.
 *
 *  INPUTS
 *      slot  - the calling client's slot
 *      wbArg - its Workbench start-up argument, or NULL
 *      name  - its identification string (the first 59 characters are kept)
 *
 *  RESULT
 *      success - FALSE when anything but the menus failed; nothing acquired
 *                is then left
 *
 ******************************************************************************/
BOOL BuildGui(struct ClientSlot* slot, struct WBArg* wbArg, CONST_STRPTR name)
{
    struct Screen* screen = NULL;
    uint32 cpu = slot == &gui.slot68K ? GUI_CPU_68K : GUI_CPU_PPC;

    clearGuiFields();
    if (!openClassLibraries())
        return FALSE;

    std::strncpy(gui.clientName, name != NULL ? name : "", sizeof gui.clientName - 1);
    gui.clientName[sizeof gui.clientName - 1] = '\0';

    IExec->NewList(&gui.list68K.lines);
    IExec->NewList(&gui.listPPC.lines);
    gui.list68K.count = 0;
    gui.listPPC.count = 0;

    screen = IIntuition->LockPubScreen(NULL);
    if (screen == NULL)
        goto fail;
    gui.visualInfo = IGadTools->GetVisualInfoA(screen, NULL);
    if (gui.visualInfo == NULL)
        goto fail;

    gui.winPort = IExec->CreateMsgPort();
    if (gui.winPort == NULL)
        goto fail;
    slot->sigBits[SIG_WINDOW] = static_cast<int8>(gui.winPort->mp_SigBit);
    gui.appPort = IExec->CreateMsgPort();
    if (gui.appPort == NULL)
        goto fail;
    slot->sigBits[SIG_APP] = static_cast<int8>(gui.appPort->mp_SigBit);

    // Without menus the window still works.
    gui.menuStrip = IGadTools->CreateMenusA(guiNewMenu, NULL);
    if (gui.menuStrip != NULL)
        IGadTools->LayoutMenus(gui.menuStrip, gui.visualInfo, GTMN_NewLookMenus, TRUE, TAG_END);

    gui.arexxObj = IIntuition->NewObject(IARexxClass->GetClass(), NULL,
                                         AREXX_HostName, AREXX_HOSTNAME,
                                         AREXX_Commands, arexxCommands,
                                         TAG_END);
    if (gui.arexxObj == NULL)
        goto fail;
    IExec->Forbid();
    gui.arexxPort = IExec->FindPort(AREXX_PORTNAME);
    IExec->Permit();
    if (gui.arexxPort == NULL)
        goto fail;
    slot->sigBits[SIG_AREXX] = static_cast<int8>(gui.arexxPort->mp_SigBit);

    gui.appMsgHook.h_Entry = AppMessageHook;
    gui.appMsgHook.h_SubEntry = NULL;

    SetDefaultPrefs(screen);
    LoadPrefs();

    readClientIcon(wbArg);

    // A GUI without its builder's pane, or without the layout holding it, would
    // show nothing of its client: fail the build instead.
    *(cpu == GUI_CPU_68K ? &gui.pane68K : &gui.panePPC) = NewConsoleGadget(cpu);
    if ((cpu == GUI_CPU_68K ? gui.pane68K : gui.panePPC) == NULL)
        goto fail;

    gui.layoutObj = IIntuition->NewObject(ILayout->GetClass(), NULL,
                                          LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
                                          LAYOUT_SpaceInner, TRUE,
                                          LAYOUT_SpaceOuter, TRUE,
                                          LAYOUT_DeferLayout, TRUE,
                                          GA_TextAttr, &gui.prefs.font,
                                          LAYOUT_AddChild, cpu == GUI_CPU_68K ? gui.pane68K : gui.panePPC,
                                          TAG_END);
    if (gui.layoutObj == NULL)
        goto fail;

    gui.winObj = IIntuition->NewObject(IWindowClass->GetClass(), NULL,
                                       WA_Left, gui.prefs.left,
                                       WA_Top, gui.prefs.top,
                                       WA_InnerWidth, gui.prefs.width,
                                       WA_InnerHeight, gui.prefs.height,
                                       WA_SizeBBottom, TRUE,
                                       WA_DragBar, TRUE,
                                       WA_CloseGadget, TRUE,
                                       WA_DepthGadget, TRUE,
                                       WA_SizeGadget, TRUE,
                                       WA_Activate, TRUE,
                                       WA_NoCareRefresh, TRUE,
                                       WA_Title, MAINWINDOW_TITLE,
                                       WA_ScreenTitle, gui.clientName,
                                       WINDOW_SharedPort, gui.winPort,
                                       WINDOW_AppPort, gui.appPort,
                                       WINDOW_AppMsgHook, &gui.appMsgHook,
                                       WINDOW_MenuStrip, gui.menuStrip,
                                       WINDOW_Icon, gui.icon,
                                       WINDOW_IconTitle, ICON_TITLE,
                                       WINDOW_IconifyGadget, TRUE,
                                       WINDOW_Position, gui.prefs.position,
                                       WINDOW_Layout, gui.layoutObj,
                                       TAG_END);
    if (gui.winObj == NULL)
        goto fail;

    *(cpu == GUI_CPU_68K ? &gui.panePPC : &gui.pane68K) = NULL;

    gui.winSigMask = (1UL << slot->sigBits[SIG_WINDOW]) | (1UL << slot->sigBits[SIG_APP]);
    gui.arexxSigMask = 1UL << slot->sigBits[SIG_AREXX];
    slot->sigMask = gui.winSigMask | gui.arexxSigMask;

    if ((gui.prefs.flags & PREF_HIDDEN) || gui.hiddenToolType == 1) {
        HideWindow();
    } else {
        gui.window = reinterpret_cast<struct Window*>(IIntuition->IDoMethod(gui.winObj, WM_OPEN, NULL));
        if (gui.window == NULL)
            goto fail;
    }

    IIntuition->UnlockPubScreen(NULL, screen);
    return TRUE;

fail:
    if (screen != NULL)
        IIntuition->UnlockPubScreen(NULL, screen);
    if (gui.winObj == NULL) {
        // Nobody took these over yet.
        if (gui.layoutObj != NULL) {
            IIntuition->DisposeObject(gui.layoutObj);
        } else {
            IIntuition->DisposeObject(gui.pane68K);
            IIntuition->DisposeObject(gui.panePPC);
        }
        gui.layoutObj = NULL;
        gui.pane68K = NULL;
        gui.panePPC = NULL;
    }
    DestroyGui();
    CloseClassLibraries();
    return FALSE;
}

/****i* quorvgui.library/HideWindow ********************************************
 *
 *  NAME
 *      HideWindow -- take the main window off the screen
 *
 *  FUNCTION
 *      Closes the preferences window without using it, detaches the lists
 *      from the panes, and iconifies the window to an app icon (PREF_SHOWICON)
 *      or just closes it; adds the Tools-menu item with PREF_TOOLSMENU. The
 *      clients go on; their lines collect in the lists.
 *
 ******************************************************************************/
void HideWindow(void)
{
    ClosePrefsWindow();
    SetGadgetAttrsRefreshTags(gui.window, gui.pane68K, LISTBROWSER_Labels, ~0UL, TAG_END);
    SetGadgetAttrsRefreshTags(gui.window, gui.panePPC, LISTBROWSER_Labels, ~0UL, TAG_END);
    if (gui.prefs.flags & PREF_SHOWICON)
        IIntuition->IDoMethod(gui.winObj, WM_ICONIFY, NULL);
    else
        IIntuition->IDoMethod(gui.winObj, WM_CLOSE, NULL);
    if (gui.prefs.flags & PREF_TOOLSMENU)
        gui.appMenuItem = IWorkbench->AddAppMenuItemA(
            static_cast<uint32>(reinterpret_cast<std::uintptr_t>(gui.winObj)), 0, MAINWINDOW_TITLE, gui.appPort, NULL);
    if (gui.visualInfo != NULL)
        IGadTools->FreeVisualInfo(gui.visualInfo);
    gui.visualInfo = NULL;
    gui.window = NULL;
}

/* Shows a pane's whole list with the view at its end. */
static void showList(struct Object* pane, struct ConsoleList* list)
{
    if (pane == NULL)
        return;
    SetGadgetAttrsRefreshTags(gui.window, pane, LISTBROWSER_Labels, &list->lines, LISTBROWSER_Top, list->count,
                              TAG_END);
    SetGadgetAttrsRefreshTags(gui.window, pane, LISTBROWSER_Top, list->count, TAG_END);
}

/****i* quorvgui.library/ShowWindow ********************************************
 *
 *  NAME
 *      ShowWindow -- bring the hidden main window back
 *
 *  FUNCTION
 *      Opens the window again (giving up its app icon), removes the Tools-menu
 *      item, brings the client menus up to date and shows each pane's whole
 *      list with the view at the end. Without a screen, visual info or window
 *      it stays hidden, and a later attempt tries again. A shown window is
 *      left as it is.
 *
 ******************************************************************************/
void ShowWindow(void)
{
    // A Tools-menu message queued while hidden may arrive after an ARexx SHOW
    // or an uniconify has already brought the window back.
    if (gui.window != NULL)
        return;
    struct Screen* screen = IIntuition->LockPubScreen(NULL);
    if (screen == NULL)
        return;
    gui.visualInfo = IGadTools->GetVisualInfoA(screen, NULL);
    if (gui.visualInfo == NULL) {
        IIntuition->UnlockPubScreen(NULL, screen);
        return;
    }
    gui.window = reinterpret_cast<struct Window*>(IIntuition->IDoMethod(gui.winObj, WM_OPEN, NULL));
    if (gui.window == NULL) {
        IGadTools->FreeVisualInfo(gui.visualInfo);
        gui.visualInfo = NULL;
        IIntuition->UnlockPubScreen(NULL, screen);
        return;
    }
    if (gui.appMenuItem != NULL) {
        IWorkbench->RemoveAppMenuItem(gui.appMenuItem);
        gui.appMenuItem = NULL;
    }
    if (gui.menuStrip != NULL)
        IGadTools->LayoutMenus(gui.menuStrip, gui.visualInfo, GTMN_NewLookMenus, TRUE, TAG_END);
    UpdateClientMenus();
    showList(gui.pane68K, &gui.list68K);
    showList(gui.panePPC, &gui.listPPC);
    IIntuition->UnlockPubScreen(NULL, screen);
}
