/*
 * Prime counting by trial division (slow, obviously right) and by a segmented
 * sieve (fast). Both take any range of 32-bit numbers.
 */
#include "primes.h"

#include <cstdio>
#include <vector>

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

static bool IsPrime(uint32 n)
{
    if (n < 2)
        return false;
    if (n < 4)
        return true;
    if (n % 2 == 0)
        return false;
    for (uint64 d = 3; d * d <= n; d += 2)
        if (n % d == 0)
            return false;
    return true;
}

static uint32 CountTrial(uint32 from, uint32 to)
{
    uint32 count = 0;
    for (uint64 n = from; n < to; ++n)
        count += IsPrime(static_cast<uint32>(n)) ? 1 : 0;
    return count;
}

static uint32 CountSieve(uint32 from, uint32 to)
{
    if (to <= from)
        return 0;
    // The primes up to the square root of the range's end mark the composites in it.
    uint64 limit = 1;
    while (limit * limit < to)
        ++limit;
    std::vector<bool> smallComposite(limit + 1, false);
    std::vector<uint32> small;
    for (uint64 i = 2; i <= limit; ++i) {
        if (smallComposite[i])
            continue;
        small.push_back(static_cast<uint32>(i));
        for (uint64 j = i * i; j <= limit; j += i)
            smallComposite[j] = true;
    }
    std::vector<bool> composite(to - from, false);
    for (uint32 p : small) {
        uint64 start = (static_cast<uint64>(from) + p - 1) / p * p;
        if (start < static_cast<uint64>(p) * p)
            start = static_cast<uint64>(p) * p;
        for (uint64 m = start; m < to; m += p)
            composite[m - from] = true;
    }
    uint32 count = 0;
    for (uint64 n = from; n < to; ++n)
        if (n >= 2 && !composite[n - from])
            ++count;
    return count;
}

uint32 CountPrimes(Core core, uint32 from, uint32 to)
{
    if (to <= from)
        return 0;
    return core == Core::Trial ? CountTrial(from, to) : CountSieve(from, to);
}

const KnownCount kKnownCounts[] = {
    {0, 10, 4},        {0, 100, 25},      {0, 1000, 168},   {0, 10000, 1229},
    {0, 100000, 9592}, {0, 1000000, 78498}, {1000000, 2000000, 70435},
};
const int kKnownCountCount = sizeof kKnownCounts / sizeof kKnownCounts[0];

int SelfTest(Core core, std::string* firstWrong)
{
    int right = 0;
    if (firstWrong)
        firstWrong->clear();
    for (const KnownCount& k : kKnownCounts) {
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
