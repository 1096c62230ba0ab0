/*
 * A program that writes its own code and runs it, clearing the CPU's caches as
 * the platform asks a program to, and says what each routine gave. Each
 * routine is "moveq #N,d0; rts": the number tells which version ran.
 *
 *   stores     written by its own stores, changed, then CacheClearU
 *   copied     copied in with CopyMem (the system writes it), changed, then
 *              CacheClearE over the whole address space, as a program
 *              flushes everything with it
 *   stack      copied onto its stack, changed, then CacheClearU
 *   range      two routines on one page, the first changed, then CacheClearE
 *              of its four bytes alone
 */
#include "dos68k.h"
#include "exec68k.h"

typedef ULONG (*Routine)(void);

static char line[200];

static void Say(const char* text)
{
    PutStr(text);
    PutStr("\n");
}

/* moveq #n,d0; rts at code, by the system (CopyMem) or by this program's stores. */
static void Put(unsigned short* code, unsigned n, int copied)
{
    const unsigned short words[2] = {(unsigned short)(0x7000 | n), 0x4E75};
    if (copied) {
        CopyMem(words, code, sizeof words);
    } else {
        volatile unsigned short* v = code;
        v[0] = words[0];
        v[1] = words[1];
    }
}

static ULONG Run(unsigned short* code) { return ((Routine)code)(); }

static void ClearAll(int whole)
{
    if (whole)
        CacheClearE(0, ~0UL, ~0UL);
    else
        CacheClearU();
}

/* Version 1 written at code, the caches cleared, run; then version 2. */
static void TwoVersions(const char* what, unsigned short* code, int copied, int whole)
{
    Put(code, 1, copied);
    ClearAll(whole);
    const ULONG first = Run(code);
    Put(code, 2, copied);
    ClearAll(whole);
    const ULONG second = Run(code);
    FormatLine(line, sizeof line, "%s: %lu then %lu", what, first, second);
    Say(line);
}

/* A page of its own in memory from AllocMem. */
static char* block;
static unsigned short* Page(void)
{
    block = AllocMem(2 * 4096, 0);
    return (unsigned short*)(((ULONG)block + 4095) & ~4095UL);
}

static void Stack(void)
{
    unsigned short code[8];
    TwoVersions("stack", code, 1, 0);
}

static void Range(void)
{
    unsigned short* a = Page();
    unsigned short* b = a + 32;
    Put(a, 1, 1);
    Put(b, 5, 1);
    CacheClearU();
    const ULONG a1 = Run(a), b1 = Run(b);
    Put(a, 2, 1);
    CacheClearE(a, 4, ~0UL);
    const ULONG a2 = Run(a), b2 = Run(b);
    FreeMem(block, 2 * 4096);
    FormatLine(line, sizeof line, "range: %lu and %lu, then %lu and %lu", a1, b1, a2, b2);
    Say(line);
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    (void)wbArg;
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    TwoVersions("stores", Page(), 0, 0);
    FreeMem(block, 2 * 4096);
    TwoVersions("copied", Page(), 1, 1);
    FreeMem(block, 2 * 4096);
    Stack();
    Range();
    CloseLibrary(DOSBase);
    return 0;
}
