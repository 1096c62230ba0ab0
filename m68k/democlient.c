/*
 * The demo compute client as a 68K program: counts primes in work units of
 * 100000 numbers and answers every command flag, with the same lines as the
 * native client so that the two panes read alike, and the same work files, so
 * that either client can read what the other left.
 *
 * Its clock is timer.device: it asks for one tick at a time and counts a
 * slice a tick, and only while it has work to count, so that paused it sleeps
 * until a command or a break comes. Its argument line is its work directory,
 * a DOS name, after the tick's milliseconds when it starts with a number
 * ("20 SYS:work"; 20 without). Its counting and the lines of its work files
 * are primework.c's, as the native client's are.
 */
#include "dos68k.h"
#include "exec68k.h"
#include "io68k.h"
#include "primework.h"
#include "quorvgui68k.h"


#define UNIT_SIZE 100000UL
#define SLICE_SIZE 5000UL
#define IN_CAPACITY 4UL
#define OUT_CAPACITY 8UL
/* Work done is written at most once in this many ticks (a second of the
 * usual 20 ms tick), and at once on a pause, a flush or a quit. */
#define KEEP_TICKS 50UL
#define MAX_UNITS 32UL /* lines kept of a buffer file; others could only come of damage */

enum { TRIAL = PW_TRIAL, SIEVE = PW_SIEVE };
static const char* const coreNames[] = {"trial", "sieve"};
static const int core = SIEVE;

/* ---- counting ---- */

static struct PwSieve sieve; /* too big for the stack */

static ULONG CountPrimes(int c, ULONG from, ULONG to) { return PwCountPrimes(c, &sieve, from, to); }

/* ---- lines ---- */

static char line[200]; /* in the image: 68K memory the library may read */
static const char* workDir;
static int progressIsLast; /* the pane's last line is the current unit's */

static char* Dec(char* out, ULONG v) { return PwFormatNumber(out, v); }

static char* Counted(char* out, ULONG n, const char* what)
{
    out = AppendStr(Dec(out, n), " ");
    out = AppendStr(out, what);
    return n == 1 ? out : AppendStr(out, "s");
}

static void Say(void)
{
    GuiConsoleOut(GUI_CPU_68K, line, 0);
    progressIsLast = 0;
}

static void Progress(void)
{
    GuiConsoleOut(GUI_CPU_68K, line, progressIsLast ? 1 : 0);
    progressIsLast = 1;
}

/* ---- the work buffers ----
 * Text files in the work directory, one line a unit (see primework.h).
 */

static struct PwUnit in[MAX_UNITS], out[MAX_UNITS];
static ULONG inCount, outCount;
static uint32_t nextId;   /* the next unit to fetch */
static ULONG pos, primes; /* of the first unit in the in-buffer */
static int paused;
static int stalled; /* the work directory could not be written */
static int inDirty, outDirty, nextDirty; /* what the files do not hold yet */
static ULONG ticksSinceKept;
static char path[256];
static char text[MAX_UNITS * PW_LINE_MAX];

static const char* PathOf(const char* name)
{
    char* p = path;
    const char* d = workDir;
    while (*d && p < path + sizeof path - 32)
        *p++ = *d++;
    if (p > path && p[-1] != ':' && p[-1] != '/')
        *p++ = '/';
    AppendStr(p, name);
    return path;
}

/* The file's first bytes into text, NUL-terminated: its length, 0 for a file
 * that is not there, or -1 when it cannot be read. */
static long ReadText(const char* name)
{
    text[0] = 0;
    BPTR68 f = Open(PathOf(name), MODE_OLDFILE);
    if (!f)
        return IoErr() == ERROR_OBJECT_NOT_FOUND ? 0 : -1;
    long n = Read(f, text, (long)sizeof text - 1);
    Close(f);
    if (n < 0)
        return -1;
    text[n] = 0;
    return n;
}

/* text added at the end of the file, or written as the whole file: anew
 * beside the old one and renamed over it, so that a kill or a full disk at any
 * moment leaves the old file or the new one, never an empty one. */
static char fresh[256];

