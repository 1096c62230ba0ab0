/*
 * quorvgui.library: the preferences window. It edits the settings record;
 * Save and Use apply it (font and column titles of the panes change at once)
 * and write the settings file, Cancel and the close gadget drop the changes.
 */
#include "prefswindow.h"

#include "../console/console.h"
#include "../library/GuiLibrary.h"
#include "../window/classlibs.h"

#include <classes/requester.h>
#include <classes/window.h>
#include <cstring>
#include <gadgets/button.h>
#include <gadgets/checkbox.h>
#include <gadgets/chooser.h>
#include <gadgets/getfont.h>
#include <gadgets/integer.h>
#include <gadgets/layout.h>
#include <images/label.h>

static CONST_STRPTR positionChoices[] = {"Custom (Snapshot)", "Centre of screen", "Mouse relative", NULL};

#define G(id) gui.prefsGadgets[id]

static struct Object* checkBox(uint32 id, CONST_STRPTR text, uint32 flag, BOOL reports)
{
    if (reports)
        return IIntuition->NewObject(ICheckBoxClass->GetClass(), NULL, GA_ID, id, GA_RelVerify, TRUE, GA_Text, text,
                                     GA_Selected, (gui.prefs.flags & flag) ? TRUE : FALSE, TAG_END);
    return IIntuition->NewObject(ICheckBoxClass->GetClass(), NULL, GA_Text, text, GA_Selected,
                                 (gui.prefs.flags & flag) ? TRUE : FALSE, TAG_END);
}

static struct Object* button(uint32 id, CONST_STRPTR text)
{
    return IIntuition->NewObject(IButtonClass->GetClass(), NULL, GA_ID, id, GA_RelVerify, TRUE, GA_Text, text,
                                 TAG_END);
}

static struct Object* label(CONST_STRPTR text)
{
    return IIntuition->NewObject(ILabelClass->GetClass(), NULL, LABEL_Text, text, TAG_END);
}

static struct Object* group(CONST_STRPTR title, uint32 orientation)
{
    return IIntuition->NewObject(ILayout->GetClass(), NULL, LAYOUT_Orientation, orientation, LAYOUT_Label, title,
                                 LAYOUT_BevelStyle, BVS_GROUP, LAYOUT_SpaceOuter, TRUE, LAYOUT_SpaceInner, TRUE,
                                 TAG_END);
}

/* Drops a gadget that nothing will own, and its place in prefsGadgets. */
static void dropLoose(struct Object* object)
{
    if (object == NULL)
        return;
    for (int i = 0; i < GID_COUNT; i++)
        if (G(i) == object)
            G(i) = NULL;
    IIntuition->DisposeObject(object);
}

/* Adds children to a layout: each child with its attributes, as one tag list.
 * Without the layout, the children and their labels are disposed of instead. */
template <class... A> static void add(struct Object* layout, A... tags)
{
    if (layout != NULL) {
        IIntuition->SetAttrs(layout, tags..., TAG_END);
        return;
    }
    std::uintptr_t words[] = {qv_tags::Word(tags)...};
    for (std::size_t i = 0; i + 1 < sizeof words / sizeof words[0]; i += 2)
        if (words[i] == LAYOUT_AddChild || words[i] == CHILD_Label)
            dropLoose(reinterpret_cast<struct Object*>(words[i + 1]));
}

/****i* quorvgui.library/OpenPrefsWindow ***************************************
 *
 *  NAME
 *      OpenPrefsWindow -- open the preferences window, or raise it
 *
 *  FUNCTION
 *      Builds the window afresh from the settings as they are now and opens it
 *      centred on the screen; when it exists already, brings it to the front
 *      and activates it. A window object that cannot be made leaves the window
 *      closed; the next pick tries again.
 *
 *  INPUTS
 *      screenTitle - shown in the screen's title bar while it is active
 *
 ******************************************************************************/
