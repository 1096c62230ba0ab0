/*
 * quorvgui.library: the words the GUI and its clients speak. The menu strip and
 * the ARexx host's commands, with the flag each ARexx command stands for.
 */
#include "clients.h"

#include "../library/GuiLibrary.h"
#include "../window/window.h"

#include <workbench/workbench.h>

#define UD(n) reinterpret_cast<APTR>(static_cast<std::uintptr_t>(n))
#define TOGGLE (CHECKIT | MENUTOGGLE)

/* A client's menu, the same for both: its items' user data are the 68K
 * client's MENU_68K_* plus offset (0, or MENU_PPC for the PPC client's). */
#define CLIENT_MENU(title, offset)                                                      \
    {NM_TITLE, title, NULL, NM_MENUDISABLED, 0, NULL},                                  \
    {NM_ITEM, "Pause", NULL, TOGGLE, 0, UD(MENU_68K_PAUSE + (offset))},                 \
    {NM_ITEM, NM_BARLABEL, NULL, 0, 0, NULL},                                           \
    {NM_ITEM, "Restart", NULL, 0, 0, UD(MENU_68K_RESTART + (offset))},                  \
    {NM_ITEM, "Benchmark", NULL, 0, 0, UD(MENU_68K_BENCHMARK + (offset))},              \
    {NM_ITEM, "Benchmark All", NULL, 0, 0, UD(MENU_68K_BENCHMARKALL + (offset))},       \
    {NM_ITEM, "Test", NULL, 0, 0, UD(MENU_68K_TEST + (offset))},                        \
    {NM_ITEM, "Configure", NULL, 0, 0, UD(MENU_68K_CONFIG + (offset))},                 \
    {NM_ITEM, NM_BARLABEL, NULL, 0, 0, NULL},                                           \
    {NM_ITEM, "Fetch", NULL, 0, 0, UD(MENU_68K_FETCH + (offset))},                      \
    {NM_ITEM, "Flush", NULL, 0, 0, UD(MENU_68K_FLUSH + (offset))},                      \
    {NM_ITEM, "Update", NULL, 0, 0, UD(MENU_68K_UPDATE + (offset))}

/* Item numbers count the bars; the client menus MENUNUM_68K and MENUNUM_PPC
 * keep "Pause" at ITEMNUM_PAUSE, where "Pause All" finds them. */
const struct NewMenu guiNewMenu[] = {
    {NM_TITLE, "Project", NULL, 0, 0, NULL},
    {NM_ITEM, "Pause All", "P", TOGGLE, 0, UD(MENU_PAUSEALL)},
    {NM_ITEM, NM_BARLABEL, NULL, 0, 0, NULL},
    {NM_ITEM, "Clear Window", "Z", 0, 0, UD(MENU_CLEAR)},
    {NM_ITEM, NM_BARLABEL, NULL, 0, 0, NULL},
    {NM_ITEM, "Hide", "H", 0, 0, UD(MENU_HIDE)},
    {NM_ITEM, NM_BARLABEL, NULL, 0, 0, NULL},
    {NM_ITEM, "About...", "A", 0, 0, UD(MENU_ABOUT)},
    {NM_ITEM, NM_BARLABEL, NULL, 0, 0, NULL},
    {NM_ITEM, "Quit", "Q", 0, 0, UD(MENU_QUIT)},

    CLIENT_MENU("68K Client", 0),

    CLIENT_MENU("PPC Client", int(MENU_PPC)),

    {NM_TITLE, "Settings", NULL, 0, 0, NULL},
    {NM_ITEM, "Preferences...", "S", 0, 0, UD(MENU_PREFS)},

    {NM_END, NULL, NULL, 0, 0, NULL},
};

enum {
    AREXX_QUIT,
    AREXX_HIDE,
    AREXX_SHOW,
    AREXX_PAUSE,
    AREXX_UNPAUSE,
    AREXX_UPDATE,
    AREXX_FETCH,
    AREXX_FLUSH,
    AREXX_RESTART,
};

#define AREXXCMD(name, id) {name, id, ARexxCommandHandler, NULL, 0, NULL, 0, 0, NULL}

/* No command takes arguments; every one answers 0 with no result string. */
struct ARexxCmd arexxCommands[] = {
    AREXXCMD("QUIT", AREXX_QUIT),
    AREXXCMD("HIDE", AREXX_HIDE),
    AREXXCMD("SHOW", AREXX_SHOW),
    AREXXCMD("PAUSE", AREXX_PAUSE),
    AREXXCMD("UNPAUSE", AREXX_UNPAUSE),
    AREXXCMD("UPDATE", AREXX_UPDATE),
    AREXXCMD("FETCH", AREXX_FETCH),
    AREXXCMD("FLUSH", AREXX_FLUSH),
    AREXXCMD("RESTART", AREXX_RESTART),
    {NULL, 0, NULL, NULL, 0, NULL, 0, 0, NULL},
};

/* The flag of each command, by id; HIDE and SHOW have none. */
const uint32 arexxFlagMap[] = {
    CMD_QUIT, 0, 0, CMD_PAUSE, CMD_UNPAUSE, CMD_UPDATE, CMD_FETCH, CMD_FLUSH, CMD_RESTART,
};

/****i* quorvgui.library/ARexxCommandHandler ***********************************
 *
 *  NAME
 *      ARexxCommandHandler -- the function of every ARexx command
 *
 *  FUNCTION
 *      HIDE hides a shown window and SHOW shows a hidden one; every other
 *      command adds its flag to arexxResult. One dispatch may take several
 *      commands, and each was answered 0: all of them count.
 *
 *  INPUTS
 *      command - the table entry of the command received
 *      message - the ARexx message; not used
 *
 ******************************************************************************/
void ARexxCommandHandler(struct ARexxCmd* command, struct RexxMsg* message)
{
    (void)message;
    switch (command->ac_ID) {
    case AREXX_HIDE:
        if (gui.window != NULL)
            HideWindow();
        break;
    case AREXX_SHOW:
        if (gui.winObj != NULL && gui.window == NULL)
            ShowWindow();
        break;
    default:
        if (command->ac_ID < sizeof arexxFlagMap / sizeof arexxFlagMap[0])
            gui.arexxResult |= arexxFlagMap[command->ac_ID];
        break;
    }
}

/****i* quorvgui.library/AppMessageHook ****************************************
 *
 *  NAME
 *      AppMessageHook -- the main window's app message hook
 *
 *  FUNCTION
 *      The window object calls it for each app message at the app port while
 *      it handles its input. The Tools-menu item shows the window again;
 *      other messages are ignored.
 *
 *  RESULT
 *      no meaning
 *
 ******************************************************************************/
uint32 AppMessageHook(struct Hook* hook, APTR object, APTR message)
{
    (void)hook;
    (void)object;
    struct AppMessage* msg = static_cast<struct AppMessage*>(message);
    if (msg != NULL && msg->am_Type == AMTYPE_APPMENUITEM)
        ShowWindow();
    return 0;
}
