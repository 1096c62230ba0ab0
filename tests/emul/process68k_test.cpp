/* What a 68K program finds of its process (tests/m68k/process.c reads it and
 * says what it found, a line a fact): the record as a CLI program and as one
 * started from an icon, and the exec and dos entries its start-up code and a
 * small CLI program call, each with its result. */
#include "SystemFixture.h"

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

struct Process68KTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
        std::filesystem::create_directories(tmp / "sys" / "dir" / "sub");
        std::ofstream(tmp / "sys" / "dir" / "here.txt") << "here\n";
        std::ofstream(tmp / "sys" / "dir" / "sub" / "inner.txt") << "inner\n";
    }
    void TearDown() override
    {
        machine.reset();
        SystemTest::TearDown();
    }
    /* The program run to its end with input as its Input; what it wrote to
     * Output, line by line. */
    std::vector<std::string> Run(emul::Program68K p, const std::string& input = {}, emul::Exit68K* exit = nullptr)
    {
        p.file = std::filesystem::path(QV_M68K_DIR) / p.file;
        const std::filesystem::path in = tmp / "input", out = tmp / "output";
        std::ofstream(in) << input;
        p.input = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
        p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        {
            auto task = machine->Start("process", p);
            const emul::Exit68K& e = task->Wait();
            EXPECT_FALSE(e.faulted) << e.report;
            if (exit)
                *exit = e;
        }
        ::close(p.input);
        ::close(p.output);
        std::vector<std::string> lines;
        std::ifstream o(out);
        for (std::string l; std::getline(o, l);)
            lines.push_back(l);
        return lines;
    }
    std::unique_ptr<emul::Machine> machine;
};

struct Level {
    const char* suffix;
};
constexpr Level kLevels[] = {{".O0"}, {""}, {".Os"}};

TEST_F(Process68KTest, ACliProgramFindsItsCliStreamsStackDirectoryAndArgumentLine)
{
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.suffix);
        emul::Program68K p;
        p.file = std::string("process") + level.suffix + ".68k";
        p.args = "fields";
        p.currentDir = "SYS:dir";
        p.commandName = "C:process";
        EXPECT_EQ(Run(p), (std::vector<std::string>{
                              "cli yes, node type 13",
                              "command [C:process]",
                              "module holds the code yes",
                              "cli streams yes",
                              "cli stack 65536",
                              "stack 65536, holds the locals yes, pr_StackSize 65536",
                              "streams yes",
                              "current dir yes, set yes, here.txt yes",
                              "arguments [fields\\n]",
                              "GetArgStr is pr_Arguments yes, Main's [fields]",
                              "task [process], signals allocated ffff, received 8000",
                              "port signals the task yes, bit 8, empty yes",
                          }));
    }
    // No current directory given: 0, SYS:; the command name is the file's.
    emul::Program68K p;
    p.file = "process.68k";
    p.args = "fields";
    const auto lines = Run(p);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[1], "command [process.68k]");
    EXPECT_EQ(lines[7], "current dir yes, set no, here.txt no");
}

TEST_F(Process68KTest, AProgramStartedFromAnIconHasNoCliAndRepliesToItsStartupMessage)
{
    emul::Program68K p;
    p.file = "process.68k";
    p.wbDrawer = "SYS:dir";
    p.wbName = "process";
    p.currentDir = "SYS:dir";
    EXPECT_EQ(Run(p), (std::vector<std::string>{
                          "cli no, node type 13",
                          "startup on the port yes, 1 argument, icon [process], segment holds the code yes",
                          "stack 65536, holds the locals yes, pr_StackSize 65536",
                          "streams yes",
                          "current dir yes, set yes, here.txt yes",
                          "arguments [\\n]",
                          "GetArgStr is pr_Arguments yes, Main's []",
                          "task [process], signals allocated ffff, received 8000",
                          "port signals the task yes, bit 8, empty yes",
                      }));
    EXPECT_EQ(sys->misuses().Count(), 0u) << "the start-up code replied";

    p.args = "noreply";
    Run(p);
    EXPECT_EQ(sys->misuses().Take(),
              (std::vector<std::string>{"ended without replying to its Workbench start-up message"}));
}

/* Where the platform's nesting count would go wrong, the host says so. */
TEST_F(Process68KTest, APermitWithoutAForbidIsAMisuse)
{
    emul::Program68K p;
    p.file = "process.68k";
    p.args = "permit";
    EXPECT_EQ(Run(p), std::vector<std::string>{"went on"});
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{"Permit without a Forbid"});
}

