/*
 * A 68K client that attaches, writes a line and then does what its argument
 * line names, each a fault the system must stop it for:
 *   read, write   touch memory that is not there (no argument: read)
 *   low           write to the read-only low page
 *   illegal       execute an illegal instruction
 *   text          hand GuiConsoleOut a text outside 68K memory
 *   name          hand OpenLibrary a name outside 68K memory
 *   wbarg         hand GuiOpen a WBArg outside 68K memory
 *   missing       call an exec.library entry that 68K programs are not given
 *   file          open a file and a lock, then read memory that is not there
 *                 (the host closes what it left open)
 * Reaching its end ("not stopped") means the fault went unnoticed.
 */
#include "dos68k.h"
#include "exec68k.h"
#include "quorvgui68k.h"

#define NOWHERE 0x00F00000UL /* neither the arena nor the 68K's own memory */

long Main(const char* args, struct WBArg68* wbArg)
{
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase || !GuiOpen(GUI_CPU_68K, 0, wbArg, "68K faulty 1.0"))
        return 10;
    GuiConsoleOut(GUI_CPU_68K, "about to fault", 0);

    if (!*args || StrEqual(args, "read")) {
        return (long)*(volatile ULONG*)NOWHERE;
    } else if (StrEqual(args, "write")) {
        *(volatile ULONG*)NOWHERE = 1;
    } else if (StrEqual(args, "low")) {
        __asm__ volatile("move.l #1,8.w" ::: "memory");
    } else if (StrEqual(args, "illegal")) {
        __asm__ volatile("illegal");
    } else if (StrEqual(args, "text")) {
        GuiConsoleOut(GUI_CPU_68K, (const char*)NOWHERE, 0);
    } else if (StrEqual(args, "name")) {
        OpenLibrary((const char*)NOWHERE, 0);
    } else if (StrEqual(args, "wbarg")) {
        GuiOpen(GUI_CPU_68K, 0, (struct WBArg68*)NOWHERE, "again");
    } else if (StrEqual(args, "missing")) {
        (void)CALL68K(SysBase, -48, 0, 0, 0, 0, 0, 0, 0, 0);
    } else if (StrEqual(args, "file")) {
        DOSBase = OpenLibrary("dos.library", 36);
        if (!DOSBase || !Open("SYS:left open", MODE_NEWFILE) || !Lock("SYS:", SHARED_LOCK))
            return 10;
        return (long)*(volatile ULONG*)NOWHERE;
    }
    GuiConsoleOut(GUI_CPU_68K, "not stopped", 0);
    return 0;
}
