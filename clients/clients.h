#ifndef QUORVGUI_CLIENTS_H
#define QUORVGUI_CLIENTS_H
/* Client slots and ownership; the command vocabulary. */
#include "GuiState.h"

#include <classes/arexx.h>
#include <libraries/gadtools.h>

#include <quorvgui/quorvgui.h>

/* The main interface's four functions as its description declares them
 * (GUI_FUNCS), each taking the interface first: GuiOpen and GuiClose here,
 * GuiHandleMsgs in messages.cpp, GuiConsoleOut in console/. */
#define GUI_SELF_PARAMS(...) (struct GuiIFace * Self __VA_OPT__(, ) __VA_ARGS__)
#define GUI_PROTOTYPE(R, N, P, A) R N GUI_SELF_PARAMS P;
GUI_FUNCS(GUI_PROTOTYPE)

void FreeSlotSignals(struct ClientSlot* slot);
void UpdateClientMenus(void);

/* The strip's menus by number, and the item both client menus keep first,
 * where "Pause All" finds it. */
enum { MENUNUM_PROJECT, MENUNUM_68K, MENUNUM_PPC, MENUNUM_SETTINGS };
enum { ITEMNUM_PAUSE = 0 };

/* The user data of the menu strip's items, by what each does. A client's
 * items "Restart" to "Update" follow its "Pause" in the order of
 * clientItemFlags; the PPC client's are the 68K client's plus MENU_PPC. */
enum { MENU_PPC = 10 };
enum MenuUserData {
    MENU_PAUSEALL = 1,
    MENU_HIDE = 2,
    MENU_ABOUT = 3,
    MENU_QUIT = 4,
    MENU_CLEAR = 5,

    MENU_68K_PAUSE = 6,
    MENU_68K_RESTART = 7,
    MENU_68K_BENCHMARK = 8,
    MENU_68K_BENCHMARKALL = 9,
    MENU_68K_TEST = 10,
    MENU_68K_CONFIG = 11,
    MENU_68K_FETCH = 12,
    MENU_68K_FLUSH = 13,
    MENU_68K_UPDATE = 14,

    MENU_PPC_PAUSE = MENU_68K_PAUSE + MENU_PPC,
    MENU_PPC_RESTART = MENU_68K_RESTART + MENU_PPC,
    MENU_PPC_BENCHMARK = MENU_68K_BENCHMARK + MENU_PPC,
    MENU_PPC_BENCHMARKALL = MENU_68K_BENCHMARKALL + MENU_PPC,
    MENU_PPC_TEST = MENU_68K_TEST + MENU_PPC,
    MENU_PPC_CONFIG = MENU_68K_CONFIG + MENU_PPC,
    MENU_PPC_FETCH = MENU_68K_FETCH + MENU_PPC,
    MENU_PPC_FLUSH = MENU_68K_FLUSH + MENU_PPC,
    MENU_PPC_UPDATE = MENU_68K_UPDATE + MENU_PPC,

    MENU_PREFS = 26,
};

/* The menu strip and the ARexx host's commands. */
extern const struct NewMenu guiNewMenu[];
extern struct ARexxCmd arexxCommands[];
extern const uint32 arexxFlagMap[];

#define AREXX_HOSTNAME "QUORV"
#define AREXX_PORTNAME "QUORV.1"

void ARexxCommandHandler(struct ARexxCmd* command, struct RexxMsg* message);
uint32 AppMessageHook(struct Hook* hook, APTR object, APTR message);

#endif
