/*
 * An ordinary 68K client as its author writes it, built with a frame pointer:
 * a large local buffer, a line formatted into it with six arguments, written
 * to the pane; then it serves its commands until told to quit. Its own
 * definition of GuiBase stands beside the library's.
 */
#include "exec68k.h"
#include "quorvgui68k.h"

struct Library68* GuiBase;

long Main(const char* args, struct WBArg68* wbArg)
{
    char text[400];
    (void)args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    const ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "locals 1.0");
    if (!mask) {
        CloseLibrary(GuiBase);
        return 10;
    }
    FormatLine(text, sizeof text, "%s %ld %lu %lx %c %s", "six", -7L, 8UL, 0xabcUL, 'z', "args");
    GuiConsoleOut(GUI_CPU_68K, text, 0);
    ULONG flags;
    do {
        flags = GuiHandleMsgs(Wait(mask));
        FormatLine(text, sizeof text, "flags 0x%lx in a buffer at +%lu", flags, (ULONG)(text + sizeof text - text));
        GuiConsoleOut(GUI_CPU_68K, text, 0);
    } while (!(flags & CMD_QUIT));
    GuiClose(0);
    CloseLibrary(GuiBase);
    return 7;
}