static int WriteText(const char* name, int append)
{
    const char* target = PathOf(name);
    if (!append)
        AppendStr(AppendStr(fresh, target), ".new");
    BPTR68 f = Open(append ? target : fresh, append ? MODE_READWRITE : MODE_NEWFILE);
    if (!f)
        return 0;
    long n = (long)strlen(text);
    int ok = (!append || Seek(f, 0, OFFSET_END) >= 0) && (n == 0 || Write(f, text, n) == n);
    ok = Close(f) && ok;
    if (append)
        return ok;
    if (!ok) {
        DeleteFile(fresh);
        return 0;
    }
    return Rename(fresh, target) != 0;
}

/* The units in text; lines that make no sense are dropped. */
static ULONG Parse(struct PwUnit* units, int results)
{
    ULONG count = 0;
    for (const char* p = text; *p;) {
        const char* end = p;
        while (*end && *end != '\n')
            ++end;
        struct PwUnit u;
        if (count < MAX_UNITS && PwParseUnit(p, end, results, &u))
            units[count++] = u;
        p = *end ? end + 1 : end;
    }
    return count;
}

static void Format(const struct PwUnit* units, ULONG count, int results)
{
    char* p = text;
    *p = 0;
    for (ULONG i = 0; i < count; ++i)
        p = PwFormatUnit(p, &units[i], results);
}

/* False when a file is there but cannot be read. */
static int Load(void)
{
    int ok = 1;
    if (ReadText("in.buffer") < 0)
        ok = 0;
    inCount = Parse(in, 0);
    if (ReadText("out.buffer") < 0)
        ok = 0;
    outCount = Parse(out, 1);
    /* A unit in both was done: stopped between keeping its result and taking
     * it out of the in-buffer. */
    for (ULONG i = 0; i < inCount;) {
        int done = 0;
        for (ULONG j = 0; j < outCount; ++j)
            done |= out[j].id == in[i].id;
        if (!done) {
            ++i;
            continue;
        }
        for (ULONG k = i + 1; k < inCount; ++k)
            in[k - 1] = in[k];
        --inCount;
    }
    if (ReadText("next") < 0)
        ok = 0;
    if (!PwParseNumber(text, text + strlen(text), &nextId))
        nextId = 0;
    /* Never hand out a unit twice, whatever the next file says. */
    for (ULONG i = 0; i < inCount; ++i)
        if (in[i].id >= nextId)
            nextId = in[i].id + 1;
    for (ULONG i = 0; i < outCount; ++i)
        if (out[i].id >= nextId)
            nextId = out[i].id + 1;
    return ok;
}

/* What changed since the files were written: the out-buffer before the
 * in-buffer, so that a crash between the two leaves a unit in both (done)
 * rather than in neither. */
static int SaveIn(void)
{
    if (inDirty) {
        Format(in, inCount, 0);
        if (!WriteText("in.buffer", 0))
            return 0;
        inDirty = 0;
    }
    if (nextDirty) {
        AppendStr(Dec(text, nextId), "\n");
        if (!WriteText("next", 0))
            return 0;
        nextDirty = 0;
    }
    return 1;
}

static int SaveOut(void)
{
    if (outDirty) {
        Format(out, outCount, 1);
        if (!WriteText("out.buffer", 0))
            return 0;
        outDirty = 0;
    }
    return 1;
}

static int Save(void) { return SaveOut() && SaveIn(); }

/* Work that cannot be kept is not done: it says so and takes no further unit
 * until a Fetch asked for works. */
static void CannotWrite(const char* what)
{
    stalled = 1;
    char* p = AppendStr(AppendStr(AppendStr(line, what), "cannot write to "), workDir);
    AppendStr(p, ": stopped taking units (Fetch tries again)");
    Say();
}

/* keepNow: written at once, with what waits (a directory that cannot be
 * written stops the client before it counts); else with the next Keep. */
static void Fetch(const char* why, int keepNow)
{
    ULONG n = 0;
    int inWas = inDirty, nextWas = nextDirty;
    for (; inCount < IN_CAPACITY; ++n, ++inCount) {
        struct PwUnit u = {nextId, nextId * UNIT_SIZE, UNIT_SIZE, 0};
        ++nextId;
        in[inCount] = u;
    }
    if (n)
        inDirty = nextDirty = 1;
    if (n && (keepNow || stalled) && !Save()) {
        inCount -= n; /* units that cannot be kept are not taken */
        nextId -= n;
        inDirty = inWas;
        nextDirty = nextWas;
        CannotWrite(why);
        return;
    }
    stalled = 0;
    char* p = Counted(AppendStr(line, why), n, "unit");
    AppendStr(Dec(AppendStr(p, " fetched, "), inCount), " in the in-buffer");
    Say();
}

