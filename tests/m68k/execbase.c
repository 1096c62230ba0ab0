/*
 * A 68K program that looks at exec as a C runtime's start-up and a program
 * do: SysBase at 4, its fields and lists, the libraries on LibList, and 68K
 * libraries, each part chosen by the first word of its argument line and
 * writing what it found to Output, a line a fact:
 *   base          SysBase: 0 and 4, ThisTask, the library header, AttnFlags,
 *                 the Forbid and Disable counts, the lists, the clocks,
 *                 dos.library on LibList with its version and open count
 *   write0/write4 a store to address 0 or 4
 *   use NAME      the disk library NAME (tests/m68k/testlib.c) opened, used,
 *                 closed, expunged, and opened and expunged again; returns 5
 *                 when it cannot be opened
 *   exp NAME      the disk library NAME opened, closed and expunged
 *   make          a library of its own made with MakeLibrary and InitStruct,
 *                 added, opened, patched with SetFunction and summed;
 *                 SetFunction of a host library and of exec; code written by
 *                 the host run after CacheClearE and CacheClearU
 *   badsum        the jump table of its own library changed without
 *                 SetFunction, then SumLibrary
 *   thistask      ThisTask and TDNestCnt looked at many times, while other
 *                 tasks run at once
 *   initstruct    InitStruct with every kind of command
 *   swap          a function run on a stack of its own, as a start-up swaps
 *                 to the stack it wants: StackSwap there and back
 *   swapwrite     on that stack, DateStamp into a local of the stack left
 *   swapbad       StackSwap with stk_Pointer outside its stack
 *   call N        a call of exec's entry -N, as a program calls it
 */
#include "dos68k.h"
#include "exec68k.h"
#include "execbase68k.h"
#include "process68k.h"

static char line[300];

static void Say(const char* text)
{
    PutStr(text);
    PutStr("\n");
}

static const char* YesNo(int b) { return b ? "yes" : "no"; }

/* An id string up to its line's end. */
static const char* Line(const char* s)
{
    static char text[80];
    unsigned n = 0;
    while (s[n] && s[n] != '\r' && s[n] != '\n' && n < sizeof text - 1)
        text[n] = s[n], ++n;
    text[n] = 0;
    return text;
}

static struct ExecBase68* Exec(void) { return (struct ExecBase68*)SysBase; }

/* The low page, as a program reaches it (the compiler is not told where). */
static volatile ULONG* Low(void)
{
    volatile ULONG* p;
    __asm__ volatile("sub.l %0,%0" : "=a"(p));
    return p;
}

/* Whether a list is well formed: its nodes lead from the head to the tail
 * and back. Gives the number of nodes, or -1. */
static long Nodes(struct List68* list)
{
    long n = 0;
    struct Node68* pred = (struct Node68*)&list->lh_Head;
    for (struct Node68* node = list->lh_Head; node->ln_Succ; node = node->ln_Succ, ++n) {
        if (node->ln_Pred != pred || n > 1000)
            return -1;
        pred = node;
    }
    return list->lh_TailPred == pred && list->lh_Tail == 0 ? n : -1;
}

static struct Library68* OnList(struct List68* list, const char* name)
{
    for (struct Node68* node = list->lh_Head; node->ln_Succ; node = node->ln_Succ)
        if (node->ln_Name && StrEqual(node->ln_Name, name))
            return (struct Library68*)node;
    return 0;
}

