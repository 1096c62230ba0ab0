/*
 * A 68K client that stops on Ctrl-C only: a quit from the GUI (the Quit item,
 * Esc, ARexx QUIT) is answered with "quit ignored" and it goes on.
 */
#include "exec68k.h"
#include "quorvgui68k.h"

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    const ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "breakonly68k 1.0");
    if (!mask) {
        CloseLibrary(GuiBase);
        return 20;
    }
    GuiConsoleOut(GUI_CPU_68K, "breakonly68k attached", 0);
    for (;;) {
        const ULONG got = Wait(mask | SIGBREAKF_CTRL_C);
        if (got & SIGBREAKF_CTRL_C)
            break;
        if (GuiHandleMsgs(got) & CMD_QUIT)
            GuiConsoleOut(GUI_CPU_68K, "quit ignored", 0);
    }
    GuiClose(0);
    CloseLibrary(GuiBase);
    return 0;
}