static void FlushUnits(const char* why)
{
    ULONG n = outCount;
    if (n) {
        /* What waits first: a sent unit is never left in the in-buffer's file. */
        if (!Save()) {
            CannotWrite("flush: ");
            return;
        }
        Format(out, outCount, 1);
        if (!WriteText("sent.log", 1)) {
            CannotWrite("flush: ");
            return;
        }
        outCount = 0;
        outDirty = 1;
        if (!SaveOut()) {
            CannotWrite("flush: ");
            return;
        }
    }
    AppendStr(Counted(AppendStr(line, why), n, "result"), " sent, out-buffer empty");
    Say();
}

/* The first unit of the in-buffer is done; the files hear of it at the next
 * Keep (a crash before that only has it counted again). */
static int Complete(ULONG found)
{
    if (!inCount || outCount >= MAX_UNITS)
        return 0;
    out[outCount] = in[0];
    out[outCount++].primes = found;
    for (ULONG i = 1; i < inCount; ++i)
        in[i - 1] = in[i];
    --inCount;
    inDirty = outDirty = 1;
    return 1;
}

/* Writes the work done that the files do not hold yet. */
static void Keep(void)
{
    ticksSinceKept = 0;
    if ((inDirty || outDirty || nextDirty) && !Save())
        CannotWrite("");
}

/* ---- the flags ---- */

/* Milliseconds from a to b, at the clock's resolution of a tick (20 ms). */
static ULONG Elapsed(const struct DateStamp68* a, const struct DateStamp68* b)
{
    long minutes = (b->ds_Days - a->ds_Days) * 1440 + (b->ds_Minute - a->ds_Minute);
    long ticks = minutes * 60 * TICKS_PER_SECOND + (b->ds_Tick - a->ds_Tick);
    return ticks > 0 ? (ULONG)ticks * (1000 / TICKS_PER_SECOND) : 0;
}

/* Counts [from, to) in slices against the DOS clock. A Ctrl-C cuts it short. */
static void Benchmark(int c)
{
    const ULONG from = 1000000, to = 2000000, step = 20000;
    ULONG found = 0, n = from;
    static struct DateStamp68 t0, t1; /* not on the stack: DOS cannot reach that */
    DateStamp(&t0);
    while (n < to) {
        found += CountPrimes(c, n, n + step);
        n += step;
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
            break;
    }
    DateStamp(&t1);
    const ULONG ms = Elapsed(&t0, &t1), numbers = n - from;
    char* p = AppendStr(AppendStr(AppendStr(line, "benchmark "), coreNames[c]), ": ");
    p = AppendStr(Dec(p, numbers), " numbers in ");
    if (ms) {
        ULONG rate = numbers / ms * 1000 + numbers % ms * 1000 / ms; /* numbers a second */
        ULONG hundredths = rate / 10000;                               /* of a million */
        p = AppendStr(Dec(p, ms), " ms, ");
        p = AppendStr(Dec(p, hundredths / 100), ".");
        if (hundredths % 100 < 10)
            p = AppendStr(p, "0");
        p = AppendStr(Dec(p, hundredths % 100), " M numbers/s");
    } else {
        p = AppendStr(p, "under a tick");
    }
    AppendStr(Dec(AppendStr(p, " ("), found), " primes)");
    Say();
}

/* The quick known counts: those past 100000 take the emulated CPU too long. */
#define KNOWN_COUNT 5UL

static void Test(void)
{
    for (int c = TRIAL; c <= SIEVE; ++c) {
        ULONG right = 0, wrongAt = KNOWN_COUNT, wrongGot = 0;
        for (ULONG i = 0; i < KNOWN_COUNT; ++i) {
            ULONG got = CountPrimes(c, pwKnownCounts[i].from, pwKnownCounts[i].to);
            if (got == pwKnownCounts[i].primes)
                ++right;
            else if (wrongAt == KNOWN_COUNT)
                wrongAt = i, wrongGot = got;
        }
        char* p = AppendStr(AppendStr(AppendStr(line, "test "), coreNames[c]), ": ");
        if (wrongAt == KNOWN_COUNT) {
            p = AppendStr(Dec(p, right), " of ");
            AppendStr(Dec(p, KNOWN_COUNT), " known counts right: passed");
        } else {
            p = AppendStr(Dec(AppendStr(p, "FAILED, ["), pwKnownCounts[wrongAt].from), ", ");
            p = AppendStr(Dec(p, pwKnownCounts[wrongAt].to), ") gave ");
            AppendStr(Dec(AppendStr(Dec(p, wrongGot), ", not "), pwKnownCounts[wrongAt].primes), "");
        }
        Say();
    }
}

