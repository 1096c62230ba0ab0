/*
 * quorvgui.library: the console panes, one read-only list per attached client.
 */
#include "console.h"

#include "../library/GuiLibrary.h"
#include "../window/classlibs.h"

#include <gadgets/listbrowser.h>

static const struct ColumnInfo columns68K[] = {{100, "M68K", 0}, {-1, NULL, 0}};
static const struct ColumnInfo columnsPPC[] = {{100, "PowerPC", 0}, {-1, NULL, 0}};

/****** quorvgui.library/NewConsoleGadget **************************************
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

/****** quorvgui.library/SetGadgetAttrsRefresh *********************************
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
