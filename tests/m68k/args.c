/*
 * A CLI program that takes its arguments as the platform's commands do,
 * through ReadArgs on the line the shell left on Input, with the template its
 * command name picks, and writes what it got to Output, a line a fact:
 *   copy    FROM/M/A,TO/A,QUIET/S,BUF=BUFFER/K/N
 *   opts    NAME/A,COUNT/N,FORCE/S,MODE/K,VERBOSE/T,REST/F
 *   nums    VALUES/M/N
 *   line    the argument line read with FGets from Input, then the next line
 *           (what the terminal gives), then FGetC, UnGetC and FRead
 *   source  ReadArgs of a string (RDA_Source) with an RDArgs of its own from
 *           AllocDosObject, twice, and FindArg
 *   help    NAME/A with RDA_ExtHelp, for "?" asked twice
 *   flush   Flush of Input, then a line read with FGets: the terminal's, the
 *           argument line given up
 *   wait    whether Input is interactive, and WaitForChar on it for 50 ms
 *           before and after the argument line is read
 *   delay   Delay(1) once the argument line is read: "slept"; then a line
 *           read with FGets and written back: "then [LINE]"
 *   waitlong  WaitForChar on Input for half an hour once the argument line is
 *           read: "waited, a character yes|no"; then two lines read with
 *           FGets, the second written back: "then [LINE]"
 * A line ReadArgs refuses is "args: " and Fault's text (PrintFault), with
 * return code 10; else the return code is the number of values it got.
 */
#include "dos68k.h"
#include "exec68k.h"
#include "quorvgui68k.h"

static char line[300];

static void Say(const char* text)
{
    PutStr(text);
    PutStr("\n");
}

static const char* Or(const char* s) { return s ? s : "-"; }

static long Failed(void)
{
    PrintFault(IoErr(), "args");
    return 10;
}

static long Copy(void)
{
    long a[4] = {0, 0, 0, 0};
    struct RDArgs68* rd = ReadArgs("FROM/M/A,TO/A,QUIET/S,BUF=BUFFER/K/N", a, 0);
    if (!rd)
        return Failed();
    char* at = AppendStr(line, "FROM");
    long n = 0;
    for (char** from = (char**)a[0]; *from; ++from, ++n)
        at = AppendStr(AppendStr(AppendStr(at, " ["), *from), "]");
    FormatLine(at, sizeof line - (at - line), " TO [%s] QUIET %s BUF %ld", (char*)a[1], a[2] ? "yes" : "no",
               a[3] ? *(long*)a[3] : -1L);
    Say(line);
    FreeArgs(rd);
    return n;
}

static long Opts(void)
{
    long a[6] = {0, 0, 0, (long)"default", -1, 0};
    struct RDArgs68* rd = ReadArgs("NAME/A,COUNT/N,FORCE/S,MODE/K,VERBOSE/T,REST/F", a, 0);
    if (!rd)
        return Failed();
    FormatLine(line, sizeof line, "NAME [%s] COUNT %ld FORCE %ld MODE [%s] VERBOSE %ld REST [%s]", (char*)a[0],
               a[1] ? *(long*)a[1] : -1L, a[2], (char*)a[3], a[4], Or((char*)a[5]));
    Say(line);
    FreeArgs(rd);
    return 0;
}

static long Nums(void)
{
    long a[1] = {0};
    struct RDArgs68* rd = ReadArgs("VALUES/M/N", a, 0);
    if (!rd)
        return Failed();
    long sum = 0, n = 0;
    if (a[0])
        for (long** v = (long**)a[0]; *v; ++v, ++n)
            sum += **v;
    FormatLine(line, sizeof line, "%ld values, sum %ld", n, sum);
    Say(line);
    FreeArgs(rd);
    return n;
}

static void Escape(char* s)
{
    for (; *s; ++s)
        if (*s == '\n')
            *s = '|';
}

static long Line(void)
{
    char got[100];
    char* r = FGets(Input(), got, sizeof got);
    Escape(got);
    FormatLine(line, sizeof line, "FGets %s [%s]", r == got ? "buffer" : "NULL", got);
    Say(line);
    r = FGets(Input(), got, sizeof got);
    Escape(got);
    FormatLine(line, sizeof line, "then %s [%s]", r == got ? "buffer" : "NULL", got);
    Say(line);
    long c1 = FGetC(Input());
    long back = UnGetC(Input(), -1);
    long twice = UnGetC(Input(), -1);
    long c2 = FGetC(Input());
    char rest[8] = {0};
    long blocks = FRead(Input(), rest, 2, 3);
    FormatLine(line, sizeof line, "FGetC %c UnGetC %c then %ld, again %c, FRead %ld [%s]", (int)c1, (int)back, twice, (int)c2,
               blocks, rest);
    Say(line);
    long end = FGetC(Input());
    r = FGets(Input(), got, sizeof got);
    FormatLine(line, sizeof line, "at the end FGetC %ld, FGets %s", end, r ? "buffer" : "NULL");
    Say(line);
    FPuts(Output(), "FPuts ");
    FWrite(Output(), "FWrite\n", 7, 1);
    return 0;
}