void OpenPrefsWindow(CONST_STRPTR screenTitle)
{
    if (gui.prefsWinObj != NULL) {
        IIntuition->SetAttrs(gui.prefsWinObj, WINDOW_FrontBack, WT_FRONT, TAG_END);
        if (gui.prefsWindow != NULL)
            IIntuition->ActivateWindow(gui.prefsWindow);
        return;
    }

    for (int i = 0; i < GID_COUNT; i++)
        G(i) = NULL;
    G(GID_FONT) = IIntuition->NewObject(IGetFontClass->GetClass(), NULL, GA_ID, GID_FONT, GA_RelVerify, TRUE,
                                        GETFONT_TextAttr, &gui.prefs.font, TAG_END);
    G(GID_MAXLINES) = IIntuition->NewObject(IIntegerClass->GetClass(), NULL, INTEGER_Number, gui.prefs.maxLines,
                                            INTEGER_Minimum, 0, INTEGER_Maximum, 9999, INTEGER_MaxChars, 5, TAG_END);
    G(GID_CPUTITLES) = checkBox(GID_CPUTITLES, "Show _CPU Tit_les", PREF_CPUTITLES, FALSE);
    G(GID_SHOWICON) = checkBox(GID_SHOWICON, "Show _Icon", PREF_SHOWICON, TRUE);
    G(GID_TOOLSMENU) = checkBox(GID_TOOLSMENU, "_Tools Menu", PREF_TOOLSMENU, TRUE);
    G(GID_HIDDEN) = checkBox(GID_HIDDEN, "_Hidden on Startup", PREF_HIDDEN, FALSE);
    G(GID_POSITION) = IIntuition->NewObject(IChooserClass->GetClass(), NULL, CHOOSER_LabelArray, positionChoices,
                                            CHOOSER_Selected, gui.prefs.position, TAG_END);
    G(GID_SNAPSHOT) = checkBox(GID_SNAPSHOT, "S_napshot", PREF_SNAPSHOT, FALSE);
    G(GID_SAVE) = button(GID_SAVE, "_Save");
    G(GID_USE) = button(GID_USE, "_Use");
    G(GID_CANCEL) = button(GID_CANCEL, "_Cancel");

    struct Object* console = group("Console", LAYOUT_ORIENT_VERT);
    add(console, LAYOUT_AddChild, G(GID_FONT), CHILD_Label, label("_Font"),
        LAYOUT_AddChild, G(GID_MAXLINES), CHILD_Label, label("_Max. Lines"),
        LAYOUT_AddChild, G(GID_CPUTITLES));
    struct Object* hide = group("Hide", LAYOUT_ORIENT_VERT);
    add(hide, LAYOUT_AddChild, G(GID_SHOWICON), LAYOUT_AddChild, G(GID_TOOLSMENU), LAYOUT_AddChild, G(GID_HIDDEN));
    struct Object* top = IIntuition->NewObject(ILayout->GetClass(), NULL, LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ,
                                               LAYOUT_SpaceInner, TRUE, TAG_END);
    add(top, LAYOUT_AddChild, console, LAYOUT_AddChild, hide, CHILD_WeightedWidth, 70);
    struct Object* window = group("Window", LAYOUT_ORIENT_HORIZ);
    add(window, LAYOUT_AddChild, G(GID_POSITION), CHILD_Label, label("Initial _Position"),
        LAYOUT_AddChild, G(GID_SNAPSHOT));
    struct Object* buttons = IIntuition->NewObject(ILayout->GetClass(), NULL, LAYOUT_Orientation,
                                                   LAYOUT_ORIENT_HORIZ, LAYOUT_SpaceInner, TRUE, TAG_END);
    add(buttons, LAYOUT_AddChild, G(GID_SAVE), CHILD_WeightedWidth, 0,
        LAYOUT_AddChild, G(GID_USE), CHILD_WeightedWidth, 0,
        LAYOUT_AddChild, G(GID_CANCEL), CHILD_WeightedWidth, 0);
    struct Object* root = IIntuition->NewObject(ILayout->GetClass(), NULL, LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
                                                LAYOUT_SpaceOuter, TRUE, LAYOUT_SpaceInner, TRUE, TAG_END);
    add(root, LAYOUT_AddChild, top, LAYOUT_AddChild, window, LAYOUT_AddChild, buttons, CHILD_WeightedHeight, 0);
    if (root == NULL) {
        // add() has disposed of the pieces, and the groups their gadgets: none
        // may be named after them. The window stays closed.
        for (int i = 0; i < GID_COUNT; i++)
            G(i) = NULL;
        return;
    }

    gui.prefsWinObj = IIntuition->NewObject(IWindowClass->GetClass(), NULL,
                                            WA_Title, "GUI Preferences",
                                            WA_ScreenTitle, screenTitle,
                                            WA_SizeGadget, TRUE,
                                            WA_SizeBBottom, TRUE,
                                            WA_DragBar, TRUE,
                                            WA_DepthGadget, TRUE,
                                            WA_CloseGadget, TRUE,
                                            WA_Activate, TRUE,
                                            WA_NoCareRefresh, TRUE,
                                            WINDOW_SharedPort, gui.winPort,
                                            WINDOW_Position, WPOS_CENTERSCREEN,
                                            WINDOW_RefWindow, gui.window,
                                            WINDOW_Layout, root,
                                            TAG_END);
    if (gui.prefsWinObj == NULL) {
        IIntuition->DisposeObject(root); // and with it everything made above
        for (int i = 0; i < GID_COUNT; i++)
            G(i) = NULL;
        return;
    }
    gui.prefsWindow = reinterpret_cast<struct Window*>(IIntuition->IDoMethod(gui.prefsWinObj, WM_OPEN, NULL));
}

