#ifndef DEMOCLIENT_PRIMEWORK_H
#define DEMOCLIENT_PRIMEWORK_H
/*
 * What both demo clients, the native one and the 68K one, do alike: counting
 * the primes in a range of 32-bit numbers, two ways (trial division, slow and
 * obviously right, and a segmented sieve, fast, so that each checks the other
 * and a benchmark has something to compare), and the lines of their work
 * files. Plain C with nothing from a C library, so that the 68K
 * program, which has none, is built from the same source.
 *
 * A work file holds one line a unit:
 *
 *     in.buffer     unit <id> <from> <count>            a unit fetched, not done
 *     out.buffer    unit <id> <from> <count> <primes>   a result not yet sent
 *     sent.log      the results flushed, in order
 *     next          the id of the next unit to fetch
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PW_TRIAL, PW_SIEVE };

/* The sieve's room: the primes below 2^16, which mark the composites of any
 * 32-bit range, and one segment of the range. Big for a 68K stack, so a
 * caller keeps it where it likes; zeroed before its first use. */
#define PW_SEGMENT 8192u
struct PwSieve {
    unsigned char smallBits[65536 / 8]; /* composites below 2^16 */
    unsigned short smallPrimes[6542];   /* the primes below 2^16 */
    uint32_t smallCount;                /* 0 until they are found */
    unsigned char segment[PW_SEGMENT];
};

/* The primes n with from <= n < to, counted by core (PW_TRIAL or PW_SIEVE);
 * the sieve works in s. */
uint32_t PwCountPrimes(int core, struct PwSieve* s, uint32_t from, uint32_t to);

/* Counts everybody agrees on, for the self-test, the quick ones first. */
struct PwKnownCount {
    uint32_t from, to, primes;
};
extern const struct PwKnownCount pwKnownCounts[];
extern const unsigned pwKnownCountCount;

struct PwUnit {
    uint32_t id, from, count;
    uint32_t primes; /* in a result */
};

/* The longest line PwFormatUnit writes, its newline and NUL included. */
#define PW_LINE_MAX 48u

/* One unit's line at out ("unit ID FROM COUNT[ PRIMES]\n" and a NUL): the end
 * of what it wrote, at the NUL. */
char* PwFormatUnit(char* out, const struct PwUnit* u, int result);
/* The decimal number v at out and a NUL: the end, at the NUL. */
char* PwFormatNumber(char* out, uint32_t v);

/* The unit of the line [p, end), a result's when result: 1, or 0 for a line
 * that makes no sense (it is dropped). */
int PwParseUnit(const char* p, const char* end, int result, struct PwUnit* u);
/* A decimal number of 32 bits after spaces in [p, end): where it ends, or 0
 * when there is none. */
const char* PwParseNumber(const char* p, const char* end, uint32_t* v);

#ifdef __cplusplus
}
#endif

#endif
