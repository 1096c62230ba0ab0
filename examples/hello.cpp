/*
 * The smallest complete native client of quorvgui.library: it attaches,
 * writes its lines, does what the command flags ask until it is told to quit
 * (or gets Ctrl-C), and detaches. A native program is a loadable module whose
 * entry point the system calls as a ProgramEntry (dos/dos.h): the argument
 * line, the Exec interface and the Workbench argument. Build it with `make`
 * (or by hand, from the top of the project:
 *
 *     g++ -std=c++20 -O2 -fPIC -shared -Wl,-e,HelloMain -Iinclude -Iplatform/include \
 *         examples/hello.cpp -o hello
 *
 * ) and run it with
 *
 *     make run ARGS="--client build/default/examples/hello"
 *
 * Headers: quorvgui/quorvgui.h (client ids, command flags and the "main"
 * interface, in include/) and the system's own (platform/include/).
 */
#include <dos/dos.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>
#include <quorvgui/quorvgui.h>

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int32 HelloMain(CONST_STRPTR, int32, struct ExecIFace* IExec,
                                                                 struct WBArg* wbArg)
{
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    if (!guiBase)
        return 20;
    auto* IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL));
    const uint32 mask = IGui ? IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, "hello 1.0") : 0;
    if (mask) {
        char line[80];
        IGui->GuiConsoleOut(GUI_CPU_PPC, "hello from native code", 0);
        std::snprintf(line, sizeof line, "started %s", wbArg ? "from its icon" : "from a Shell");
        IGui->GuiConsoleOut(GUI_CPU_PPC, line, 0);
        uint32 units = 0;
        for (;;) {
            const uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C);
            if (got & SIGBREAKF_CTRL_C)
                break;
            const uint32 flags = IGui->GuiHandleMsgs(got);
            if (flags & CMD_QUIT)
                break;
            if (flags & CMD_RESTART)
                units = 0;
            if (flags & CMD_PAUSE)
                IGui->GuiConsoleOut(GUI_CPU_PPC, "paused", 0);
            if (flags & CMD_UNPAUSE)
                IGui->GuiConsoleOut(GUI_CPU_PPC, "resumed", 0);
            if (flags & ~uint32(CMD_PAUSE | CMD_UNPAUSE)) {
                std::snprintf(line, sizeof line, "unit %u: flags 0x%03x", unsigned(++units), unsigned(flags));
                IGui->GuiConsoleOut(GUI_CPU_PPC, line, 0);
            }
        }
        IGui->GuiClose(NULL);
    }
    if (IGui)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    IExec->CloseLibrary(guiBase);
    return mask ? 0 : 20;
}
