/* The host's lock-free table: entries found again, replaced, erased and their
 * slots taken again, a full table refusing, many threads at once. */
#include "system/OpenTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

/* An entry that knows its key; keys with the same bits above the lowest 8
 * start at the same slot, so a test can make them collide. */
struct Rec {
    std::uintptr_t key;
    int value;
};

// The table stores plain words. Here each word is the address of a Rec, and these functions tell
// where the search for a key starts and whether a stored word belongs to that key.
struct RecTraits {
    using Key = std::uintptr_t;
    // Drops the low byte: 0x100 and 0x107 both give 1, while 0x200 gives 2.
    static std::size_t Hash(Key k) { return static_cast<std::size_t>(k >> 8); }
    static bool Matches(std::uintptr_t w, Key k) { return reinterpret_cast<const Rec*>(w)->key == k; }
};

template <std::size_t N> using Table = host::OpenTable<RecTraits, N>;

struct Recs {
    // Growing a deque at its end leaves its elements where they are. The table keeps their
    // addresses, which a growing vector would invalidate.
    std::deque<Rec> all;
    std::mutex m;
    // The lock covers push_back and back together, so no thread is handed the record another has
    // just added. Records stay until Recs itself goes, so a reader can still look into an entry
    // that was erased after it found it.
    std::uintptr_t Make(std::uintptr_t key, int value = 0)
    {
        std::lock_guard<std::mutex> g(m);
        all.push_back({key, value});
        return reinterpret_cast<std::uintptr_t>(&all.back());
    }
};

const Rec* R(std::uintptr_t w) { return reinterpret_cast<const Rec*>(w); }

TEST(OpenTable, FindsInsertsAndReplaces)
{
    Table<16> t;
    Recs r;
    // The first two share a key and differ in value, so the value tells which of them the table
    // holds.
    const std::uintptr_t a = r.Make(0x100, 1), again = r.Make(0x100, 2), b = r.Make(0x101, 3);
    EXPECT_EQ(t.Find(0x100), t.kEmpty);
    EXPECT_EQ(t.Insert(0x100, a), a);
    EXPECT_EQ(t.Insert(0x100, again), a) << "the entry there stays";
    EXPECT_EQ(t.Insert(0x101, b), b) << "a key that collides gets the next slot";
    EXPECT_EQ(t.Find(0x100), a);
    EXPECT_EQ(t.Find(0x101), b);
    EXPECT_TRUE(t.Put(0x100, again));
    EXPECT_EQ(R(t.Find(0x100))->value, 2) << "Put replaces";
    EXPECT_EQ(t.Find(0x102), t.kEmpty);
    EXPECT_EQ(t.Used(), 2u);
    int seen = 0;
    t.ForEach([&](std::uintptr_t w) { seen += R(w)->value; });
    // With the replaced entry this is 2 + 3; had Put left the first one in place, the sum would be
    // 4.
    EXPECT_EQ(seen, 2 + 3);
}

TEST(OpenTable, ErasedSlotsAreTakenAgainAndThoseNoProbePassesAreEmptied)
{
    Table<16> t;
    Recs r;
    // Three keys of one start slot, in a row.
    const std::uintptr_t a = r.Make(0x100), b = r.Make(0x101), c = r.Make(0x102), d = r.Make(0x103);
    for (std::uintptr_t w : {a, b, c})
        ASSERT_EQ(t.Insert(R(w)->key, w), w);

    EXPECT_TRUE(t.Erase(0x101));
    EXPECT_FALSE(t.Erase(0x101)) << "once";
    EXPECT_EQ(t.Find(0x101), t.kEmpty);
    EXPECT_EQ(t.Find(0x102), c) << "found past the erased slot";
    EXPECT_EQ(t.Used(), 3u) << "the mark stays while a probe passes it";
    EXPECT_EQ(t.Insert(0x102, r.Make(0x102)), c) << "a key further on is not entered twice";
    // The search starts at the slot of 0x100 and reaches the mark left by 0x101 before the entry
    // of 0x102, so the row becomes a, d, c.
    EXPECT_EQ(t.Insert(0x103, d), d);
    EXPECT_EQ(t.Used(), 3u) << "the erased slot is taken again";

    EXPECT_TRUE(t.Erase(0x102)); // the last of the row: emptied
    EXPECT_EQ(t.Used(), 2u);
    EXPECT_TRUE(t.Erase(0x100)); // a mark before d
    EXPECT_EQ(t.Find(0x103), d);
    EXPECT_TRUE(t.Erase(0x103)); // the last again: it and the mark before it go
    EXPECT_EQ(t.Used(), 0u);

    // Entries that come and go leave nothing behind.
    for (std::uintptr_t k = 2; k < 20000; ++k) {
        // Far more keys pass through than the 16 slots could hold, so marks left behind would pile
        // up and show in Used at the end.
        ASSERT_NE(t.Insert(k, r.Make(k)), t.kEmpty);
        ASSERT_TRUE(t.Erase(k));
    }
    EXPECT_EQ(t.Used(), 0u);
}

