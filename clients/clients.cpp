/*
 * quorvgui.library: the two client slots, attaching and detaching, and the
 * passing of ownership from one client to the other.
 */
#include "clients.h"

#include "../console/console.h"
#include "../library/GuiLibrary.h"
#include "../window/window.h"

#include <gadgets/layout.h>
#include <quorvgui/quorvgui.h>

struct GuiState gui;

/****i* quorvgui.library/FreeSlotSignals ***************************************
 *
 *  NAME
 *      FreeSlotSignals -- give back a client's three signal bits
 *
 *  FUNCTION
 *      Clears the slot's mask, then frees its ARexx, app and window bits in
 *      this order, each unless it is -1. Runs in the task that allocated
 *      them. The bit numbers are left as they are.
 *
 ******************************************************************************/
void FreeSlotSignals(struct ClientSlot* slot)
{
    slot->sigMask = 0;
    for (int i = SIG_ROLES - 1; i >= 0; i--)
        if (slot->sigBits[i] != -1)
            IExec->FreeSignal(slot->sigBits[i]);
}

/****i* quorvgui.library/UpdateClientMenus *************************************
 *
 *  NAME
 *      UpdateClientMenus -- enable each client's menu while it is attached
 *
 *  FUNCTION
 *      With the main window open, enables "68K Client" while the 68K client
 *      is attached and disables it otherwise, then does the same for "PPC
 *      Client". Does nothing while the window is hidden; showing it calls
 *      this again.
 *
 ******************************************************************************/
void UpdateClientMenus(void)
{
    if (gui.window == NULL)
        return;
    if (gui.slot68K.task != NULL)
        IIntuition->OnMenu(gui.window, FULLMENUNUM(MENUNUM_68K, NOITEM, NOSUB));
    else
        IIntuition->OffMenu(gui.window, FULLMENUNUM(MENUNUM_68K, NOITEM, NOSUB));
    if (gui.slotPPC.task != NULL)
        IIntuition->OnMenu(gui.window, FULLMENUNUM(MENUNUM_PPC, NOITEM, NOSUB));
    else
        IIntuition->OffMenu(gui.window, FULLMENUNUM(MENUNUM_PPC, NOITEM, NOSUB));
}

static struct Object** paneOf(struct ClientSlot* slot)
{
    return slot == &gui.slot68K ? &gui.pane68K : &gui.panePPC;
}

static uint32 idOf(struct ClientSlot* slot)
{
    return slot == &gui.slot68K ? GUI_CPU_68K : GUI_CPU_PPC;
}

/* Removes a client's pane from the layout, which disposes of it. */
static void removePane(struct ClientSlot* slot)
{
    struct Object** pane = paneOf(slot);
    gui.openClients &= ~idOf(slot);
    SetGadgetAttrsRefreshTags(gui.window, gui.layoutObj, LAYOUT_RemoveChild, *pane, TAG_END);
    *pane = NULL;
}

/* With the GUI gone (torn down, or never built), the record holds nothing of
 * it: no client, no lines, no settings, no name; all zero, as when the
 * library was loaded, so that no pointer into what was released stays. */
static void forgetGui(void)
{
    gui = GuiState{};
}

/****** quorvgui.library/GuiOpen ***********************************************
 *
 *  NAME
 *      GuiOpen -- attach a client to the GUI (main interface, function 1)
 *
 *  SYNOPSIS
 *      mask = IGui->GuiOpen(cpu, reserved, wbArg, name)
 *
 *  FUNCTION
 *      The first client builds the GUI and owns it: the window's, the app
 *      port's and the ARexx port's signals are its. The other client attaches
 *      as guest with a pane of its own below the first and three signals of
 *      its own, which the owner raises when commands wait for it.
 *
 *      Wait for the returned signals together with your own and call
 *      GuiHandleMsgs whenever any of them arrives.
 *
 *  INPUTS
 *      cpu      - GUI_CPU_68K (1) or GUI_CPU_PPC (2); one client per id
 *      reserved - ignored: pass NULL
 *      wbArg    - the client's Workbench start-up argument, or NULL from a
 *                 Shell; an icon with the tool type HIDE starts the GUI
 *                 hidden. Used only when this call builds the GUI.
 *      name     - the client's identification string, likewise; its first 59
 *                 characters show in the screen's title bar and the About
 *                 requester
 *
 *  RESULT
 *      mask - the signals to wait on, or 0 when the client cannot attach (a
 *             bad id, the id already attached, the calling task attached
 *             under the other id, no free signals, or the GUI could not be
 *             built)
 *
 ******************************************************************************/
