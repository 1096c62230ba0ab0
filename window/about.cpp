/*
 * quorvgui.library: the About requester.
 */
#include "about.h"

#include "../clients/GuiState.h"
#include "../library/GuiLibrary.h"
#include "classlibs.h"

#include <classes/requester.h>
#include <classes/window.h>

/* Nine lines; the placeholders are the client's identification, then the
 * library's version and revision. ESC c centres what follows. */
static const char aboutText[] =
    "\n"
    "%s\n"
    "A client of the Quorvia distributed computing project\n"
    "\n"
    "\033cAmigaOS clients maintained by\n"
    "the Quorvia client team\n"
    "\n"
    "ClassAct/ReAction GUI module (v%ld.%ld) maintained by\n"
    "the Quorvia client team";

/****i* quorvgui.library/ShowAbout *********************************************
 *
 *  NAME
 *      ShowAbout -- show the About requester and wait for the answer
 *
 *  FUNCTION
 *      Shows the client's identification and the library's version over the
 *      main window, with the busy pointer on the window, and returns when the
 *      user has closed it. Meanwhile the GUI semaphore stays held, so the other
 *      client's calls wait. A requester that cannot be made shows nothing.
 *
 *  INPUTS
 *      name     - the identification string of the client that built the GUI
 *      version  - the library's version
 *      revision - its revision
 *
 ******************************************************************************/
void ShowAbout(CONST_STRPTR name, uint32 version, uint32 revision)
{
    std::uintptr_t args[3] = {reinterpret_cast<std::uintptr_t>(name), version, revision};
    struct Object* req = IIntuition->NewObject(IRequesterClass->GetClass(), NULL,
                                               REQ_TitleText, "Quorvia client",
                                               REQ_Type, REQTYPE_INFO,
                                               REQ_GadgetText, "_Moo!",
                                               REQ_BodyText, aboutText,
                                               REQ_VarArgs, args,
                                               TAG_END);
    if (req == NULL)
        return;
    IIntuition->SetAttrs(gui.winObj, WA_BusyPointer, TRUE, TAG_END);
    IIntuition->IDoMethod(req, RM_OPENREQ, NULL, gui.window, NULL);
    IIntuition->DisposeObject(req);
    IIntuition->SetAttrs(gui.winObj, WA_BusyPointer, FALSE, TAG_END);
}
