/* What the suite's native test clients share: opening the GUI as a client does, and its wait for commands. */
#ifndef QV_TESTS_GUICLIENT_H
#define QV_TESTS_GUICLIENT_H

#include <dos/dos.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>
#include <quorvgui/quorvgui.h>

namespace testclient {

/* Opens quorvgui.library and its "main" interface, opens the GUI as the
 * native client named version, runs body(IGui, mask) while it is open and
 * closes everything again: 0 when the GUI opened, else 20, as a client's
 * return code says it. */
template <class Body>
int32 RunClient(struct ExecIFace* IExec, struct WBArg* wbArg, CONST_STRPTR version, Body body)
{
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    if (!guiBase)
        return 20;
    auto* IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL));
    const uint32 mask = IGui ? IGui->GuiOpen(GUI_CPU_PPC, NULL, wbArg, version) : 0;
    if (mask) {
        body(IGui, mask);
        IGui->GuiClose(NULL);
    }
    if (IGui)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    IExec->CloseLibrary(guiBase);
    return mask ? 0 : 20;
}

/* Waits for the GUI's signals and hands each batch of command flags to
 * onFlags, until Ctrl-C or CMD_QUIT. */
template <class OnFlags>
void Serve(struct ExecIFace* IExec, struct GuiIFace* IGui, uint32 mask, OnFlags onFlags)
{
    for (;;) {
        const uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C);
        if (got & SIGBREAKF_CTRL_C)
            return;
        const uint32 flags = IGui->GuiHandleMsgs(got);
        if (flags & CMD_QUIT)
            return;
        if (flags)
            onFlags(flags);
    }
}

} // namespace testclient

#endif
