/*
 * A native client program for the tests of how clients end and are told to
 * quit, built once for each way (TESTCLIENT_NAME and the TESTCLIENT_* flags
 * come from tests/CMakeLists.txt):
 *   leaver     its own Restart, Ctrl-C or a quit ends it without GuiClose
 *   quitonly   a quit from the GUI ends it; Ctrl-C is ignored
 *   breakonly  Ctrl-C ends it; a quit from the GUI is ignored
 *   deaf       ignores both
 * Each writes "NAME attached" first and says what it ignores.
 */
#include <dos/dos.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>
#include <quorvgui/quorvgui.h>

extern "C" __attribute__((visibility("default"))) int32 TestClientMain(CONST_STRPTR, int32, struct ExecIFace* IExec,
                                                                      struct WBArg* wbArg)
{
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    if (!guiBase)
        return 20;
    auto* IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL));
    const uint32 mask = IGui ? IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, TESTCLIENT_NAME " 1.0") : 0;
    if (mask) {
        IGui->GuiConsoleOut(GUI_CPU_PPC, TESTCLIENT_NAME " attached", 0);
        for (;;) {
            const uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C);
            const uint32 flags = IGui->GuiHandleMsgs(got);
            if (TESTCLIENT_LEAVES && (flags & CMD_RESTART))
                break;
            if (got & SIGBREAKF_CTRL_C) {
                if (TESTCLIENT_OBEYS_BREAK)
                    break;
                IGui->GuiConsoleOut(GUI_CPU_PPC, "Ctrl-C ignored", 0);
            }
            if (flags & CMD_QUIT) {
                if (TESTCLIENT_OBEYS_QUIT)
                    break;
                IGui->GuiConsoleOut(GUI_CPU_PPC, "quit ignored", 0);
            }
        }
        if (!TESTCLIENT_LEAVES)
            IGui->GuiClose(NULL);
    }
    if (IGui)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    IExec->CloseLibrary(guiBase);
    return mask ? 0 : 20;
}
