/*
 * A native client that writes its lines as fast as it can, in bursts: one as
 * it starts and one more for each Update it gets (from the menu or ARexx).
 * Each line of a burst is numbered, and every 100th is followed by a line it
 * writes over in place twice; "burst N done" ends each. Otherwise it waits
 * for the command to quit.
 */
#include "guiclient.h"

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
    return testclient::RunClient(IExec, wbArg, "flood 1.0", [IExec](struct GuiIFace* IGui, uint32 mask) {
        int bursts = 0;
        Burst(IGui, ++bursts);
        testclient::Serve(IExec, IGui, mask, [&](uint32 flags) {
            if (flags & CMD_UPDATE)
                Burst(IGui, ++bursts);
        });
    });
}
