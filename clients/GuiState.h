#ifndef QUORVGUI_GUISTATE_H
#define QUORVGUI_GUISTATE_H
/*
 * The one record of the GUI, shared by both clients and guarded by the GUI
 * semaphore of the library base. All zero when the library is loaded: no GUI.
 */
#include "../prefs/GuiPrefs.h"

#include <exec/lists.h>
#include <exec/ports.h>
#include <intuition/classusr.h>
#include <utility/hooks.h>

#include <quorvgui/quorvgui_ids.h>

/* The three signals of a client, by role: the port each one wakes it for. */
enum SignalRole {
    SIG_WINDOW, /* the main window's port */
    SIG_APP,    /* the app port: app icon and Tools-menu item */
    SIG_AREXX,  /* the ARexx host's port */
    SIG_ROLES
};

struct ClientSlot {
    struct Task* task;       /* NULL while the slot is free */
    uint32 sigMask;          /* what GuiOpen returned: the three bits OR-ed */
    int8 sigBits[SIG_ROLES]; /* by SignalRole; -1 none */
};

struct ConsoleList {
    struct List lines; /* list-browser nodes, oldest first */
    uint32 count;
};

/* The class and support libraries, in the order they are opened. */
enum {
    CLASSLIB_ICON,
    CLASSLIB_WORKBENCH,
    CLASSLIB_GADTOOLS,
    CLASSLIB_AREXX,
    CLASSLIB_WINDOW,
    CLASSLIB_REQUESTER,
    CLASSLIB_LAYOUT,
    CLASSLIB_LISTBROWSER,
    CLASSLIB_GETFONT,
    CLASSLIB_BUTTON,
    CLASSLIB_CHECKBOX,
    CLASSLIB_INTEGER,
    CLASSLIB_CHOOSER,
    CLASSLIB_LABEL,
    CLASSLIB_COUNT
};

struct ClassLibrary {
    struct Library* base;
    struct Interface* iface;
};

/* The preferences window's gadgets, by id. */
enum {
    GID_FONT = 1,
    GID_MAXLINES = 2,
    GID_CPUTITLES = 3,
    GID_SHOWICON = 4,
    GID_TOOLSMENU = 5,
    GID_HIDDEN = 6,
    GID_POSITION = 7,
    GID_SNAPSHOT = 8,
    GID_SAVE = 13,
    GID_USE = 14,
    GID_CANCEL = 15,
    GID_COUNT = 16
};

struct GuiState {
    /* Clients */
    struct ClientSlot slot68K;
    struct ClientSlot slotPPC;
    uint32 openClients; /* ids of the attached clients OR-ed; 0 while no GUI */
    char clientName[60];

    /* Ownership */
    struct ClientSlot* owner; /* NULL exactly while no GUI exists */
    struct ClientSlot* guest;

    /* Command mailbox */
    uint32 pendingFlags; /* for the guest, not yet fetched */
    uint32 handoverFlags; /* posted for the guest that became the owner, for its next call */
    uint32 arexxResult;

    /* Console lists and panes */
    struct ConsoleList list68K;
    struct ConsoleList listPPC;
    struct Object* layoutObj;
    struct Object* pane68K;
    struct Object* panePPC;

    /* Main window */
    struct Object* winObj;
    struct Window* window; /* NULL while hidden */
    struct Menu* menuStrip;
    APTR visualInfo;       /* held while shown */
    struct Object* arexxObj;
    struct AppMenuItem* appMenuItem;
    struct Hook appMsgHook;
    uint16 hiddenToolType;
    struct DiskObject* icon; /* the building client's icon, for iconifying */

    /* Ports and masks */
    struct MsgPort* winPort;
    struct MsgPort* appPort;
    struct MsgPort* arexxPort;
    uint32 winSigMask;
    uint32 arexxSigMask;

    /* Preferences window */
    struct Object* prefsWinObj;
    struct Window* prefsWindow;
    struct Object* prefsGadgets[GID_COUNT]; /* valid while prefsWinObj exists */

    /* Preferences */
    struct GuiPrefs prefs;
    char fontName[PREFS_FONTNAMESIZE];

    /* Class libraries */
    struct ClassLibrary classLibs[CLASSLIB_COUNT];
};

extern struct GuiState gui;

#endif
