/*
 * The demo compute client as a 68K program: counts primes in work units of
 * 100000 numbers and answers every command flag, with the same lines as the
 * native client so that the two panes read alike.
 *
 * It has no clock of its own: the host signals it SIGBREAKF_CTRL_F every tick,
 * as a timer device would, and it counts one slice a tick. 68K programs have
 * no DOS here, so the in- and out-buffers are counters in 68K memory; the
 * argument line (the work directory) is only shown.
 */
#include "exec68k.h"
#include "quorvgui68k.h"

#define SIGBREAKF_CTRL_C (1UL << 12)
#define SIGBREAKF_CTRL_F (1UL << 15) /* the tick */

#define UNIT_SIZE 100000UL
#define SLICE_SIZE 5000UL
#define IN_CAPACITY 4UL
#define OUT_CAPACITY 8UL
#define SEGMENT 8192UL

enum { TRIAL, SIEVE };
static const char* const coreNames[] = {"trial", "sieve"};
static const int core = SIEVE;

/* ---- counting ---- */

static unsigned char smallBits[65536 / 8]; /* composites below 2^16 */
static unsigned short smallPrimes[6542];   /* the primes below 2^16 */
static ULONG smallCount;
static unsigned char segment[SEGMENT];

static void FindSmallPrimes(void)
{
    for (ULONG i = 2; i < 65536; ++i) {
        if (smallBits[i >> 3] & (1 << (i & 7)))
            continue;
        smallPrimes[smallCount++] = (unsigned short)i;
        for (ULONG j = i * i; j < 65536; j += i)
            smallBits[j >> 3] |= (unsigned char)(1 << (j & 7));
    }
}

static int IsPrime(ULONG n)
{
    if (n < 2)
        return 0;
    if (n < 4)
        return 1;
    if (!(n & 1))
        return 0;
    for (ULONG d = 3; d <= n / d; d += 2)
        if (n % d == 0)
            return 0;
    return 1;
}

static ULONG CountSieve(ULONG from, ULONG to)
{
    if (!smallCount)
        FindSmallPrimes();
    ULONG count = 0;
    for (ULONG lo = from; lo < to;) {
        ULONG hi = to - lo > SEGMENT ? lo + SEGMENT : to;
        memset(segment, 0, hi - lo);
        for (ULONG i = 0; i < smallCount; ++i) {
            ULONG p = smallPrimes[i];
            if (p * p >= hi)
                break;
            ULONG r = lo % p;
            ULONG m = r ? lo + (p - r) : lo;
            if (m < lo) /* past the top of 32 bits */
                continue;
            if (m < p * p)
                m = p * p;
            for (; m < hi; m += p) {
                segment[m - lo] = 1;
                if (m + p < m)
                    break;
            }
        }
        for (ULONG n = lo; n < hi; ++n)
            if (n >= 2 && !segment[n - lo])
                ++count;
        lo = hi;
    }
    return count;
}

static ULONG CountPrimes(int c, ULONG from, ULONG to)
{
    if (to <= from)
        return 0;
    if (c == SIEVE)
        return CountSieve(from, to);
    ULONG count = 0;
    for (ULONG n = from; n < to; ++n)
        count += (ULONG)IsPrime(n);
    return count;
}

/* ---- lines ---- */

static char line[200]; /* in the image: 68K memory the library may read */
static const char* workDir;
static int progressIsLast; /* the pane's last line is the current unit's */

static char* Dec(char* out, ULONG v)
{
    char tmp[10];
    int n = 0;
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *out++ = tmp[--n];
    *out = 0;
    return out;
}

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

/* ---- the work buffers, as counters ---- */

static ULONG nextId;              /* the next unit to fetch */
static ULONG inCount;             /* units nextId - inCount .. nextId - 1 */
static ULONG outCount, sentCount; /* results kept, results sent */
static ULONG pos, primes;         /* of the first unit in the in-buffer */
static int paused;

static ULONG FirstId(void) { return nextId - inCount; }

static void Fetch(const char* why)
{
    ULONG n = IN_CAPACITY - inCount;
    nextId += n;
    inCount = IN_CAPACITY;
    char* p = Counted(AppendStr(line, why), n, "unit");
    AppendStr(Dec(AppendStr(p, " fetched, "), inCount), " in the in-buffer");
    Say();
}

static void Flush(const char* why)
{
    ULONG n = outCount;
    sentCount += n;
    outCount = 0;
    AppendStr(Counted(AppendStr(line, why), n, "result"), " sent, out-buffer empty");
    Say();
}

/* ---- the flags ---- */

/* Counts [from, to) in slices, counting the ticks that pass: the benchmark's
 * only measure of time. A Ctrl-C cuts it short. */
static void Benchmark(int c)
{
    const ULONG from = 1000000, to = 2000000, step = 20000;
    ULONG found = 0, ticks = 0, n = from;
    SetSignal(0, SIGBREAKF_CTRL_F);
    while (n < to) {
        found += CountPrimes(c, n, n + step);
        n += step;
        ULONG sigs = SetSignal(0, SIGBREAKF_CTRL_F);
        if (sigs & SIGBREAKF_CTRL_F)
            ++ticks;
        if (sigs & SIGBREAKF_CTRL_C)
            break;
    }
    char* p = AppendStr(AppendStr(AppendStr(line, "benchmark "), coreNames[c]), ": ");
    p = Dec(p, n - from);
    p = AppendStr(p, " numbers in ");
    p = ticks ? Counted(p, ticks, "tick") : AppendStr(p, "under a tick");
    AppendStr(Dec(AppendStr(p, " ("), found), " primes)");
    Say();
}