static void Config(void)
{
    char* p = AppendStr(line, "config: 68K client (id ");
    p = AppendStr(AppendStr(AppendStr(Dec(p, GUI_CPU_68K), "), "), coreNames[core]), " core, units of ");
    p = AppendStr(Dec(p, UNIT_SIZE), " numbers counted ");
    AppendStr(Dec(p, SLICE_SIZE), " a tick");
    Say();
    p = AppendStr(AppendStr(AppendStr(line, "config: work in "), workDir), ", in-buffer ");
    p = AppendStr(Dec(AppendStr(Dec(p, inCount), " of "), IN_CAPACITY), ", out-buffer ");
    AppendStr(Dec(AppendStr(Dec(p, outCount), " of "), OUT_CAPACITY), "");
    Say();
}

static ULONG Percent(ULONG done, ULONG count)
{
    return count ? (ULONG)((unsigned long long)done * 100 / count) : 0;
}

/* False when the flags say quit. */
static int Handle(ULONG flags)
{
    if (flags & CMD_CONFIG)
        Config();
    if (flags & CMD_TEST)
        Test();
    if (flags & CMD_BENCHMARKALL) {
        Benchmark(TRIAL);
        Benchmark(SIEVE);
    } else if (flags & CMD_BENCHMARK) {
        Benchmark(core);
    }
    if (flags & CMD_FETCH)
        Fetch("fetch: ", 1);
    if (flags & CMD_FLUSH)
        FlushUnits("flush: ");
    if ((flags & CMD_RESTART) && inCount) {
        pos = primes = 0;
        AppendStr(Dec(AppendStr(line, "unit "), in[0].id), ": restarted");
        Say();
    }
    /* Both bits: toggled twice before this fetch, so nothing changed. */
    ULONG pause = flags & (CMD_PAUSE | CMD_UNPAUSE);
    if (pause == CMD_PAUSE && !paused) {
        paused = 1;
        Keep();
        if (!inCount) {
            AppendStr(line, "paused");
        } else {
            char* p = AppendStr(Dec(AppendStr(line, "unit "), in[0].id), ": paused at ");
            AppendStr(Dec(p, Percent(pos, in[0].count)), "%");
        }
        Say();
    } else if (pause == CMD_UNPAUSE && paused) {
        paused = 0;
        AppendStr(line, "resumed");
        Say();
    }
    if (flags & CMD_QUIT) {
        Keep();
        return 0;
    }
    return 1;
}

static void Slice(void)
{
    if (paused || stalled)
        return;
    if (++ticksSinceKept >= KEEP_TICKS && (inDirty || outDirty || nextDirty)) {
        Keep();
        if (stalled)
            return;
    }
    if (!inCount) {
        Fetch("in-buffer empty: ", 1);
        if (stalled || !inCount)
            return;
        pos = primes = 0;
    }
    const struct PwUnit u = in[0];
    if (pos > u.count)
        pos = u.count;
    ULONG n = u.count - pos < SLICE_SIZE ? u.count - pos : SLICE_SIZE;
    primes += CountPrimes(core, u.from + pos, u.from + pos + n);
    pos += n;
    if (pos < u.count) {
        char* p = AppendStr(Dec(AppendStr(line, "unit "), u.id), ": ");
        p = AppendStr(Dec(AppendStr(Dec(p, Percent(pos, u.count)), "% ("), pos), " of ");
        AppendStr(Dec(p, u.count), ")");
        Progress();
        return;
    }
    ULONG found = primes;
    pos = primes = 0;
    if (!Complete(found)) {
        CannotWrite("");
        return;
    }
    char* p = AppendStr(Dec(AppendStr(line, "unit "), u.id), " [");
    p = AppendStr(Dec(AppendStr(Dec(p, u.from), ", "), u.from + u.count), "): ");
    AppendStr(Dec(p, found), " primes");
    Progress();
    progressIsLast = 0; /* the result stays; the next unit gets a line of its own */
    if (outCount >= OUT_CAPACITY)
        FlushUnits("out-buffer full: ");
}

