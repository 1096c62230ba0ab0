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
#include <devices/rawkeycodes.h>
#include <quorvgui/quorvgui.h>

/* The flags of a client's items MENU_68K_RESTART to MENU_68K_UPDATE (and
 * their PPC twins), in that order. */
static const uint32 clientItemFlags[] = {
    CMD_RESTART, CMD_BENCHMARK, CMD_BENCHMARKALL, CMD_TEST, CMD_CONFIG, CMD_FETCH, CMD_FLUSH, CMD_UPDATE,
};
static_assert(sizeof clientItemFlags / sizeof clientItemFlags[0] == MENU_68K_UPDATE - MENU_68K_RESTART + 1,
              "one flag for each of a client's items after Pause");

struct Flags {
    uint32 common, flags68K, flagsPPC;
};

/* "Pause All": both per-client "Pause" items follow its check mark, whether or
 * not their clients are attached. The strip is taken off the window while its
 * items change, as the platform wants it. */
static void pauseAll(struct MenuItem* item, struct Flags* f)
{
    struct MenuItem* pause68K = IIntuition->ItemAddress(gui.menuStrip, FULLMENUNUM(MENUNUM_68K, ITEMNUM_PAUSE, NOSUB));
    struct MenuItem* pausePPC = IIntuition->ItemAddress(gui.menuStrip, FULLMENUNUM(MENUNUM_PPC, ITEMNUM_PAUSE, NOSUB));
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
    if (gui.window == NULL && (userData == MENU_HIDE || userData == MENU_ABOUT || userData == MENU_PREFS))
        return;
    switch (userData) {
    case MENU_PAUSEALL:
        pauseAll(item, f);
        break;
    case MENU_HIDE:
        HideWindow();
        break;
    case MENU_ABOUT:
        ShowAbout(gui.clientName, base->libNode.lib_Version, base->libNode.lib_Revision);
        break;
    case MENU_QUIT:
        f->common |= CMD_QUIT;
        break;
    case MENU_CLEAR:
        ClearConsole(&gui.list68K, gui.pane68K);
        ClearConsole(&gui.listPPC, gui.panePPC);
        break;
    case MENU_68K_PAUSE:
        f->flags68K |= (item->Flags & CHECKED) ? CMD_PAUSE : CMD_UNPAUSE;
        break;
    case MENU_PPC_PAUSE:
        f->flagsPPC |= (item->Flags & CHECKED) ? CMD_PAUSE : CMD_UNPAUSE;
        break;
    case MENU_PREFS:
        OpenPrefsWindow(gui.clientName);
        break;
    default:
        if (userData >= MENU_68K_RESTART && userData <= MENU_68K_UPDATE)
            f->flags68K |= clientItemFlags[userData - MENU_68K_RESTART];
        else if (userData >= MENU_PPC_RESTART && userData <= MENU_PPC_UPDATE)
            f->flagsPPC |= clientItemFlags[userData - MENU_PPC_RESTART];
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
 *      attached gets 0 and changes nothing. About and the font requester
 *      return only when the user has answered them.
 *
 *  INPUTS
 *      signals - the signals that woke the caller; only the GUI's bits count,
 *                and only for the owner
 *
 *  RESULT
 *      flags - CMD_* flags for the caller, OR-ed; 0 when there is nothing to
 *              do. CMD_UPDATE is CMD_FETCH | CMD_FLUSH.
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
                if ((input & WMHI_KEYMASK) == RAWKEY_ESC)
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
