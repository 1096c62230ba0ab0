/*
 * Calls in a loop, for measuring: the argument line is "bare N" (a JSR to an
 * RTS of its own), "setsignal N" (exec.library's SetSignal(0, 0)) or
 * "handlemsgs N" (quorvgui.library's GuiHandleMsgs(0)).
 */
#include "exec68k.h"
#include "quorvgui68k.h"

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)wbArg;
    const char* n = args;
    while (*n && *n != ' ')
        ++n;
    ULONG count = ParseNumber(*n ? n + 1 : n);
    if (args[0] == 'b') {
        for (ULONG i = count; i; --i)
            __asm__ volatile("jsr Nothing" ::: "d0", "d1", "a0", "a1", "cc", "memory");
    } else if (args[0] == 's') {
        for (ULONG i = count; i; --i)
            SetSignal(0, 0);
    } else if (args[0] == 'h') {
        GuiBase = OpenLibrary("quorvgui.library", 1);
        if (!GuiBase)
            return 20;
        for (ULONG i = count; i; --i)
            GuiHandleMsgs(0);
        CloseLibrary(GuiBase);
    } else {
        return 5;
    }
    return 0;
}
