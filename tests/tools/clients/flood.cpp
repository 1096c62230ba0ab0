/*
 * A native client that writes its lines as fast as it can, in bursts: one as
 * it starts and one more for each Update it gets (from the menu or ARexx).
 * Each line of a burst is numbered, and every 100th is followed by a line it
 * writes over in place twice; "burst N done" ends each. Otherwise it waits
 * for the command to quit.
 */
#include <dos/dos.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>
#include <quorvgui/quorvgui.h>

#include <cstdio>
#include <initializer_list>

namespace {

constexpr int kLines = FLOOD_LINES;

void Burst(struct GuiIFace* IGui, int n)
{
    char line[80];
    for (int i = 1; i <= kLines; ++i) {
        std::snprintf(line, sizeof line, "burst %d line %d", n, i);
        IGui->GuiConsoleOut(GUI_CPU_PPC, line, 0);
        if (i % 100 == 0)
            for (char step : {'a', 'b', 'c'}) {
                std::snprintf(line, sizeof line, "burst %d step %d: %c", n, i, step);
                IGui->GuiConsoleOut(GUI_CPU_PPC, line, step != 'a');
            }
    }
    std::snprintf(line, sizeof line, "burst %d done", n);
    IGui->GuiConsoleOut(GUI_CPU_PPC, line, 0);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32 FloodMain(CONST_STRPTR, int32, struct ExecIFace* IExec,
                                                                 struct WBArg* wbArg)
{
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    if (!guiBase)
        return 20;
    auto* IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL));
    const uint32 mask = IGui ? IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, "flood 1.0") : 0;
    if (mask) {
        int bursts = 0;
        Burst(IGui, ++bursts);
        for (;;) {
            const uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C);
            if (got & SIGBREAKF_CTRL_C)
                break;
            const uint32 flags = IGui->GuiHandleMsgs(got);
            if (flags & CMD_QUIT)
                break;
            if (flags & CMD_UPDATE)
                Burst(IGui, ++bursts);
        }
        IGui->GuiClose(NULL);
    }
    if (IGui)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    IExec->CloseLibrary(guiBase);
    return mask ? 0 : 20;
}
