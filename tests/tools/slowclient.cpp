/*
 * A native client that takes its time over each batch of command flags: it
 * computes for a tenth of a second (without sleeping) before it says which
 * batch it handled, "batch N: flags 0x...". As a guest it shows whether those
 * who wait for it wait until it has dealt with what was sent to it, and not
 * only until the window's owner has.
 */
#include <dos/dos.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>
#include <quorvgui/quorvgui.h>

#include <chrono>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int32 SlowMain(CONST_STRPTR, int32, struct ExecIFace* IExec,
                                                                struct WBArg* wbArg)
{
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    if (!guiBase)
        return 20;
    auto* IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL));
    const uint32 mask = IGui ? IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, "slow 1.0") : 0;
    if (mask) {
        IGui->GuiConsoleOut(GUI_CPU_PPC, "slow client started", 0);
        unsigned batches = 0;
        for (;;) {
            const uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C);
            if (got & SIGBREAKF_CTRL_C)
                break;
            const uint32 flags = IGui->GuiHandleMsgs(got);
            if (flags & CMD_QUIT)
                break;
            if (!flags)
                continue;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            volatile unsigned spin = 0;
            while (std::chrono::steady_clock::now() < until)
                spin = spin + 1;
            char line[80];
            std::snprintf(line, sizeof line, "batch %u: flags 0x%03x", ++batches, unsigned(flags));
            IGui->GuiConsoleOut(GUI_CPU_PPC, line, 0);
        }
        IGui->GuiClose(NULL);
    }
    if (IGui)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    IExec->CloseLibrary(guiBase);
    return mask ? 0 : 20;
}