/* Each entry's line: what the program got back, as the platform gives it. */
TEST_F(Process68KTest, EachEntryOfTheStartupAndOfSmallCliProgramsGivesItsResult)
{
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.suffix);
        emul::Program68K p;
        p.file = std::string("process") + level.suffix + ".68k";
        p.args = "entries";
        p.currentDir = "SYS:dir";
        std::filesystem::remove(tmp / "sys" / "dir" / "made.txt");
        EXPECT_EQ(Run(p, "typed\nmore\n"),
                  (std::vector<std::string>{
                      "OpenLibrary yes, too new yes",
                      "FindTask self yes, unknown yes",
                      "SetSignal 8000, Wait 8000, after 0",
                      "Forbid Permit",
                      "ReplyMsg signals yes, type 7; WaitPort yes; GetMsg yes then yes; no reply port: type 6",
                      "AllocMem cleared yes, CopyMem [copied]",
                      "RawDoFmt [-123456 -7 str BEEF    42|ab  |0005|c|BCPL!|%|lim|q], next +32",
                      "RawDoFmt to a counter: 6",
                      "RawDoFmt [DEADBEEF DEAD|     hello|hello  |hello|hello|4294958765 3757 -8531]",
                      "Input yes, Output yes",
                      "Read 11 [typed\\nmore\\n]",
                      "w",
                      "Write 2",
                      "p",
                      "PutStr 0",
                      "chars",
                      "WriteChars 6",
                      "7 seven",
                      "VPrintf 8",
                      "<7>",
                      "VFPrintf 4",
                      "Z",
                      "FPutC 90, Flush yes",
                      "Open yes, Write 10, Seek 10 then 2, Read [23], Close -1",
                      "Lock yes, CurrentDir yes then yes, relative Lock yes",
                      "Lock yes, IoErr 205, SetIoErr 205, IoErr 7",
                      "GetArgStr [entries\\n]",
                      "DateStamp after 1978 yes, Delay 2 waited yes",
                  }));
        std::ifstream made(tmp / "sys" / "dir" / "made.txt");
        std::string text;
        std::getline(made, text);
        EXPECT_EQ(text, "0123456789") << "opened in the current directory";
    }
}

TEST_F(Process68KTest, AReturnCodeComesBackAndAMissingEntryIsNamed)
{
    emul::Program68K p;
    p.file = "process.68k";
    p.args = "exit 17";
    emul::Exit68K e;
    Run(p, {}, &e);
    EXPECT_EQ(e.code, 17);

    p.file = std::filesystem::path(QV_M68K_DIR) / "process.68k";
    p.args = "missing";
    auto task = machine->Start("process", p);
    const emul::Exit68K& m = task->Wait();
    ASSERT_TRUE(m.faulted);
    EXPECT_NE(m.report.find("dos.library has no entry -240 for 68K programs"), std::string::npos) << m.report;
}

/* What an entry is handed and will not follow stops the program at the call,
 * rather than the host reading or writing there for it: checked before the
 * call (a port or message the host would change where 68K code may not write,
 * exec's base; a buffer, string or procedure outside 68K memory) or met on
 * the way (a %s string outside 68K memory, a PutStr of nothing). */
TEST_F(Process68KTest, WhatAnEntryWillNotFollowStopsTheProgramAtTheCall)
{
    const std::string execBase = host::Hex68K(machine->sysBase68K());
    const struct {
        const char* args;
        std::string report;
    } kCases[] = {
        {"badformat", "RawDoFmt: the string of a %s at 0x00F00000 is not in 68K memory"},
        {"badprintf", "VPrintf: the string of a %s at 0x00F00000 is not in 68K memory"},
        {"badputstr", "PutStr: no text (D1 is 0)"},
        {"bad getmsg", "GetMsg: port (A0) of 34 bytes at " + execBase + " is not memory 68K code may write"},
        {"bad waitport", "WaitPort: port of 34 bytes (A0) at 0x00F00000 is not in 68K memory"},
        {"bad replymsg", "ReplyMsg: message (A1) of 20 bytes at " + execBase + " is not memory 68K code may write"},
        {"bad putchproc", "RawDoFmt: putChProc of 2 bytes (A2) at 0x00F00000 is not in 68K memory"},
        {"bad writechars", "WriteChars: buffer of 5 bytes (D1) at 0x00F00000 is not in 68K memory"},
        {"bad putstr", "PutStr: text (D1) at 0x00F00000 is not in 68K memory"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        emul::Program68K p;
        p.file = std::filesystem::path(QV_M68K_DIR) / "process.68k";
        p.args = c.args;
        auto task = machine->Start("process", p);
        const emul::Exit68K& e = task->Wait();
        ASSERT_TRUE(e.faulted) << "exit " << e.code;
        EXPECT_NE(e.report.find(c.report), std::string::npos) << e.report;
        EXPECT_TRUE(e.inCall) << "stopped in the call: " << e.report;
    }
}

} // namespace
#endif
