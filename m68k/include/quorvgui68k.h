#ifndef QUORVGUI68K_H
#define QUORVGUI68K_H
/* quorvgui.library for 68K clients: the four entries after the standard ones,
 * with the base in GuiBase. */
#include "exec68k.h"

#include <quorvgui/quorvgui_ids.h>

/* A Workbench argument as the 68K sees it: the drawer's lock and the name. */
struct WBArg68 {
    ULONG wa_Lock;
    char* wa_Name;
};

/* The library's base: a client opens it into GuiBase (declared here, defined
 * in lib68k.c; a client may define it itself). */
extern struct Library68* GuiBase;

static inline ULONG GuiOpen(ULONG cpu, void* reserved, struct WBArg68* wbArg, const char* name)
{
    return CALL68K(GuiBase, -30, cpu, 0, 0, 0, reserved, wbArg, name);
}

static inline ULONG GuiClose(void* reserved) { return CALL68K(GuiBase, -36, 0, 0, 0, 0, reserved, 0, 0); }

static inline ULONG GuiHandleMsgs(ULONG signals) { return CALL68K(GuiBase, -42, signals, 0, 0, 0, 0, 0, 0); }

/* Only the low word of overwrite counts for a 68K client. */
static inline void GuiConsoleOut(ULONG cpu, const char* text, ULONG overwrite)
{
    (void)CALL68K(GuiBase, -48, cpu, overwrite, 0, 0, text, 0, 0);
}

#endif
