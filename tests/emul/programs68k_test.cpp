/* 68K programs as their authors build them, at each optimisation level: the
 * library calls keep A6 whatever the compiler does with it, a local buffer
 * and a frame pointer included; FormatLine formats as printf does; Delay waits
 * and the argument line arrives. */
#include "GuiFixture.h"

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>
#include <system/host.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

constexpr const char* kWin = "Quorvia client";
constexpr uint32 kNowhere = 0x00F00000; // fault.c's address outside all 68K memory

/* How each program is built: name.68k at -O2, name.O0.68k, name.Os.68k. */
struct Level {
    const char* flag;
    const char* suffix;
};
constexpr Level kLevels[] = {{"-O0", ".O0"}, {"-O2", ""}, {"-Os", ".Os"}};

struct Programs68KTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
    }
    void TearDown() override
    {
        machine.reset();
        GuiTest::TearDown();
    }
    std::unique_ptr<emul::Task68K> Start(const std::string& program, const Level& level, std::string args = {})
    {
        return machine->Start("68K client", {std::filesystem::path(QV_M68K_DIR) / (program + level.suffix + ".68k"),
                                             std::move(args), {}, {}});
    }
    std::vector<std::string> Rows68K()
    {
        if (auto w = MainWindow())
            for (const host::PaneView& p : w->panes)
                if (p.columnTitle == "M68K")
                    return p.rows;
        return {};
    }
    /* Waits until the 68K pane shows the line; bounded, as a deadlock guard. */
    bool Shows68K(const std::string& text)
    {
        if (WaitUntil([&] {
                auto rows = Rows68K();
                return std::find(rows.begin(), rows.end(), text) != rows.end();
            }))
            return true;
        ADD_FAILURE() << "the 68K pane never showed \"" << text << "\"";
        return false;
    }
    bool Pick(std::string_view menu, std::string_view item) { return desk().PickMenuItem(kWin, menu, item); }
    /* What the host does for a program it stopped while attached. */
    void DetachFor(emul::Task68K& program)
    {
        program.Run([&] {
            LibHandle<GuiIFace> gui(IExec, "quorvgui.library", 1);
            ASSERT_TRUE(gui.iface);
            gui->GuiClose(nullptr);
        });
    }
    std::unique_ptr<emul::Machine> machine;
};

/* The program a client author writes: a 400-byte local, a line of six
 * arguments formatted into it, built with a frame pointer in A6. It runs to
 * its end beside a native client, which goes on working. */
TEST_F(Programs68KTest, AProgramWithAFramePointerAndALargeLocalRunsToItsEnd)
{
    ClientTask native(*sys, "PPC client");
    const uint32 mask = native.Open(GUI_CPU_PPC);
    ASSERT_NE(mask, 0u);
    auto serve = [&] { return native.Run([&] { return native.IGui->GuiHandleMsgs(IExec->Wait(mask)); }); };
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.flag);
        auto program = Start("locals", level);
        ASSERT_TRUE(Shows68K("six -7 8 abc z args"));
        ASSERT_TRUE(Pick("68K Client", "Restart"));
        EXPECT_EQ(serve(), 0u) << "the owner passes it on";
        ASSERT_TRUE(Shows68K("flags 0x1 in a buffer at +400"));
        ASSERT_TRUE(Pick("Project", "Quit")); // for both
        EXPECT_EQ(serve(), static_cast<uint32>(CMD_QUIT));
        const emul::Exit68K& e = program->Wait();
        EXPECT_FALSE(e.faulted) << e.report;
        EXPECT_EQ(e.code, 7) << "Main's return value is the exit code";

        // What the host keeps in the shared memory is whole: the native client
        // and the 68K exec.library both still work.
        native.ConsoleOut(GUI_CPU_PPC, (std::string("after ") + level.flag).c_str());
        EXPECT_EQ(MainWindow()->panes.back().rows.back(), std::string("after ") + level.flag);
        ASSERT_TRUE(Pick("PPC Client", "Restart"));
        EXPECT_EQ(serve(), static_cast<uint32>(CMD_RESTART));
    }
    auto loop = Start("loop", kLevels[1], "setsignal 100");
    EXPECT_FALSE(loop->Wait().faulted) << loop->Wait().report;
    EXPECT_EQ(native.Close(), 0u);
}

/* Each 68K program of the project, as each level compiles it, does what it
 * does at -O2. */
