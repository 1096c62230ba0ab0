/*
 * The smallest complete 68K client of quorvgui.library: it attaches, writes
 * its lines, does what the command flags ask until it is told to quit (or gets
 * Ctrl-C), and detaches. Build it with `make` (the m68k cross compiler is
 * among what make installs); run it with
 *
 *     make run ARGS="--client68k build/default/m68k/hello68k.68k"
 *
 * Headers: exec68k.h (exec.library), quorvgui68k.h (the library's four
 * functions, client ids, command flags and GuiBase) and lib68k.h, which they
 * include (Main's declaration, FormatLine and the memory functions): the
 * first two made by the build from the libraries' descriptions (in
 * build/<preset>/generated/m68k), lib68k.h in m68k/include. The start-up code (m68k/crt0.S) calls Main with the argument
 * line ("" when none; --args68k LINE gives one) and the Workbench argument
 * (NULL unless started from an icon) and opens nothing: exec.library is
 * SysBase. What Main returns is the exit code the desktop reports.
 */
#include "exec68k.h"
#include "quorvgui68k.h"

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    const ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "hello68k 1.0");
    if (!mask) {
        CloseLibrary(GuiBase);
        return 20;
    }
    char line[80]; /* the library reads it where it lies: on this stack */
    GuiConsoleOut(GUI_CPU_68K, "hello from 68K code", 0);
    FormatLine(line, sizeof line, "started %s", wbArg ? "from its icon" : "from a Shell");
    GuiConsoleOut(GUI_CPU_68K, line, 0);

    ULONG units = 0;
    for (;;) {
        const ULONG got = Wait(mask | SIGBREAKF_CTRL_C);
        if (got & SIGBREAKF_CTRL_C)
            break;
        const ULONG flags = GuiHandleMsgs(got);
        if (flags & CMD_QUIT)
            break;
        if (flags & CMD_RESTART)
            units = 0;
        if (flags & CMD_PAUSE)
            GuiConsoleOut(GUI_CPU_68K, "paused", 0);
        if (flags & CMD_UNPAUSE)
            GuiConsoleOut(GUI_CPU_68K, "resumed", 0);
        if (flags & ~(ULONG)(CMD_PAUSE | CMD_UNPAUSE)) {
            FormatLine(line, sizeof line, "unit %lu: flags 0x%03lx", ++units, flags);
            GuiConsoleOut(GUI_CPU_68K, line, 0);
        }
    }
    GuiClose(0);
    CloseLibrary(GuiBase);
    return 0;
}
