/*
 * A native client whose pane lines are the platform's own text: Latin-1
 * letters, a tab and a non-breaking space, a question mark and a plain u to
 * tell their glyphs from those, and a line longer than any pane is wide;
 * and, as a person's own client may, a line of its own on standard error for
 * each command it gets.
 * Otherwise it does what hello does: waits for the command to quit.
 */
#include "clients/guiclient.h"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int32 TextMain(CONST_STRPTR, int32, struct ExecIFace* IExec,
                                                                 struct WBArg* wbArg)
{
    return testclient::RunClient(IExec, wbArg, "text 1.0", [IExec](struct GuiIFace* IGui, uint32 mask) {
        IGui->GuiConsoleOut(GUI_CPU_PPC, "Gr\xfc\xdf" "e\taus K\xf6ln\xa0!", 0);
        IGui->GuiConsoleOut(GUI_CPU_PPC, "u ? \xfc", 0);
        IGui->GuiConsoleOut(GUI_CPU_PPC,
                            "long: 0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 "
                            "0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 END-OF-LINE",
                            0);
        testclient::Serve(IExec, IGui, mask, [](uint32 flags) {
            std::fprintf(stderr, "textclient: flags 0x%03x, said on standard error\n", unsigned(flags));
        });
    });
}
