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

namespace {

struct MemFault68KTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
        std::ifstream in(program(), std::ios::binary);
        const std::vector<uint8> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_EQ(host::ReadHunks(file.data(), file.size(), &image), "");
    }
    void TearDown() override
    {
        machine.reset();
        SystemTest::TearDown();
    }
    static std::filesystem::path program() { return std::filesystem::path(QV_M68K_DIR) / "memfault.68k"; }
    std::unique_ptr<emul::Task68K> Start(const std::string& args)
    {
        return machine->Start("memfault", {program(), args, {}, {}});
    }
    /* The offset of a symbol in hunk 0 and the next symbol's (the function's end). */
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
    /* Whether text names, after the words `after`, a place in function fn of
     * the running program as "hunk 0 + 0xH (fn + 0xD)" (or "(fn)"), H the
     * offset of fn plus D, and when pc, followed by ", PC 0x" and the address. */
    ::testing::AssertionResult NamesPlace(const std::string& text, const std::string& after, const std::string& fn,
                                          const emul::Task68K& t, bool pc = true) const
    {
        const std::size_t at = text.find(after + "hunk 0 + 0x");
        if (at == std::string::npos)
            return ::testing::AssertionFailure() << "no \"" << after << "hunk 0 + 0x\" in: " << text;
        char* end = nullptr;
        const uint32 h = static_cast<uint32>(std::strtoul(text.c_str() + at + after.size() + 9, &end, 16));
        std::string rest(end);
        uint32 d = 0;
        if (rest.rfind(" (" + fn + ")", 0) == 0)
            rest = rest.substr(fn.size() + 3);
        else if (rest.rfind(" (" + fn + " + 0x", 0) == 0) {
            d = static_cast<uint32>(std::strtoul(rest.c_str() + fn.size() + 7, &end, 16));
            rest = std::string(end).substr(1);
        } else
            return ::testing::AssertionFailure() << "not in " << fn << ": " << text;
        const auto [begin, stop] = Span(fn);
        if (h != begin + d || h >= stop)
            return ::testing::AssertionFailure() << "hunk 0 + " << h << " is not " << fn << " + " << d << ": " << text;
        if (pc && rest.rfind(", PC " + host::Hex68K(t.imageBegin() + h), 0) != 0)
            return ::testing::AssertionFailure() << "not PC " << host::Hex68K(t.imageBegin() + h) << ": " << text;
        return ::testing::AssertionSuccess();
    }
    std::unique_ptr<emul::Machine> machine;
    host::HunkImage image;
};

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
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
            IExec->FreeVec(host::From68K(static_cast<uint32>(std::strtoul(said[0].c_str() + at + 10, nullptr, 16))));
        }
    }
}

TEST_F(MemFault68KTest, ASecondFreeIsNamedFreedTwiceWithWhereTheFirstFreeWas)
{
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

TEST_F(MemFault68KTest, FreedMemoryReadsAsItsPatternAndAPointerReadFromItFaultsThere)
{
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

TEST_F(MemFault68KTest, AFaultNamesTheHunkTheFunctionAndTheEntryItWasIn)
{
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
}

} // namespace
#endif
