/*
 * A 68K client that forgets GuiClose: it attaches, writes "leaver68k
 * attached" and handles its commands; its own Restart, Ctrl-C or a quit ends
 * it without detaching (it closes the library, as such a program would).
 */
#include "exec68k.h"
#include "quorvgui68k.h"

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    const ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "leaver68k 1.0");
    if (!mask) {
        CloseLibrary(GuiBase);
        return 20;
    }
    GuiConsoleOut(GUI_CPU_68K, "leaver68k attached", 0);
    for (;;) {
        const ULONG got = Wait(mask | SIGBREAKF_CTRL_C);
        if (got & SIGBREAKF_CTRL_C)
            break;
        if (GuiHandleMsgs(got) & (CMD_RESTART | CMD_QUIT))
            break;
    }
    CloseLibrary(GuiBase);
    return 0;
}