TEST(OpenTable, AFullTableRefusesNewKeysOnly)
{
    // The eight keys 0x100 to 0x107 start at one slot and fill the table, so a search for a
    // further key meets no empty slot to stop it.
    Table<8> t;
    Recs r;
    for (std::uintptr_t k = 0x100; k < 0x108; ++k)
        ASSERT_NE(t.Insert(k, r.Make(k)), t.kEmpty);
    const std::uintptr_t extra = r.Make(0x200);
    EXPECT_EQ(t.Insert(0x200, extra), t.kEmpty);
    EXPECT_FALSE(t.Put(0x200, extra));
    EXPECT_EQ(t.Find(0x200), t.kEmpty) << "a miss in a full table ends";
    EXPECT_NE(t.Insert(0x107, r.Make(0x107)), t.kEmpty) << "a key there is still found";
    EXPECT_TRUE(t.Put(0x103, r.Make(0x103, 7)));
    EXPECT_EQ(R(t.Find(0x103))->value, 7);

    ASSERT_TRUE(t.Erase(0x104));
    EXPECT_EQ(t.Insert(0x200, extra), extra) << "an erased slot makes room";
    EXPECT_EQ(t.Find(0x200), extra);
    // The slot freed by 0x104 went to 0x200, so the table is full again.
    EXPECT_EQ(t.Insert(0x201, r.Make(0x201)), t.kEmpty);
}

// Every thread offers a record of its own for each key. Only one can be entered, and all threads
// must be given that one back, whoever was first.
TEST(OpenTable, ThreadsEnteringTheSameKeysAgreeOnOneEntryEach)
{
    constexpr int kThreads = 4, kKeys = 600;
    // Races are rare at any one try: many fresh tables.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Table<1024> t;
        Recs r;
        std::vector<std::vector<std::uintptr_t>> got(kThreads, std::vector<std::uintptr_t>(kKeys));
        std::atomic<int> wrong{0}, ready{0};
        std::vector<std::thread> threads;
        for (int n = 0; n < kThreads; ++n)
            threads.emplace_back([&, n] {
                ++ready;
                // Spins until all threads run, so that their inserts overlap; a late starter would
                // mostly find entries already made.
                while (ready.load() < kThreads) {
                }
                for (int i = 0; i < kKeys; ++i) {
                    // Keys in runs of 256 that collide, taken in another order by each thread.
                    const int j = (i * 7 + n * 151) % kKeys; // 7 and 600 share no factor
                    // Odd threads walk the keys from the other end. Thread 1 at i = 0 has j = 151
                    // and so takes index 599 - 151 = 448.
                    const std::uintptr_t k = 0x100 + (n % 2 ? kKeys - 1 - j : j);
                    std::uintptr_t w = t.Insert(k, r.Make(k, n));
                    if (w == t.kEmpty || R(w)->key != k)
                        ++wrong;
                    // Each thread writes only its own row, so got needs no lock; the rows are
                    // compared after the joins.
                    got[n][k - 0x100] = w;
                    // This key may not have been entered yet, so finding nothing is fine, but a
                    // record with another key is not.
                    const std::uintptr_t other = 0x100 + (i * 13) % kKeys;
                    std::uintptr_t seen = t.Find(other);
                    if (seen != t.kEmpty && R(seen)->key != other)
                        ++wrong;
                }
            });
        for (auto& th : threads)
            th.join();
        ASSERT_EQ(wrong.load(), 0);
        for (int n = 1; n < kThreads; ++n)
            ASSERT_EQ(got[n], got[0]) << "thread " << n << " was given another entry";
        std::size_t entries = 0;
        t.ForEach([&](std::uintptr_t) { ++entries; });
        ASSERT_EQ(entries, std::size_t(kKeys)) << "each key entered once";
    }
}

TEST(OpenTable, ReadersFindWhatStaysWhileOneWriterErasesAndEnters)
{
    constexpr std::uintptr_t kStay = 64, kChurn = 48;
    Table<256> t;
    Recs r;
    // Staying and coming keys share start slots, so probes pass marks and the sweep.
    auto stay = [](std::uintptr_t i) { return 0x1000 + (i / 4) * 0x100 + i % 4; };
    // Both kinds of key have 16 start values, 0x10 to 0x1F after the shift. Low bytes 0 to 3 stay
    // and 0x10 to 0x12 churn, so the two sets never share a key: 0x1000 stays, 0x1010 comes and
    // goes.
    auto churn = [](std::uintptr_t i) { return 0x1000 + (i / 3) * 0x100 + 0x10 + i % 3; };
    for (std::uintptr_t i = 0; i < kStay; ++i)
        ASSERT_NE(t.Insert(stay(i), r.Make(stay(i))), t.kEmpty);
    std::atomic<bool> done{false};
    std::atomic<long> lost{0}, wrong{0};
    std::vector<std::thread> readers;
    for (int n = 0; n < 2; ++n)
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_relaxed))
                for (std::uintptr_t i = 0; i < kStay; ++i) {
                    std::uintptr_t w = t.Find(stay(i));
                    if (w == t.kEmpty)
                        ++lost;
                    else if (R(w)->key != stay(i))
                        ++wrong;
                    // The remainder folds 64 indices onto the 48 churning keys. A miss is normal
                    // for these, so only a wrong record counts.
                    std::uintptr_t c = t.Find(churn(i % kChurn));
                    if (c != t.kEmpty && R(c)->key != churn(i % kChurn))
                        ++wrong;
                }
        });
    for (int round = 0; round < 3000; ++round) {
        for (std::uintptr_t i = 0; i < kChurn; ++i)
            ASSERT_NE(t.Insert(churn(i), r.Make(churn(i))), t.kEmpty);
        // 5 and 48 share no factor, so each key is erased exactly once a round, in an order that
        // shifts with the round.
        for (std::uintptr_t i = 0; i < kChurn; ++i)
            ASSERT_TRUE(t.Erase(churn((i * 5 + round) % kChurn)));
    }
    done = true;
    for (auto& th : readers)
        th.join();
    EXPECT_EQ(lost.load(), 0) << "an entry that stayed was not found";
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(t.Used(), std::size_t(kStay)) << "no marks left once the others are gone";
}

} // namespace
