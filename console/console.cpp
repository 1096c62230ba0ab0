/*
 * quorvgui.library: the console panes, one read-only list per attached client.
 */
#include "console.h"

#include "../clients/clients.h"

#include "../library/GuiLibrary.h"
#include "../window/classlibs.h"

#include <gadgets/listbrowser.h>
#include <quorvgui/quorvgui.h>

static const struct ColumnInfo columns68K[] = {{100, "M68K", 0}, {-1, NULL, 0}};
static const struct ColumnInfo columnsPPC[] = {{100, "PowerPC", 0}, {-1, NULL, 0}};

/****i* quorvgui.library/NewConsoleGadget **************************************
 *
 *  NAME
 *      NewConsoleGadget -- make a client's console pane
 *
 *  FUNCTION
 *      A read-only list with one column, titled "M68K" for client id 1 and
 *      "PowerPC" for 2; the title row shows while PREF_CPUTITLES is set. It
 *      holds no list yet and takes its font from the layout it goes into.
 *
 *  INPUTS
 *      cpu - the client id
 *
 *  RESULT
 *      the pane, or NULL
 *
 ******************************************************************************/
struct Object* NewConsoleGadget(uint32 cpu)
{
    return IIntuition->NewObject(IListBrowser->GetClass(), NULL,
                                 GA_ReadOnly, TRUE,
                                 LISTBROWSER_ColumnTitles, (gui.prefs.flags & PREF_CPUTITLES) ? TRUE : FALSE,
                                 LISTBROWSER_ColumnInfo, cpu == GUI_CPU_PPC ? columnsPPC : columns68K,
                                 TAG_END);
}

/****i* quorvgui.library/SetGadgetAttrsRefresh *********************************
 *
 *  NAME
 *      SetGadgetAttrsRefresh -- change a gadget and redraw it when it shows
 *
 *  FUNCTION
 *      Sets the attributes; when the gadget's look has changed and its window
 *      is open, lays it out and redraws it.
 *
 *  INPUTS
 *      window     - the window showing the gadget, or NULL while it is not open
 *                   (the gadget is then changed without being drawn)
 *      gadget     - the gadget, or NULL (nothing happens)
 *      attributes - the tag list
 *
 ******************************************************************************/
void SetGadgetAttrsRefresh(struct Window* window, struct Object* gadget, const struct TagItem* attributes)
{
    if (gadget == NULL)
        return;
    if (IIntuition->SetGadgetAttrsA(gadget, window, NULL, attributes) != 0 && window != NULL)
        ILayout->RethinkLayout(gadget, window, NULL, TRUE);
}

/****i* quorvgui.library/ClearConsole ******************************************
 *
 *  NAME
 *      ClearConsole -- empty one client's lines and pane
 *
 *  INPUTS
 *      list - the client's lines
 *      pane - its pane; NULL (the client is not attached) leaves the lines
 *
 ******************************************************************************/
void ClearConsole(struct ConsoleList* list, struct Object* pane)
{
    if (pane == NULL)
        return;
    if (gui.window != NULL)
        SetGadgetAttrsRefreshTags(gui.window, pane, LISTBROWSER_Labels, ~0UL, TAG_END);
    IListBrowser->FreeListBrowserList(&list->lines);
    IExec->NewList(&list->lines);
    list->count = 0;
    if (gui.window != NULL)
        SetGadgetAttrsRefreshTags(gui.window, pane, LISTBROWSER_Labels, &list->lines, TAG_END);
}

static void addLine(uint32 cpu, CONST_STRPTR text, int32 overwrite);

/****** quorvgui.library/GuiConsoleOut *****************************************
 *
 *  NAME
 *      GuiConsoleOut -- add a line to the caller's pane (function 4)
 *
 *  SYNOPSIS
 *      IGui->GuiConsoleOut(cpu, text, overwrite)
 *
 *  FUNCTION
 *      Copies the line into the client's list, below the others, or in place of
 *      the last one (a progress line rewritten in place). A full pane drops its
 *      oldest line. A pane showing its last line follows new ones; one scrolled
 *      back stays where it is. Lines arriving while the window is hidden, or
 *      for a client without a pane, are kept for later.
 *
 *  INPUTS
 *      cpu       - the client id: 2 the PPC pane, any other the 68K pane
 *      text      - the line; copied, so the buffer may be reused at once
 *      overwrite - not 0: replace the last line. Only its low 16 bits count
 *                  unless cpu is 2.
 *
 *  NOTES
 *      Without a GUI, or without memory for the line, the line is dropped.
 *
 ******************************************************************************/
void GuiConsoleOut(struct GuiIFace* Self, uint32 cpu, CONST_STRPTR text, int32 overwrite)
{
    struct GuiLibrary* base = GuiBase(Self);
    struct Task* me = IExec->FindTask(NULL);

    IExec->ObtainSemaphore(&base->guiSemaphore);
    // A line from a task that is not (or no more) attached goes where its id
    // says, as ever; its author is told once the line is in and the semaphore
    // given back, so that no other client's call comes between.
    const BOOL stranger = me != gui.slot68K.task && me != gui.slotPPC.task;
    addLine(cpu, text, overwrite);
    IExec->ReleaseSemaphore(&base->guiSemaphore);
    if (stranger)
        IExec->DebugReport("quorvgui.library: GuiConsoleOut by a task that is not attached (after its GuiClose?)");
}

/* The work of GuiConsoleOut, with the GUI semaphore held. */
static void addLine(uint32 cpu, CONST_STRPTR text, int32 overwrite)
{
    if (gui.owner == NULL)
        return;
    struct ConsoleList* list = cpu == GUI_CPU_PPC ? &gui.listPPC : &gui.list68K;
    struct Object* pane = cpu == GUI_CPU_PPC ? gui.panePPC : gui.pane68K;
    BOOL replace = cpu == GUI_CPU_PPC ? overwrite != 0 : static_cast<int16>(overwrite) != 0;

    struct Node* node = IListBrowser->AllocListBrowserNode(1, LBNCA_CopyText, TRUE, LBNCA_Text, text, TAG_END);
    if (node == NULL)
        return;
    if (gui.window != NULL)
        SetGadgetAttrsRefreshTags(gui.window, pane, LISTBROWSER_Labels, ~0UL, TAG_END);

    if (replace && !IsListEmpty(&list->lines)) {
        IListBrowser->FreeListBrowserNode(IExec->RemTail(&list->lines));
    } else if (list->count < gui.prefs.maxLines) {
        list->count++;
    } else if (!replace) {
        IListBrowser->FreeListBrowserNode(IExec->RemHead(&list->lines));
    }
    IExec->AddTail(&list->lines, node);

    if (gui.window != NULL && pane != NULL) {
        uint32 top = 0, total = 0, visible = 0;
        IIntuition->GetAttr(LISTBROWSER_VPropTop, pane, &top);
        IIntuition->GetAttr(LISTBROWSER_VPropTotal, pane, &total);
        IIntuition->GetAttr(LISTBROWSER_VPropVisible, pane, &visible);
        if (top + visible >= total)
            SetGadgetAttrsRefreshTags(gui.window, pane, LISTBROWSER_Labels, &list->lines, LISTBROWSER_Top,
                                      list->count, TAG_END);
        else
            SetGadgetAttrsRefreshTags(gui.window, pane, LISTBROWSER_Labels, &list->lines, TAG_END);
    }
}
