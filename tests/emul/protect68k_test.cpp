/* A 68K program's stores reach only memory it may write: a stray write into
 * the host's own records and a runaway stack are stopped and reported, the
 * records stay as they were, and a native client goes on. A program that asks
 * for a larger stack gets it. */
#include "GuiFixture.h"

#include <system/Arena.h>

/* Each zone gives memory only from itself: a full protected zone gives no
 * more, rather than blocks 68K code could write, and a freed block comes back
 * to its own zone. */
TEST(ArenaZonesTest, EachPartGivesMemoryOnlyFromItself)
{
    host::Arena arena(1u << 20);
    const std::uintptr_t base = arena.base(), split = base + arena.protectedSize(), end = base + arena.size();
    ASSERT_GT(arena.protectedSize(), 0u);
    ASSERT_EQ(arena.protectedSize() % 4096, 0u);
    auto in = [](void* p, std::uintptr_t from, std::uintptr_t to, std::size_t n) {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        return p && a >= from && a + n <= to;
    };
    std::vector<void*> kept;
    for (void* p; (p = arena.Alloc(1000, false, host::Arena::Zone::Protected));) {
        ASSERT_TRUE(in(p, base, split, 1000));
        kept.push_back(p);
    }
    ASSERT_GT(kept.size(), 100u);
    void* open = arena.Alloc(4096, true);
    EXPECT_TRUE(in(open, split, end, 4096)) << "the open zone is untouched by a full protected zone";
    ASSERT_TRUE(arena.Free(kept[kept.size() / 2]));
    ASSERT_TRUE(arena.Free(kept[kept.size() / 2 + 1]));
    void* again = arena.Alloc(1500, false, host::Arena::Zone::Protected);
    EXPECT_TRUE(in(again, base, split, 1500)) << "two freed neighbours make one block again";
    // A block as large as the open zone's rest does not take the protected zone's space.
    EXPECT_EQ(arena.Alloc(end - split, false), nullptr);
    EXPECT_TRUE(arena.Free(open));
    for (void* p : kept)
        arena.Free(p);
    arena.Free(again);
    EXPECT_EQ(arena.liveBlocks(), 0u);
    void* whole = arena.Alloc(end - split - 16, false);
    EXPECT_TRUE(in(whole, split, end, end - split - 16)) << "the open zone coalesced whole again";
}

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>
#include <system/host.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

constexpr const char* kWin = "Quorvia client";

/* The 64 bytes around a: the guard bytes between arena blocks included, which
 * AddressSanitizer would take for overflows. */
__attribute__((no_sanitize_address)) std::vector<uint8> Around(uint32 a)
{
    std::vector<uint8> bytes(64);
    const volatile uint8* p = host::From68K(a - 16);
    for (uint8& b : bytes)
        b = *p++;
    return bytes;
}