/****i* quorvgui.library/ClosePrefsWindow **************************************
 *
 *  NAME
 *      ClosePrefsWindow -- close the preferences window, dropping its changes
 *
 *  FUNCTION
 *      Closes the window if it is open and disposes of its object, which
 *      disposes of its gadgets. Does nothing when there is none.
 *
 ******************************************************************************/
void ClosePrefsWindow(void)
{
    if (gui.prefsWindow != NULL) {
        IIntuition->IDoMethod(gui.prefsWinObj, WM_CLOSE, NULL);
        gui.prefsWindow = NULL;
    }
    if (gui.prefsWinObj != NULL) {
        IIntuition->DisposeObject(gui.prefsWinObj);
        gui.prefsWinObj = NULL;
        // Its gadgets went with it: none may be named after it.
        for (int i = 0; i < GID_COUNT; i++)
            G(i) = NULL;
    }
}

static uint32 selected(struct Object* gadget)
{
    uint32 value = 0;
    IIntuition->GetAttr(GA_Selected, gadget, &value);
    return value;
}

static void takeFlag(uint32 gadgetId, uint32 flag)
{
    if (selected(G(gadgetId)))
        gui.prefs.flags |= flag;
    else
        gui.prefs.flags &= ~flag;
}

/****i* quorvgui.library/ApplyPrefsGadgets *************************************
 *
 *  NAME
 *      ApplyPrefsGadgets -- take the preferences window's settings
 *
 *  FUNCTION
 *      Copies the gadgets into the settings record. A new font (by name,
 *      without regard to case, or by height; its style is never taken) and
 *      the column titles change both panes at once; the rest takes effect
 *      later. With Snapshot set, the main window's place and inner size are
 *      stored too.
 *
 ******************************************************************************/
void ApplyPrefsGadgets(void)
{
    struct TextAttr* chosen = NULL;
    IIntuition->GetAttr(GETFONT_TextAttr, G(GID_FONT), &chosen);
    if (chosen != NULL && chosen->ta_Name != NULL &&
        (IUtility->Stricmp(chosen->ta_Name, gui.fontName) != 0 || chosen->ta_YSize != gui.prefs.font.ta_YSize)) {
        std::strncpy(gui.fontName, chosen->ta_Name, PREFS_MAXFONTNAME);
        gui.fontName[PREFS_MAXFONTNAME] = '\0';
        gui.prefs.font.ta_Name = gui.fontName;
        gui.prefs.font.ta_YSize = chosen->ta_YSize;
        SetGadgetAttrsRefreshTags(gui.window, gui.pane68K, GA_TextAttr, &gui.prefs.font, TAG_END);
        SetGadgetAttrsRefreshTags(gui.window, gui.panePPC, GA_TextAttr, &gui.prefs.font, TAG_END);
    }

    uint32 titles = selected(G(GID_CPUTITLES)) ? PREF_CPUTITLES : 0;
    if (titles != (gui.prefs.flags & PREF_CPUTITLES)) {
        gui.prefs.flags = (gui.prefs.flags & ~PREF_CPUTITLES) | titles;
        SetGadgetAttrsRefreshTags(gui.window, gui.pane68K, LISTBROWSER_ColumnTitles, titles ? TRUE : FALSE, TAG_END);
        SetGadgetAttrsRefreshTags(gui.window, gui.panePPC, LISTBROWSER_ColumnTitles, titles ? TRUE : FALSE, TAG_END);
        ILayout->RethinkLayout(gui.layoutObj, gui.window, NULL, TRUE);
    }

    uint32 number = gui.prefs.maxLines;
    IIntuition->GetAttr(INTEGER_Number, G(GID_MAXLINES), &number);
    gui.prefs.maxLines = static_cast<uint16>(number);
    takeFlag(GID_SHOWICON, PREF_SHOWICON);
    takeFlag(GID_TOOLSMENU, PREF_TOOLSMENU);
    takeFlag(GID_HIDDEN, PREF_HIDDEN);
    uint32 position = gui.prefs.position;
    IIntuition->GetAttr(CHOOSER_Selected, G(GID_POSITION), &position);
    gui.prefs.position = static_cast<uint16>(position);
    takeFlag(GID_SNAPSHOT, PREF_SNAPSHOT);

    if ((gui.prefs.flags & PREF_SNAPSHOT) && gui.window != NULL) {
        gui.prefs.left = static_cast<uint16>(gui.window->LeftEdge);
        gui.prefs.top = static_cast<uint16>(gui.window->TopEdge);
        gui.prefs.width = static_cast<uint16>(gui.window->GZZWidth);
        gui.prefs.height = static_cast<uint16>(gui.window->GZZHeight);
    }
}

