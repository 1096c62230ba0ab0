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
 *
 * The "main" interface, version 1 (GuiIFace, its slots GUI_FUNCS), is made
 * from that same description, into quorvgui/quorvgui_interface.h. What each
 * call does is written once, where it is done: GuiOpen and GuiClose in
 * clients/clients.cpp, GuiHandleMsgs in clients/messages.cpp, GuiConsoleOut
 * in console/console.cpp.
 */
#include <quorvgui/quorvgui_ids.h>
#include <quorvgui/quorvgui_interface.h>

#endif