struct Protect68KTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
        native = std::make_unique<ClientTask>(*sys, "PPC client");
        sys->reports().SetSink([this](const std::string& who, const std::string& text) {
            std::lock_guard<std::mutex> g(reportsMutex);
            reports.push_back(who + ": " + text);
        });
        nativeMask = native->Open(GUI_CPU_PPC);
        ASSERT_NE(nativeMask, 0u);
    }
    void TearDown() override
    {
        if (native) {
            EXPECT_EQ(native->Close(), 0u);
        }
        native.reset();
        machine.reset();
        sys->reports().SetSink(nullptr);
        GuiTest::TearDown();
    }
    std::unique_ptr<emul::Task68K> Start(const char* program, std::string args = {})
    {
        return machine->Start("68K client", {std::filesystem::path(QV_M68K_DIR) / program, std::move(args), "SYS:", "client"});
    }
    std::vector<std::string> Rows68K()
    {
        if (auto w = MainWindow())
            for (const host::PaneView& p : w->panes)
                if (p.columnTitle == "M68K")
                    return p.rows;
        return {};
    }
    /* The stopped program is detached from its own task, as the runner does;
     * then the native client writes and is served a menu pick. */
    void DetachAndCheckTheNativeClientGoesOn(emul::Task68K& stopped, const std::string& line)
    {
        stopped.Run([&] {
            uint32 regs[REG68K_COUNT] = {};
            emul::Fault f;
            EXPECT_TRUE(emul::Call68K(*sys, sys->FindLibrary("quorvgui.library"), 6, regs, &f)) << f.what;
        });
        native->ConsoleOut(GUI_CPU_PPC, line.c_str());
        ASSERT_TRUE(MainWindow());
        EXPECT_EQ(MainWindow()->panes.back().rows.back(), line);
        ASSERT_TRUE(desk().PickMenuItem(kWin, "PPC Client", "Restart"));
        EXPECT_EQ(native->Run([&] { return native->IGui->GuiHandleMsgs(IExec->Wait(nativeMask)); }),
                  static_cast<uint32>(CMD_RESTART));
    }
    /* The PC a report names ("PC 0x..."), 0 for none. */
    static uint32 ReportedPC(const std::string& report)
    {
        const auto at = report.find("PC 0x");
        return at == std::string::npos ? 0 : static_cast<uint32>(std::strtoul(report.c_str() + at + 3, nullptr, 16));
    }
    bool Reported(const std::string& text)
    {
        std::lock_guard<std::mutex> g(reportsMutex);
        for (const std::string& r : reports)
            if (r.rfind("68K client: ", 0) == 0 && r.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<emul::Machine> machine;
    std::unique_ptr<ClientTask> native;
    uint32 nativeMask = 0;
    std::mutex reportsMutex;
    std::vector<std::string> reports;
};

TEST_F(Protect68KTest, AStrayWriteIntoTheHostsRecordsIsStoppedAndTheRecordsStayAsTheyWere)
{
    struct Library* gui = sys->FindLibrary("quorvgui.library");
    ASSERT_NE(gui, nullptr);
    const uint32 iexec = emul::Addr68K(IExec);
    const uint32 ifaceBlock = static_cast<uint32>((sys->arena().BlockSize(IExec) + 15) / 16 * 16 + 16);
    struct Screen* screen = desk().LockScreen();
    const uint32 screenAt = emul::Addr68K(screen);
    desk().UnlockScreen(screen);
    struct Case {
        const char* what;
        uint32 address;
    } cases[] = {
        {"the Exec interface", iexec + 8},
        {"the block just above the Exec interface", iexec + ifaceBlock},
        {"a jump table entry of the library", emul::Addr68K(gui) - 6},
        {"the library's base", emul::Addr68K(gui)},
        {"the 68K exec.library's jump table", machine->sysBase68K() - 30},
        {"SysBase's ThisTask", machine->sysBase68K() + 276},
        {"SysBase's LibList", machine->sysBase68K() + 378},
        {"the screen", screenAt + 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8> before = Around(c.address);
        char arg[32];
        std::snprintf(arg, sizeof arg, "poke %X", c.address);
        auto stray = Start("stray.68k", arg);
        const emul::Exit68K& e = stray->Wait();
        ASSERT_TRUE(e.faulted) << "exit code " << e.code;
        EXPECT_EQ(e.fault.address, c.address) << e.report;
        EXPECT_NE(e.report.find("write to read-only memory"), std::string::npos) << e.report;
        EXPECT_NE(e.report.find(host::Hex68K(c.address)), std::string::npos) << e.report;
        const uint32 pc = ReportedPC(e.report);
        EXPECT_TRUE(pc >= stray->imageBegin() && pc < stray->imageEnd()) << "the PC of the store: " << e.report;
        EXPECT_TRUE(Reported(host::Hex68K(c.address))) << "told to the person, by the program's name";
        EXPECT_EQ(Rows68K().back(), "about to stray") << "stopped at the store";
        EXPECT_EQ(Around(c.address), before)
            << "the host's record changed";
        DetachAndCheckTheNativeClientGoesOn(*stray, std::string("after ") + c.what);
    }
    // Nor may a library write there on the program's behalf; into its own stack it may.
    struct Filler {
        const char* mode;
        const char* refused; // the fault, up to the address
    } fillers[] = {
        {"date", "DateStamp: date (D1) of 12 bytes at "},
        {"copy", "CopyMem: dest (A1) of 12 bytes at "},
        {"read", "Read: buffer (D2) of 12 bytes at "},
    };
    for (const Filler& f : fillers)
        for (uint32 at : {iexec + 8, emul::Addr68K(gui) - 6}) {
            SCOPED_TRACE(std::string(f.mode) + " " + host::Hex68K(at));
            const std::vector<uint8> before = Around(at);
            char arg[32];
            std::snprintf(arg, sizeof arg, "%s %X", f.mode, at);
            auto stray = Start("stray.68k", arg);
            const emul::Exit68K& e = stray->Wait();
            ASSERT_TRUE(e.faulted) << "exit code " << e.code;
            EXPECT_EQ(e.fault.address, at);
            EXPECT_NE(e.report.find(f.refused + host::Hex68K(at) + " is not memory 68K code may write"),
                      std::string::npos)
                << e.report;
            EXPECT_EQ(Around(at), before);
            DetachAndCheckTheNativeClientGoesOn(*stray, std::string("after ") + f.mode + " at " + host::Hex68K(at));
        }
    {
        auto dated = Start("stray.68k", "datelocal");
        const emul::Exit68K& e = dated->Wait();
        EXPECT_FALSE(e.faulted) << e.report;
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(Rows68K().back(), "dated");
        DetachAndCheckTheNativeClientGoesOn(*dated, "after a DateStamp on the stack");
    }

    // The records the host lives by still work: a 68K program's calls go through.
    auto ok = machine->Start("68K loop", {std::filesystem::path(QV_M68K_DIR) / "loop.68k", "setsignal 1000", {}, {}});
    const emul::Exit68K& e = ok->Wait();
    EXPECT_FALSE(e.faulted) << e.report;
}

TEST_F(Protect68KTest, AStackOverflowIsStoppedAsOneWhileTheNativeClientGoesOn)
{
    for (const char* mode : {"local", "recurse"}) {
        SCOPED_TRACE(mode);
        auto stray = Start("stray.68k", mode);
        const emul::Exit68K& e = stray->Wait();
        ASSERT_TRUE(e.faulted) << "exit code " << e.code;
        EXPECT_EQ(e.report.find("stack overflow"), e.report.find("stopped: ") + 9) << e.report;
        EXPECT_NE(e.report.find(host::Hex68K(e.fault.address)), std::string::npos) << e.report;
        const uint32 pc = ReportedPC(e.report);
        EXPECT_TRUE(pc >= stray->imageBegin() && pc < stray->imageEnd()) << e.report;
        EXPECT_TRUE(Reported("stack overflow"));
        if (std::string(mode) == "recurse") {
            // Its first store below the bottom, into the page left unmapped there.
            const auto at = e.report.find("bottom 0x");
            ASSERT_NE(at, std::string::npos) << e.report;
            const auto bottom = static_cast<uint32>(std::strtoul(e.report.c_str() + at + 7, nullptr, 16));
            EXPECT_TRUE(e.fault.address < bottom && e.fault.address >= bottom - 4096) << e.report;
            EXPECT_NE(e.report.find("stack overflow: write of 4 bytes"), std::string::npos) << e.report;
        }
        EXPECT_EQ(Rows68K().back(), "about to stray");
        DetachAndCheckTheNativeClientGoesOn(*stray, std::string("after ") + mode);
    }
}

TEST_F(Protect68KTest, AProgramThatAsksForALargerStackGetsIt)
{
    auto big = Start("bigstack.68k");
    EXPECT_TRUE(WaitUntil([&] { return Rows68K() == std::vector<std::string>{"used 80000 bytes"} || big->Done(); }));
    EXPECT_EQ(Rows68K(), std::vector<std::string>{"used 80000 bytes"});
    IExec->Signal(big->task(), SIGBREAKF_CTRL_C);
    const emul::Exit68K& e = big->Wait();
    EXPECT_FALSE(e.faulted) << e.report;
    EXPECT_EQ(e.code, 0);

    // Past the bound, the program is not loaded at all.
    const std::filesystem::path greedy = tmp / "greedy.68k";
    {
        // A hunk file: one code hunk of an rts, then the cookie in a data hunk.
        const char body[] = "\0\0\x03\xF3" "\0\0\0\0" "\0\0\0\2" "\0\0\0\0" "\0\0\0\1"
                            "\0\0\0\1" "\0\0\0\4"
                            "\0\0\x03\xE9" "\0\0\0\1" "\x4E\x75\0\0" "\0\0\x03\xF2"
                            "\0\0\x03\xEA" "\0\0\0\4" "$STACK:3000000\0\0" "\0\0\x03\xF2";
        std::ofstream(greedy, std::ios::binary).write(body, sizeof body - 1);
    }
    EXPECT_EQ(emul::ProgramProblem(greedy), "asks for a stack of 3000000 bytes, more than 2097152");
    auto refused = machine->Start("68K greedy", {greedy, {}, {}, {}});
    EXPECT_TRUE(refused->Wait().faulted);
}

} // namespace

#endif
