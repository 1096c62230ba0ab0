/*
 * A 68K client written as such clients often are: its lines formatted in a
 * local buffer, and the library closed through the library's own Close entry
 * rather than exec.library's. The argument line says how:
 *   line    attach, write "unit 5: 50%" from the stack, wait for Ctrl-C,
 *           detach and close through -12
 *   hold    open, wait for Ctrl-C, close through -12
 *   twice   open, close through -12 twice (the second has nothing to close)
 *   open6   open, open again through -6, close both through exec.library
 */
#include "exec68k.h"
#include "quorvgui68k.h"

long Main(const char* args, struct WBArg68* wbArg)
{
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    if (StrEqual(args, "line")) {
        const ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "68K closer 1.0");
        if (!mask)
            return 10;
        char line[40];
        FormatLine(line, sizeof line, "unit %ld: %ld%%", 5L, 50L);
        GuiConsoleOut(GUI_CPU_68K, line, 0);
        while (!(Wait(mask | SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C))
            GuiHandleMsgs(mask);
        GuiClose(0);
        LibClose(GuiBase);
    } else if (StrEqual(args, "hold")) {
        Wait(SIGBREAKF_CTRL_C);
        if (!LibClose(GuiBase))
            return 5; /* the last close of an expunged library hands back its segment list */
    } else if (StrEqual(args, "twice")) {
        LibClose(GuiBase);
        LibClose(GuiBase);
    } else if (StrEqual(args, "open6")) {
        if (LibOpen(GuiBase) != GuiBase)
            return 5;
        CloseLibrary(GuiBase);
        CloseLibrary(GuiBase);
    } else {
        return 5;
    }
    return 0;
}
