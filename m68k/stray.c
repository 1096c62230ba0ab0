/*
 * A 68K client that attaches, writes a line and then does what its argument
 * line names, each a mistake the system must stop it for:
 *   poke ADDR   write a long word at ADDR (hexadecimal), memory it was not given
 *   date ADDR   have dos.library's DateStamp write there
 *   copy ADDR   have exec.library's CopyMem write 12 bytes there
 *   read ADDR   have dos.library's Read put 12 bytes there (from no file: the
 *               buffer is refused before the file is looked at)
 *   datelocal   DateStamp into a local, as it may: writes "dated" and ends with 0
 *   local       use a local of 80,000 bytes, more than its 64 KiB stack
 *   recurse     call itself without end
 * Reaching its end ("not stopped") means the mistake went unnoticed.
 */
#include "dos68k.h"
#include "exec68k.h"
#include "quorvgui68k.h"

static ULONG ParseHex(const char* s)
{
    ULONG v = 0;
    for (;; ++s) {
        const char c = *s;
        if (c >= '0' && c <= '9')
            v = v * 16 + (ULONG)(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = v * 16 + (ULONG)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + (ULONG)(c - 'A' + 10);
        else
            return v;
    }
}

/* The sum of a buffer filled from its end, so that its first write is just
 * below the caller's frame and the last far below. */
static __attribute__((noinline)) ULONG Fill(volatile unsigned char* buffer, ULONG n)
{
    ULONG sum = 0;
    for (ULONG i = n; i--;)
        buffer[i] = (unsigned char)i;
    for (ULONG i = 0; i < n; ++i)
        sum += buffer[i];
    return sum;
}

static __attribute__((noinline)) ULONG BigLocal(void)
{
    volatile unsigned char buffer[80000];
    return Fill(buffer, sizeof buffer);
}

static volatile ULONG bottomless = 0xFFFFFFFF; /* a depth it never reaches */

static __attribute__((noinline)) ULONG Recurse(ULONG depth)
{
    volatile ULONG frame[8];
    if (depth == bottomless)
        return 0;
    frame[depth % 8] = depth;
    return Recurse(depth + 1) + frame[depth % 8];
}

long Main(const char* args, struct WBArg68* wbArg)
{
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase || !GuiOpen(GUI_CPU_68K, 0, wbArg, "68K stray 1.0"))
        return 10;
    GuiConsoleOut(GUI_CPU_68K, "about to stray", 0);

    if (args[0] == 'p' && args[4] == ' ') {
        *(volatile ULONG*)ParseHex(args + 5) = 0xDEADBEEF;
    } else if (args[0] == 'd' && args[4] == ' ') {
        DOSBase = OpenLibrary("dos.library", 36);
        if (!DOSBase)
            return 10;
        DateStamp((struct DateStamp68*)ParseHex(args + 5));
    } else if (args[0] == 'c' && args[4] == ' ') {
        static const char twelve[12] = "eleven+NUL";
        CopyMem(twelve, (void*)ParseHex(args + 5), sizeof twelve);
    } else if (args[0] == 'r' && args[4] == ' ') {
        DOSBase = OpenLibrary("dos.library", 36);
        if (!DOSBase)
            return 10;
        Read(0, (void*)ParseHex(args + 5), 12);
    } else if (StrEqual(args, "datelocal")) {
        struct DateStamp68 now = {0, 0, 0};
        DOSBase = OpenLibrary("dos.library", 36);
        if (!DOSBase || !DateStamp(&now) || (now.ds_Days == 0 && now.ds_Minute == 0 && now.ds_Tick == 0))
            return 10;
        GuiConsoleOut(GUI_CPU_68K, "dated", 0);
        return 0;
    } else if (StrEqual(args, "local")) {
        if (BigLocal() == 0)
            return 5;
    } else if (StrEqual(args, "recurse")) {
        if (Recurse(0) == 0)
            return 5;
    }
    GuiConsoleOut(GUI_CPU_68K, "not stopped", 0);
    return 0;
}
