/* Real 68K code on the emulated CPU next to a native client: both attached at
 * once, commands reaching each, ownership passing both ways, and 68K programs
 * stopped for their faults while the rest goes on. */
#include "GuiFixture.h"
#include "IconWriter.h"

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

constexpr const char* kWin = "Quorvia client";
constexpr uint32 kNowhere = 0x00F00000; // fault.c's address outside all 68K memory

struct M68KTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
        native = std::make_unique<ClientTask>(*sys, "PPC client");
    }
    void TearDown() override
    {
        native.reset();
        machine.reset();
        GuiTest::TearDown();
    }
    std::unique_ptr<emul::Task68K> Start(const char* program, std::string args = {}, std::string drawer = "SYS:",
                                         std::string icon = "client")
    {
        return machine->Start("68K client",
                              {std::filesystem::path(QV_M68K_DIR) / program, std::move(args), drawer, icon});
    }
    /* The rows of the pane whose column is titled so ("M68K", "PowerPC"). */
    std::vector<std::string> Rows(const std::string& column)
    {
        auto w = MainWindow();
        if (w)
            for (const host::PaneView& p : w->panes)
                if (p.columnTitle == column)
                    return p.rows;
        return {};
    }
    /* Waits until the 68K pane shows text n times; bounded, as a deadlock guard. */
    bool Shows68K(const std::string& text, long n = 1)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            auto rows = Rows("M68K");
            if (std::count(rows.begin(), rows.end(), text) >= n)
                return true;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the 68K pane never showed \"" << text << "\"";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    /* The native client waits for its signals and handles them, as a client does. */
    uint32 ServeNative()
    {
        return native->Run([&] { return native->IGui->GuiHandleMsgs(IExec->Wait(nativeMask)); });
    }
    bool Pick(std::string_view menu, std::string_view item) { return desk().PickMenuItem(kWin, menu, item); }

    std::unique_ptr<emul::Machine> machine;
    std::unique_ptr<ClientTask> native;
    uint32 nativeMask = 0;
};

const std::vector<std::string> k68KLines = {"68K client on 68K client", "step 2"};

TEST_F(M68KTest, BothClientsAttachedGetTheirOwnCommandsAndTheSurvivorOwnsTheGui)
{
    for (bool first68K : {true, false}) {
        SCOPED_TRACE(first68K ? "the 68K client builds the GUI" : "the native client builds the GUI");
        std::unique_ptr<emul::Task68K> c68k;
        if (first68K) {
            c68k = Start("client.68k");
            ASSERT_TRUE(Shows68K("step 2"));
            nativeMask = native->Open(GUI_CPU_PPC);
        } else {
            nativeMask = native->Open(GUI_CPU_PPC);
            c68k = Start("client.68k");
            ASSERT_TRUE(Shows68K("step 2"));
        }
        ASSERT_NE(nativeMask, 0u);
        native->ConsoleOut(GUI_CPU_PPC, "native client here");
        ASSERT_EQ(MainWindow()->panes.size(), 2u);
        EXPECT_EQ(MainWindow()->panes[0].columnTitle, first68K ? "M68K" : "PowerPC") << "the builder's pane on top";
        EXPECT_EQ(Rows("M68K"), k68KLines) << "D1 0x10000 appended, 0xFFFF replaced";
        EXPECT_EQ(Rows("PowerPC"), std::vector<std::string>{"native client here"});

        // Each client's menu reaches that client, whichever owns the window.
        ASSERT_TRUE(Pick("68K Client", "Restart"));
        if (!first68K) {
            EXPECT_EQ(ServeNative(), 0u) << "the owner passes it on";
        }
        ASSERT_TRUE(Shows68K("got flags 0x1"));
        ASSERT_TRUE(Pick("PPC Client", "Restart"));
        EXPECT_EQ(ServeNative(), static_cast<uint32>(CMD_RESTART));
        EXPECT_EQ(Rows("PowerPC"), std::vector<std::string>{"native client here"});

        if (first68K) {
            // Quit is for both; the 68K client obeys and leaves, the native
            // client stays and owns the window from then on.
            ASSERT_TRUE(Pick("Project", "Quit"));
            const emul::Exit68K& e = c68k->Wait();
            EXPECT_FALSE(e.faulted) << e.report;
            EXPECT_EQ(e.code, 0);
            ASSERT_EQ(MainWindow()->panes.size(), 1u);
            EXPECT_EQ(ServeNative(), static_cast<uint32>(CMD_QUIT)) << "the Quit posted for it follows it into ownership";
            ASSERT_TRUE(Pick("PPC Client", "Restart"));
            EXPECT_EQ(ServeNative(), static_cast<uint32>(CMD_RESTART)) << "the native client owns the window";
            EXPECT_EQ(native->Close(), 0u);
        } else {
            EXPECT_EQ(native->Close(), 1u) << "the GUI stays for the 68K client";
            ASSERT_EQ(MainWindow()->panes.size(), 1u);
            ASSERT_TRUE(Pick("68K Client", "Restart"));
            ASSERT_TRUE(Shows68K("got flags 0x1", 2)) << "the 68K client owns the window";
            ASSERT_TRUE(Pick("Project", "Quit"));
            const emul::Exit68K& e = c68k->Wait();
            EXPECT_FALSE(e.faulted) << e.report;
            EXPECT_EQ(e.code, 0);
        }
        EXPECT_FALSE(MainWindow()) << "the last client took the GUI down";
    }
}

