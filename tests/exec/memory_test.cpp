/* AllocVec, FreeVec and CopyMem over the shared arena. */
#include "SystemFixture.h"

#include <system/Arena.h>
#include <system/host.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using host::Res;

// These tests allocate through IExec and compare the arena's count of live blocks with the count
// taken at their start, so blocks that were there before do not matter.
struct MemoryTest : SystemTest {
    long Blocks() { return sys->counts().Get(Res::ArenaBlocks); }
};

TEST_F(MemoryTest, AllocVecComesFromTheSharedArenaBelowFourGiB)
{
    long before = Blocks();
    std::vector<uint8*> blocks;
    // 15, 16 and 17 lie around the 16-byte alignment checked below.
    for (uint32 size : {1u, 15u, 16u, 17u, 4096u, 1u << 20}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<uint8*>(IExec->AllocVec(size, MEMF_ANY));
        ASSERT_NE(p, nullptr);
        auto addr = reinterpret_cast<std::uintptr_t>(p);
        // The address is widened before the addition, so the sum cannot wrap round on a 32-bit
        // host and pass as a low one.
        EXPECT_LT(uint64_t{addr} + size, uint64_t{1} << 32) << "a 68K address must reach every byte";
        EXPECT_TRUE(sys->arena().Contains(p));
        EXPECT_TRUE(sys->arena().Contains(p + size - 1));
        EXPECT_EQ(addr % 16, 0u) << "aligned for any host structure";
        std::memset(p, 0x5A, size); // the whole block is the caller's
        // The earlier blocks are all still allocated, so an equal address would mean one block
        // given to two callers.
        for (uint8* q : blocks)
            EXPECT_NE(q, p);
        blocks.push_back(p);
    }
    // One block for each of the six sizes in the list.
    EXPECT_EQ(Blocks() - before, 6);
    for (uint8* p : blocks)
        IExec->FreeVec(p);
    EXPECT_EQ(Blocks(), before);
    EXPECT_EQ(IExec->AllocVec(0, MEMF_ANY), nullptr);
    EXPECT_EQ(Blocks(), before);
}

/* A block on pages of its own (code beside what is written): the byte asked
 * for begins a page, no other block lies on its pages, walls and all, among
 * blocks allocated before and after it; its walls are checked as any block's,
 * and freeing it gives back every byte, the space cut off around it too. */
TEST_F(MemoryTest, ABlockOnPagesOfItsOwnSharesThemWithNoOtherBlock)
{
    constexpr std::size_t kPage = host::Arena::kPageSize;
    struct Case {
        std::size_t size, pageAt;
    } const kCases[] = {{1, 0}, {32 + 40, 32}, {kPage, 0}, {kPage + 100, kPage}, {2 * kPage, 6}, {100, 100}};
    const std::size_t freeBefore = sys->arena().FreeBytes();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, a page at " << c.pageAt);
        std::vector<std::pair<uint8*, std::size_t>> others;
        for (std::size_t n : {24u, 4000u, 16u, 200u})
            others.emplace_back(static_cast<uint8*>(IExec->AllocVec(static_cast<uint32>(n), 0)), n);
        auto* p = static_cast<uint8*>(host::AllocPaged(*sys, c.size, c.pageAt, true));
        ASSERT_NE(p, nullptr);
        for (std::size_t n : {8u, 3000u, 48u})
            others.emplace_back(static_cast<uint8*>(IExec->AllocVec(static_cast<uint32>(n), 0)), n);
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        EXPECT_EQ((at + c.pageAt) % kPage, 0u);
        EXPECT_EQ(at % 2, 0u) << "as aligned as the page leaves it";
        EXPECT_EQ(sys->arena().BlockSize(p), c.size);
        for (std::size_t i = 0; i < c.size; ++i)
            ASSERT_EQ(p[i], 0) << "cleared, at " << i;
        // Walls and all: 16 bytes before and after each block are its.
        const std::uintptr_t first = (at - 16) / kPage, last = (at + c.size + 16 - 1) / kPage;
        for (const auto& [q, n] : others) {
            ASSERT_NE(q, nullptr);
            const auto b = reinterpret_cast<std::uintptr_t>(q);
            EXPECT_TRUE((b + n + 16 - 1) / kPage < first || (b - 16) / kPage > last)
                << "a block of " << n << " bytes at " << std::hex << b << " beside " << at;
        }
        StrayWrite(p + c.size, 1); // past its end, caught at its free as any block's
        host::SysFree(*sys, p);
        const std::vector<std::string> misuses = sys->misuses().Take();
        ASSERT_EQ(misuses.size(), 1u);
        EXPECT_NE(misuses[0].find("written past its end, at byte " + std::to_string(c.size)), std::string::npos)
            << misuses[0];
        for (const auto& [q, n] : others)
            IExec->FreeVec(q);
    }
    EXPECT_EQ(sys->arena().FreeBytes(), freeBefore) << "every byte given back";
}

