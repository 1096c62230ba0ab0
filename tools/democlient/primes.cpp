/*
 * The cores by name and the self-test; the counting itself is primework.c's,
 * which the 68K client is built from too.
 */
#include "primes.h"

#include <cstdio>
#include <memory>

namespace demo {

const char* CoreName(Core core) { return core == Core::Trial ? "trial" : "sieve"; }

bool CoreByName(const std::string& name, Core* core)
{
    for (Core c : kCores)
        if (name == CoreName(c)) {
            *core = c;
            return true;
        }
    return false;
}

uint32 CountPrimes(Core core, uint32 from, uint32 to)
{
    // The sieve's room, one for each thread that counts (clients count at
    // once), on the heap: too big for the static room a loaded module's
    // thread-locals get.
    thread_local std::unique_ptr<PwSieve> sieve;
    if (!sieve)
        sieve = std::make_unique<PwSieve>();
    return PwCountPrimes(core == Core::Trial ? PW_TRIAL : PW_SIEVE, sieve.get(), from, to);
}

const KnownCount* const kKnownCounts = pwKnownCounts;
const int kKnownCountCount = static_cast<int>(pwKnownCountCount);

int SelfTest(Core core, std::string* firstWrong)
{
    int right = 0;
    if (firstWrong)
        firstWrong->clear();
    for (int i = 0; i < kKnownCountCount; ++i) {
        const KnownCount& k = kKnownCounts[i];
        uint32 got = CountPrimes(core, k.from, k.to);
        if (got == k.primes) {
            ++right;
        } else if (firstWrong && firstWrong->empty()) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "[%u, %u) gave %u, not %u", k.from, k.to, got, k.primes);
            *firstWrong = buf;
        }
    }
    return right;
}

} // namespace demo
