/*
 * quorvgui.library: what the user does, turned into command flags, and the
 * flags routed to the client each is meant for.
 */
#include "clients.h"

#include "../console/console.h"
#include "../library/GuiLibrary.h"
#include "../prefs/prefswindow.h"
#include "../window/about.h"
#include "../window/classlibs.h"
#include "../window/window.h"

#include <classes/window.h>
#include <quorvgui/quorvgui.h>

#define RAWKEY_ESC 0x45

/* The flags of the per-client items "Restart" to "Update", by their place
 * after "Pause" (user data 7-14 for the 68K client, 17-24 for the PPC one). */
static const uint32 clientItemFlags[] = {
    CMD_RESTART, CMD_BENCHMARK, CMD_BENCHMARKALL, CMD_TEST, CMD_CONFIG, CMD_FETCH, CMD_FLUSH, CMD_UPDATE,
};

struct Flags {
    uint32 common, flags68K, flagsPPC;
};

/* "Pause All": both per-client "Pause" items follow its check mark, whether or
 * not their clients are attached. The strip is taken off the window while its
 * items change, as the platform wants it. */
static void pauseAll(struct MenuItem* item, struct Flags* f)
{
    struct MenuItem* pause68K = IIntuition->ItemAddress(gui.menuStrip, FULLMENUNUM(1, 0, NOSUB));
    struct MenuItem* pausePPC = IIntuition->ItemAddress(gui.menuStrip, FULLMENUNUM(2, 0, NOSUB));
    BOOL checked = (item->Flags & CHECKED) != 0;
    if (gui.window != NULL)
        IIntuition->ClearMenuStrip(gui.window);
    struct MenuItem* pauses[2] = {pause68K, pausePPC};
    for (struct MenuItem* p : pauses) {
        if (p == NULL)
            continue;
        if (checked)
            p->Flags |= CHECKED;
        else
            p->Flags &= ~CHECKED;
    }
    if (gui.window != NULL)
        IIntuition->ResetMenuStrip(gui.window, gui.menuStrip);
    f->common |= checked ? CMD_PAUSE : CMD_UNPAUSE;
}

static void menuAction(struct MenuItem* item, struct Flags* f, struct GuiLibrary* base)
{
    uint32 userData = static_cast<uint32>(reinterpret_cast<std::uintptr_t>(GTMENUITEM_USERDATA(item)));
    // After a "Hide" earlier in the same pick, the window is gone: the items
    // that need it shown do nothing, flags still count.
    if (gui.window == NULL && (userData == 2 || userData == 3 || userData == 26))
        return;
    switch (userData) {
    case 1:
        pauseAll(item, f);
        break;
    case 2:
        HideWindow();
        break;
    case 3:
        ShowAbout(gui.clientName, base->libNode.lib_Version, base->libNode.lib_Revision);
        break;
    case 4:
        f->common |= CMD_QUIT;
        break;
    case 5:
        ClearConsole(&gui.list68K, gui.pane68K);
        ClearConsole(&gui.listPPC, gui.panePPC);
        break;
    case 6:
        f->flags68K |= (item->Flags & CHECKED) ? CMD_PAUSE : CMD_UNPAUSE;
        break;
    case 16:
        f->flagsPPC |= (item->Flags & CHECKED) ? CMD_PAUSE : CMD_UNPAUSE;
        break;
    case 26:
        OpenPrefsWindow(gui.clientName);
        break;
    default:
        if (userData >= 7 && userData <= 14)
            f->flags68K |= clientItemFlags[userData - 7];
        else if (userData >= 17 && userData <= 24)
            f->flagsPPC |= clientItemFlags[userData - 17];
        break;
    }
}

/****** quorvgui.library/GuiHandleMsgs *****************************************
 *
 *  NAME
 *      GuiHandleMsgs -- handle what arrived and fetch commands (function 3)
 *
 *  SYNOPSIS
 *      flags = IGui->GuiHandleMsgs(signals)
 *
 *  FUNCTION
 *      Call it whenever a signal of the mask from GuiOpen arrives. For the
 *      owner it handles the ARexx port, the preferences window and the main
 *      window (menus, the close gadget, Esc, iconify and uniconify, the
 *      Tools-menu item), keeps the commands meant for it and posts those meant
 *      for the other client, signalling that client once per batch. For the
 *      guest it hands over what was posted for it; a task that is not
 *      attached gets 0 and changes nothing.
 *
 *  INPUTS
 *      signals - the signals that woke the caller; only the GUI's bits count,
 *                and only for the owner
 *
 *  RESULT
 *      flags - CMD_* flags for the caller, 0 when there is nothing to do
 *
 ******************************************************************************/
uint32 GuiHandleMsgs(struct GuiIFace* Self, uint32 signals)
{
    struct GuiLibrary* base = GuiBase(Self);
    uint32 result;

    IExec->ObtainSemaphore(&base->guiSemaphore);
    struct Task* me = IExec->FindTask(NULL);
    if (gui.owner == NULL || me != gui.owner->task) {
        // Only the guest's own task fetches what was posted for it; any other
        // caller would take its commands.
        result = 0;
        if (gui.guest != NULL && me == gui.guest->task) {
            result = gui.pendingFlags;
            gui.pendingFlags = 0;
        }
        IExec->ReleaseSemaphore(&base->guiSemaphore);
        return result;
    }

    struct Flags f = {0, 0, 0};
    if (signals & gui.arexxSigMask) {
        gui.arexxResult = 0;
        IIntuition->IDoMethod(gui.arexxObj, AM_HANDLEEVENT);
        f.common = gui.arexxResult;
    }
    if (signals & gui.winSigMask) {
        HandlePrefsEvents();
        uint16 code = 0;
        std::uintptr_t input;
        while ((input = IIntuition->IDoMethod(gui.winObj, WM_HANDLEINPUT, &code)) != WMHI_LASTMSG) {
            switch (input & WMHI_CLASSMASK) {
            case WMHI_CLOSEWINDOW:
                f.common |= CMD_QUIT;
                break;
            case WMHI_MENUPICK: {
                uint16 number = static_cast<uint16>(input & WMHI_MENUMASK);
                while (number != MENUNULL) {
                    struct MenuItem* item = IIntuition->ItemAddress(gui.menuStrip, number);
                    if (item == NULL)
                        break;
                    menuAction(item, &f, base);
                    number = item->NextSelect;
                }
                break;
            }
            case WMHI_ICONIFY:
                HideWindow();
                break;
            case WMHI_UNICONIFY:
                ShowWindow();
                break;
            case WMHI_RAWKEY:
                if ((input & 0xFF) == RAWKEY_ESC)
                    f.common |= CMD_QUIT;
                break;
            default:
                break;
            }
        }
    }

    uint32 ownShare, otherShare;
    if (gui.owner == &gui.slot68K) {
        ownShare = f.common | f.flags68K;
        otherShare = f.common | f.flagsPPC;
    } else {
        ownShare = f.common | f.flagsPPC;
        otherShare = f.common | f.flags68K;
    }
    ownShare |= gui.handoverFlags;
    gui.handoverFlags = 0;
    if (otherShare != 0 && gui.guest != NULL) {
        if (gui.pendingFlags == 0)
            IExec->Signal(gui.guest->task, gui.guest->sigMask);
        gui.pendingFlags |= otherShare;
    }
    IExec->ReleaseSemaphore(&base->guiSemaphore);
    return ownShare;
}
