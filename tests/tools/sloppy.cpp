/*
 * A native client as one under development often is: it keeps a signal and a
 * library it never gives back, and writes a last line after it has detached;
 * otherwise it is a working client (attaches, writes, obeys the quit and
 * Ctrl-C, detaches). The front end's tests run it to see what its author is
 * told. Before it returns it lets other tasks run (a signal to itself and a
 * Wait for it), where --strict stops it.
 */
#include <dos/dos.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>
#include <quorvgui/quorvgui.h>

extern "C" __attribute__((visibility("default"))) int32 SloppyMain(CONST_STRPTR, int32, struct ExecIFace* IExec,
                                                                  struct WBArg* wbArg)
{
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    if (!guiBase)
        return 20;
    auto* IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL));
    if (!IGui) {
        IExec->CloseLibrary(guiBase);
        return 20;
    }
    IExec->OpenLibrary("utility.library", 1); // never closed
    const uint32 mask = IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, "sloppy 1.0");
    IExec->AllocSignal(-1); // never freed
    if (mask) {
        IGui->GuiConsoleOut(GUI_CPU_PPC, "sloppy is here", 0);
        for (;;) {
            const uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C);
            if (got & SIGBREAKF_CTRL_C)
                break;
            if (IGui->GuiHandleMsgs(got) & CMD_QUIT)
                break;
        }
        IGui->GuiClose(NULL);
    }
    IGui->GuiConsoleOut(GUI_CPU_PPC, "goodbye", 0); // no longer attached
    IExec->Signal(IExec->FindTask(NULL), SIGBREAKF_CTRL_F);
    IExec->Wait(SIGBREAKF_CTRL_F);
    IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    IExec->CloseLibrary(guiBase);
    return 0;
}
