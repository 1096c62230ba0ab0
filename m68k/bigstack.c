/*
 * A 68K program that asks for a stack of 200,000 bytes and uses a local of
 * 80,000: it writes "used 80000 bytes" to its pane, waits for Ctrl-C, detaches
 * and ends with 0.
 */
#include "exec68k.h"
#include "quorvgui68k.h"
#include "stack68k.h"

STACK68K(200000);

static __attribute__((noinline)) ULONG Fill(volatile unsigned char* buffer, ULONG n)
{
    ULONG sum = 0;
    for (ULONG i = n; i--;)
        buffer[i] = (unsigned char)i;
    for (ULONG i = 0; i < n; ++i)
        sum += buffer[i];
    return sum;
}

/* The buffer in a function of its own, which calls no library: the call glue
 * must not meet a frame this large. */
static __attribute__((noinline)) ULONG BigLocal(void)
{
    volatile unsigned char buffer[80000];
    return Fill(buffer, sizeof buffer);
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase || !GuiOpen(GUI_CPU_68K, 0, wbArg, "68K big stack 1.0"))
        return 10;
    char line[40];
    const ULONG sum = BigLocal();
    FormatLine(line, sizeof line, "used %lu bytes", 80000UL);
    GuiConsoleOut(GUI_CPU_68K, line, 0);
    Wait(SIGBREAKF_CTRL_C);
    GuiClose(0);
    CloseLibrary(GuiBase);
    return sum == 0 ? 5 : 0; /* the sum of i mod 256 is not 0 */
}
