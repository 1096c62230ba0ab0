/*
 * A CLI program that looks at files and directories as the platform's
 * commands do, and writes what it found to Output, a line a fact. Its
 * arguments (through ReadArgs, WHAT/A,NAME,MORE/M):
 *   list DIR      Examine and ExNext over DIR: each entry's name, type, size,
 *                 protection and comment
 *   match PAT     MatchFirst, MatchNext and MatchEnd: each match's path and type
 *   all PAT       the same, going into each directory that matches (APF_DODIR),
 *                 a directory given again when it is done ("done" and APF_DIDDIR)
 *   names         locks and their names: NameFromLock, ParentDir, DupLock,
 *                 GetCurrentDirName, CreateDir, Info, SetProtection,
 *                 SetComment, ExamineFH, IsInteractive
 *   texts         Fault and PrintFault, DateToStr, ParsePattern and
 *                 MatchPattern with and without case
 *   odd           Examine into a FileInfoBlock that is not on a long word, and
 *                 FreeDosObject of a FileInfoBlock as an RDArgs
 *   extra         Cli, StrToLong, FilePart, PathPart, AddPart, SetVar, GetVar,
 *                 DeleteVar, NameFromFH, DupLockFromFH, ParentOfFH, SameLock,
 *                 SetFileDate, SetFileSize, SelectOutput, CheckSignal, SetArgStr
 */
#include "dos68k.h"
#include "exec68k.h"
#include "execbase68k.h"
#include "process68k.h"
#include "quorvgui68k.h"

/* One buffer for every report: a line is formatted here and printed by Say before the next is
   formatted, so nothing kept in it outlives the next FormatLine. */
static char line[400];

/* PutStr writes to whatever output is selected at the moment, so a routine that switches it with
   SelectOutput has to switch back before it reports. */
static void Say(const char* text)
{
    PutStr(text);
    PutStr("\n");
}

/* ST_ROOT is itself positive, so it is tested before the general case of a directory; zero and
   negative types count as files. */
static const char* TypeOf(long t) { return t == ST_ROOT ? "root" : t > 0 ? "dir" : "file"; }

/* Needs nine bytes at out: eight letters or dashes and the NUL. The letters in bits stand in bit
   order, lowest first, and the loop runs from bit 7 down, so a p of 0 gives "----rwed". */
static void Prot(char* out, long p)
{
    const char* bits = "dewrapsh";
    /* The platform's order, hsparwed, the low four shown where allowed. */
    for (int i = 7; i >= 0; --i) {
        /* The low four bits forbid when set and the high four assert when set, which is why the
           test below turns round at bit 4. */
        const int set = (p >> i) & 1;
        *out++ = (i < 4 ? !set : set) ? bits[i] : '-';
    }
    *out = 0;
}

/* Returns 10 if the object cannot be locked or examined, otherwise 0, whatever ended the walk;
   that reason stands only in the last line it prints. */
static long List(const char* name)
{
    BPTR68 lock = Lock(name, SHARED_LOCK);
    if (!lock) {
        PrintFault(IoErr(), name);
        return 10;
    }
    struct FileInfoBlock68* fib = AllocDosObject(DOS_FIB, 0);
    /* Examine has to come before the first ExNext: it describes the directory itself and leaves in
       fib the state from which ExNext goes on, so the same block and lock serve the whole walk. */
    if (!Examine(lock, fib)) {
        PrintFault(IoErr(), "Examine");
        return 10;
    }
    FormatLine(line, sizeof line, "%s is a %s", fib->fib_FileName, TypeOf(fib->fib_DirEntryType));
    Say(line);
    long n = 0;
    /* ExNext gives 0 both at the end of the directory and on an error, and only IoErr tells the
       two apart. */
    while (ExNext(lock, fib)) {
        char prot[9];
        Prot(prot, fib->fib_Protection);
        FormatLine(line, sizeof line, "%s %s %ld %s [%s]", fib->fib_FileName, TypeOf(fib->fib_DirEntryType),
                   fib->fib_Size, prot, fib->fib_Comment);
        Say(line);
        ++n;
    }
    /* IoErr is taken while the arguments are gathered, before Say writes anything that could
       change it. */
    FormatLine(line, sizeof line, "%ld entries, then IoErr %ld", n, IoErr());
    Say(line);
    FreeDosObject(DOS_FIB, fib);
    UnLock(lock);
    return 0;
}

/* Walks all matches of pattern; with all set it also enters each matching directory. It returns 0
   even if nothing matched, the final error being part of the report. */