static void Base(void)
{
    struct ExecBase68* e = Exec();
    FormatLine(line, sizeof line, "at 0 %lx, at 4 SysBase %s", Low()[0], YesNo(Low()[1] == (ULONG)e && e != 0));
    Say(line);
    FormatLine(line, sizeof line, "ThisTask is FindTask(0) %s", YesNo(e->ThisTask == FindTask(0) && e->ThisTask));
    Say(line);
    FormatLine(line, sizeof line, "[%s] type %d, version %u, revision %u is SoftVer %s, negsize %u, possize %u",
               e->LibNode.lib_Node.ln_Name, e->LibNode.lib_Node.ln_Type, e->LibNode.lib_Version,
               e->LibNode.lib_Revision, YesNo(e->SoftVer == e->LibNode.lib_Revision), e->LibNode.lib_NegSize,
               e->LibNode.lib_PosSize);
    Say(line);
    const unsigned short cpu = (1 << AFB68_68010) | (1 << AFB68_68020);
    const unsigned short fpu = (1 << AFB68_68881) | (1 << AFB68_68882);
    int fpuWorks = 0;
    if (e->AttnFlags & fpu) {
        long five = 0;
        __asm__ volatile("moveq #5,%%d0\n\tfmove.l %%d0,%%fp0\n\tfmove.l %%fp0,%0" : "=d"(five) : : "d0", "fp0");
        fpuWorks = five == 5;
    }
    FormatLine(line, sizeof line, "AttnFlags 68020 %s, 68881/68882 %s, the FPU works %s",
               YesNo((e->AttnFlags & cpu) == cpu), YesNo((e->AttnFlags & fpu) == fpu), YesNo(fpuWorks));
    Say(line);
    const int before = e->TDNestCnt;
    Forbid();
    const int forbidden = e->TDNestCnt;
    Forbid();
    const int nested = e->TDNestCnt;
    Permit();
    Permit();
    FormatLine(line, sizeof line, "TDNestCnt %d, in Forbid %d, nested %d, after %d", before, forbidden, nested,
               e->TDNestCnt);
    Say(line);
    const int idBefore = e->IDNestCnt;
    Disable();
    const int disabled = e->IDNestCnt;
    Enable();
    FormatLine(line, sizeof line, "IDNestCnt %d, in Disable %d, after %d", idBefore, disabled, e->IDNestCnt);
    Say(line);
    struct List68* lists[] = {&e->LibList,  &e->DeviceList, &e->ResourceList,  &e->PortList,
                              &e->TaskReady, &e->TaskWait,   &e->SemaphoreList, &e->MemList};
    int formed = 1;
    for (unsigned i = 0; i < sizeof lists / sizeof lists[0]; ++i)
        formed = formed && Nodes(lists[i]) >= 0;
    FormatLine(line, sizeof line, "lists well formed %s, exec first on LibList %s", YesNo(formed),
               YesNo(e->LibList.lh_Head == &e->LibNode.lib_Node));
    Say(line);
    int typed = 1;
    char* at = AppendStr(line, "LibList:");
    for (struct Node68* n = e->LibList.lh_Head; n->ln_Succ; n = n->ln_Succ) {
        typed = typed && n->ln_Type == 9 && n->ln_Name;
        if (n->ln_Name && at < line + sizeof line - 40)
            at = AppendStr(AppendStr(at, " "), n->ln_Name);
    }
    Say(line);
    FormatLine(line, sizeof line, "every node a named library %s", YesNo(typed));
    Say(line);
    struct Library68* listed = OnList(&e->LibList, "dos.library");
    const unsigned count = listed ? listed->lib_OpenCnt : 0;
    struct Library68* again = OpenLibrary("dos.library", 0);
    FormatLine(line, sizeof line, "dos.library is the one listed %s, version %u, open count +1 %s, [%s]",
               YesNo(again == listed && again == DOSBase), again->lib_Version,
               YesNo(again->lib_OpenCnt == count + 1), Line((char*)again->lib_IdString));
    Say(line);
    CloseLibrary(again);
    FormatLine(line, sizeof line, "closed: open count back %s", YesNo(listed->lib_OpenCnt == count));
    Say(line);
    const unsigned execCount = e->LibNode.lib_OpenCnt;
    struct Library68* exec = OpenLibrary("exec.library", 0);
    FormatLine(line, sizeof line, "exec.library is SysBase %s, open count +1 %s", YesNo(exec == SysBase),
               YesNo(e->LibNode.lib_OpenCnt == execCount + 1));
    Say(line);
    CloseLibrary(exec);
    CloseLibrary(exec); /* not its to close twice */
    FormatLine(line, sizeof line, "closed: open count back %s", YesNo(e->LibNode.lib_OpenCnt == execCount));
    Say(line);
    FormatLine(line, sizeof line, "VBlank %u, power %u, E clock %lu", e->VBlankFrequency, e->PowerSupplyFrequency,
               e->ex_EClockFrequency);
    Say(line);
}

