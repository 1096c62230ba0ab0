#ifndef QUORVGUI_QUORVGUI_H
#define QUORVGUI_QUORVGUI_H
/*
 * quorvgui.library, the client's view: client ids, command flags, and the
 * "main" interface (version 1).
 *
 *     struct Library* base = IExec->OpenLibrary("quorvgui.library", 1);
 *     struct GuiIFace* IGui = (struct GuiIFace*)IExec->GetInterface(base, "main", 1, NULL);
 *     uint32 mask = IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, "my client 1.0");
 */
#include <exec/interfaces.h>
#include <quorvgui/quorvgui_ids.h>

struct WBArg;

#define GUI_FUNCS(F)                                                                                  \
    F(uint32, GuiOpen, (uint32 cpu, APTR reserved, struct WBArg * wbArg, CONST_STRPTR name),         \
      (cpu, reserved, wbArg, name))                                                                   \
    F(uint32, GuiClose, (APTR reserved), (reserved))                                                  \
    F(uint32, GuiHandleMsgs, (uint32 signals), (signals))                                             \
    F(void, GuiConsoleOut, (uint32 cpu, CONST_STRPTR text, int32 overwrite), (cpu, text, overwrite))

DECLARE_INTERFACE(GuiIFace, GUI_FUNCS)

#endif
