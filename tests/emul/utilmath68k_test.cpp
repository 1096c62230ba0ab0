/* utility.library and the math libraries as a 68K compute client uses them:
 * tests/m68k/utilmath.c opens each by name, calls it with values whose
 * results are known to the bit and writes a line a case, what it got and what
 * it should have got. A misuse the processor would punish stops it. */
#include "SystemFixture.h"

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

struct UtilMath68KTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
    }
    void TearDown() override
    {
        machine.reset();
        SystemTest::TearDown();
    }
    /* The program run to its end with args; what it wrote to Output, line
     * by line. */
    std::vector<std::string> Run(const std::string& file, const std::string& args, emul::Exit68K* exit)
    {
        emul::Program68K p;
        p.file = std::filesystem::path(QV_M68K_DIR) / file;
        p.args = args;
        const std::filesystem::path out = tmp / "output";
        p.input = -1;
        p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        {
            auto task = machine->Start("utilmath", p);
            *exit = task->Wait();
        }
        ::close(p.output);
        std::vector<std::string> lines;
        std::ifstream o(out);
        for (std::string l; std::getline(o, l);)
            lines.push_back(l);
        return lines;
    }
    std::unique_ptr<emul::Machine> machine;
};

constexpr const char* kLevels[] = {".O0", "", ".Os"};
constexpr const char* kLibraries[] = {"utility.library",         "mathffp.library",         "mathtrans.library",
                                      "mathieeesingbas.library", "mathieeesingtrans.library", "mathieeedoubbas.library",
                                      "mathieeedoubtrans.library"};

/* Each library is found by name, and each case (the table is in
 * tests/m68k/utilmath.c) gives its result: 32- and 64-bit products and
 * quotients with their remainders, dates there and back, text, tag lists, FFP
 * conversions and operations, IEEE rounding, NaN, infinities and denormals. */
TEST_F(UtilMath68KTest, EveryLibraryIsFoundAndEveryCaseGivesItsKnownResult)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        emul::Exit68K e;
        const auto lines = Run(std::string("utilmath") + level + ".68k", "", &e);
        ASSERT_FALSE(e.faulted) << e.report;
        std::set<std::string> opened;
        int rows = 0;
        bool ended = false;
        std::set<std::string> names;
        for (const std::string& line : lines) {
            if (line.rfind("opened ", 0) == 0) {
                opened.insert(line.substr(7));
                continue;
            }
            if (line.rfind("end ", 0) == 0) {
                EXPECT_EQ(line, "end " + std::to_string(rows));
                ended = true;
                break;
            }
            std::istringstream fields(line);
            std::string name, got, want;
            std::getline(fields, name, '\t');
            std::getline(fields, got, '\t');
            std::getline(fields, want, '\t');
            ASSERT_FALSE(want.empty()) << "not a case: " << line;
            EXPECT_EQ(got, want) << name;
            EXPECT_TRUE(names.insert(name).second) << "two cases named " << name;
            ++rows;
        }
        for (const char* lib : kLibraries)
            EXPECT_TRUE(opened.count(lib)) << lib << " was not opened";
        EXPECT_TRUE(ended) << "the table did not run to its end";
        EXPECT_GE(rows, 160);
        EXPECT_EQ(e.code, 0) << "the program counted a case that went wrong";
    }
}

/* A division by zero stops the program, as the processor's division would;
 * FreeTagItems of a block it did not give stops it too, before any memory is
 * freed. Each is named in the report. */
TEST_F(UtilMath68KTest, ADivisionByZeroAndAForeignFreeTagItemsStopTheProgram)
{
    struct Case {
        const char* args;
        const char* reported;
    };
    for (const Case& c : {Case{"divzero", "SDivMod32: division by zero"},
                          Case{"freeother", "no list AllocateTagItems or CloneTagItems gave"}}) {
        SCOPED_TRACE(c.args);
        emul::Exit68K e;
        const auto lines = Run("utilmath.68k", c.args, &e);
        ASSERT_TRUE(e.faulted) << "the program ran to its end";
        EXPECT_NE(e.report.find(c.reported), std::string::npos) << e.report;
        EXPECT_TRUE(e.inCall) << "stopped in the library call";
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("end", 0) == 0; }))
            << "the program went on after the call";
    }
}

} // namespace

#endif