/* The test library's own entries. */
static ULONG Add(struct Library68* lib, ULONG a, ULONG b) { return CALL68K(lib, -30, a, b, 0, 0, 0, 0, 0, 0); }
static ULONG Inits(struct Library68* lib) { return CALL68K(lib, -36, 0, 0, 0, 0, 0, 0, 0, 0); }
static ULONG Opens(struct Library68* lib) { return CALL68K(lib, -42, 0, 0, 0, 0, 0, 0, 0, 0); }

/* 0, or 5 when the library cannot be opened. */
static long Use(const char* name)
{
    struct List68* libs = &Exec()->LibList;
    const int listedBefore = OnList(libs, name) != 0;
    FormatLine(line, sizeof line, "listed before %s, too new %s", YesNo(listedBefore), YesNo(OpenLibrary(name, 3) == 0));
    Say(line);
    struct Library68* lib = OldOpenLibrary(name);
    if (!lib) {
        Say("not opened");
        return 5;
    }
    FormatLine(line, sizeof line, "[%s] version %u.%u [%s] flags %x, listed %s", lib->lib_Node.ln_Name,
               lib->lib_Version, lib->lib_Revision, Line((char*)lib->lib_IdString), lib->lib_Flags,
               YesNo(OnList(libs, name) == lib));
    Say(line);
    FormatLine(line, sizeof line, "Add(21, 23) %lu, inits %lu, open count %u", Add(lib, 21, 23), Inits(lib),
               lib->lib_OpenCnt);
    Say(line);
    struct Library68* second = OpenLibrary(name, 2);
    FormatLine(line, sizeof line, "again the same %s, open count %u, opens %lu", YesNo(second == lib),
               lib->lib_OpenCnt, Opens(lib));
    Say(line);
    CloseLibrary(second);
    const ULONG kept = RemLibrary(lib);
    FormatLine(line, sizeof line, "RemLibrary while open %lu, open count %u, delayed %s, listed %s", kept,
               lib->lib_OpenCnt, YesNo(lib->lib_Flags & LIBF68_DELEXP), YesNo(OnList(libs, name) == lib));
    Say(line);
    CloseLibrary(lib); /* the last close: it goes */
    FormatLine(line, sizeof line, "closed: listed %s", YesNo(OnList(libs, name) != 0));
    Say(line);
    lib = OpenLibrary(name, 0);
    if (!lib) {
        Say("not opened again");
        return 10;
    }
    FormatLine(line, sizeof line, "opened again: inits %lu, opens %lu, open count %u", Inits(lib), Opens(lib),
               lib->lib_OpenCnt);
    Say(line);
    CloseLibrary(lib);
    const ULONG seg = RemLibrary(lib);
    FormatLine(line, sizeof line, "RemLibrary closed: a segment list %s, listed %s", YesNo(seg != 0),
               YesNo(OnList(libs, name) != 0));
    Say(line);
    lib = OpenLibrary(name, 0);
    FormatLine(line, sizeof line, "left open: %s", YesNo(lib != 0));
    Say(line); /* the host closes it when the program ends */
    return 0;
}

/* Any disk library opened, closed and expunged: whether it handed back its
 * segment list and left LibList. */