TEST_F(MemoryTest, MemfClearZeroesEvenAReusedBlock)
{
    for (uint32 size : {8u, 100u, 4000u}) {
        SCOPED_TRACE(size);
        auto* dirty = static_cast<uint8*>(IExec->AllocVec(size, MEMF_ANY));
        ASSERT_NE(dirty, nullptr);
        // Without this pattern, memory that happened to be zero already would let a MEMF_CLEAR
        // that does nothing pass.
        std::memset(dirty, 0xA5, size);
        IExec->FreeVec(dirty); // best fit gives this block out again next
        auto* p = static_cast<uint8*>(IExec->AllocVec(size, MEMF_CLEAR | MEMF_PUBLIC));
        ASSERT_NE(p, nullptr);
        // Both strings are built with an explicit length, so all bytes are compared and not just
        // those up to the first zero.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(p), size), std::string(size, '\0'));
        IExec->FreeVec(p);
    }
}

TEST_F(MemoryTest, FreeVecIgnoresWhatIsNotALiveBlock)
{
    long before = Blocks();
    auto* live = static_cast<uint8*>(IExec->AllocVec(64, MEMF_CLEAR));
    ASSERT_NE(live, nullptr);
    int onStack = 0;
    void* fromHeap = std::malloc(32);
    IExec->FreeVec(nullptr);
    IExec->FreeVec(&onStack);
    IExec->FreeVec(fromHeap);
    IExec->FreeVec(live + 16); // inside a block, not its start
    EXPECT_EQ(Blocks() - before, 1);
    std::memset(live, 1, 64); // still the caller's
    std::free(fromHeap);

    IExec->FreeVec(live);
    EXPECT_EQ(sys->misuses().Count(), 0u) << "what never was a block is passed over";
    IExec->FreeVec(live); // a second free must not give the block out twice
    EXPECT_EQ(Blocks(), before);
    const std::vector<std::string> said = sys->misuses().Take();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("a block of 64 bytes freed twice"), std::string::npos) << said[0];
    void* a = IExec->AllocVec(64, MEMF_ANY);
    void* b = IExec->AllocVec(64, MEMF_ANY);
    EXPECT_NE(a, b);
    EXPECT_EQ(Blocks() - before, 2);
    IExec->FreeVec(a);
    IExec->FreeVec(b);
    EXPECT_EQ(Blocks(), before);
}

TEST_F(MemoryTest, TheAllocVecFaultFailsOneCallWithoutCountingIt)
{
    // A rule works whether or not calls are counted (tests count them; the
    // front end and the benchmarks do not).
    for (bool counted : {true, false}) {
        SCOPED_TRACE(counted ? "calls counted" : "calls not counted");
        sys->faults().CountCalls(counted);
        long before = Blocks();
        // The 2 counts from the moment the rule is set: the calls of the first round do not shift
        // it in the second.
        sys->faults().FailNth("AllocVec", 2);
        void* first = IExec->AllocVec(32, MEMF_ANY);
        void* second = IExec->AllocVec(32, MEMF_ANY);
        void* third = IExec->AllocVec(32, MEMF_ANY);
        EXPECT_NE(first, nullptr);
        EXPECT_EQ(second, nullptr);
        EXPECT_NE(third, nullptr);
        EXPECT_EQ(Blocks() - before, 2);
        IExec->FreeVec(first);
        IExec->FreeVec(third);

        // Unlike FailNth, which is used up by the one failure, this rule holds until Clear.
        sys->faults().FailAlways("AllocVec");
        EXPECT_EQ(IExec->AllocVec(32, MEMF_ANY), nullptr);
        EXPECT_EQ(IExec->AllocVec(32, MEMF_ANY), nullptr);
        sys->faults().Clear("AllocVec");
        void* after = IExec->AllocVec(32, MEMF_ANY);
        EXPECT_NE(after, nullptr);
        IExec->FreeVec(after);
        EXPECT_EQ(Blocks(), before);
    }
    sys->faults().CountCalls(true);
}

TEST_F(MemoryTest, CopyMemCopiesAsIfThroughATemporaryWhenRangesOverlap)
{
    const std::string start = "0123456789abcdef";
    struct Case {
        int from, to;
        uint32 size;
        // The whole buffer after the copy, so stray writes outside the target range show too. For
        // 0->2 x8, "01234567" lands at offsets 2 to 9 between "01" and "abcdef"; a plain upward
        // byte loop would read back its own output and give "0101010101abcdef".
        const char* after;
    } const cases[] = {
        {0, 8, 8, "0123456701234567"}, // apart
        {0, 2, 8, "0101234567abcdef"}, // overlapping, copying up
        {6, 2, 8, "016789abcdabcdef"}, // overlapping, copying down
        {3, 3, 5, "0123456789abcdef"}, // onto itself
        {0, 1, 15, "00123456789abcde"},
        {5, 5, 0, "0123456789abcdef"}, // nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) + " x" + std::to_string(c.size));
        // The buffer holds exactly the 16 characters and no terminator, which is why the
        // comparison below passes the length.
        auto* buf = static_cast<char*>(IExec->AllocVec(static_cast<uint32>(start.size()), MEMF_ANY));
        ASSERT_NE(buf, nullptr);
        std::memcpy(buf, start.data(), start.size());
        IExec->CopyMem(buf + c.from, buf + c.to, c.size);
        EXPECT_EQ(std::string(buf, start.size()), c.after);
        IExec->FreeVec(buf);
    }
    char keep[] = "xyz";
    IExec->CopyMem(nullptr, keep, 3);
    IExec->CopyMem(keep, nullptr, 3);
    EXPECT_STREQ(keep, "xyz");
}

} // namespace
