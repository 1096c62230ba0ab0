/*
 * Counts primes by trial division or a segmented sieve, and turns work units into text lines and
 * back. PwCountPrimes rejects an empty range, then picks the core; the sieve keeps its prime table
 * in the caller's PwSieve, so later calls reuse it, while the segment is overwritten each time.
 * The formatters return the address of the NUL they wrote, so calls chain; the parsers likewise
 * return where they stopped, or 0 on failure.
 */
#include "primework.h"

/* ---- counting ---- */

/* memset's work, written out: the 68K build has no C library headers. */
static void Clear(unsigned char* p, uint32_t n)
{
    while (n--)
        *p++ = 0;
}

static void FindSmallPrimes(struct PwSieve* s)
{
    Clear(s->smallBits, sizeof s->smallBits);
    s->smallCount = 0;
    for (uint32_t i = 2; i < 65536; ++i) {
        if (s->smallBits[i >> 3] & (1 << (i & 7)))
            continue;
        s->smallPrimes[s->smallCount++] = (unsigned short)i;
        /* Starting at i * i leaves i itself unmarked, and 65535 * 65535 still fits in 32 bits. */
        for (uint32_t j = i * i; j < 65536; j += i)
            s->smallBits[j >> 3] |= (unsigned char)(1 << (j & 7));
    }
}

static int IsPrime(uint32_t n)
{
    if (n < 2)
        return 0;
    if (n < 4)
        return 1;
    if (!(n & 1))
        return 0;
    /* Dividing instead of testing d * d <= n avoids overflow: near the top of the range d reaches
       65537, whose square wraps. */
    for (uint32_t d = 3; d <= n / d; d += 2)
        if (n % d == 0)
            return 0;
    return 1;
}

static uint32_t CountSieve(struct PwSieve* s, uint32_t from, uint32_t to)
{
    if (!s->smallCount)
        FindSmallPrimes(s);
    uint32_t count = 0;
    for (uint32_t lo = from; lo < to;) {
        /* Comparing to - lo keeps lo + PW_SEGMENT from wrapping near 2^32. */
        uint32_t hi = to - lo > PW_SEGMENT ? lo + PW_SEGMENT : to;
        Clear(s->segment, hi - lo);
        for (uint32_t i = 0; i < s->smallCount; ++i) {
            uint32_t p = s->smallPrimes[i];
            if (p * p >= hi)
                break;
            uint32_t r = lo % p;
            /* The first multiple of p at or above lo: for lo = 8192 and p = 3, r is 2 and m is
               8193. */
            uint32_t m = r ? lo + (p - r) : lo;
            if (m < lo) /* past the top of 32 bits */
                continue;
            /* Smaller multiples have a smaller prime factor, and p itself must stay unmarked. */
            if (m < p * p)
                m = p * p;
            for (; m < hi; m += p) {
                s->segment[m - lo] = 1;
                /* Without this, a wrapped m would pass the loop test and index outside the
                   segment. */
                if (m + p < m)
                    break;
            }
        }
        for (uint32_t n = lo; n < hi; ++n)
            if (n >= 2 && !s->segment[n - lo])
                ++count;
        lo = hi;
    }
    return count;
}

uint32_t PwCountPrimes(int core, struct PwSieve* s, uint32_t from, uint32_t to)
{
    if (to <= from)
        return 0;
    if (core == PW_SIEVE)
        return CountSieve(s, from, to);
    uint32_t count = 0;
    for (uint32_t n = from; n < to; ++n)
        count += (uint32_t)IsPrime(n);
    return count;
}

const struct PwKnownCount pwKnownCounts[] = {
    {0, 10, 4},        {0, 100, 25},         {0, 1000, 168},           {0, 10000, 1229},
    {0, 100000, 9592}, {0, 1000000, 78498}, {1000000, 2000000, 70435},
};
const unsigned pwKnownCountCount = sizeof pwKnownCounts / sizeof pwKnownCounts[0];

/* ---- the lines of the work files ---- */

char* PwFormatNumber(char* out, uint32_t v)
{
    char digits[10];
    int n = 0;
    /* The body runs once even for 0, giving "0". */
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *out++ = digits[--n];
    *out = 0;
    return out;
}

static char* Word(char* out, const char* w)
{
    while (*w)
        *out++ = *w++;
    *out = 0;
    return out;
}

char* PwFormatUnit(char* out, const struct PwUnit* u, int result)
{
    out = PwFormatNumber(Word(out, "unit "), u->id);
    out = PwFormatNumber(Word(out, " "), u->from);
    out = PwFormatNumber(Word(out, " "), u->count);
    if (result)
        out = PwFormatNumber(Word(out, " "), u->primes);
    return Word(out, "\n");
}

static const char* Spaces(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    return p;
}

const char* PwParseNumber(const char* p, const char* end, uint32_t* v)
{
    p = Spaces(p, end);
    if (p == end || *p < '0' || *p > '9')
        return 0;
    uint32_t n = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        uint32_t d = (uint32_t)(*p - '0');
        /* Tests before multiplying: with n = 429496729 a next digit of 5 is accepted, 6 is
           refused. */
        if (n > (0xFFFFFFFFu - d) / 10)
            return 0;
        n = n * 10 + d;
    }
    *v = n;
    return p;
}

int PwParseUnit(const char* p, const char* end, int result, struct PwUnit* u)
{
    /* Filled separately so that *u stays untouched when the line is refused. */
    struct PwUnit got = {0, 0, 0, 0};
    const char* q = Spaces(p, end);
    if (end - q < 5 || q[0] != 'u' || q[1] != 'n' || q[2] != 'i' || q[3] != 't' || (q[4] != ' ' && q[4] != '\t'))
        return 0;
    if (!(q = PwParseNumber(q + 4, end, &got.id)) || !(q = PwParseNumber(q, end, &got.from)) ||
        !(q = PwParseNumber(q, end, &got.count)) || (result && !PwParseNumber(q, end, &got.primes)))
        return 0;
    *u = got;
    return 1;
}
