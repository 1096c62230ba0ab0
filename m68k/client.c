/*
 * A 68K client of quorvgui.library: attaches as the 68K client, writes its
 * lines, then serves its signals until told to quit. Every command it gets is
 * written to its pane as "got flags 0x...".
 */
#include "exec68k.h"
#include "quorvgui68k.h"

static char line[96]; /* in the image: 68K memory the library may read */

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "68K client 1.0");
    if (!mask) {
        CloseLibrary(GuiBase);
        return 10;
    }
    struct Task68* me = FindTask(0);
    AppendStr(AppendStr(line, "68K client on "), me->tc_Node.ln_Name);
    GuiConsoleOut(GUI_CPU_68K, line, 0);
    GuiConsoleOut(GUI_CPU_68K, "step 1", 0x10000); /* a low word of 0: appends */
    GuiConsoleOut(GUI_CPU_68K, "step 2", 0xFFFF);  /* replaces "step 1" */

    ULONG flags;
    do {
        flags = GuiHandleMsgs(Wait(mask));
        if (flags) {
            AppendHex(AppendStr(line, "got flags "), flags);
            GuiConsoleOut(GUI_CPU_68K, line, 0);
        }
    } while (!(flags & CMD_QUIT));

    GuiClose(0);
    CloseLibrary(GuiBase);
    return 0;
}
