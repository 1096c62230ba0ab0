#ifndef CLASSES_WINDOW_H
#define CLASSES_WINDOW_H
/* The window class: its attributes, positions and the WM_HANDLEINPUT codes. */
#include <reaction/reaction.h>
#include <utility/hooks.h>

#define WINDOW_Dummy (REACTION_Dummy + 0x25000)
#define WINDOW_Window (WINDOW_Dummy + 1)       /* (get) the open window, or NULL */
#define WINDOW_SigMask (WINDOW_Dummy + 2)      /* (get) signals of its ports */
#define WINDOW_MenuStrip (WINDOW_Dummy + 4)
#define WINDOW_Layout (WINDOW_Dummy + 5)       /* the root layout; the window owns it */
#define WINDOW_UserData (WINDOW_Dummy + 6)
#define WINDOW_SharedPort (WINDOW_Dummy + 7)   /* a port shared with other windows */
#define WINDOW_Position (WINDOW_Dummy + 9)     /* WPOS_* */
#define WINDOW_IconifyGadget (WINDOW_Dummy + 10)
#define WINDOW_Icon (WINDOW_Dummy + 11)        /* struct DiskObject* for iconifying */
#define WINDOW_IconTitle (WINDOW_Dummy + 12)
#define WINDOW_AppPort (WINDOW_Dummy + 13)     /* port for app icon and app messages */
#define WINDOW_AppMsgHook (WINDOW_Dummy + 14)  /* called with each message of the app port */
#define WINDOW_FrontBack (WINDOW_Dummy + 15)   /* WT_FRONT, WT_BACK */
#define WINDOW_Iconified (WINDOW_Dummy + 16)   /* (get) */
#define WINDOW_RefWindow (WINDOW_Dummy + 17)   /* struct Window* it belongs with */

#define WPOS_CENTERSCREEN 1
#define WPOS_CENTERMOUSE 2
#define WPOS_TOPLEFT 3

#define WT_FRONT TRUE
#define WT_BACK FALSE

/* Methods */
#define WM_Dummy (0x570000)
#define WM_HANDLEINPUT (WM_Dummy + 1) /* Msg: MethodID, uint16* code */
#define WM_OPEN (WM_Dummy + 2)        /* result: struct Window* or NULL */
#define WM_CLOSE (WM_Dummy + 3)
#define WM_NEWPREFS (WM_Dummy + 4)
#define WM_ICONIFY (WM_Dummy + 5)
#define WM_RETHINK (WM_Dummy + 6)

/* WM_HANDLEINPUT results: class in the upper 16 bits, detail in the lower. */
#define WMHI_LASTMSG 0
#define WMHI_IGNORE 0xFFFFFFFFUL
#define WMHI_GADGETMASK 0xFFFF
#define WMHI_MENUMASK 0xFFFF
#define WMHI_KEYMASK 0xFF
#define WMHI_CLASSMASK 0xFFFF0000UL
#define WMHI_CLOSEWINDOW (1UL << 16)
#define WMHI_GADGETUP (2UL << 16)
#define WMHI_INACTIVE (3UL << 16)
#define WMHI_ACTIVE (4UL << 16)
#define WMHI_NEWSIZE (5UL << 16)
#define WMHI_MENUPICK (6UL << 16)
#define WMHI_MENUHELP (7UL << 16)
#define WMHI_GADGETHELP (8UL << 16)
#define WMHI_ICONIFY (9UL << 16)
#define WMHI_UNICONIFY (10UL << 16)
#define WMHI_RAWKEY (11UL << 16)
#define WMHI_VANILLAKEY (12UL << 16)
#define WMHI_CHANGEWINDOW (13UL << 16)

#endif