/* ---- the clock ---- */

static ULONG tickMs = 20;
static struct MsgPort68* tickPort;
static struct timerequest68* tick;
static int tickOpen, ticking;

/* The work directory of the argument line, the tick's milliseconds taken
 * off its front. */
static const char* TakeTick(const char* args)
{
    ULONG n = 0;
    const char* p = args;
    while (*p >= '0' && *p <= '9')
        n = n * 10 + (ULONG)(*p++ - '0');
    if (p == args || *p != ' ' || n == 0)
        return args;
    tickMs = n;
    return p + 1;
}

static int OpenClock(void)
{
    tickPort = CreateMsgPort();
    tick = tickPort ? (struct timerequest68*)CreateIORequest(tickPort, sizeof(struct timerequest68)) : 0;
    tickOpen = tick && OpenDevice("timer.device", UNIT68_MICROHZ, &tick->tr_node, 0) == 0;
    return tickOpen;
}

/* A tick asked for, unless one is already. */
static void StartTick(void)
{
    if (ticking)
        return;
    tick->tr_node.io_Command = TR68_ADDREQUEST;
    tick->tr_time.tv_secs = tickMs / 1000;
    tick->tr_time.tv_micro = tickMs % 1000 * 1000;
    SendIO(&tick->tr_node);
    ticking = 1;
}

/* No tick asked for any more; its signal, should its answer have come, cleared. */
static void StopTick(void)
{
    if (!ticking)
        return;
    AbortIO(&tick->tr_node);
    WaitIO(&tick->tr_node);
    SetSignal(0, 1UL << tickPort->mp_SigBit);
    ticking = 0;
}

/* Whether the tick asked for has come (and is taken). */
static int TickCame(void)
{
    if (!ticking || !CheckIO(&tick->tr_node))
        return 0;
    WaitIO(&tick->tr_node);
    ticking = 0;
    return 1;
}

static void CloseClock(void)
{
    StopTick();
    if (tickOpen)
        CloseDevice(&tick->tr_node);
    if (tick)
        DeleteIORequest(&tick->tr_node);
    if (tickPort)
        DeleteMsgPort(tickPort);
}

long Main(const char* args, struct WBArg68* wbArg)
{
    workDir = TakeTick(args);
    GuiBase = OpenLibrary("quorvgui.library", 1);
    DOSBase = OpenLibrary("dos.library", 36);
    ULONG mask = GuiBase && DOSBase ? GuiOpen(GUI_CPU_68K, 0, wbArg, "Quorvia 68K demo client 1.0") : 0;
    if (!mask || !OpenClock()) {
        CloseClock();
        if (mask)
            GuiClose(0);
        if (DOSBase)
            CloseLibrary(DOSBase);
        if (GuiBase)
            CloseLibrary(GuiBase);
        return 20;
    }
    if (!Load()) {
        AppendStr(AppendStr(line, "cannot read the work buffers in "), workDir);
        Say();
    }
    char* p = AppendStr(AppendStr(AppendStr(line, "68K demo client: "), coreNames[core]), " core, units of ");
    AppendStr(Dec(p, UNIT_SIZE), " numbers");
    Say();
    if (inCount) {
        p = AppendStr(Counted(line, inCount, "unit"), " in the in-buffer, ");
        AppendStr(Counted(p, outCount, "result"), " in the out-buffer");
        Say();
    }

    for (;;) {
        if (paused || stalled)
            StopTick();
        else
            StartTick();
        ULONG got = Wait(mask | SIGBREAKF_CTRL_C | (ticking ? 1UL << tickPort->mp_SigBit : 0));
        if (got & SIGBREAKF_CTRL_C) {
            Keep();
            break;
        }
        if ((got & mask) && !Handle(GuiHandleMsgs(got)))
            break;
        if (TickCame() && !paused && !stalled)
            Slice();
    }
    CloseClock();
    GuiClose(0);
    CloseLibrary(DOSBase);
    CloseLibrary(GuiBase);
    return 0;
}