static long Match(const char* pattern, int all)
{
    /* The path buffer ap_Buf lies at the end of the structure, so 256 bytes are allocated beyond
       it and ap_Strlen must say the same number. The block is cleared so that the flags start at
       0. */
    struct AnchorPath68* ap = AllocVec(sizeof(struct AnchorPath68) + 256, MEMF_CLEAR);
    ap->ap_Strlen = 256;
    long n = 0;
    long err;
    for (err = MatchFirst(pattern, ap); err == 0; err = MatchNext(ap)) {
        /* Kept before the flags are changed below, since the report still needs to know whether
           this is the second sight of a directory. */
        const int done = (ap->ap_Flags & APF_DIDDIR) != 0;
        /* A directory is given first without APF_DIDDIR, and APF_DODIR asks MatchNext to enter it.
           When it comes back done, the flag is only cleared; asking again would enter it without
           end. A directory holding one file thus counts as three matches: itself, the file, itself
           done. */
        if (all && ap->ap_Info.fib_DirEntryType > 0) {
            if (done)
                ap->ap_Flags &= ~APF_DIDDIR;
            else
                ap->ap_Flags |= APF_DODIR;
        }
        FormatLine(line, sizeof line, "[%s] %s %s%s%s", ap->ap_Buf, ap->ap_Info.fib_FileName,
                   TypeOf(ap->ap_Info.fib_DirEntryType), ap->ap_Last && ap->ap_Last->an_Lock ? "" : " no lock",
                   done ? " done" : "");
        Say(line);
        ++n;
    }
    FormatLine(line, sizeof line, "%ld matches, wild %s, then %ld", n, (ap->ap_Flags & APF_ITSWILD) ? "yes" : "no",
               err);
    Say(line);
    /* Gives back the locks the search holds, and is needed however the loop ended. It works on ap,
       so it comes before FreeVec, and after the flags were read for the report. */
    MatchEnd(ap);
    FreeVec(ap);
    return 0;
}

/* Prints the full name of a lock, which stays the caller's to unlock. The buffer is shown only on
   success, as it holds nothing defined otherwise. */
static void NameOf(const char* what, BPTR68 lock)
{
    char name[100];
    long ok = NameFromLock(lock, name, sizeof name);
    FormatLine(line, sizeof line, "%s %s [%s]", what, ok ? "yes" : "no", ok ? name : "");
    Say(line);
}

/* Works in the current directory, which has to hold sub with inner.txt in it, and here.txt. The
   directory made is created here and stays, so a later run in the same place finds it there. */
static long Names(void)
{
    BPTR68 sub = Lock("sub", SHARED_LOCK);
    NameOf("sub", sub);
    BPTR68 parent = ParentDir(sub);
    NameOf("its parent", parent);
    BPTR68 dup = DupLock(sub);
    NameOf("a second lock", dup);
    /* Room for five characters and the NUL, to see how NameFromLock treats a short buffer. */
    char small[6];
    long fits = NameFromLock(sub, small, sizeof small);
    FormatLine(line, sizeof line, "a small buffer %s, IoErr %ld", fits ? "yes" : "no", IoErr());
    Say(line);
    BPTR68 root = Lock("SYS:", SHARED_LOCK);
    BPTR68 above = ParentDir(root);
    /* A null lock from ParentDir means either the top of the volume or an error, and IoErr is 0 in
       the first case, so it is saved before any other call. */
    long err = IoErr();
    FormatLine(line, sizeof line, "above the root %s, IoErr %ld", above ? "a lock" : "nothing", err);
    Say(line);
    char cwd[100];
    GetCurrentDirName(cwd, sizeof cwd);
    FormatLine(line, sizeof line, "current dir [%s]", cwd);
    Say(line);
    BPTR68 made = CreateDir("made");
    /* The same name again while the first lock is still held: the second call is the one whose
       IoErr is wanted. */
    BPTR68 again = CreateDir("made");
    err = IoErr();
    FormatLine(line, sizeof line, "CreateDir %s, again %s with %ld", made ? "yes" : "no", again ? "yes" : "no", err);
    Say(line);
    /* An InfoData has to lie on a long word, which AllocVec gives and a variable on the stack need
       not. It is cleared so that a failing Info would print zeros. */
    struct InfoData68* info = AllocVec(sizeof *info, MEMF_CLEAR);
    long got = Info(sub, info);
    /* Sizes differ from one volume to another, so only their plausibility is printed, which keeps
       the line the same everywhere. */
    FormatLine(line, sizeof line, "Info %s: state %ld, type %lx, blocks %s, bytes per block %s", got ? "yes" : "no",
               info->id_DiskState, info->id_DiskType,
               info->id_NumBlocks > 0 && info->id_NumBlocksUsed <= info->id_NumBlocks ? "yes" : "no",
               info->id_BytesPerBlock >= 512 ? "yes" : "no");
    Say(line);
    FreeVec(info);
    struct FileInfoBlock68* fib = AllocDosObject(DOS_FIB, 0);
    /* Write and delete are forbidden by their set bits and archive is asserted by its own, so Prot
       turns this into "---ar-e-". */
    long prot = SetProtection("here.txt", FIBF_WRITE | FIBF_DELETE | FIBF_ARCHIVE);
    long comment = SetComment("here.txt", "a comment");
    BPTR68 here = Lock("here.txt", SHARED_LOCK);
    Examine(here, fib);
    char p[9];
    Prot(p, fib->fib_Protection);
    /* The Open among the arguments is an attempt to replace the file while its write bit forbids
       it and a shared lock is held; a null handle is reported as "yes", refused. */
    FormatLine(line, sizeof line, "SetProtection %s SetComment %s: %s [%s] size %ld, a new file refused %s",
               prot ? "yes" : "no", comment ? "yes" : "no", p, fib->fib_Comment, fib->fib_Size,
               Open("here.txt", MODE_NEWFILE) ? "no" : "yes");
    Say(line);
    /* Back to everything allowed and no comment, so that the file can be written and deleted
       again. */
    SetProtection("here.txt", 0);
    SetComment("here.txt", "");
    UnLock(here);
    BPTR68 f = Open("sub/inner.txt", MODE_OLDFILE);
    ExamineFH(f, fib);
    FormatLine(line, sizeof line, "ExamineFH [%s] %s %ld, interactive %s", fib->fib_FileName,
               TypeOf(fib->fib_DirEntryType), fib->fib_Size, IsInteractive(f) ? "yes" : "no");
    Say(line);
    Close(f);
    FreeDosObject(DOS_FIB, fib);
    UnLock(made);
    UnLock(root);
    UnLock(dup);
    UnLock(parent);
    UnLock(sub);
    return 0;
}