static long Expunge(const char* name)
{
    struct Library68* lib = OpenLibrary(name, 0);
    if (!lib) {
        Say("not opened");
        return 5;
    }
    const unsigned count = lib->lib_OpenCnt;
    CloseLibrary(lib);
    const ULONG seg = RemLibrary(lib);
    FormatLine(line, sizeof line, "open count %u, RemLibrary: a segment list %s, listed %s", count, YesNo(seg != 0),
               YesNo(OnList(&Exec()->LibList, name) != 0));
    Say(line);
    return 0;
}

/* A library of the program's own: Open counts, Close and Expunge as a
 * library does; Twice is entry -30, replaced by Thrice. */
struct OwnBase {
    struct Library68 lib;
    unsigned short pad;
    ULONG expunged;
};
static struct OwnBase* own;

__asm__("    .text\n"
        "OwnOpen:\n"
        "    addq.w #1,32(%a6)\n"
        "    move.l %a6,%d0\n"
        "    rts\n"
        "OwnClose:\n"
        "    subq.w #1,32(%a6)\n"
        "    moveq #0,%d0\n"
        "    rts\n"
        /* counted, and off LibList as a library takes itself off: Remove */
        "OwnExpunge:\n"
        "    addq.l #1,36(%a6)\n"
        "    move.l %a6,-(%sp)\n"
        "    movea.l %a6,%a1\n"
        "    movea.l SysBase,%a6\n"
        "    jsr -252(%a6)\n"
        "    movea.l (%sp)+,%a6\n"
        "    moveq #0,%d0\n"
        "    rts\n"
        "OwnNull:\n"
        "    moveq #0,%d0\n"
        "    rts\n"
        "    .globl OwnTwice\n"
        "OwnTwice:\n"
        "    add.l %d0,%d0\n"
        "    rts\n"
        "    .globl OwnThrice\n"
        "OwnThrice:\n"
        "    move.l %d0,%d1\n"
        "    add.l %d0,%d0\n"
        "    add.l %d1,%d0\n"
        "    rts\n"
        "    .globl ownVectors\n"
        "ownVectors:\n"
        "    .long OwnOpen, OwnClose, OwnExpunge, OwnNull, OwnTwice, -1\n"
        "    .globl FakeFindTask\n"
        "FakeFindTask:\n"
        "    move.l #0x1234,%d0\n"
        "    rts\n"
        "    .globl FakeOutput\n"
        "FakeOutput:\n"
        "    move.l #0x5678,%d0\n"
        "    rts\n");
extern const ULONG ownVectors[];
void OwnTwice(void);
void OwnThrice(void);
void FakeFindTask(void);
void FakeOutput(void);

static const unsigned char ownInit[] __attribute__((aligned(2))) = {
    0xE0, 0, 0, 8,  9,    0,                   /* ln_Type NT_LIBRARY */
    0xC0, 0, 0, 10, 0,    0, 0, 0,             /* ln_Name, filled in below */
    0xD0, 0, 0, 20, 0,    5,                   /* lib_Version 5 */
    0xE0, 0, 0, 14, LIBF68_SUMUSED, 0,         /* lib_Flags */
    0,    0,
};

static ULONG Twice(struct Library68* lib, ULONG d0) { return CALL68K(lib, -30, d0, 0, 0, 0, 0, 0, 0, 0); }

static struct Library68* MakeOwn(void)
{
    static unsigned char table[sizeof ownInit] __attribute__((aligned(2)));
    static const char name[] = "own.library";
    memcpy(table, ownInit, sizeof table);
    const ULONG at = (ULONG)name;
    table[10] = at >> 24, table[11] = at >> 16, table[12] = at >> 8, table[13] = at;
    own = (struct OwnBase*)MakeLibrary(ownVectors, table, 0, sizeof(struct OwnBase), 0);
    return &own->lib;
}

/* What MakeLibrary took, given back once the library has left LibList. */
static void FreeOwn(struct Library68* lib)
{
    FreeMem((char*)lib - lib->lib_NegSize, lib->lib_NegSize + lib->lib_PosSize);
}

