/*
 * A 68K program that looks at its process and calls the exec and dos entries
 * a C runtime and a small CLI program use, one part per first word of its
 * argument line, each writing what it found to Output, a line a fact:
 *   fields        the Process record as the start-up code found it
 *   noreply       forgets its Workbench start-up message, so that it is never
 *                 replied
 *   entries       each entry called, with its result
 *   echo ...      "args [LINE]" (LINE the argument line Main got), then a
 *                 line read from Input written back as "read [LINE]"
 *   exit N        returns N
 *   fail N E      returns N with IoErr E, as a command that failed leaves it
 *   missing       calls dos.library's -240, which 68K programs are not given
 *   badformat     RawDoFmt of a %s whose string lies outside 68K memory
 *   badprintf     the same through VPrintf
 *   badputstr     PutStr(NULL)
 *   bad ENTRY     ENTRY (getmsg, waitport, replymsg, putchproc, writechars,
 *                 putstr) handed what the host will not follow: a port or
 *                 message in exec's base, which 68K code may not write, or a
 *                 buffer, string or procedure outside 68K memory
 *   crash         reads a long word outside 68K memory
 *   permit        a Permit without a Forbid
 */
#include "dos68k.h"
#include "exec68k.h"
#include "process68k.h"
#include "quorvgui68k.h"

/* Runs one small probe of its process, exec or dos, picked by comparing the argument line in Main,
   and reports in plain text lines on Output. Main opens dos.library before anything else, since
   the printing and the probes call through DOSBase, and closes it once the chosen part has
   returned. Fields, Entries and Echo build each report in the one shared buffer and pass it to Say
   before the next is formatted over it. The parts that hand over bad values print "went on" if the
   call comes back. An argument line that matches no part gives return code 10. */
long StartUp(const char* line, ULONG length);

/* Shared by the reports, so a text must be printed before the next is built. FormatLine is told
   its size, but AppendStr and Escaped are not: what goes through them has to fit in 300 bytes. */
static char line[300];

static void Say(const char* text)
{
    PutStr(text);
    PutStr("\n");
}

static const char* YesNo(int b) { return b ? "yes" : "no"; }

/* The text of a string with its newlines shown as \n. */
static char* Escaped(char* out, const char* s)
{
    /* Each newline takes two characters in out, so out needs room for twice the length of s and a
       zero. */
    for (; *s; ++s) {
        if (*s == '\n') {
            *out++ = '\\';
            *out++ = 'n';
        } else {
            *out++ = *s;
        }
    }
    *out = 0;
    /* Points at the closing zero, so that AppendStr can go on from there. */
    return out;
}

/* Whether address lies in the code of the segment list's first segment. */
static int InFirstSegment(ULONG segList, ULONG address)
{
    /* A segment pointer leads to the next-segment word; the size lies 4 bytes before it and the
       code starts 4 bytes after. With seg 0x1000 and size 0x100 the allocation begins at 0xFFC,
       and the code runs from 0x1004 up to, not including, 0x10FC. */
    ULONG seg = (ULONG)BADDR68(segList);
    ULONG size = *(ULONG*)(seg - 4); /* the allocation: the size and next words included */
    return address >= seg + 4 && address < seg - 4 + size;
}

