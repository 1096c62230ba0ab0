/* What a 68K program's author is told of a mistake with memory or a fault,
 * as the platform's debugging tools tell it: the hunk and offset, the
 * function the file's symbols name there, the library entry by name; a write
 * past a block's end (AllocMem and AllocVec) or before its start named with
 * the block's size and where it was allocated; a second free named "freed
 * twice" with where the first was; freed memory reading as its pattern. */
#include "SystemFixture.h"

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>
#include <system/host.h>
#include <system/hunks.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace {

struct MemFault68KTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
    }
    /* Each level's build has its symbols where that build put them. */
    void Level(const char* suffix)
    {
        level = suffix;
        std::ifstream in(program(), std::ios::binary);
        const std::vector<uint8> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(host::ReadHunks(file.data(), file.size(), &image), "");
    }
    void TearDown() override
    {
        machine.reset();
        SystemTest::TearDown();
    }
    std::filesystem::path program() const { return std::filesystem::path(QV_M68K_DIR) / ("memfault" + level + ".68k"); }
    std::unique_ptr<emul::Task68K> Start(const std::string& args)
    {
        return machine->Start("memfault", {program(), args, {}, {}});
    }
    /* The offset of a symbol in hunk 0 and the next symbol's (the function's
     * end). */
    std::pair<uint32, uint32> Span(const std::string& name) const
    {
        const auto& syms = image.hunks.at(0).symbols;
        for (const auto& [at, n] : syms)
            if (n == name) {
                uint32 end = image.hunks[0].size;
                for (const auto& [other, m] : syms)
                    if (other > at && other < end)
                        end = other;
                return {at, end};
            }
        ADD_FAILURE() << "no symbol " << name << " in the program's hunk file";
        return {0, 0};
    }
    /* A place as the host names it, "hunk 0 + 0xH (name + 0xD)" or "(name)",
     * at text[at]; npos when there is none there, else where it ends. H must
     * be the offset of that symbol plus D, inside the function. */
    std::size_t Place(const std::string& text, std::size_t at, std::string* name, uint32* h) const
    {
        const std::string head = "hunk 0 + 0x";
        if (text.compare(at, head.size(), head) != 0)
            return std::string::npos;
        char* end = nullptr;
        *h = static_cast<uint32>(std::strtoul(text.c_str() + at + head.size(), &end, 16));
        std::size_t p = static_cast<std::size_t>(end - text.c_str());
        if (text.compare(p, 2, " (") != 0)
            return std::string::npos;
        const std::size_t close = text.find(')', p);
        const std::size_t plus = text.find(" + 0x", p);
        uint32 d = 0;
        if (plus != std::string::npos && plus < close) {
            *name = text.substr(p + 2, plus - p - 2);
            d = static_cast<uint32>(std::strtoul(text.c_str() + plus + 5, nullptr, 16));
        } else
            *name = text.substr(p + 2, close - p - 2);
        const auto [begin, stop] = Span(*name);
        if (*h != begin + d || *h >= stop) {
            ADD_FAILURE() << "hunk 0 + " << *h << " is not " << *name << " + " << d << ": " << text;
            return std::string::npos;
        }
        return close + 1;
    }
    /* Whether text names, after the words `after`, a place in function fn of
     * the running program (and when pc, its address: ", PC 0x..."). Where
     * the place is in a function of the call's own name (glue a build did not
     * inline), fn is to be where that was called from (", called from ..."). */
    ::testing::AssertionResult NamesPlace(const std::string& text, const std::string& after, const std::string& fn,
                                          const emul::Task68K& t, bool pc = true) const
    {
        const std::size_t at = text.find(after + "hunk 0 + 0x");
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << after << "hunk 0 + 0x\" in: " << text;
        std::string name;
        uint32 h = 0;
        std::size_t rest = Place(text, at + after.size(), &name, &h);
        if (rest == std::string::npos)
            return ::testing::AssertionFailure() << "no place after \"" << after << "\": " << text;
        const std::string addr = ", PC " + host::Hex68K(t.imageBegin() + h);
        if (text.compare(rest, addr.size(), addr) == 0)
            rest += addr.size();
        else if (pc)
            return ::testing::AssertionFailure() << "not" << addr << ": " << text;
        if (name == fn)
            return ::testing::AssertionSuccess();
        static const std::set<std::string> glue = {"AllocVec", "AllocMem", "FreeVec", "FreeMem", "OpenLibrary"};
        const std::string from = ", called from ";
        if (!glue.count(name) || text.compare(rest, from.size(), from) != 0)
            return ::testing::AssertionFailure() << "not in " << fn << ": " << text;
        if (Place(text, rest + from.size(), &name, &h) == std::string::npos || name != fn)
            return ::testing::AssertionFailure() << "not called from " << fn << ": " << text;
        return ::testing::AssertionSuccess();
    }
    std::unique_ptr<emul::Machine> machine;
    std::string level;
    host::HunkImage image;
};

/* The builds of the program: at -O2, -O0 and -Os. */
constexpr const char* kLevels[] = {"", ".O0", ".Os"};

