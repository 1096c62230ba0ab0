/*
 * The 68K demo client's counting, unpaced, for measuring: the argument line
 * "FROM N STEP" counts the primes of [FROM, FROM + N) with the client's sieve
 * (primework.c) in slices of STEP numbers, looking at the break signal between
 * two, as the client's own benchmark does. The count is the return code.
 *
 * CountSlice is the whole of the counting, with nothing of the system in it:
 * the benchmark runs it on a bare CPU emulator too, as the emulator's limit.
 */
#include "exec68k.h"
#include "primework.h"

struct PwSieve countSieve; /* in the BSS, as the client's */

ULONG CountSlice(ULONG from, ULONG to) { return PwCountPrimes(PW_SIEVE, &countSieve, from, to); }

static const char* Next(const char* p)
{
    while (*p && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
    return p;
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)wbArg;
    const ULONG from = ParseNumber(args);
    const char* p = Next(args);
    const ULONG n = ParseNumber(p);
    const ULONG step = ParseNumber(Next(p));
    if (!step)
        return -1;
    ULONG found = 0;
    for (ULONG at = from; at < from + n; at += step) {
        const ULONG end = from + n - at < step ? from + n : at + step;
        found += CountSlice(at, end);
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C)
            return -2;
    }
    return (long)found;
}