static void Fields(const char* args)
{
    struct Process68* me = (struct Process68*)FindTask(0);
    struct CommandLineInterface68* cli = BADDR68(me->pr_CLI);
    /* Exists for its address alone, which must lie between the task's stack bounds. */
    char local = 0;
    FormatLine(line, sizeof line, "cli %s, node type %d", YesNo(me->pr_CLI != 0), me->pr_Task.tc_Node.ln_Type);
    Say(line);
    /* A process started from a shell has a CLI structure; without one the facts come from the
       Workbench message instead. */
    if (cli) {
        /* A BCPL string: the length is in the first byte, the characters follow, and no zero is
           relied on. The length is at most 255, so text holds it with the zero added here. */
        const unsigned char* name = BADDR68(cli->cli_CommandName);
        char text[256];
        memcpy(text, name + 1, name[0]);
        text[name[0]] = 0;
        FormatLine(line, sizeof line, "command [%s]", text);
        Say(line);
        FormatLine(line, sizeof line, "module holds the code %s", YesNo(InFirstSegment(cli->cli_Module, (ULONG)&StartUp)));
        Say(line);
        FormatLine(line, sizeof line, "cli streams %s",
                   YesNo(cli->cli_StandardInput == me->pr_CIS && cli->cli_CurrentInput == me->pr_CIS &&
                         cli->cli_StandardOutput == me->pr_COS && cli->cli_CurrentOutput == me->pr_COS));
        Say(line);
        /* cli_DefaultStack counts long words, so 1024 there is printed as 4096 bytes. */
        FormatLine(line, sizeof line, "cli stack %ld", cli->cli_DefaultStack * 4);
        Say(line);
    } else {
        /* May be null, so each use below tests it first; -1 arguments in the report means there
           was no message. */
        struct WBStartup68* wb = WBenchMsg;
        FormatLine(line, sizeof line, "startup on the port %s, %ld argument, icon [%s], segment holds the code %s",
                   YesNo(wb && wb->sm_Process == &me->pr_MsgPort), wb ? wb->sm_NumArgs : -1L,
                   wb ? wb->sm_ArgList->wa_Name : "", YesNo(wb && InFirstSegment(wb->sm_Segment, (ULONG)&StartUp)));
        Say(line);
    }
    FormatLine(line, sizeof line, "stack %ld, holds the locals %s, pr_StackSize %ld",
               (long)((char*)me->pr_Task.tc_SPUpper - (char*)me->pr_Task.tc_SPLower),
               YesNo(&local >= (char*)me->pr_Task.tc_SPLower && &local < (char*)me->pr_Task.tc_SPUpper),
               me->pr_StackSize);
    Say(line);
    FormatLine(line, sizeof line, "streams %s",
               YesNo(me->pr_CIS && me->pr_COS && me->pr_CIS == Input() && me->pr_COS == Output()));
    Say(line);
    /* CurrentDir hands back the lock it replaces, so setting 0 is the way to read it. It is put
       back at once, because the Lock of here.txt below is relative to it. */
    BPTR68 dir = CurrentDir(0);
    CurrentDir(dir);
    BPTR68 here = Lock("here.txt", SHARED_LOCK);
    FormatLine(line, sizeof line, "current dir %s, set %s, here.txt %s", YesNo(dir == me->pr_CurrentDir),
               YesNo(dir != 0), YesNo(here != 0));
    Say(line);
    UnLock(here);
    AppendStr(Escaped(AppendStr(line, "arguments ["), me->pr_Arguments ? me->pr_Arguments : ""), "]");
    Say(line);
    FormatLine(line, sizeof line, "GetArgStr is pr_Arguments %s, Main's [%s]", YesNo(GetArgStr() == me->pr_Arguments),
               args);
    Say(line);
    /* Raises a signal on the task itself, so that the received signals printed below have a known
       bit set: Ctrl-F is bit 15, 0x8000. */
    SetSignal(SIGBREAKF_CTRL_F, SIGBREAKF_CTRL_F);
    struct Task68* task = FindTask(0); /* the signal words as they are now */
    FormatLine(line, sizeof line, "task [%s], signals allocated %lx, received %lx", task->tc_Node.ln_Name,
               task->tc_SigAlloc, task->tc_SigRecvd);
    /* Takes the raised bit away again, so that it is not left pending after the report. */
    SetSignal(0, SIGBREAKF_CTRL_F);
    Say(line);
    struct MsgPort68* port = &me->pr_MsgPort;
    FormatLine(line, sizeof line, "port signals the task %s, bit %d, empty %s",
               YesNo(port->mp_SigTask == &me->pr_Task && port->mp_Flags == 0), port->mp_SigBit,
               YesNo(GetMsg(port) == 0));
    Say(line);
}

/* RawDoFmt's procedures: the common one, and one that only counts. */
void PutChar(void);
void CountChar(void);
/* RawDoFmt passes the character in D0 and its data pointer in A3, and keeps A3 from one call to
   the next. PutChar therefore moves A3 on past each byte it stores, while CountChar leaves A3
   alone and adds 1 to the long word it points at. */
__asm__(".globl PutChar\nPutChar:\n\tmove.b %d0,(%a3)+\n\trts\n"
        ".globl CountChar\nCountChar:\n\taddq.l #1,(%a3)\n\trts\n");