static void Make(void)
{
    struct Library68* lib = MakeOwn();
    /* Its base begins a page, below which its jump table ends: the CPU
     * watches stores to pages that hold code it has translated. */
    FormatLine(line, sizeof line,
               "made: [%s] type %d version %u negsize %u possize %u, entry -30 is Twice %s, base begins a page %s",
               lib->lib_Node.ln_Name, lib->lib_Node.ln_Type, lib->lib_Version, lib->lib_NegSize, lib->lib_PosSize,
               YesNo(*(ULONG*)((char*)lib - 28) == (ULONG)OwnTwice && *(unsigned short*)((char*)lib - 30) == 0x4EF9),
               YesNo((ULONG)lib % 4096 == 0));
    Say(line);
    AddLibrary(lib);
    struct Library68* opened = OpenLibrary("own.library", 5);
    FormatLine(line, sizeof line, "added and opened %s, too new %s, open count %u, Twice(7) %lu",
               YesNo(opened == lib), YesNo(OpenLibrary("own.library", 6) == 0), lib->lib_OpenCnt, Twice(lib, 7));
    Say(line);
    void* old = SetFunction(lib, -30, (void*)OwnThrice);
    FormatLine(line, sizeof line, "SetFunction gave Twice %s, Thrice(7) %lu, changed flag cleared by the sum %s",
               YesNo(old == (void*)OwnTwice), Twice(lib, 7), YesNo(!(lib->lib_Flags & LIBF68_CHANGED)));
    Say(line);
    CloseLibrary(opened);
    const ULONG gone = RemLibrary(lib);
    FormatLine(line, sizeof line, "RemLibrary %lu, expunged %lu, open count %u, listed %s", gone, own->expunged,
               lib->lib_OpenCnt, YesNo(OnList(&Exec()->LibList, "own.library") != 0));
    Say(line);
    FreeOwn(lib);

    /* exec's own entries and a host library's, patched and put back. */
    void* oldFind = SetFunction(SysBase, -294, (void*)FakeFindTask);
    const ULONG faked = (ULONG)FindTask(0);
    SetFunction(SysBase, -294, oldFind);
    FormatLine(line, sizeof line, "FindTask patched %lx, back %s", faked, YesNo(FindTask(0) == Exec()->ThisTask));
    Say(line);
    const BPTR68 out = Output();
    void* oldOut = SetFunction(DOSBase, -60, (void*)FakeOutput);
    const ULONG fakedOut = Output();
    SetFunction(DOSBase, -60, oldOut);
    FormatLine(line, sizeof line, "Output patched %lx, back %s", fakedOut, YesNo(Output() == out));
    Say(line);

    /* Code the host writes (CopyMem) runs once the caches are cleared. It
     * has a page of its own, which no 68K store reaches once it has run: the
     * CPU watches stores to pages that hold code it has translated. */
    static const unsigned short one[2] = {0x7001, 0x4E75}, two[2] = {0x7002, 0x4E75}, three[2] = {0x7003, 0x4E75};
    char* block = AllocMem(3 * 4096, 0);
    unsigned short* code = (unsigned short*)(((ULONG)block + 4095) & ~4095UL);
    ULONG (*run)(void) = (ULONG(*)(void))code;
    CopyMem(one, code, 4);
    const ULONG first = run();
    CopyMem(two, code, 4);
    const ULONG stale = run();
    CacheClearE(code, 4, ~0UL);
    const ULONG cleared = run();
    CopyMem(three, code, 4);
    CacheClearU();
    const ULONG last = run();
    FreeMem(block, 3 * 4096);
    FormatLine(line, sizeof line, "code %lu, written by the host %lu, after CacheClearE %lu, after CacheClearU %lu",
               first, stale, cleared, last);
    Say(line);
}

static void BadSum(void)
{
    struct Library68* lib = MakeOwn();
    AddLibrary(lib);
    *(ULONG*)((char*)lib - 28) = (ULONG)OwnThrice; /* behind SetFunction's back */
    SumLibrary(lib);
    Say("summed");
    RemLibrary(lib);
    FreeOwn(lib);
}