/* Prints system texts, dates and pattern results; it touches no files. */
static long Texts(void)
{
    char buf[80];
    long n = Fault(205, "open", buf, sizeof buf);
    FormatLine(line, sizeof line, "Fault %ld [%s]", n, buf);
    Say(line);
    /* With a null header the message stands alone, without the "header: " in front. */
    n = Fault(103, 0, buf, sizeof buf);
    FormatLine(line, sizeof line, "Fault %ld [%s]", n, buf);
    Say(line);
    n = Fault(9999, "x", buf, sizeof buf);
    FormatLine(line, sizeof line, "Fault %ld [%s]", n, buf);
    Say(line);
    /* Told of only 8 bytes, Fault may write seven characters and the NUL, though buf is larger. */
    n = Fault(205, "open", buf, 8);
    FormatLine(line, sizeof line, "Fault %ld [%s]", n, buf);
    Say(line);
    PrintFault(232, "ExNext");
    /* Cleared first, so that the IoErr reported below is one PrintFault set itself and not one
       left from before. */
    SetIoErr(0);
    PrintFault(232, "ExNext");
    FormatLine(line, sizeof line, "IoErr after PrintFault %ld", IoErr());
    Say(line);
    /* A marker value: the next line of output shows whether PrintFault of 0 leaves IoErr as it
       was. */
    SetIoErr(7);
    const long none = PrintFault(0, "nothing");
    FormatLine(line, sizeof line, "PrintFault of 0 %s, IoErr %ld", none ? "yes" : "no", IoErr());
    Say(line);
    const long one = PrintFault(1, "one");
    FormatLine(line, sizeof line, "PrintFault of 1 %s", one ? "yes" : "no");
    Say(line);
    static const long formats[] = {FORMAT_DOS, FORMAT_INT, FORMAT_USA, FORMAT_CDN};
    for (int i = 0; i < 4; ++i) {
        char day[LEN_DATSTRING], date[LEN_DATSTRING], time[LEN_DATSTRING];
        struct DateTime68 dt;
        /* Days count from 1 January 1978: 49 years of 365 days are 17885, and the 12 leap days
           from 1980 to 2024 make 17897. */
        dt.dat_Stamp[0] = 17897; /* 1 January 2027, a Friday */
        /* Minutes since midnight: 13 * 60 + 5 = 785, which is 13:05. */
        dt.dat_Stamp[1] = 13 * 60 + 5;
        /* Ticks within the minute, 50 to a second: 7 * 50 + 3 = 353. The three left over are less
           than a second, so the time is 13:05:07. */
        dt.dat_Stamp[2] = 7 * TICKS_PER_SECOND + 3;
        dt.dat_Format = (unsigned char)formats[i];
        dt.dat_Flags = 0;
        dt.dat_StrDay = day;
        dt.dat_StrDate = date;
        dt.dat_StrTime = time;
        long ok = DateToStr(&dt);
        FormatLine(line, sizeof line, "DateToStr %s: %s %s %s", ok ? "yes" : "no", day, date, time);
        Say(line);
    }
    struct DateStamp68 now;
    DateStamp(&now);
    /* Days to take from today; -1 is therefore tomorrow. */
    static const long ago[] = {0, 1, -1, 3, 8};
    for (int i = 0; i < 5; ++i) {
        char date[LEN_DATSTRING], day[LEN_DATSTRING], plain[LEN_DATSTRING];
        /* DTF_SUBST allows words such as Yesterday or a weekday's name in place of a near date,
           and DTF_FUTURE allows them for days to come. The null time pointer means that no time is
           wanted. */
        struct DateTime68 dt = {{now.ds_Days - ago[i], 0, 0}, FORMAT_DOS, DTF_SUBST | DTF_FUTURE, day, date, 0};
        DateToStr(&dt);
        /* The same stamp once more without substitution, to have the plain date to compare with.
           Naming the kind of answer instead of the date keeps the output free of the day it is run
           on. */
        dt.dat_Flags = 0;
        dt.dat_StrDate = plain;
        DateToStr(&dt);
        /* A date given as a day's name is that day's. */
        const int sameDay = StrEqual(date, day);
        FormatLine(line, sizeof line, "%ld days ago: [%s]", ago[i],
                   sameDay ? "its day" : StrEqual(date, plain) ? "the date" : date);
        Say(line);
    }
    /* Pairs that match and pairs that do not, for each construct: "a?c" takes exactly one
       character between, so abc fits and abbc does not; a quote makes the question mark literal,
       so only "?" itself fits. The last pattern has an unclosed bracket. */
    static const struct {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"#?.txt", "notes.txt"}, {"#?.txt", "notes.TXT"}, {"a?c", "abc"},       {"a?c", "abbc"},
        {"(foo|bar)x", "barx"},  {"~(#?.o)", "main.c"},   {"~(#?.o)", "x.o"},   {"[a-c]#[0-9]", "b42"},
        {"[~a-c]x", "dx"},       {"'?", "?"},             {"'?", "a"},          {"plain", "PLAIN"},
        {"a%b", "ab"},           {"#(ab)", "ababab"},     {"*", "anything"},    {"(a", "a"},
    };
    /* A parsed pattern may need twice its length and two bytes more; the longest here has 11
       characters, so 24 bytes, well within 64. */
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char parsed[64], parsedNoCase[64];
        long wild = ParsePattern(cases[i].pattern, parsed, sizeof parsed);
        /* The two parsed forms are not interchangeable, so each goes to the match function of its
           own kind. */
        long wildNoCase = ParsePatternNoCase(cases[i].pattern, parsedNoCase, sizeof parsedNoCase);
        /* ParsePattern gives 1 for a pattern with wildcards, 0 for one without and -1 for an
           error. After an error the buffer holds no pattern to match with, so the result is simply
           no. */
        long m = wild >= 0 ? MatchPattern(parsed, cases[i].text) : 0;
        long mn = wildNoCase >= 0 ? MatchPatternNoCase(parsedNoCase, cases[i].text) : 0;
        FormatLine(line, sizeof line, "%s %s: wild %ld, match %s, without case %s", cases[i].pattern, cases[i].text,
                   wild, m ? "yes" : "no", mn ? "yes" : "no");
        Say(line);
    }
    /* The pattern has four characters already, so four bytes would not hold even its plain text
       and NUL. */
    char tiny[4];
    long parsed = ParsePattern("#?.c", tiny, sizeof tiny);
    FormatLine(line, sizeof line, "ParsePattern into 4 bytes %ld, IoErr %ld", parsed, IoErr());
    Say(line);
    char fits[10]; /* 2 * 4 + 2 */
    FormatLine(line, sizeof line, "ParsePattern into 10 bytes %ld", ParsePattern("#?.c", fits, sizeof fits));
    Say(line);
    /* Large enough for any form of the four characters, so a failure comes from the bracket left
       open and not from the size. */
    char room[32];
    long unbalanced = ParsePattern("(a|b", room, sizeof room);
    FormatLine(line, sizeof line, "ParsePattern of no pattern %ld, IoErr %ld", unbalanced, IoErr());
    Say(line);
    return 0;
}