TEST_F(Programs68KTest, EveryProgramWorksAtEveryOptimisationLevel)
{
    std::filesystem::create_directories(tmp / "sys" / "work");
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.flag);
        {
            auto c = Start("client", level);
            ASSERT_TRUE(Shows68K("step 2"));
            EXPECT_EQ(Rows68K(), (std::vector<std::string>{"68K client on 68K client", "step 2"}));
            ASSERT_TRUE(Pick("68K Client", "Restart"));
            ASSERT_TRUE(Shows68K("got flags 0x1"));
            ASSERT_TRUE(Pick("Project", "Quit"));
            EXPECT_FALSE(c->Wait().faulted) << c->Wait().report;
            EXPECT_EQ(c->Wait().code, 0);
        }
        {
            auto hello = Start("hello68k", level);
            ASSERT_TRUE(Shows68K("started from a Shell"));
            ASSERT_TRUE(Pick("68K Client", "Restart"));
            ASSERT_TRUE(Shows68K("unit 1: flags 0x001"));
            ASSERT_TRUE(Pick("68K Client", "Pause"));
            ASSERT_TRUE(Shows68K("paused"));
            ASSERT_TRUE(Pick("Project", "Quit"));
            EXPECT_FALSE(hello->Wait().faulted) << hello->Wait().report;
            EXPECT_EQ(hello->Wait().code, 0);
        }
        {
            std::filesystem::remove_all(tmp / "sys" / "work" / "68k");
            std::filesystem::create_directories(tmp / "sys" / "work" / "68k");
            auto demo = Start("democlient", level, "SYS:work/68k");
            // It counts a slice on each Ctrl-F, the front end's tick.
            ASSERT_TRUE(WaitUntil([&] {
                IExec->Signal(demo->task(), SIGBREAKF_CTRL_F);
                auto rows = Rows68K();
                return std::find(rows.begin(), rows.end(), "unit 0 [0, 100000): 9592 primes") != rows.end();
            }));
            ASSERT_TRUE(Pick("Project", "Quit"));
            EXPECT_FALSE(demo->Wait().faulted) << demo->Wait().report;
            EXPECT_EQ(demo->Wait().code, 0);
        }
        {
            auto closer = Start("closer", level, "line");
            ASSERT_TRUE(Shows68K("unit 5: 50%"));
            IExec->Signal(closer->task(), SIGBREAKF_CTRL_C);
            EXPECT_FALSE(closer->Wait().faulted) << closer->Wait().report;
            EXPECT_EQ(closer->Wait().code, 0);
        }
        {
            auto fault = Start("fault", level, "write");
            const emul::Exit68K& e = fault->Wait();
            ASSERT_TRUE(e.faulted) << "exit " << e.code;
            EXPECT_EQ(e.fault.address, kNowhere) << e.report;
            DetachFor(*fault);
        }
        EXPECT_FALSE(MainWindow()) << "every program detached";
        auto loop = Start("loop", level, "gui 1000");
        EXPECT_FALSE(loop->Wait().faulted) << loop->Wait().report;
        EXPECT_EQ(loop->Wait().code, 0);
    }
}

/* The table is in the 68K program (tests/m68k/contract.c): each row is the
 * format, what FormatLine made and what printf makes of it. */
TEST_F(Programs68KTest, FormatLineFormatsAsPrintfDoesAndConsumesEveryArgument)
{
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.flag);
        const std::filesystem::path file = tmp / "sys" / "format.txt";
        std::filesystem::remove(file);
        auto program = Start("contract", level, "format SYS:format.txt");
        const emul::Exit68K& e = program->Wait();
        ASSERT_FALSE(e.faulted) << e.report;
        ASSERT_EQ(e.code, 0);
        std::ifstream in(file);
        std::string row;
        int rows = 0;
        bool ended = false;
        while (std::getline(in, row)) {
            if (row.rfind("end ", 0) == 0) {
                EXPECT_EQ(row, "end " + std::to_string(rows));
                ended = true;
                break;
            }
            std::istringstream fields(row);
            std::string format, got, want;
            std::getline(fields, format, '\t');
            std::getline(fields, got, '\t');
            std::getline(fields, want, '\t');
            EXPECT_EQ(got, want) << "FormatLine \"" << format << "\"";
            ++rows;
        }
        EXPECT_TRUE(ended) << "the table did not run to its end";
        EXPECT_GE(rows, 20);
    }
}

/* A program loads a hunk file through its dos.library, runs it and unloads
 * it: the code reads a long word of its data hunk by a relocated address. A
 * file that is no hunk file is refused with ERROR_FILE_NOT_OBJECT. */
