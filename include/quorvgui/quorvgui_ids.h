#ifndef QUORVGUI_QUORVGUI_IDS_H
#define QUORVGUI_QUORVGUI_IDS_H
/* Client ids and command flags of quorvgui.library. */

/* Client ids: also each client's bit in the set of attached clients. */
#define GUI_CPU_68K 1
#define GUI_CPU_PPC 2

/* Command flags returned by GuiHandleMsgs. */
#define CMD_RESTART 0x001
#define CMD_QUIT 0x002
#define CMD_PAUSE 0x004
#define CMD_UNPAUSE 0x008
#define CMD_FETCH 0x010
#define CMD_FLUSH 0x020
#define CMD_UPDATE 0x030 /* CMD_FETCH | CMD_FLUSH */
#define CMD_BENCHMARK 0x040
#define CMD_BENCHMARKALL 0x080
#define CMD_TEST 0x100
#define CMD_CONFIG 0x200

#endif