static long Odd(void)
{
    /* 280 bytes, so that a FileInfoBlock of 260 still fits when it starts two bytes in. */
    static long space[70];
    /* An empty name locks the current directory. */
    BPTR68 lock = Lock("", SHARED_LOCK);
    long got = Examine(lock, (struct FileInfoBlock68*)((char*)space + 2));
    FormatLine(line, sizeof line, "Examine off a long word %s", got ? "yes" : "no");
    Say(line);
    UnLock(lock);
    void* fib = AllocDosObject(DOS_FIB, 0);
    /* The same block is given back as its real kind on the next line, which relies on this call
       having left it allocated. */
    FreeDosObject(DOS_RDARGS, fib);
    FreeDosObject(DOS_FIB, fib);
    return 0;
}

/* Runs its checks in a fixed order, as many build on the ones before: the variables go from local
   to global to none, and sub/inner.txt is cut, dated and then rewritten. */
static long More(void)
{
    struct CommandLineInterface68* cli = Cli();
    /* The name is a BCPL string behind a BCPL pointer: the first byte is the length and the text
       follows without a promised NUL, hence the "%.*s" below. */
    const unsigned char* name = BADDR68(cli->cli_CommandName);
    FormatLine(line, sizeof line, "Cli's command [%.*s]", name[0], (const char*)name + 1);
    Say(line);
    char before[64], after[64];
    GetProgramName(before, sizeof before);
    long renamed = SetProgramName("renamed");
    GetProgramName(after, sizeof after);
    /* "renamed" does not fit in four bytes, so this shows what is left in a buffer too small for
       it. The first name is kept in before and set again afterwards. */
    char small[4];
    long fits = GetProgramName(small, sizeof small);
    FormatLine(line, sizeof line, "program name [%s], SetProgramName %s, then [%s], into 4 bytes %s [%s] IoErr %ld",
               before, renamed ? "yes" : "no", after, fits ? "yes" : "no", small, IoErr());
    Say(line);
    SetProgramName(before);
    long v = 0, v2 = 0;
    /* The result is the number of characters used, leading blanks included: two blanks and "-42"
       make 5, and the x ends the number. Text that starts with no number gives -1. */
    long used = StrToLong("  -42x", &v);
    long none = StrToLong("x1", &v2);
    FormatLine(line, sizeof line, "StrToLong %ld %ld, none %ld", used, v, none);
    Say(line);
    /* FilePart and PathPart return pointers into the given string, not copies. For "dir/file" the
       first points at "file" and the second at "/file", where a NUL would cut the name off. */
    static const char* const paths[] = {"SYS:dir/file", "dir/file", "file", "SYS:file", "SYS:"};
    for (int i = 0; i < 5; ++i) {
        FormatLine(line, sizeof line, "%s: FilePart [%s] PathPart [%s]", paths[i], FilePart(paths[i]),
                   PathPart(paths[i]));
        Say(line);
    }
    /* The pairs cover a slash to be added, a colon that needs none, names that begin with slashes,
       a name with a volume of its own, and an empty directory. */
    static const char* const adds[][2] = {{"SYS:dir", "file"}, {"SYS:", "file"}, {"a/b", "/c"},
                                          {"a", "//c"},        {"a/b", "V:x"},   {"", "x"}};
    for (int i = 0; i < 6; ++i) {
        /* AddPart writes into its first argument, so each case works on a fresh copy of the
           directory. */
        char path[32];
        AppendStr(path, adds[i][0]);
        long ok = AddPart(path, adds[i][1], sizeof path);
        FormatLine(line, sizeof line, "AddPart [%s] [%s]: %s [%s]", adds[i][0], adds[i][1], ok ? "yes" : "no", path);
        Say(line);
    }
    /* "abc/defg" with its NUL takes 9 bytes against the 6 there are. */
    char tiny[6];
    AppendStr(tiny, "abc");
    FormatLine(line, sizeof line, "AddPart past the size %s", AddPart(tiny, "defg", sizeof tiny) ? "yes" : "no");
    Say(line);
    char value[16];
    /* A size of -1 means the text ends at its NUL. Without a flag for binary values GetVar stops
       at the newline, so only the first line is expected back. */
    long set = SetVar("greeting", "hello world\nsecond", -1, 0);
    long got = GetVar("greeting", value, sizeof value, 0);
    BPTR68 file = Lock("ENV:greeting", SHARED_LOCK);
    FormatLine(line, sizeof line, "SetVar %s, GetVar %ld [%s], in ENV: %s", set ? "yes" : "no", got, value,
               file ? "yes" : "no");
    Say(line);
    /* The lock is null if the variable was only local, and UnLock accepts a null lock. */
    UnLock(file);
    /* Asks in capitals to show that case does not matter. Six bytes hold "hello" and the NUL, and
       IoErr then tells the length of the whole value, so it is read at once. */
    got = GetVar("GREETING", value, 6, 0);
    long whole = IoErr();
    FormatLine(line, sizeof line, "GetVar into 6: %ld [%s], IoErr %ld", got, value, whole);
    Say(line);
    /* From here a local and a global variable of the same name exist side by side; a GetVar
       without flags should find the local one. */
    set = SetVar("greeting", "global", -1, GVF_GLOBAL_ONLY);
    file = Lock("ENV:greeting", SHARED_LOCK);
    char global[16];
    got = GetVar("greeting", global, sizeof global, GVF_GLOBAL_ONLY);
    GetVar("greeting", value, sizeof value, 0);
    FormatLine(line, sizeof line, "global SetVar %s, in ENV: %s, GetVar %ld [%s], local first [%s]",
               set ? "yes" : "no", file ? "yes" : "no", got, global, value);
    Say(line);
    UnLock(file);
    /* Without flags the local variable goes first, and the GetVar that follows then reaches the
       global one. */
    long deleted = DeleteVar("greeting", 0);
    GetVar("greeting", value, sizeof value, 0);
    FormatLine(line, sizeof line, "DeleteVar %s, then [%s]", deleted ? "yes" : "no", value);
    Say(line);
    deleted = DeleteVar("greeting", GVF_GLOBAL_ONLY);
    /* Marks the buffer, so that the output shows whether a GetVar that finds nothing changes it. */
    value[0] = 'x';
    value[1] = 'y';
    got = GetVar("greeting", value, sizeof value, 0);
    long err = IoErr();
    FormatLine(line, sizeof line, "DeleteVar %s, then GetVar %ld [%s], IoErr %ld", deleted ? "yes" : "no", got, value,
               err);
    Say(line);
    Seek(Input(), -1000, OFFSET_BEGINNING); /* refused: IoErr another error first */
    deleted = DeleteVar("nosuch", GVF_LOCAL_ONLY);
    err = IoErr();
    FormatLine(line, sizeof line, "DeleteVar of no local variable %s, IoErr %ld", deleted ? "yes" : "no", err);
    Say(line);
    SetVar("left", "for the host to take away", -1, 0);
    BPTR68 f = Open("sub/inner.txt", MODE_READWRITE);
    char fname[64];
    NameFromFH(f, fname, sizeof fname);
    BPTR68 flock = DupLockFromFH(f);
    BPTR68 parent = ParentOfFH(f);
    BPTR68 sub = Lock("sub", SHARED_LOCK);
    BPTR68 inner = Lock("SYS:dir/sub/inner.txt", SHARED_LOCK);
    /* SameLock gives 0 for the same object and 1 for different objects on one volume, so 0 is the
       match here. The comparisons with sub and SYS:dir/sub assume that SYS:dir is the current
       directory. */
    FormatLine(line, sizeof line, "NameFromFH [%s], SameLock %ld %ld %ld", fname, SameLock(flock, inner),
               SameLock(parent, sub), SameLock(sub, inner));
    Say(line);
    long size = SetFileSize(f, 3, OFFSET_BEGINNING);
    /* Closed before the date is set, because closing a changed file afterwards could stamp it with
       the present time. */
    Close(f);
    struct DateStamp68 when = {17897, 23 * 60 + 30, 0}; /* late in the day: counted in whole days of 86400 s */
    long dated = SetFileDate("sub/inner.txt", &when);
    struct FileInfoBlock68* fib = AllocDosObject(DOS_FIB, 0);
    /* The lock was taken before the cut and the new date, but Examine reads the file as it is now. */
    Examine(inner, fib);
    FormatLine(line, sizeof line, "SetFileSize %ld, size %ld; SetFileDate %s, date %ld %ld %ld", size, fib->fib_Size,
               dated ? "yes" : "no", fib->fib_Date[0], fib->fib_Date[1], fib->fib_Date[2]);
    Say(line);
    FreeDosObject(DOS_FIB, fib);
    UnLock(inner);
    UnLock(sub);
    UnLock(parent);
    UnLock(flock);
    BPTR68 out = Output();
    BPTR68 nil = Open("NIL:", MODE_NEWFILE);
    BPTR68 was = SelectOutput(nil);
    PutStr("to nowhere\n");
    /* The CLI's own field follows: what it runs next writes there too. */
    int cliFollows = Cli()->cli_CurrentOutput == nil;
    SelectOutput(was);
    /* Both checks have to hold: the field followed to NIL: and came back again. */
    cliFollows = cliFollows && Cli()->cli_CurrentOutput == was;
    FormatLine(line, sizeof line, "SelectOutput gave Output %s, the CLI's output %s", was == out ? "yes" : "no",
               cliFollows ? "too" : "not");
    Say(line);
    /* Closed only now that it is no longer the selected output. */
    Close(nil);
    SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
    /* CheckSignal returns those of the asked signals that are set and clears them, so Ctrl-C shows
       as 1000 in hex the first time and 0 the second. */
    ULONG first = CheckSignal(SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_D);
    ULONG second = CheckSignal(SIGBREAKF_CTRL_C);
    FormatLine(line, sizeof line, "CheckSignal %lx then %lx", first, second);
    Say(line);
    char* old = SetArgStr("other\n");
    /* The precision of 5 leaves out the newline that ends the argument line. */
    FormatLine(line, sizeof line, "SetArgStr gave the line %s, now [%.5s]", old ? "yes" : "no", GetArgStr());
    Say(line);
    /* The first line goes back before the program ends, as it is not this routine's to replace for
       good. */
    SetArgStr(old);
    /* Cut to nothing and written again: UnGetC before any read has nothing
     * to give back, and a NUL byte read is a character like any other. */
    BPTR68 cut = Open("sub/inner.txt", MODE_READWRITE);
    long fresh = UnGetC(cut, -1);
    long emptied = SetFileSize(cut, 0, OFFSET_BEGINNING);
    FPutC(cut, 0);
    FPutC(cut, 'x');
    /* Seek also writes out what FPutC has buffered, so the reads that follow start at the NUL just
       written. */
    Seek(cut, 0, OFFSET_BEGINNING);
    long c1 = FGetC(cut);
    /* With -1 the character last read is given back, so c2 repeats the NUL of c1 and c3 is the x,
       120. */
    long back = UnGetC(cut, -1);
    long c2 = FGetC(cut);
    long c3 = FGetC(cut);
    /* The end given back is read once, by FRead as by FGetC: written to
     * after it, the file reads on. */
    long end = FGetC(cut);
    long endBack = UnGetC(cut, -1);
    char one[2] = {0, 0};
    long read = FRead(cut, one, 1, 1);
    FPutC(cut, 'y');
    /* One step back from the end, onto the y just written, so that onward is 121 if the end is no
       longer remembered. */
    Seek(cut, -1, OFFSET_CURRENT);
    long onward = FGetC(cut);
    /* A file handle is no lock: refused, and IoErr says so. */
    Seek(cut, -1000, OFFSET_BEGINNING); /* refused: IoErr another error before each */
    long dup = (long)DupLock(cut);
    long dupWhy = IoErr();
    Seek(cut, -1000, OFFSET_BEGINNING);
    long up = (long)ParentDir(cut);
    long upWhy = IoErr();
    char kept[8] = "kept";
    long named = NameFromFH(cut, kept, 0); /* no room even for the NUL */
    Close(cut);
    FormatLine(line, sizeof line, "UnGetC before a read %ld, SetFileSize to nothing %ld; FGetC %ld UnGetC %ld FGetC %ld then %ld",
               fresh, emptied, c1, back, c2, c3);
    Say(line);
    FormatLine(line, sizeof line, "at the end FGetC %ld UnGetC %ld FRead %ld, written on FGetC %ld", end, endBack, read,
               onward);
    Say(line);
    FormatLine(line, sizeof line, "a file handle as a lock: DupLock %ld IoErr %ld, ParentDir %ld IoErr %ld", dup, dupWhy,
               up, upWhy);
    Say(line);
    FormatLine(line, sizeof line, "NameFromFH into no bytes %ld [%s]", named, kept);
    Say(line);
    /* Delay lets others run under a Forbid, and the Forbid is back after it. */
    Forbid();
    /* Read through volatile so that the count is fetched from memory on both sides of the Delay.
       One Forbid raises it from -1 to 0. */
    int nest = ((volatile struct ExecBase68*)SysBase)->TDNestCnt;
    Delay(1);
    int nestAfter = ((volatile struct ExecBase68*)SysBase)->TDNestCnt;
    /* Before the report, as printing may have to wait for others. */
    Permit();
    FormatLine(line, sizeof line, "Delay under Forbid: nest %d, after it %d", nest, nestAfter);
    Say(line);
    /* A SIGF_SINGLE that came before is taken, as a wait for it takes it. */
    SetSignal(1UL << 4, 1UL << 4); /* SIGF_SINGLE */
    Delay(1);
    /* SetSignal with an empty mask changes nothing and returns the signals as they stand. */
    FormatLine(line, sizeof line, "a SIGF_SINGLE before a Delay is taken: %s", (SetSignal(0, 0) & (1UL << 4)) ? "no" : "yes");
    Say(line);
    /* What has no protection of its own to set, and what has no size. */
    long rootSet = SetProtection("SYS:", 0);
    long rootWhy = IoErr();
    long streamSize = SetFileSize(Output(), 0, OFFSET_BEGINNING);
    long streamWhy = IoErr();
    FormatLine(line, sizeof line, "SetProtection of the volume %ld IoErr %ld, SetFileSize of Output %ld IoErr %ld", rootSet,
               rootWhy, streamSize, streamWhy);
    Say(line);
    /* A RAM file is of now; the RAM disk keeps no dates to set, and a file
     * that is not there has none. */
    BPTR68 ram = Open("RAM:stamped", MODE_NEWFILE);
    for (int i = 0; i < 512; ++i) /* one block, to the byte */
        FPutC(ram, 'r');
    Close(ram);
    BPTR68 ramLock = Lock("RAM:stamped", SHARED_LOCK);
    struct FileInfoBlock68* ramFib = AllocDosObject(DOS_FIB, 0);
    struct DateStamp68 now;
    DateStamp(&now);
    /* The report prints -1 for size and blocks unless all three steps worked, so an unfilled block
       is never read. */
    long examined = ramLock && ramFib && Examine(ramLock, ramFib);
    int today = examined && ramFib->fib_Date[0] == now.ds_Days;
    /* Comes after the date was compared, so it cannot influence the "today" answer. */
    long ramDated = SetFileDate("RAM:stamped", &now);
    long ramDatedWhy = IoErr();
    long noneDated = SetFileDate("nosuch", &now);
    long noneDatedWhy = IoErr();
    long ramNoted = SetComment("RAM:stamped", "note");
    long ramNotedWhy = IoErr();
    long noneNoted = SetComment("nosuch", "note");
    long noneNotedWhy = IoErr();
    FormatLine(line, sizeof line, "a RAM file of today %s, %ld bytes in %ld blocks; SetFileDate on RAM %ld IoErr %ld, of none %ld IoErr %ld",
               today ? "yes" : "no", examined ? ramFib->fib_Size : -1, examined ? ramFib->fib_NumBlocks : -1, ramDated,
               ramDatedWhy, noneDated, noneDatedWhy);
    Say(line);
    FormatLine(line, sizeof line, "SetComment on RAM %ld IoErr %ld, of none %ld IoErr %ld", ramNoted, ramNotedWhy, noneNoted,
               noneNotedWhy);
    Say(line);
    FreeDosObject(DOS_FIB, ramFib);
    UnLock(ramLock);
    /* The lock is given back first, since a locked file cannot be deleted. */
    DeleteFile("RAM:stamped");
    long unknown = (long)AllocDosObject(DOS_FILEHANDLE, 0); /* a kind the host does not make */
    long why = IoErr();
    FormatLine(line, sizeof line, "AllocDosObject of a file handle %ld, IoErr %ld", unknown, why);
    Say(line);
    return 0;
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    (void)wbArg;
    /* Version 36 is the first whose dos.library has ReadArgs and many of the other calls used
       here. */
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    /* One long for each item of the template. ReadArgs leaves the entries of items not given as
       they are, so they have to start at 0. */
    long a[3] = {0, 0, 0};
    struct RDArgs68* rd = ReadArgs("WHAT/A,NAME,MORE/M", a, 0);
    if (!rd) {
        PrintFault(IoErr(), "dirs");
        CloseLibrary(DOSBase);
        return 10;
    }
    /* The strings belong to rd, so FreeArgs waits until the chosen part has returned. */
    const char* what = (const char*)a[0];
    const char* name = a[1] ? (const char*)a[1] : "";
    /* Remains the return code when the word names no part. */
    long rc = 30;
    if (StrEqual(what, "list"))
        rc = List(name);
    else if (StrEqual(what, "match"))
        rc = Match(name, 0);
    else if (StrEqual(what, "all"))
        rc = Match(name, 1);
    else if (StrEqual(what, "names"))
        rc = Names();
    else if (StrEqual(what, "texts"))
        rc = Texts();
    else if (StrEqual(what, "odd"))
        rc = Odd();
    else if (StrEqual(what, "extra"))
        rc = More();
    FreeArgs(rd);
    CloseLibrary(DOSBase);
    return rc;
}