/* An argument stream as RawDoFmt reads it: words and longs one after another. */
struct Stream {
    /* Filled from the front by Word and Long, with n the next free place. Nothing checks n, so a
       stream may hold 32 words at most, and a long counts as two. */
    unsigned short words[32];
    int n;
};
static void Word(struct Stream* s, unsigned short w) { s->words[s->n++] = w; }
static void Long(struct Stream* s, ULONG l)
{
    /* High word first, as the 68K stores a long, and with no padding before it: after a single
       word a long starts on an address that is not a multiple of 4. */
    Word(s, (unsigned short)(l >> 16));
    Word(s, (unsigned short)l);
}

static void Entries(void)
{
    struct Process68* me = (struct Process68*)FindTask(0);

    struct Library68* dos2 = OpenLibrary("dos.library", 36);
    FormatLine(line, sizeof line, "OpenLibrary %s, too new %s", YesNo(dos2 == DOSBase),
               YesNo(OpenLibrary("dos.library", 9999) == 0));
    Say(line);
    CloseLibrary(dos2);
    FormatLine(line, sizeof line, "FindTask self %s, unknown %s", YesNo(FindTask(0) == &me->pr_Task),
               YesNo(FindTask("no such task") == 0));
    Say(line);

    SetSignal(SIGBREAKF_CTRL_F, SIGBREAKF_CTRL_F);
    ULONG set = SetSignal(0, 0) & SIGBREAKF_CTRL_F;
    ULONG waited = Wait(SIGBREAKF_CTRL_F);
    FormatLine(line, sizeof line, "SetSignal %lx, Wait %lx, after %lx", set, waited, SetSignal(0, 0) & SIGBREAKF_CTRL_F);
    Say(line);
    Forbid();
    Forbid();
    Permit();
    Permit();
    Say("Forbid Permit");

    /* A port of its own, and messages replied to it. */
    struct MsgPort68* port = AllocMem(sizeof *port, MEMF_CLEAR);
    struct Message68* msg = AllocMem(sizeof *msg, MEMF_CLEAR);
    struct Message68* loose = AllocMem(sizeof *loose, MEMF_CLEAR);
    port->mp_SigBit = 20;
    port->mp_SigTask = &me->pr_Task;
    port->mp_MsgList.lh_Head = (struct Node68*)&port->mp_MsgList.lh_Tail;
    port->mp_MsgList.lh_TailPred = (struct Node68*)&port->mp_MsgList.lh_Head;
    msg->mn_ReplyPort = port;
    SetSignal(0, 1UL << 20);
    ReplyMsg(msg);
    ULONG got = SetSignal(0, 1UL << 20) & (1UL << 20);
    struct Message68* there = WaitPort(port);
    struct Message68* first = GetMsg(port);
    struct Message68* second = GetMsg(port);
    ReplyMsg(loose);
    FormatLine(line, sizeof line, "ReplyMsg signals %s, type %d; WaitPort %s; GetMsg %s then %s; no reply port: type %d",
               YesNo(got != 0), msg->mn_Node.ln_Type, YesNo(there == msg), YesNo(first == msg),
               YesNo(second == 0), loose->mn_Node.ln_Type);
    Say(line);

    char* a = AllocMem(16, MEMF_CLEAR);
    char* b = AllocVec(16, 0);
    CopyMem("copied", b, 7);
    CopyMem(b, a, 7);
    FormatLine(line, sizeof line, "AllocMem cleared %s, CopyMem [%s]", YesNo(a[7] == 0 && a[15] == 0), a);
    Say(line);
    FreeVec(b);
    FreeMem(a, 16);
    FreeMem(msg, sizeof *msg);
    FreeMem(loose, sizeof *loose);
    FreeMem(port, sizeof *port);

    static const unsigned char bstr[] __attribute__((aligned(4))) = "\005BCPL!";
    struct Stream s = {{0}, 0};
    Long(&s, (ULONG)-123456);
    Word(&s, (unsigned short)-7);
    Long(&s, (ULONG) "str");
    Word(&s, 0xbeef);
    Long(&s, 42);
    Long(&s, (ULONG) "ab");
    Word(&s, 5);
    Word(&s, 'c');
    Long(&s, (ULONG)bstr >> 2);
    Long(&s, (ULONG) "limited");
    char out[120];
    char* end = RawDoFmt("%ld %d %s %x %5lu|%-4s|%04d|%c|%b|%%|%.3s|%q", s.words, PutChar, out);
    FormatLine(line, sizeof line, "RawDoFmt [%s], next +%ld", out, (long)(end - (char*)s.words));
    Say(line);
    ULONG count = 0;
    struct Stream w = {{12, 345}, 2};
    RawDoFmt("%d%d", w.words, CountChar, &count);
    FormatLine(line, sizeof line, "RawDoFmt to a counter: %lu", count);
    Say(line);
    /* The platform's rules a C runtime's printf meets: hexadecimal in upper
     * case, a '.' without digits no limit, a %u word sign-extended. */
    struct Stream r = {{0}, 0};
    Long(&r, 0xdeadbeef);
    Word(&r, 0xdead);
    Long(&r, (ULONG) "hello");
    Long(&r, (ULONG) "hello");
    Long(&r, (ULONG) "hello");
    Long(&r, (ULONG) "hello");
    Word(&r, 0xdead);
    Word(&r, 0x0ead);
    Word(&r, 0xdead);
    RawDoFmt("%lx %X|%10.s|%-7.s|%2.s|%.0s|%u %u %d", r.words, PutChar, out);
    FormatLine(line, sizeof line, "RawDoFmt [%s]", out);
    Say(line);

    FormatLine(line, sizeof line, "Input %s, Output %s", YesNo(Input() == me->pr_CIS), YesNo(Output() == me->pr_COS));
    Say(line);
    char in[64];
    long n = Read(Input(), in, sizeof in - 1);
    in[n > 0 ? n : 0] = 0;
    AppendStr(Escaped(line + FormatLine(line, sizeof line, "Read %ld [", n), in), "]");
    Say(line);
    FormatLine(line, sizeof line, "Write %ld", Write(Output(), "w\n", 2));
    Say(line);
    long put = PutStr("p\n");
    FormatLine(line, sizeof line, "PutStr %ld", put);
    Say(line);
    FormatLine(line, sizeof line, "WriteChars %ld", WriteChars("chars\n", 6));
    Say(line);
    struct Stream v = {{0}, 0};
    Long(&v, 7);
    Long(&v, (ULONG) "seven");
    FormatLine(line, sizeof line, "VPrintf %ld", VPrintf("%ld %s\n", v.words));
    Say(line);
    FormatLine(line, sizeof line, "VFPrintf %ld", VFPrintf(Output(), "<%d>\n", v.words + 1));
    Say(line);
    long c = FPutC(Output(), 'Z');
    long flushed = FPutC(Output(), '\n') == '\n' && Flush(Output()) == DOSTRUE;
    FormatLine(line, sizeof line, "FPutC %ld, Flush %s", c, YesNo(flushed));
    Say(line);

    BPTR68 f = Open("made.txt", MODE_NEWFILE);
    long wrote = Write(f, "0123456789", 10);
    long at = Seek(f, 2, OFFSET_BEGINNING);
    long back = Seek(f, 0, OFFSET_END);
    char two[3] = {0};
    Seek(f, 2, OFFSET_BEGINNING);
    Read(f, two, 2);
    FormatLine(line, sizeof line, "Open %s, Write %ld, Seek %ld then %ld, Read [%s], Close %ld", YesNo(f != 0), wrote,
               at, back, two, Close(f));
    Say(line);

    BPTR68 sub = Lock("sub", SHARED_LOCK);
    BPTR68 old = CurrentDir(sub);
    BPTR68 inner = Lock("inner.txt", SHARED_LOCK);
    BPTR68 again = CurrentDir(old);
    FormatLine(line, sizeof line, "Lock %s, CurrentDir %s then %s, relative Lock %s", YesNo(sub != 0),
               YesNo(old == me->pr_CurrentDir), YesNo(again == sub), YesNo(inner != 0));
    Say(line);
    UnLock(inner);
    UnLock(sub);

    BPTR68 none = Lock("no such file", SHARED_LOCK);
    long err = IoErr();
    long before = SetIoErr(7);
    FormatLine(line, sizeof line, "Lock %s, IoErr %ld, SetIoErr %ld, IoErr %ld", YesNo(none == 0), err, before,
               IoErr());
    Say(line);
    AppendStr(Escaped(AppendStr(line, "GetArgStr ["), GetArgStr()), "]");
    Say(line);

    struct DateStamp68 ds1, ds2;
    DateStamp(&ds1);
    Delay(2);
    DateStamp(&ds2);
    long ticks1 = (ds1.ds_Minute * 60L * TICKS_PER_SECOND) + ds1.ds_Tick;
    long ticks2 = (ds2.ds_Minute * 60L * TICKS_PER_SECOND) + ds2.ds_Tick;
    FormatLine(line, sizeof line, "DateStamp after 1978 %s, Delay 2 waited %s", YesNo(ds1.ds_Days > 16000),
               YesNo(ds2.ds_Days > ds1.ds_Days || ticks2 > ticks1));
    Say(line);
}