static const struct {
    ULONG from, to, primes;
} known[] = {{0, 10, 4}, {0, 100, 25}, {0, 1000, 168}, {0, 10000, 1229}, {0, 100000, 9592}};
#define KNOWN_COUNT (sizeof known / sizeof known[0])

static void Test(void)
{
    for (int c = TRIAL; c <= SIEVE; ++c) {
        ULONG right = 0, wrongAt = KNOWN_COUNT, wrongGot = 0;
        for (ULONG i = 0; i < KNOWN_COUNT; ++i) {
            ULONG got = CountPrimes(c, known[i].from, known[i].to);
            if (got == known[i].primes)
                ++right;
            else if (wrongAt == KNOWN_COUNT)
                wrongAt = i, wrongGot = got;
        }
        char* p = AppendStr(AppendStr(AppendStr(line, "test "), coreNames[c]), ": ");
        if (wrongAt == KNOWN_COUNT) {
            p = AppendStr(Dec(p, right), " of ");
            AppendStr(Dec(p, KNOWN_COUNT), " known counts right: passed");
        } else {
            p = AppendStr(Dec(AppendStr(p, "FAILED, ["), known[wrongAt].from), ", ");
            p = AppendStr(Dec(p, known[wrongAt].to), ") gave ");
            AppendStr(Dec(AppendStr(Dec(p, wrongGot), ", not "), known[wrongAt].primes), "");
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
    p = AppendStr(AppendStr(AppendStr(line, "config: work in "), workDir), " (kept in 68K memory), in-buffer ");
    p = AppendStr(Dec(AppendStr(Dec(p, inCount), " of "), IN_CAPACITY), ", out-buffer ");
    AppendStr(Dec(AppendStr(Dec(p, outCount), " of "), OUT_CAPACITY), "");
    Say();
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
        Fetch("fetch: ");
    if (flags & CMD_FLUSH)
        Flush("flush: ");
    if ((flags & CMD_RESTART) && inCount) {
        pos = primes = 0;
        AppendStr(Dec(AppendStr(line, "unit "), FirstId()), ": restarted");
        Say();
    }
    /* Both bits: toggled twice before this fetch, so nothing changed. */
    ULONG pause = flags & (CMD_PAUSE | CMD_UNPAUSE);
    if (pause == CMD_PAUSE && !paused) {
        paused = 1;
        if (!inCount) {
            AppendStr(line, "paused");
        } else {
            char* p = AppendStr(Dec(AppendStr(line, "unit "), FirstId()), ": paused at ");
            AppendStr(Dec(p, pos * 100 / UNIT_SIZE), "%");
        }
        Say();
    } else if (pause == CMD_UNPAUSE && paused) {
        paused = 0;
        AppendStr(line, "resumed");
        Say();
    }
    return (flags & CMD_QUIT) == 0;
}

static void Slice(void)
{
    if (paused)
        return;
    if (!inCount) {
        Fetch("in-buffer empty: ");
        pos = primes = 0;
    }
    ULONG from = FirstId() * UNIT_SIZE;
    ULONG n = UNIT_SIZE - pos < SLICE_SIZE ? UNIT_SIZE - pos : SLICE_SIZE;
    primes += CountPrimes(core, from + pos, from + pos + n);
    pos += n;
    if (pos < UNIT_SIZE) {
        char* p = AppendStr(Dec(AppendStr(line, "unit "), FirstId()), ": ");
        p = AppendStr(Dec(AppendStr(Dec(p, pos * 100 / UNIT_SIZE), "% ("), pos), " of ");
        AppendStr(Dec(p, UNIT_SIZE), ")");
        Progress();
        return;
    }
    char* p = AppendStr(Dec(AppendStr(line, "unit "), FirstId()), " [");
    p = AppendStr(Dec(AppendStr(Dec(p, from), ", "), from + UNIT_SIZE), "): ");
    AppendStr(Dec(p, primes), " primes");
    Progress();
    progressIsLast = 0; /* the result stays; the next unit gets a line of its own */
    --inCount;
    ++outCount;
    pos = primes = 0;
    if (outCount >= OUT_CAPACITY)
        Flush("out-buffer full: ");
}

long Main(const char* args, struct WBArg68* wbArg)
{
    workDir = args;
    GuiBase = OpenLibrary("quorvgui.library", 1);
    if (!GuiBase)
        return 20;
    ULONG mask = GuiOpen(GUI_CPU_68K, 0, wbArg, "Quorvia 68K demo client 1.0");
    if (!mask) {
        CloseLibrary(GuiBase);
        return 20;
    }
    AppendStr(line, "68K demo program: work buffers kept as counters in 68K memory, no files");
    Say();
    char* p = AppendStr(AppendStr(AppendStr(line, "68K demo client: "), coreNames[core]), " core, units of ");
    AppendStr(Dec(p, UNIT_SIZE), " numbers");
    Say();

    for (;;) {
        ULONG got = Wait(mask | SIGBREAKF_CTRL_C | SIGBREAKF_CTRL_F);
        if (got & SIGBREAKF_CTRL_C)
            break;
        if ((got & mask) && !Handle(GuiHandleMsgs(got)))
            break;
        if (got & SIGBREAKF_CTRL_F)
            Slice();
    }
    GuiClose(0);
    CloseLibrary(GuiBase);
    return 0;
}