TEST_F(MemFault68KTest, AWriteOutsideABlockIsNamedWithItsSizeAndWhereItWasAllocatedAndFreed)
{
    struct Case {
        const char* args;
        const char* fn;
        uint32 size;
        const char* told;
    } cases[] = {
        {"pastvec", "WritePastVec", 24, "written past its end, at byte 24"},
        {"pastmem", "WritePastMem", 40, "written past its end, at byte 40"},
        {"before", "WriteBefore", 16, "written before its start, at byte -1"},
        {"held", "WritePastAndKeep", 20, "written past its end, at byte 21 (found at the program's end)"},
    };
    for (const char* suffix : kLevels)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.args) + suffix);
            Level(suffix);
            auto t = Start(c.args);
            const emul::Exit68K& e = t->Wait();
            EXPECT_FALSE(e.faulted) << e.report;
            EXPECT_EQ(e.code, 0);
            const std::vector<std::string> said = sys->misuses().Take();
            ASSERT_EQ(said.size(), 1u);
            EXPECT_NE(said[0].find("a block of " + std::to_string(c.size) + " bytes "), std::string::npos) << said[0];
            EXPECT_NE(said[0].find(c.told), std::string::npos) << said[0];
            EXPECT_TRUE(NamesPlace(said[0], "allocated at ", c.fn, *t));
            if (std::string(c.args) != "held")
                EXPECT_TRUE(NamesPlace(said[0], "freed at ", c.fn, *t));
            else { // the block it keeps, as it means to, at the address told
                const std::size_t at = said[0].find(" bytes at 0x");
                ASSERT_NE(at, std::string::npos) << said[0];
                IExec->FreeVec(
                    host::From68K(static_cast<uint32>(std::strtoul(said[0].c_str() + at + 10, nullptr, 16))));
            }
        }
}

TEST_F(MemFault68KTest, ASecondFreeIsNamedFreedTwiceWithWhereTheFirstFreeWas)
{
    for (const char* suffix : kLevels) {
        SCOPED_TRACE(*suffix ? suffix : ".O2");
        Level(suffix);
        auto t = Start("twice");
        const emul::Exit68K& e = t->Wait();
        EXPECT_FALSE(e.faulted) << e.report;
        const std::vector<std::string> said = sys->misuses().Take();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("FreeVec of 0x"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("a block of 32 bytes freed twice"), std::string::npos) << said[0];
        EXPECT_TRUE(NamesPlace(said[0], "first freed at ", "FirstFree", *t));
        EXPECT_TRUE(NamesPlace(said[0], "again at ", "SecondFree", *t));
    }
}

TEST_F(MemFault68KTest, FreedMemoryReadsAsItsPatternAndAPointerReadFromItFaultsThere)
{
    for (const char* suffix : kLevels) {
        SCOPED_TRACE(*suffix ? suffix : ".O2");
        Level(suffix);
        auto peek = Start("peekfreed");
        EXPECT_EQ(static_cast<uint32>(peek->Wait().code), host::kFreedPattern) << peek->Wait().report;
        peek.reset();

        auto follow = Start("followfreed");
        const emul::Exit68K& e = follow->Wait();
        ASSERT_TRUE(e.faulted) << "exit " << e.code;
        EXPECT_EQ(e.fault.address, host::kFreedPattern + 4) << e.report; // ->value of a node at 0xDEADBEEF
        EXPECT_NE(e.report.find("bus error: read of 4 bytes at 0xDEADBEF3"), std::string::npos) << e.report;
        EXPECT_TRUE(NamesPlace(e.report, "; in ", "FollowFreed", *follow, false));
    }
}

TEST_F(MemFault68KTest, AFaultNamesTheHunkTheFunctionAndTheEntryItWasIn)
{
    for (const char* suffix : kLevels) {
        SCOPED_TRACE(*suffix ? suffix : ".O2");
        Level(suffix);
        auto crash = Start("crash");
        const emul::Exit68K& c = crash->Wait();
        ASSERT_TRUE(c.faulted);
        EXPECT_NE(c.report.find("bus error: write of 4 bytes at 0x00F00000"), std::string::npos) << c.report;
        EXPECT_TRUE(NamesPlace(c.report, "; in ", "Crash", *crash, false));
        crash.reset();

        auto bad = Start("badname");
        const emul::Exit68K& b = bad->Wait();
        ASSERT_TRUE(b.faulted);
        EXPECT_NE(b.report.find("to exec.library OpenLibrary (-552))"), std::string::npos) << b.report;
        EXPECT_TRUE(NamesPlace(b.report, "; in ", "OpenWithABadName", *bad, false));
        bad.reset();

        auto wrong = Start("wrongbase");
        const emul::Exit68K& w = wrong->Wait();
        ASSERT_TRUE(w.faulted);
        EXPECT_NE(w.report.find("A6 0x00000100 is no library base (a call of exec.library Forbid (-132) at stub 0x"),
                  std::string::npos)
            << w.report;
        EXPECT_TRUE(NamesPlace(w.report, "; in ", "CallWithAWrongBase", *wrong, false));
    }
}

} // namespace
#endif
