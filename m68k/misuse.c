/*
 * A 68K client with a misuse its author is to be told of: it writes a line
 * before it attaches. Otherwise it works as a client does: it attaches, says
 * it is there, does what the command flags ask until the quit or Ctrl-C, and
 * detaches. Under --strict it is stopped when that first call returns.
 */
#include "exec68k.h"
#include "quorvgui68k.h"

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    GuiConsoleOut(GUI_CPU_68K, "too early", 0); /* not attached yet */
    ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "68K misuse 1.0");
    if (!mask) {
        CloseLibrary(GuiBase);
        return 10;
    }
    GuiConsoleOut(GUI_CPU_68K, "misuse is here", 0);
    for (;;) {
        ULONG got = Wait(mask | SIGBREAKF_CTRL_C);
        if (got & SIGBREAKF_CTRL_C)
            break;
        if (GuiHandleMsgs(got) & CMD_QUIT)
            break;
    }
    GuiClose(0);
    CloseLibrary(GuiBase);
    return 0;
}