TEST_F(Programs68KTest, AProgramLoadsAHunkFileWithLoadSegAndRunsIt)
{
    const uint32 longs[] = {0x3F3, 0, 2, 0, 1, 2, 2,                   // header: a code and a data hunk
                            0x3E9, 2, 0x20390000, 0x00044E75,           // move.l (data+4).l,d0; rts
                            0x3EC, 1, 1, 2, 0, 0x3F2,                   // the address at 2 into the data hunk
                            0x3EA, 2, 0x11111111, 4242, 0x3F2};
    std::vector<char> bytes;
    for (uint32 v : longs)
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back(static_cast<char>(v >> s));
    std::ofstream(tmp / "sys" / "answer", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(tmp / "sys" / "text") << "no program here\n";

    for (const auto& [file, shown] : {std::pair{"SYS:answer", "ran 4242"}, {"SYS:text", "refused IoErr 121"}}) {
        auto loader = Start("contract", kLevels[1], std::string("loadseg ") + file);
        ASSERT_TRUE(Shows68K(shown));
        ASSERT_TRUE(Pick("Project", "Quit"));
        EXPECT_EQ(loader->Wait().code, 0) << loader->Wait().report;
    }
    // One the program leaves loaded goes with it.
    const long before = sys->counts().Get(host::Res::Segments);
    auto keeper = Start("contract", kLevels[1], "loadkeep SYS:answer");
    ASSERT_TRUE(Shows68K("ran 4242"));
    ASSERT_TRUE(Pick("Project", "Quit"));
    EXPECT_EQ(keeper->Wait().code, 0) << keeper->Wait().report;
    EXPECT_EQ(sys->counts().Get(host::Res::Segments), before + 2) << "its own and the one it left, while it is there";
    keeper.reset();
    EXPECT_EQ(sys->counts().Get(host::Res::Segments), before);
}

/* AllocMem, AllocVec, CopyMem, FreeVec and FreeMem as a C runtime uses them;
 * a FreeMem of the wrong size is a misuse, and the block stays the program's
 * until it frees it rightly. */
TEST_F(Programs68KTest, AProgramTakesCopiesAndGivesBackMemory)
{
    for (const Level& level : kLevels) {
        auto program = Start("contract", level, "memory");
        ASSERT_TRUE(Shows68K("memory 0")) << level.flag;
        ASSERT_TRUE(Pick("Project", "Quit"));
        EXPECT_EQ(program->Wait().code, 0) << program->Wait().report;
        program.reset();
        const std::vector<std::string> misuses = sys->misuses().Take();
        ASSERT_EQ(misuses.size(), 1u) << level.flag;
        EXPECT_NE(misuses[0].find("FreeMem of 60 bytes at"), std::string::npos) << misuses[0];
        EXPECT_NE(misuses[0].find("a block of 64 bytes"), std::string::npos) << misuses[0];
    }
}

TEST_F(Programs68KTest, AProgramGetsItsArgumentLineAndWaitsInDelay)
{
    auto args = Start("contract", kLevels[1], "args one \"two\" three");
    ASSERT_TRUE(Shows68K("args [args one \"two\" three]"));
    ASSERT_TRUE(Pick("Project", "Quit"));
    EXPECT_EQ(args->Wait().code, 0) << args->Wait().report;
    args.reset();

    // 25 ticks are half a second, whatever comes meanwhile: Ctrl-C does not
    // end a Delay.
    const auto began = std::chrono::steady_clock::now();
    auto sleeper = Start("contract", kLevels[1], "delay 25");
    ASSERT_TRUE(Shows68K("sleeping"));
    IExec->Signal(sleeper->task(), SIGBREAKF_CTRL_C);
    ASSERT_TRUE(Shows68K("slept"));
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
    ASSERT_TRUE(Pick("Project", "Quit"));
    EXPECT_FALSE(sleeper->Wait().faulted) << sleeper->Wait().report;
    sleeper.reset();

    // The host's stop ends a long one at once.
    auto stuck = Start("contract", kLevels[1], "delay 5000000");
    ASSERT_TRUE(Shows68K("sleeping"));
    host::HostTask* h = host::HostOf(stuck->task());
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> g(h->m);
        return h->pr_Task.tc_SigWait != 0;
    })) << "never in Delay";
    stuck->Break();
    const emul::Exit68K& e = stuck->Wait();
    ASSERT_TRUE(e.faulted);
    EXPECT_NE(e.report.find("stopped by the host"), std::string::npos) << e.report;
    DetachFor(*stuck);
}

} // namespace

#else
TEST(Programs68KTest, NeedsUnicornAndTheCrossCompiler) { GTEST_SKIP() << "built without Unicorn or without m68k-linux-gnu-gcc"; }
#endif