static void OwnTask(void)
{
    struct ExecBase68* e = Exec();
    struct Task68* me = FindTask(0);
    int same = 1, counted = 1;
    for (int i = 0; i < 5000; ++i) {
        same = same && e->ThisTask == me;
        Forbid();
        counted = counted && e->TDNestCnt == 0;
        Permit();
        (void)SetSignal(0, 0); /* a call, as the other task makes them */
    }
    FormatLine(line, sizeof line, "ThisTask [%s] all along %s, in Forbid 0 all along %s", me->tc_Node.ln_Name,
               YesNo(same), YesNo(counted));
    Say(line);
}

static void Initialised(void)
{
    static unsigned char memory[40] __attribute__((aligned(4)));
    /* Every command on an even byte, word and long data too. */
    static const unsigned char table[] __attribute__((aligned(2))) = {
        0x10, 0,    0x11, 0x22,             /* 00 01 0000: a word, next */
        0x11, 0,    0x33, 0x44, 0x55, 0x66, /* 00 01 0001: two words, next */
        0x62, 0xAB,                         /* 01 10 0010: a byte three times, next */
        0xA0, 30,   0x77, 0,                /* 10 10 0000: a byte at offset 30 */
        0x80, 32,   0x01, 0x02, 0x03, 0x04, /* 10 00 0000: a long at offset 32 */
        0xD1, 0,    0,    24,               /* 11 01 0001: two words at offset 24 */
        0x0A, 0x0B, 0x0C, 0x0D,
        0x00,
    };
    memset(memory, 0xEE, sizeof memory);
    InitStruct(table, memory, sizeof memory);
    char* at = AppendStr(line, "memory");
    for (unsigned i = 0; i < sizeof memory; ++i) {
        static const char hex[] = "0123456789abcdef";
        *at++ = ' ';
        *at++ = hex[memory[i] >> 4];
        *at++ = hex[memory[i] & 15];
    }
    *at = 0;
    Say(line);
}

/* ---- StackSwap ---- */

/* fn called on the stack s describes, then back, as a start-up does it: in
 * assembly, as code that addresses its locals through A7 must not see A7
 * move under it. Gives fn's result. */
ULONG OnStack(struct StackSwapStruct68* s, ULONG (*fn)(void));
__asm__("    .text\n"
        "    .globl OnStack\n"
        "OnStack:\n"
        "    movem.l %d2-%d7/%a2-%a6,-(%sp)\n"
        "    movea.l 48(%sp),%a2\n"
        "    movea.l 52(%sp),%a3\n"
        "    movea.l 4.w,%a6\n"
        "    movea.l %a2,%a0\n"
        "    jsr -732(%a6)\n"
        "    jsr (%a3)\n"
        "    move.l %d0,%d2\n"
        "    movea.l 4.w,%a6\n"
        "    movea.l %a2,%a0\n"
        "    jsr -732(%a6)\n"
        "    move.l %d2,%d0\n"
        "    movem.l (%sp)+,%d2-%d7/%a2-%a6\n"
        "    rts\n");

enum { kSwapStack = 8192 };
static struct StackSwapStruct68 swap;
static char* swapBlock;
static ULONG oldLower, oldUpper;
static struct DateStamp68* oldLocal; /* on the stack left */

static struct Task68* Me(void) { return (struct Task68*)FindTask(0); }

/* Where A7 is: a local's address would do, but the compiler may keep it
 * anywhere. */
static ULONG StackPointer(void)
{
    ULONG sp;
    __asm__ volatile("move.l %%sp,%0" : "=d"(sp));
    return sp;
}