/* Unchecking one of the two hide options while the other is off turns the
 * other on, so that a hidden window can always be brought back. */
static void keepAWayBack(uint32 other)
{
    if (!selected(G(other)))
        SetGadgetAttrsRefreshTags(gui.prefsWindow, G(other), GA_Selected, TRUE, TAG_END);
}

/* Tells the user that the settings could not be written to one file (or
 * two), which keeps what it held: a requester over the main window, as the
 * About requester is, that returns once answered. */
static void tellNotSaved(CONST_STRPTR first, CONST_STRPTR second)
{
    std::uintptr_t args[3] = {reinterpret_cast<std::uintptr_t>(first),
                              reinterpret_cast<std::uintptr_t>(second != NULL ? " and " : ""),
                              reinterpret_cast<std::uintptr_t>(second != NULL ? second : "")};
    struct Object* req = IIntuition->NewObject(IRequesterClass->GetClass(), NULL,
                                               REQ_TitleText, "GUI Preferences",
                                               REQ_Type, REQTYPE_INFO,
                                               REQ_GadgetText, "_OK",
                                               REQ_BodyText, "The settings could not be saved to %s%s%s.\n"
                                                             "The settings saved there before are kept.",
                                               REQ_VarArgs, args,
                                               TAG_END);
    if (req == NULL)
        return;
    IIntuition->IDoMethod(req, RM_OPENREQ, NULL, gui.window, NULL);
    IIntuition->DisposeObject(req);
}

/****i* quorvgui.library/HandlePrefsEvents *************************************
 *
 *  NAME
 *      HandlePrefsEvents -- handle the preferences window's input
 *
 *  FUNCTION
 *      Handles every event waiting for the window, in order, then closes it
 *      when one of them asked for that: the font button opens the font
 *      requester, Save applies and writes ENVARC: then ENV:, Use applies and
 *      writes ENV:, Cancel and the close gadget only close. A file that
 *      could not be written keeps what it held, and a requester says so once
 *      the window is closed. Nothing to do while the window is not open.
 *      Gives no command flags.
 *
 ******************************************************************************/
void HandlePrefsEvents(void)
{
    if (gui.prefsWinObj == NULL)
        return;
    BOOL close = FALSE, failedArc = FALSE, failedEnv = FALSE;
    uint16 code = 0;
    std::uintptr_t input;
    while ((input = IIntuition->IDoMethod(gui.prefsWinObj, WM_HANDLEINPUT, &code)) != WMHI_LASTMSG) {
        switch (input & WMHI_CLASSMASK) {
        case WMHI_CLOSEWINDOW:
            close = TRUE;
            break;
        case WMHI_GADGETUP:
            switch (input & WMHI_GADGETMASK) {
            case GID_FONT:
                IIntuition->IDoMethod(G(GID_FONT), GFONT_REQUEST, gui.prefsWindow);
                break;
            case GID_SHOWICON:
                if (code == 0)
                    keepAWayBack(GID_TOOLSMENU);
                break;
            case GID_TOOLSMENU:
                if (code == 0)
                    keepAWayBack(GID_SHOWICON);
                break;
            case GID_SAVE:
                ApplyPrefsGadgets();
                // A failure on ENVARC: does not keep ENV: from being written.
                failedArc = !SavePrefs(PREFS_ENVARCFILE);
                failedEnv = !SavePrefs(PREFS_ENVFILE);
                close = TRUE;
                break;
            case GID_USE:
                ApplyPrefsGadgets();
                failedEnv = !SavePrefs(PREFS_ENVFILE);
                close = TRUE;
                break;
            case GID_CANCEL:
                close = TRUE;
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    if (close)
        ClosePrefsWindow();
    if (failedArc || failedEnv)
        tellNotSaved(failedArc ? PREFS_ENVARCFILE : PREFS_ENVFILE, failedArc && failedEnv ? PREFS_ENVFILE : NULL);
}
