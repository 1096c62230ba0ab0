/*
 * Calls in a loop, for measuring: the argument line is "bare N" (a JSR to an
 * RTS of its own), "setsignal N" (exec.library's SetSignal(0, 0)),
 * "handlemsgs N" (quorvgui.library's GuiHandleMsgs(0) with no GUI) or
 * "gui N" (GuiHandleMsgs(0) of the client that owns the open GUI).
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
    } else if (args[0] == 'h' || args[0] == 'g') {
        GuiBase = OpenLibrary("quorvgui.library", 1);
        if (!GuiBase)
            return 20;
        const int gui = args[0] == 'g';
        if (gui && !GuiOpen(GUI_CPU_68K, 0, 0, "68K loop 1.0")) {
            CloseLibrary(GuiBase);
            return 10;
        }
        for (ULONG i = count; i; --i)
            GuiHandleMsgs(0);
        if (gui)
            GuiClose(0);
        CloseLibrary(GuiBase);
    } else {
        return 5;
    }
    return 0;
}