static void Echo(const char* args)
{
    FormatLine(line, sizeof line, "args [%s]", args);
    Say(line);
    char in[200];
    long n = Read(Input(), in, sizeof in - 1);
    /* Drops one trailing newline. An input of just a newline leaves n at 0 and gives an empty
       string, as an end of input or an error does. */
    if (n > 0 && in[n - 1] == '\n')
        --n;
    in[n > 0 ? n : 0] = 0;
    FormatLine(line, sizeof line, "read [%s]", in);
    Say(line);
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)wbArg;
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    long rc = 0;
    if (StrEqual(args, "fields") || (args[0] == 0 && WBenchMsg))
        Fields(args);
    else if (StrEqual(args, "noreply"))
        WBenchMsg = 0;
    else if (StrEqual(args, "entries"))
        Entries();
    else if (args[0] == 'e' && args[1] == 'c' && args[2] == 'h' && args[3] == 'o')
        Echo(args);
    else if (args[0] == 'e' && args[1] == 'x' && args[2] == 'i' && args[3] == 't' && args[4] == ' ')
        rc = (long)ParseNumber(args + 5);
    else if (args[0] == 'f' && args[1] == 'a' && args[2] == 'i' && args[3] == 'l' && args[4] == ' ') {
        const char* e = args + 5;
        while (*e && *e != ' ')
            ++e;
        while (*e == ' ')
            ++e;
        rc = (long)ParseNumber(args + 5);
        SetIoErr((long)ParseNumber(e));
    } else if (StrEqual(args, "missing"))
        (void)CALL68K(DOSBase, -240, 0, 0, 0, 0, 0, 0, 0, 0);
    else if (StrEqual(args, "badformat") || StrEqual(args, "badprintf")) {
        static const ULONG nowhere[] = {0x00F00000};
        char out[16];
        if (args[3] == 'f')
            RawDoFmt("%s", nowhere, PutChar, out);
        else
            VPrintf("%s", nowhere);
        Say("went on");
    } else if (StrEqual(args, "permit")) {
        Permit();
        Say("went on");
    } else if (StrEqual(args, "crash")) {
        rc = (long)*(volatile ULONG*)0x00F00000;
    } else if (StrEqual(args, "badputstr")) {
        PutStr(0);
        Say("went on");
    } else if (args[0] == 'b' && args[1] == 'a' && args[2] == 'd' && args[3] == ' ') {
        const char* entry = args + 4;
        char* const nowhere = (char*)0x00F00000;
        char out[16];
        if (StrEqual(entry, "getmsg"))
            GetMsg((struct MsgPort68*)SysBase);
        else if (StrEqual(entry, "waitport"))
            WaitPort((struct MsgPort68*)nowhere);
        else if (StrEqual(entry, "replymsg"))
            ReplyMsg((struct Message68*)SysBase);
        else if (StrEqual(entry, "putchproc"))
            RawDoFmt("x", 0, (PutChProc68)nowhere, out);
        else if (StrEqual(entry, "writechars"))
            WriteChars(nowhere, 5);
        else if (StrEqual(entry, "putstr"))
            PutStr(nowhere);
        Say("went on");
    }
    else
        rc = 10;
    CloseLibrary(DOSBase);
    return rc;
}
