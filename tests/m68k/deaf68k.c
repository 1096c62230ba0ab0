/*
 * A 68K client that stops neither on the GUI's quit nor on Ctrl-C: it waits
 * and handles its messages for ever, in Ignore, which the host names when it
 * has to stop the program itself.
 */
#include "exec68k.h"
#include "quorvgui68k.h"

static __attribute__((noinline, noreturn)) void Ignore(ULONG mask)
{
    for (;;) {
        const ULONG got = Wait(mask | SIGBREAKF_CTRL_C);
        if (got & mask)
            GuiHandleMsgs(got);
    }
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    const ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "deaf68k 1.0");
    if (!mask)
        return 20;
    GuiConsoleOut(GUI_CPU_68K, "deaf68k attached", 0);
    Ignore(mask);
}
