#ifndef QUORVGUI_QUORVGUI_H
#define QUORVGUI_QUORVGUI_H
/*
 * quorvgui.library 1.10: a shared window for up to two compute clients, one
 * console pane each, a menu strip, an ARexx port "QUORV.1", an About
 * requester and a preferences window. The library turns what the user does
 * into command flags for the client each is meant for; it never acts on them.
 *
 * A native client:
 *
 *     struct Library* QuorvBase = IExec->OpenLibrary("quorvgui.library", 1);
 *     struct GuiIFace* IGui = (struct GuiIFace*)IExec->GetInterface(QuorvBase, "main", 1, NULL);
 *     uint32 guiMask = IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, "my client 1.0");
 *     for (;;) {
 *         uint32 got = IExec->Wait(guiMask | SIGBREAKF_CTRL_C);
 *         uint32 cmd = (got & guiMask) ? IGui->GuiHandleMsgs(got) : 0;
 *         if (cmd & CMD_QUIT) break;
 *         ...
 *     }
 *     IGui->GuiClose(NULL);
 *     IExec->DropInterface((struct Interface*)IGui);
 *     IExec->CloseLibrary(QuorvBase);
 *
 * A 68K client calls the same four functions through the library's 68K jump
 * table with the base in A6, GuiOpen at -30 and the others after it, each
 * argument in the register the library's description (library/quorvgui.fd)
 * gives it; the 68K client header quorvgui68k.h is made from that. A 68K
 * WBArg is two big-endian longwords, the drawer's lock and the icon's name.
 */
#include <exec/interfaces.h>
#include <quorvgui/quorvgui_ids.h>

struct WBArg;

/* The "main" interface, version 1. Slots 0-3 are Obtain, Release and the
 * absent Expunge and Clone; slots 4-7 follow in this order, the order of the
 * library's description, which its vector table asserts. */
#define GUI_FUNCS(F)                                                                                  \
    F(uint32, GuiOpen, (uint32 cpu, APTR reserved, struct WBArg * wbArg, CONST_STRPTR name),         \
      (cpu, reserved, wbArg, name))                                                                   \
    F(uint32, GuiClose, (APTR reserved), (reserved))                                                  \
    F(uint32, GuiHandleMsgs, (uint32 signals), (signals))                                             \
    F(void, GuiConsoleOut, (uint32 cpu, CONST_STRPTR text, int32 overwrite), (cpu, text, overwrite))

DECLARE_INTERFACE(GuiIFace, GUI_FUNCS)

/****** quorvgui.library/GuiOpen ***********************************************
 *
 *  NAME
 *      GuiOpen -- attach to the GUI
 *
 *  SYNOPSIS
 *      mask = IGui->GuiOpen(cpu, reserved, wbArg, name)
 *
 *  FUNCTION
 *      The first client to attach builds the window and owns it; the other
 *      client attaches as guest and gets a pane of its own below the first.
 *      Wait for the returned signals together with your own and call
 *      GuiHandleMsgs whenever any of them arrives.
 *
 *  INPUTS
 *      cpu      - GUI_CPU_68K (1) or GUI_CPU_PPC (2); one client per id
 *      reserved - pass NULL
 *      wbArg    - your Workbench start-up argument, or NULL from a Shell; an
 *                 icon with the tool type HIDE starts the GUI hidden
 *      name     - your identification string; the first 59 characters show
 *                 in the screen's title bar and the About requester
 *      (wbArg and name count only for the client that builds the GUI)
 *
 *  RESULT
 *      mask - the signals to wait on; 0 when you cannot attach (a bad id, the
 *             id taken, your task already attached under the other id, no
 *             free signals, or the GUI could not be built)
 *
 ******************************************************************************/

/****** quorvgui.library/GuiClose **********************************************
 *
 *  NAME
 *      GuiClose -- detach from the GUI
 *
 *  SYNOPSIS
 *      stays = IGui->GuiClose(reserved)
 *
 *  FUNCTION
 *      Your pane goes. If you owned the GUI and the other client is attached,
 *      it takes over without anything being rebuilt; if you were alone, the
 *      GUI is taken down. Afterwards stop waiting on the mask from GuiOpen:
 *      none of its signals is yours any more. Commands posted for you that
 *      you have not fetched are dropped; whatever waits at the GUI's ports
 *      goes to the client that takes over, which is woken for it.
 *
 *  INPUTS
 *      reserved - pass NULL
 *
 *  RESULT
 *      stays - 1 when the GUI stays for the other client, 0 when it is gone
 *              (or you were not attached)
 *
 ******************************************************************************/

/****** quorvgui.library/GuiHandleMsgs *****************************************
 *
 *  NAME
 *      GuiHandleMsgs -- handle the GUI's events and fetch your commands
 *
 *  SYNOPSIS
 *      flags = IGui->GuiHandleMsgs(signals)
 *
 *  FUNCTION
 *      Call it with the signals your Wait returned whenever one of the GUI's
 *      arrived. The owner's call handles the window, the menus, the ARexx
 *      port and the preferences window; commands meant for the other client
 *      are posted to it, with one signal per batch. About and the font
 *      requester return only when the user has answered them. A task that is
 *      not attached gets 0 and takes nothing.
 *
 *  INPUTS
 *      signals - the signals that woke you
 *
 *  RESULT
 *      flags - CMD_* flags for you, OR-ed; 0 when there is nothing to do.
 *              CMD_UPDATE is CMD_FETCH | CMD_FLUSH.
 *
 ******************************************************************************/

/****** quorvgui.library/GuiConsoleOut *****************************************
 *
 *  NAME
 *      GuiConsoleOut -- add a line to your pane
 *
 *  SYNOPSIS
 *      IGui->GuiConsoleOut(cpu, text, overwrite)
 *
 *  FUNCTION
 *      Adds the line below the others, or in place of the last one, which
 *      suits a progress line rewritten in place. A full pane drops its oldest
 *      line. A pane showing its last line follows new ones; one the user has
 *      scrolled back stays where it is. Lines keep arriving while the window
 *      is hidden.
 *
 *  INPUTS
 *      cpu       - your client id (2 the PPC pane, any other the 68K pane)
 *      text      - the line; copied at once
 *      overwrite - not 0: replace the last line (for cpu other than 2 only the
 *                  low 16 bits count)
 *
 ******************************************************************************/

#endif
