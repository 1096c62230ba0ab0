/*
 * A native client whose pane lines are the platform's own text: Latin-1
 * letters, a tab and a non-breaking space, a question mark and a plain u to
 * tell their glyphs from those, and a line longer than any pane is wide;
 * and, as a person's own client may, a line of its own on standard error for
 * each command it gets.
 * Otherwise it does what hello does: waits for the command to quit.
 */
#include <dos/dos.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>
#include <quorvgui/quorvgui.h>

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int32 TextMain(CONST_STRPTR, int32, struct ExecIFace* IExec,
                                                                struct WBArg* wbArg)
{
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    if (!guiBase)
        return 20;
    auto* IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL));
    const uint32 mask = IGui ? IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, "text 1.0") : 0;
    if (mask) {
        IGui->GuiConsoleOut(GUI_CPU_PPC, "Gr\xfc\xdf" "e\taus K\xf6ln\xa0!", 0);
        IGui->GuiConsoleOut(GUI_CPU_PPC, "u ? \xfc", 0);
        IGui->GuiConsoleOut(GUI_CPU_PPC,
                            "long: 0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 "
                            "0123456789 0123456789 0123456789 0123456789 0123456789 0123456789 END-OF-LINE",
                            0);
        for (;;) {
            const uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C);
            if (got & SIGBREAKF_CTRL_C)
                break;
            const uint32 flags = IGui->GuiHandleMsgs(got);
            if (flags & CMD_QUIT)
                break;
            if (flags)
                std::fprintf(stderr, "textclient: flags 0x%03x, said on standard error\n", unsigned(flags));
        }
        IGui->GuiClose(NULL);
    }
    if (IGui)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    IExec->CloseLibrary(guiBase);
    return mask ? 0 : 20;
}
