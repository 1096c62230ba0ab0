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

extern struct Library68* GuiBase;

static inline ULONG GuiOpen(ULONG cpu, void* reserved, struct WBArg68* wbArg, const char* name)
{
    register ULONG d0 __asm__("d0") = cpu;
    register void* a0 __asm__("a0") = reserved;
    register struct WBArg68* a1 __asm__("a1") = wbArg;
    register const char* a2 __asm__("a2") = name;
    register struct Library68* a6 __asm__("a6") = GuiBase;
    __asm__ volatile("jsr -30(%%a6)" : "+r"(d0), "+r"(a0), "+r"(a1) : "r"(a2), "r"(a6) : "d1", "cc", "memory");
    return d0;
}

static inline ULONG GuiClose(void* reserved)
{
    register ULONG d0 __asm__("d0");
    register void* a0 __asm__("a0") = reserved;
    register struct Library68* a6 __asm__("a6") = GuiBase;
    __asm__ volatile("jsr -36(%%a6)" : "=r"(d0), "+r"(a0) : "r"(a6) : "d1", "a1", "cc", "memory");
    return d0;
}

static inline ULONG GuiHandleMsgs(ULONG signals)
{
    register ULONG d0 __asm__("d0") = signals;
    register struct Library68* a6 __asm__("a6") = GuiBase;
    __asm__ volatile("jsr -42(%%a6)" : "+r"(d0) : "r"(a6) : "d1", "a0", "a1", "cc", "memory");
    return d0;
}

/* Only the low word of overwrite counts for a 68K client. */
static inline void GuiConsoleOut(ULONG cpu, const char* text, ULONG overwrite)
{
    register ULONG d0 __asm__("d0") = cpu;
    register const char* a0 __asm__("a0") = text;
    register ULONG d1 __asm__("d1") = overwrite;
    register struct Library68* a6 __asm__("a6") = GuiBase;
    __asm__ volatile("jsr -48(%%a6)" : "+r"(d0), "+r"(a0), "+r"(d1) : "r"(a6) : "a1", "cc", "memory");
}

#endif
