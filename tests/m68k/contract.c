/*
 * What a 68K program is promised beyond the library calls, one part per first
 * word of its argument line:
 *   format FILE   writes each case of a FormatLine table to FILE as
 *                 "format<TAB>got<TAB>want", then "end N"
 *   delay TICKS   writes "sleeping" to its pane, sleeps that long in Delay,
 *                 writes "slept", and waits for the Quit
 *   args ...      writes "args [LINE]" to its pane, LINE its whole argument
 *                 line, and waits for the Quit
 *   loadseg FILE  loads FILE with LoadSeg, calls its code, writes "ran N"
 *                 (what the code left in D0) or "refused IoErr N" to its
 *                 pane, unloads it, and waits for the Quit
 *   loadkeep FILE the same, but leaves it loaded
 *   memory        takes a cleared block with AllocMem and another with
 *                 AllocVec, copies between them with CopyMem, writes "memory
 *                 N" (the bytes that came out wrong, 0 for none), frees both,
 *                 then FreeMem of the first again with the wrong size, and
 *                 waits for the Quit
 */
#include "dos68k.h"
#include "exec68k.h"
#include "quorvgui68k.h"

/* Cases of conversions FormatLine does not know, on purpose. */
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-overflow"

static BPTR68 out;
static long cases;
static char line[200];

static void Row(const char* format, const char* got, const char* want)
{
    char* p = AppendStr(AppendStr(AppendStr(AppendStr(AppendStr(line, format), "\t"), got), "\t"), want);
    *p++ = '\n';
    Write(out, line, p - line);
    ++cases;
}

/* Formats into a buffer of its own, of size bytes. */
#define CASE(size, want, format, ...)                                                                         \
    do {                                                                                                      \
        char got_[64];                                                                                        \
        ULONG n_ = FormatLine(got_, size, format, __VA_ARGS__);                                              \
        if (n_ != strlen(got_))                                                                               \
            AppendStr(got_, "(bad length)");                                                                  \
        Row(format, got_, want);                                                                              \
    } while (0)

static void Table(void)
{
    CASE(64, "42", "%d", 42);
    CASE(64, "-42", "%ld", -42L);
    CASE(64, "+42 +0 -3", "%+d %+d %+d", 42, 0, -3);
    CASE(64, " 42 -3", "% d % d", 42, -3);
    CASE(64, "+42", "%+ d", 42);
    CASE(64, "4294967295", "%lu", 0xFFFFFFFFUL);
    CASE(64, "-2147483648", "%ld", (long)0x80000000UL);
    CASE(64, "ff FF 0xff 377", "%lx %lX %#lx %lo", 255UL, 255UL, 255UL, 255UL);
    CASE(64, "[   -5] [-5   ] [-0005]", "[%5d] [%-5d] [%05d]", -5, -5, -5);
    CASE(64, "[+0005] [ 0005]", "[%+05d] [% 05d]", 5, 5);
    CASE(64, "[  007]", "[%5.3d]", 7);
    CASE(64, "[   42]", "[%*d]", 5, 42);
    CASE(64, "[ab] [  abc]", "[%.2s] [%5s]", "abcdef", "abc");
    CASE(64, "(null) [(null)]", "%s [%6s]", (const char*)0, (const char*)0);
    CASE(64, "x [  y]", "%c [%3c]", 'x', 'y');
    CASE(64, "100%", "%d%%", 100);
    CASE(64, "-1 65535 255", "%hd %hu %hhu", 0xFFFF, 0xFFFFF, 0x1FF);
    CASE(64, "1099511627776 -5", "%lld %lld", 1LL << 40, -5LL);
    CASE(64, "0x1f", "%p", (void*)0x1F);
    /* What it does not know: shown as written, the argument taken all the same. */
    CASE(64, "%q 7", "%q %d", 1, 7);
    CASE(64, "%5w 8", "%5w %d", 2, 8);
    CASE(64, "%llq 9", "%llq %d", 3LL, 9);
    CASE(64, "50%", "50%", 0);
    /* A buffer too small cuts the line off, and the count is what was written. */
    CASE(6, "hello", "%s world", "hello");
    CASE(1, "", "%d", 12345);
}

long Main(const char* args, struct WBArg68* wbArg)
{
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    if (args[0] == 'f') {
        out = Open(args + 7, MODE_NEWFILE);
        if (!out)
            return 10;
        Table();
        FormatLine(line, sizeof line, "end %ld\n", cases);
        Write(out, line, (long)strlen(line));
        Close(out);
    } else {
        GuiBase = OpenLibrary("quorvgui.library", 1);
        const ULONG mask = GuiBase ? GuiOpen(GUI_CPU_68K, 0, wbArg, "contract 1.0") : 0;
        if (!mask)
            return 20;
        if (args[0] == 'd') {
            GuiConsoleOut(GUI_CPU_68K, "sleeping", 0);
            Delay((long)ParseNumber(args + 6));
            GuiConsoleOut(GUI_CPU_68K, "slept", 0);
        } else if (args[0] == 'm') {
            unsigned char* dirty = AllocVec(100, MEMF_ANY); /* so that the cleared one is found dirty */
            if (!dirty)
                return 20;
            for (int i = 0; i < 100; ++i)
                dirty[i] = 0xA5;
            FreeVec(dirty);
            unsigned char* a = AllocMem(100, MEMF_CLEAR);
            unsigned char* b = AllocVec(100, MEMF_ANY);
            long wrong = 0;
            if (!a || !b)
                return 20;
            for (int i = 0; i < 100; ++i) {
                wrong += a[i] != 0;
                a[i] = (unsigned char)(i * 7);
            }
            CopyMem(a + 10, b, 90);
            for (int i = 0; i < 90; ++i)
                wrong += b[i] != (unsigned char)((i + 10) * 7);
            FormatLine(line, sizeof line, "memory %ld", wrong);
            GuiConsoleOut(GUI_CPU_68K, line, 0);
            FreeVec(b);
            FreeMem(a, 100);
            a = AllocMem(64, MEMF_ANY);
            FreeMem(a, 60); /* not its size: refused */
            FreeMem(a, 64);
        } else if (args[0] == 'l') {
            const char* name = args;
            while (*name && *name != ' ')
                ++name;
            const BPTR68 seg = LoadSeg(*name ? name + 1 : name);
            if (seg) {
                long (*code)(void) = (long (*)(void))(seg * 4 + 4);
                FormatLine(line, sizeof line, "ran %ld", code());
                if (args[4] == 's')
                    UnLoadSeg(seg);
            } else {
                FormatLine(line, sizeof line, "refused IoErr %ld", IoErr());
            }
            GuiConsoleOut(GUI_CPU_68K, line, 0);
        } else {
            FormatLine(line, sizeof line, "args [%s]", args);
            GuiConsoleOut(GUI_CPU_68K, line, 0);
        }
        while (!(GuiHandleMsgs(Wait(mask)) & CMD_QUIT))
            ;
        GuiClose(0);
        CloseLibrary(GuiBase);
    }
    CloseLibrary(DOSBase);
    return 0;
}