uint32 GuiOpen(struct GuiIFace* Self, uint32 cpu, APTR reserved, struct WBArg* wbArg, CONST_STRPTR name)
{
    (void)reserved;
    struct GuiLibrary* base = GuiBase(Self);
    struct Task* me = IExec->FindTask(NULL);
    uint32 mask = 0;

    IExec->ObtainSemaphore(&base->guiSemaphore);
    if (cpu != GUI_CPU_68K && cpu != GUI_CPU_PPC) {
        IExec->ReleaseSemaphore(&base->guiSemaphore);
        return 0;
    }
    struct ClientSlot* slot = cpu == GUI_CPU_68K ? &gui.slot68K : &gui.slotPPC;
    // A task holds one slot at most: under both ids it would always be served
    // as the owner, and what is posted for its other slot never fetched.
    if (me == gui.slot68K.task || me == gui.slotPPC.task) {
        IExec->ReleaseSemaphore(&base->guiSemaphore);
        return 0;
    }

    if (gui.owner == NULL) {
        if (BuildGui(slot, wbArg, name)) {
            slot->task = me;
            gui.openClients |= cpu;
            gui.owner = slot;
            gui.guest = NULL;
            UpdateClientMenus();
            mask = slot->sigMask;
        } else {
            forgetGui();
        }
        IExec->ReleaseSemaphore(&base->guiSemaphore);
        return mask;
    }

    if ((gui.openClients & cpu) == 0) {
        // All three are asked for even when one fails, and all that came are
        // given back when any did not.
        for (int i = 0; i < SIG_ROLES; i++)
            slot->sigBits[i] = IExec->AllocSignal(-1);
        if (slot->sigBits[SIG_WINDOW] == -1 || slot->sigBits[SIG_APP] == -1 || slot->sigBits[SIG_AREXX] == -1) {
            FreeSlotSignals(slot);
        } else {
            struct Object* pane = NewConsoleGadget(cpu);
            if (pane == NULL) {
                // A guest without a pane would hand the layout nothing: refuse.
                FreeSlotSignals(slot);
            } else {
                slot->sigMask = (1UL << slot->sigBits[SIG_WINDOW]) | (1UL << slot->sigBits[SIG_APP]) |
                                (1UL << slot->sigBits[SIG_AREXX]);
                slot->task = me;
                gui.openClients |= cpu;
                gui.guest = slot;
                *paneOf(slot) = pane;
                if (cpu == GUI_CPU_68K)
                    SetGadgetAttrsRefreshTags(gui.window, gui.layoutObj, LAYOUT_EvenSize, TRUE, LAYOUT_AddChild, pane,
                                              TAG_END);
                else
                    SetGadgetAttrsRefreshTags(gui.window, gui.layoutObj, LAYOUT_AddChild, pane, TAG_END);
                UpdateClientMenus();
                mask = slot->sigMask;
            }
        }
    }
    IExec->ReleaseSemaphore(&base->guiSemaphore);
    return mask;
}

/****** quorvgui.library/GuiClose **********************************************
 *
 *  NAME
 *      GuiClose -- detach a client (main interface, function 2)
 *
 *  SYNOPSIS
 *      stays = IGui->GuiClose(reserved)
 *
 *  FUNCTION
 *      The guest's pane goes. The owner's leaving hands the ports to the guest
 *      without rebuilding anything; the last client's leaving tears the GUI
 *      down. Afterwards none of the caller's signals from GuiOpen is allocated:
 *      stop waiting on that mask.
 *      What the caller had not fetched is dropped; what waits at the ports is
 *      signalled to the client that takes over.
 *
 *  INPUTS
 *      reserved - ignored: pass NULL
 *
 *  RESULT
 *      stays - 1 when the GUI stays for the other client, 0 when it is gone or
 *              the calling task was not attached
 *
 ******************************************************************************/
uint32 GuiClose(struct GuiIFace* Self, APTR reserved)
{
    (void)reserved;
    struct GuiLibrary* base = GuiBase(Self);
    struct Task* me = IExec->FindTask(NULL);

    IExec->ObtainSemaphore(&base->guiSemaphore);
    if (gui.openClients == 0 || (me != gui.slot68K.task && me != gui.slotPPC.task)) {
        IExec->ReleaseSemaphore(&base->guiSemaphore);
        // Harmless here, but the author's own bookkeeping is astray.
        IExec->DebugReport("quorvgui.library: GuiClose by a task that is not attached (a second GuiClose?)");
        return 0;
    }

    if (me != gui.owner->task) {
        // What waited for this client is not for whoever attaches next.
        gui.pendingFlags = 0;
        FreeSlotSignals(gui.guest);
        removePane(gui.guest);
        gui.guest->task = NULL;
        gui.guest = NULL;
        UpdateClientMenus();
        IExec->ReleaseSemaphore(&base->guiSemaphore);
        return 1;
    }

    if (gui.guest == NULL) {
        DestroyGui();
        CloseClassLibraries();
        forgetGui();
        IExec->ReleaseSemaphore(&base->guiSemaphore);
        return 0;
    }

    // Ownership passes to the guest: the ports are re-pointed inside one
    // Forbid, so no sender sees a bit of one client with the task of the other.
    struct ClientSlot* guest = gui.guest;
    removePane(gui.owner);
    IExec->Forbid();
    gui.winPort->mp_SigBit = static_cast<uint8>(guest->sigBits[SIG_WINDOW]);
    gui.appPort->mp_SigBit = static_cast<uint8>(guest->sigBits[SIG_APP]);
    gui.arexxPort->mp_SigBit = static_cast<uint8>(guest->sigBits[SIG_AREXX]);
    gui.arexxPort->mp_SigTask = guest->task;
    gui.appPort->mp_SigTask = guest->task;
    gui.winPort->mp_SigTask = guest->task;
    // What is already waiting signalled the leaving owner, which will not
    // handle it: the new owner is woken for each port that holds messages.
    struct MsgPort* ports[3] = {gui.winPort, gui.appPort, gui.arexxPort};
    for (struct MsgPort* port : ports)
        if (!IsListEmpty(&port->mp_MsgList))
            IExec->Signal(guest->task, 1UL << port->mp_SigBit);
    IExec->Permit();
    gui.winSigMask = (1UL << guest->sigBits[SIG_WINDOW]) | (1UL << guest->sigBits[SIG_APP]);
    gui.arexxSigMask = 1UL << guest->sigBits[SIG_AREXX];
    // Commands posted for the guest and not fetched are still its own: its
    // next call, now as the owner, hands them over. It was signalled when they
    // were posted, and its bits now are the ports'.
    gui.handoverFlags = gui.pendingFlags;
    gui.pendingFlags = 0;
    FreeSlotSignals(gui.owner);
    gui.owner->task = NULL;
    gui.owner = guest;
    gui.guest = NULL;
    UpdateClientMenus();
    IExec->ReleaseSemaphore(&base->guiSemaphore);
    return 1;
}