static long Source(void)
{
    struct RDArgs68* rd = AllocDosObject(DOS_RDARGS, 0);
    static char text[] = "alpha QUIET\nbeta\n";
    long a[2] = {0, 0};
    rd->RDA_Source.CS_Buffer = (unsigned char*)text;
    rd->RDA_Source.CS_Length = sizeof text - 1;
    rd->RDA_Source.CS_CurChr = 0;
    struct RDArgs68* got = ReadArgs("WORD/A,QUIET/S", a, rd);
    FormatLine(line, sizeof line, "source %s: WORD [%s] QUIET %ld, at %ld", got == rd ? "same" : "other", (char*)a[0],
               a[1], rd->RDA_Source.CS_CurChr);
    Say(line);
    FreeArgs(rd);
    a[1] = 0;
    got = ReadArgs("WORD/A,QUIET/S", a, rd);
    FormatLine(line, sizeof line, "again: WORD [%s] QUIET %ld", got ? (char*)a[0] : "-", a[1]);
    Say(line);
    FreeArgs(rd);
    /* A source without a newline ends at its length, whatever lies after it. */
    static char cut[] = "xx gamma QUIETX";
    rd->RDA_Source.CS_Buffer = (unsigned char*)cut;
    rd->RDA_Source.CS_Length = sizeof cut - 2;
    rd->RDA_Source.CS_CurChr = 3;
    a[1] = 0;
    got = ReadArgs("WORD/A,QUIET/S", a, rd);
    FormatLine(line, sizeof line, "cut: WORD [%s] QUIET %ld, at %ld", got ? (char*)a[0] : "-", a[1],
               rd->RDA_Source.CS_CurChr);
    Say(line);
    FreeArgs(rd);
    FreeDosObject(DOS_RDARGS, rd);
    FormatLine(line, sizeof line, "FindArg %ld %ld %ld", FindArg("FROM/M,TO=DEST/K,QUIET/S", "dest"),
               FindArg("FROM/M,TO=DEST/K,QUIET/S", "QUIET"), FindArg("FROM/M,TO/K", "none"));
    Say(line);
    return 0;
}

static long Help(void)
{
    struct RDArgs68* rd = AllocDosObject(DOS_RDARGS, 0);
    long a[1] = {0};
    rd->RDA_ExtHelp = (unsigned char*)"NAME: the name to greet";
    if (!ReadArgs("NAME/A", a, rd)) {
        FreeDosObject(DOS_RDARGS, rd);
        return Failed();
    }
    FormatLine(line, sizeof line, "hello [%s]", (char*)a[0]);
    Say(line);
    FreeArgs(rd);
    FreeDosObject(DOS_RDARGS, rd);
    return 0;
}

static long WaitChar(void)
{
    long before = WaitForChar(Input(), 50000);
    char got[64];
    FGets(Input(), got, sizeof got);
    long after = WaitForChar(Input(), 50000);
    FormatLine(line, sizeof line, "interactive %s, a character before %s, after %s",
               IsInteractive(Input()) ? "yes" : "no", before ? "yes" : "no", after ? "yes" : "no");
    Say(line);
    return 0;
}

static long WaitLong(void)
{
    char got[64];
    FGets(Input(), got, sizeof got);
    const long w = WaitForChar(Input(), 1800000000);
    FormatLine(line, sizeof line, "waited, a character %s", w ? "yes" : "no");
    Say(line);
    FGets(Input(), got, sizeof got);
    if (!FGets(Input(), got, sizeof got))
        got[0] = 0;
    for (char* c = got; *c; ++c)
        if (*c == '\n')
            *c = 0;
    FormatLine(line, sizeof line, "then [%s]", got);
    Say(line);
    return 0;
}

static long DelayThen(void)
{
    char got[64];
    FGets(Input(), got, sizeof got);
    Delay(1);
    Say("slept");
    if (!FGets(Input(), got, sizeof got))
        got[0] = 0;
    for (char* c = got; *c; ++c)
        if (*c == '\n')
            *c = 0;
    FormatLine(line, sizeof line, "then [%s]", got);
    Say(line);
    return 0;
}

static long FlushInput(void)
{
    char got[64];
    long flushed = Flush(Input());
    char* r = FGets(Input(), got, sizeof got);
    Escape(got);
    FormatLine(line, sizeof line, "Flush %s, then FGets %s [%s]", flushed ? "yes" : "no", r ? "buffer" : "NULL", got);
    Say(line);
    return 0;
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    (void)wbArg;
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    char name[64];
    GetProgramName(name, sizeof name);
    long rc = 30;
    if (StrEqual(name, "copy"))
        rc = Copy();
    else if (StrEqual(name, "opts"))
        rc = Opts();
    else if (StrEqual(name, "nums"))
        rc = Nums();
    else if (StrEqual(name, "line"))
        rc = Line();
    else if (StrEqual(name, "source"))
        rc = Source();
    else if (StrEqual(name, "help"))
        rc = Help();
    else if (StrEqual(name, "flush"))
        rc = FlushInput();
    else if (StrEqual(name, "wait"))
        rc = WaitChar();
    else if (StrEqual(name, "delay"))
        rc = DelayThen();
    else if (StrEqual(name, "waitlong"))
        rc = WaitLong();
    CloseLibrary(DOSBase);
    return rc;
}