static ULONG OnNewStack(void)
{
    const ULONG sp = StackPointer(), lower = (ULONG)swapBlock, upper = lower + kSwapStack;
    struct Task68* me = Me();
    FormatLine(line, sizeof line, "on it: tc_SPLower %s, tc_SPUpper %s, A7 on it %s",
               YesNo((ULONG)me->tc_SPLower == lower), YesNo((ULONG)me->tc_SPUpper == upper),
               YesNo(sp >= lower && sp < upper));
    Say(line);
    FormatLine(line, sizeof line, "the struct holds the old stack: %s %s, stk_Pointer in it %s",
               YesNo((ULONG)swap.stk_Lower == oldLower), YesNo(swap.stk_Upper == oldUpper),
               YesNo((ULONG)swap.stk_Pointer > oldLower && (ULONG)swap.stk_Pointer < oldUpper));
    Say(line);
    if (oldLocal)
        DateStamp(oldLocal);
    /* A call from here, deep in the new stack, returns as well. */
    char buffer[64];
    FormatLine(buffer, sizeof buffer, "%s %ld", "deep", 12345L);
    Say(buffer);
    return 77;
}

static long Swapped(int mode)
{
    struct DateStamp68 stamp;
    swapBlock = AllocMem(kSwapStack, 0);
    if (!swapBlock)
        return 20;
    struct Task68* me = Me();
    oldLower = (ULONG)me->tc_SPLower;
    oldUpper = (ULONG)me->tc_SPUpper;
    oldLocal = mode == 1 ? &stamp : 0;
    swap.stk_Lower = swapBlock;
    swap.stk_Upper = (ULONG)swapBlock + kSwapStack;
    swap.stk_Pointer = mode == 2 ? swapBlock + kSwapStack + 64 : swapBlock + kSwapStack;
    const ULONG result = OnStack(&swap, OnNewStack);
    FormatLine(line, sizeof line, "back: %lu, tc_SPLower %s, tc_SPUpper %s, the struct the new stack again %s %s %s",
               result, YesNo((ULONG)me->tc_SPLower == oldLower), YesNo((ULONG)me->tc_SPUpper == oldUpper),
               YesNo(swap.stk_Lower == swapBlock), YesNo(swap.stk_Upper == (ULONG)swapBlock + kSwapStack),
               YesNo(swap.stk_Pointer == swapBlock + kSwapStack));
    Say(line);
    FreeMem(swapBlock, kSwapStack);
    return 0;
}

static void CallExec(const char* number)
{
    long offset = 0;
    while (*number >= '0' && *number <= '9')
        offset = offset * 10 + (*number++ - '0');
    register char* entry __asm__("a1") = (char*)SysBase - offset;
    __asm__ volatile("move.l %%a6,-(%%sp)\n\tmovea.l 4.w,%%a6\n\tjsr (%0)\n\tmovea.l (%%sp)+,%%a6"
                     : "+a"(entry)
                     :
                     : "d0", "d1", "a0", "memory", "cc");
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)wbArg;
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    long rc = 0;
    if (StrEqual(args, "base"))
        Base();
    else if (StrEqual(args, "write0"))
        Low()[0] = 1;
    else if (StrEqual(args, "write4"))
        Low()[1] = 1;
    else if (args[0] == 'u' && args[1] == 's' && args[2] == 'e' && args[3] == ' ')
        rc = Use(args + 4);
    else if (args[0] == 'e' && args[1] == 'x' && args[2] == 'p' && args[3] == ' ')
        rc = Expunge(args + 4);
    else if (StrEqual(args, "make"))
        Make();
    else if (StrEqual(args, "badsum"))
        BadSum();
    else if (StrEqual(args, "thistask"))
        OwnTask();
    else if (StrEqual(args, "initstruct"))
        Initialised();
    else if (StrEqual(args, "swap"))
        rc = Swapped(0);
    else if (StrEqual(args, "swapwrite"))
        rc = Swapped(1);
    else if (StrEqual(args, "swapbad"))
        rc = Swapped(2);
    else if (args[0] == 'c' && args[1] == 'a' && args[2] == 'l' && args[3] == 'l' && args[4] == ' ')
        CallExec(args + 5);
    else
        return 10;
    CloseLibrary(DOSBase);
    return rc;
}
