#ifndef DEMOCLIENT_PRIMES_H
#define DEMOCLIENT_PRIMES_H
/*
 * The demo clients' work: counting the primes in a range of numbers. Two cores
 * do it two ways, so that each checks the other and a benchmark has something
 * to compare.
 */
#include <exec/types.h>

#include "primework.h"

#include <string>

namespace demo {

enum class Core { Trial, Sieve };
constexpr Core kCores[] = {Core::Trial, Core::Sieve};

const char* CoreName(Core core);
/* The core of that name, false when there is none. */
bool CoreByName(const std::string& name, Core* core);

/* The primes n with from <= n < to. */
uint32 CountPrimes(Core core, uint32 from, uint32 to);

/* A count everybody agrees on, for the self-test. */
using KnownCount = PwKnownCount;
extern const KnownCount* const kKnownCounts;
extern const int kKnownCountCount;

/* Checks the core against every known count: the number that came out right,
 * and a description of the first that did not (empty when all did). */
int SelfTest(Core core, std::string* firstWrong);

} // namespace demo

#endif
