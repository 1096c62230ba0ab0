/* The walls around a native client's blocks: a write past a block's end or
 * before its start is named when the block is freed, or at the program's end
 * for one it still holds, with the block's size and where it was allocated;
 * a second free is named "freed twice" with where the first free was. */
#include "SystemFixture.h"

#include <system/host.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* Each allocates or frees through Exec from a place of its own, which the
 * reports are to name (no tail call: the return address is in it). */
[[gnu::noinline]] uint8* AllocHere(ExecIFace* e, uint32 size)
{
    auto* p = static_cast<uint8*>(e->AllocVec(size, MEMF_ANY));
    __asm__ volatile("" ::: "memory");
    return p;
}
[[gnu::noinline]] void FreeHere(ExecIFace* e, void* p)
{
    e->FreeVec(p);
    __asm__ volatile("" ::: "memory");
}
[[gnu::noinline]] void FreeThere(ExecIFace* e, void* p)
{
    e->FreeVec(p);
    __asm__ volatile("nop" ::: "memory");
}

/* Whether text names a place in fn: "file + 0xOFFSET" (or "fn + 0x..." where
 * the file exports its symbols) within its first 256 bytes. */
bool NamesPlaceIn(const std::string& text, const std::string& after, void* fn)
{
    Dl_info info{};
    if (!dladdr(fn, &info))
        return false;
    const std::size_t at = text.find(after);
    if (at == std::string::npos)
        return false;
    const std::size_t plus = text.find(" + 0x", at + after.size());
    if (plus == std::string::npos)
        return false;
    const unsigned long off = std::strtoul(text.c_str() + plus + 3, nullptr, 16);
    const auto start = reinterpret_cast<std::uintptr_t>(fn) -
                       (info.dli_sname ? reinterpret_cast<std::uintptr_t>(info.dli_saddr)
                                       : reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    return off >= start && off < start + 256;
}

uint32 Addr(const void* p) { return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(p)); }

using WallsTest = SystemTest;

TEST_F(WallsTest, AWritePastABlocksEndOrBeforeItsStartIsNamedWhenItIsFreed)
{
    struct Case {
        const char* what;
        uint32 size;
        long at; // the byte written, from the block's start
        const char* told;
    } cases[] = {
        {"one byte past the end", 24, 24, "written past its end, at byte 24"},
        {"past the end of an odd size", 13, 13, "written past its end, at byte 13"},
        {"into the guard after a whole line", 32, 40, "written past its end, at byte 40"},
        {"one byte before the start", 24, -1, "written before its start, at byte -1"},
        {"a long word before the start", 100, -4, "written before its start, at byte -4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8* p = AllocHere(IExec, c.size);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x11, c.size); // the whole block is the caller's: no breach
        StrayWrite(p + c.at, 0x42);
        FreeHere(IExec, p);
        const std::vector<std::string> said = sys->misuses().Take();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("a block of " + std::to_string(c.size) + " bytes allocated at "), std::string::npos)
            << said[0];
        EXPECT_TRUE(NamesPlaceIn(said[0], "freed at ", reinterpret_cast<void*>(&FreeHere))) << said[0];
        EXPECT_NE(said[0].find(c.told), std::string::npos) << said[0];
        EXPECT_TRUE(NamesPlaceIn(said[0], "allocated at ", reinterpret_cast<void*>(&AllocHere))) << said[0];
    }
    // A block used to its last byte and freed is no breach.
    uint8* whole = AllocHere(IExec, 17);
    std::memset(whole, 0xFD, 17); // even with the walls' own byte
    FreeHere(IExec, whole);
    EXPECT_EQ(sys->misuses().Count(), 0u);
}

TEST_F(WallsTest, ABlockStillHeldIsLookedAtWhenTheProgramEndsAndToldOnce)
{
    std::vector<std::string> said;
    uint8* kept = nullptr;
    auto t = sys->StartTask("hello", [&] {
        kept = AllocHere(IExec, 10);
        StrayWrite(kept + 12, 0);
        sys->TaskEnded(IExec->FindTask(nullptr)); // as the host ends a program
        said = sys->misuses().Take();
        FreeHere(IExec, kept); // its walls were made whole: not told again
    });
    t->Join();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("a block of 10 bytes at " + host::Hex68K(Addr(kept)) + " allocated at "),
              std::string::npos)
        << said[0];
    EXPECT_NE(said[0].find("written past its end, at byte 12 (found at the program's end)"), std::string::npos)
        << said[0];
    EXPECT_TRUE(NamesPlaceIn(said[0], "allocated at ", reinterpret_cast<void*>(&AllocHere))) << said[0];
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{});
}

TEST_F(WallsTest, ASecondFreeIsNamedFreedTwiceWithWhereTheFirstWas)
{
    struct Case {
        const char* what;
        void (*first)(ExecIFace*, void*);
    } cases[] = {{"first freed here", &FreeHere}, {"first freed there", &FreeThere}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8* p = AllocHere(IExec, 48);
        ASSERT_NE(p, nullptr);
        c.first(IExec, p);
        FreeThere(IExec, p);
        const std::vector<std::string> said = sys->misuses().Take();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("a block of 48 bytes freed twice: first freed at "), std::string::npos) << said[0];
        EXPECT_TRUE(NamesPlaceIn(said[0], "first freed at ", reinterpret_cast<void*>(c.first))) << said[0];
        EXPECT_TRUE(NamesPlaceIn(said[0], ", again at ", reinterpret_cast<void*>(&FreeThere))) << said[0];
    }
    // Given out again, the block is freed once more without a word.
    uint8* p = AllocHere(IExec, 48);
    FreeHere(IExec, p);
    uint8* again = AllocHere(IExec, 48);
    ASSERT_EQ(again, p) << "best fit gives the block out again";
    FreeHere(IExec, again);
    EXPECT_EQ(sys->misuses().Count(), 0u);
}

} // namespace