TEST_F(M68KTest, TheLockInA68KClientsWBArgReachesTheLibrary)
{
    qvtest::IconParts hide;
    hide.toolTypes = {"HIDE"};
    qvtest::WriteIcon(tmp / "sys" / "Clients" / "quorv68k.info", hide);
    auto c68k = Start("client.68k", {}, "SYS:Clients", "quorv68k");
    // Hidden at once: its icon was read from the drawer of the lock.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (desk().AppIcons().empty() && !c68k->Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(desk().AppIcons().size(), 1u);
    EXPECT_FALSE(MainWindow());
    ASSERT_TRUE(desk().SendARexx("QUORV.1", "QUIT", false).has_value());
    const emul::Exit68K& e = c68k->Wait();
    EXPECT_FALSE(e.faulted) << e.report;
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(desk().AppIcons().empty());
}

TEST_F(M68KTest, AFaulting68KProgramIsStoppedAndReportedWhileTheNativeClientGoesOn)
{
    nativeMask = native->Open(GUI_CPU_PPC);
    ASSERT_NE(nativeMask, 0u);
    // Another 68K program calls the library all along, on an engine of its own.
    auto busy = machine->Start("68K loop", {std::filesystem::path(QV_M68K_DIR) / "loop.68k", "handlemsgs 200000", {}, {}});
    const uint32 execBase = machine->sysBase68K();
    struct Case {
        const char* mode;
        std::function<bool(uint32 address, const emul::Task68K&)> at;
    } cases[] = {
        {"read", [](uint32 a, auto&) { return a == kNowhere; }},
        {"write", [](uint32 a, auto&) { return a == kNowhere; }},
        {"low", [](uint32 a, auto&) { return a == 8; }},
        {"illegal", [](uint32 a, auto& t) { return a >= t.imageBegin() && a < t.imageEnd(); }},
        {"text", [](uint32 a, auto&) { return a == kNowhere; }},
        {"name", [](uint32 a, auto&) { return a == kNowhere; }},
        {"wbarg", [](uint32 a, auto&) { return a == kNowhere; }},
        {"missing", [&](uint32 a, auto&) { return a == execBase - 48; }},
        {"file", [](uint32 a, auto&) { return a == kNowhere; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto faulty = Start("fault.68k", c.mode);
        const emul::Exit68K& e = faulty->Wait();
        ASSERT_TRUE(e.faulted) << "exit code " << e.code;
        EXPECT_TRUE(c.at(e.fault.address, *faulty)) << e.report;
        EXPECT_NE(e.report.find("\"68K client\""), std::string::npos) << e.report;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", e.fault.address);
        EXPECT_NE(e.report.find(hex), std::string::npos) << e.report;
        EXPECT_EQ(Rows("M68K").back(), "about to fault") << "stopped before its next line";

        // The native client goes on: it writes and is served its commands.
        native->ConsoleOut(GUI_CPU_PPC, (std::string("after ") + c.mode).c_str());
        ASSERT_TRUE(Pick("PPC Client", "Restart"));
        EXPECT_EQ(ServeNative(), static_cast<uint32>(CMD_RESTART));

        // The stopped client is detached on its behalf, from its own task.
        uint32 stays = 0;
        faulty->Run([&] {
            uint32 regs[REG68K_COUNT] = {};
            emul::Fault f;
            EXPECT_TRUE(emul::Call68K(*sys, sys->FindLibrary("quorvgui.library"), 6, regs, &f)) << f.what;
            stays = regs[REG68K_D0];
        });
        EXPECT_EQ(stays, 1u);
        EXPECT_EQ(MainWindow()->panes.size(), 1u);
    }
    EXPECT_EQ(Rows("PowerPC").back(), "after file");
    const emul::Exit68K& other = busy->Wait();
    EXPECT_EQ(sys->counts().Get(host::Res::Files), 2)
        << "what the stopped programs left open is closed: only the other's Input and Output are open";
    EXPECT_EQ(sys->counts().Get(host::Res::Locks), 0);
    EXPECT_FALSE(other.faulted) << other.report;
    EXPECT_EQ(other.code, 0);
    EXPECT_EQ(native->Close(), 0u);
}

TEST_F(M68KTest, TheHostStopsAProgramThatWaitsForever)
{
    auto c68k = Start("client.68k");
    ASSERT_TRUE(Shows68K("step 2"));
    c68k->Break();
    const emul::Exit68K& e = c68k->Wait();
    ASSERT_TRUE(e.faulted);
    EXPECT_NE(e.report.find("stopped by the host"), std::string::npos) << e.report;
    uint32 stays = 1;
    c68k->Run([&] {
        uint32 regs[REG68K_COUNT] = {};
        EXPECT_TRUE(emul::Call68K(*sys, sys->FindLibrary("quorvgui.library"), 6, regs));
        stays = regs[REG68K_D0];
    });
    EXPECT_EQ(stays, 0u) << "the last client took the GUI down";
    EXPECT_FALSE(MainWindow());
}

/* 68K clients written as clients are written: lines formatted on the stack,
 * the library opened and closed through its own entries. What the program
 * leaves behind is checked after its task is gone, and a native client then
 * attaches and works. */
struct Closer68KTest : GuiTest {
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
    std::vector<std::string> Rows68K()
    {
        if (auto w = MainWindow())
            for (const host::PaneView& p : w->panes)
                if (p.columnTitle == "M68K")
                    return p.rows;
        return {};
    }
    std::unique_ptr<emul::Machine> machine;
};

TEST_F(Closer68KTest, WhatAProgramOpensAndClosesThroughTheLibrarysOwnEntriesIsAccountedFor)
{
    struct Case {
        const char* mode;
        bool nativeFirst;   // a native client has the library open all along
        bool expungeWhileHeld; // the system asks for the memory while the program holds it
    } cases[] = {
        {"line", false, false},  // its line from the stack reaches the pane; -12 after GuiClose
        {"twice", true, false},  // the second -12 must not take the native client's count
        {"open6", false, false}, // a -6 open is closed by exec.library's CloseLibrary
        {"hold", false, true},   // the deferred expunge is carried out by -12
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const long segs0 = sys->counts().Get(host::Res::Segments);
        const bool loaded0 = sys->FindLibrary("quorvgui.library") != nullptr;
        uint32 mask = 0;
        std::unique_ptr<ClientTask> native;
        if (c.nativeFirst) {
            native = std::make_unique<ClientTask>(*sys, "PPC client");
            ASSERT_NE(mask = native->Open(GUI_CPU_PPC), 0u);
        }
        const long libs0 = sys->counts().Get(host::Res::Libraries);
        auto program = machine->Start("68K closer", {std::filesystem::path(QV_M68K_DIR) / "closer.68k", c.mode, {}, {}});
        if (std::string(c.mode) == "line") {
            ASSERT_TRUE(WaitUntil([&] { return Rows68K() == std::vector<std::string>{"unit 5: 50%"}; }))
                << "the line formatted in a local buffer never reached the pane";
        }
        if (c.expungeWhileHeld) {
            // Its open done: the library and its four system libraries counted.
            ASSERT_TRUE(WaitUntil([&] { return sys->counts().Get(host::Res::Libraries) == libs0 + 5; }));
            struct Library* lib = sys->FindLibrary("quorvgui.library");
            ASSERT_NE(lib, nullptr);
            IExec->RemLibrary(lib);
            ASSERT_EQ(sys->FindLibrary("quorvgui.library"), lib) << "deferred while the program holds it";
        }
        IExec->Signal(program->task(), SIGBREAKF_CTRL_C);
        const emul::Exit68K& e = program->Wait();
        EXPECT_FALSE(e.faulted) << e.report;
        EXPECT_EQ(e.code, 0);
        program.reset(); // the host's tidy-up for the ended task

        EXPECT_EQ(sys->counts().Get(host::Res::Libraries), libs0) << "nothing closed twice or left open";
        if (c.expungeWhileHeld) {
            EXPECT_EQ(sys->FindLibrary("quorvgui.library"), nullptr) << "the library is gone";
            EXPECT_EQ(sys->counts().Get(host::Res::Segments), segs0 - (loaded0 ? 1 : 0)) << "and its file unloaded";
        } else if (struct Library* lib = sys->FindLibrary("quorvgui.library")) {
            IExec->Forbid();
            EXPECT_EQ(lib->lib_OpenCnt, c.nativeFirst ? 1 : 0);
            IExec->Permit();
        }

        // A native client attaches and works, whatever the program did.
        if (!native) {
            native = std::make_unique<ClientTask>(*sys, "PPC client");
            ASSERT_NE(mask = native->Open(GUI_CPU_PPC), 0u);
        }
        native->ConsoleOut(GUI_CPU_PPC, "native after the 68K program");
        ASSERT_TRUE(MainWindow());
        EXPECT_EQ(MainWindow()->panes.back().rows.back(), "native after the 68K program");
        ASSERT_TRUE(desk().PickMenuItem(kWin, "PPC Client", "Restart"));
        EXPECT_EQ(native->Run([&] { return native->IGui->GuiHandleMsgs(IExec->Wait(mask)); }),
                  static_cast<uint32>(CMD_RESTART));
        EXPECT_EQ(native->Close(), 0u);
        native.reset();
    }
}

} // namespace

#else
TEST(M68KTest, NeedsUnicornAndTheCrossCompiler) { GTEST_SKIP() << "built without Unicorn or without m68k-linux-gnu-gcc"; }
#endif
