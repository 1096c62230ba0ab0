/*
 * A native client that never waits: it polls its signals with SetSignal
 * between pieces of its work, as a program busy computing does, and answers
 * Pause ("paused", "resumed") and the quit. Its first line shows its
 * argument line and the length it was given.
 */
#include <dos/dos.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>
#include <quorvgui/quorvgui.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern "C" __attribute__((visibility("default"))) int32 PollerMain(CONST_STRPTR args, int32 length,
                                                                  struct ExecIFace* IExec, struct WBArg* wbArg)
{
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    if (!guiBase)
        return 20;
    auto* IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL));
    const uint32 mask = IGui ? IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, "poller 1.0") : 0;
    if (mask) {
        char line[200];
        std::snprintf(line, sizeof line, "poller attached, args [%.*s] of %d", static_cast<int>(length), args,
                      static_cast<int>(length));
        IGui->GuiConsoleOut(GUI_CPU_PPC, line, 0);
        for (;;) {
            const uint32 got = IExec->SetSignal(0, mask | SIGBREAKF_CTRL_C) & (mask | SIGBREAKF_CTRL_C);
            if (got & SIGBREAKF_CTRL_C)
                break;
            const uint32 flags = got ? IGui->GuiHandleMsgs(got) : 0;
            if (flags & CMD_QUIT)
                break;
            if (flags & CMD_PAUSE)
                IGui->GuiConsoleOut(GUI_CPU_PPC, "paused", 0);
            if (flags & CMD_UNPAUSE)
                IGui->GuiConsoleOut(GUI_CPU_PPC, "resumed", 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // a piece of its work
        }
        IGui->GuiClose(NULL);
    }
    if (IGui)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    IExec->CloseLibrary(guiBase);
    return mask ? 0 : 20;
}
