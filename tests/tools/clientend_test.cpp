/* A client program that ends still attached to the GUI, started as the front
 * end starts a person's own program: the host detaches it on its task as it
 * ends and says so, and the other client, owner or guest before, gets the
 * window's menu picks, Esc and ARexx commands at once. */
#include "GuiFixture.h"

#include <devices/rawkeycodes.h>
#include <democlient/runner.h>

#include <mutex>

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* what;
    bool leaver68K;   // the program that forgets GuiClose is the 68K one (else the native one)
    bool leaverFirst; // it attaches first: the owner (else the guest)
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.what; }

struct ClientEndTest : GuiTest, ::testing::WithParamInterface<Case> {
    void SetUp() override
    {
        GuiTest::SetUp();
        for (const char* d : {"work/ppc", "work/68k"})
            fs::create_directories(tmp / "sys" / d);
        sys->reports().SetSink([this](const std::string&, const std::string& text) {
            std::lock_guard<std::mutex> g(m);
            said.push_back(text);
        });
    }
    void TearDown() override
    {
        for (auto* c : {leaver.get(), other.get()})
            if (c) {
                c->Break();
                EXPECT_TRUE(WaitUntil([&] { return c->Done(); }));
            }
        leaver.reset();
        other.reset();
        GuiTest::TearDown();
    }
    /* The pane whose column title holds column, with a row that holds text. */
    bool Shows(const char* column, const std::string& text)
    {
        return WaitUntil([&] {
            if (auto w = MainWindow())
                for (const auto& p : w->panes)
                    if (p.columnTitle.find(column) != std::string::npos)
                        for (const auto& row : p.rows)
                            if (row.find(text) != std::string::npos)
                                return true;
            return false;
        });
    }
    std::size_t Panes()
    {
        auto w = MainWindow();
        return w ? w->panes.size() : 0;
    }
    std::vector<std::string> Said()
    {
        std::lock_guard<std::mutex> g(m);
        return said;
    }

    std::unique_ptr<demo::RunningClient> leaver, other;
    std::mutex m;
    std::vector<std::string> said;
};

TEST_P(ClientEndTest, TheHostDetachesItAndTheOtherClientCarriesOnAtOnce)
{
    const Case& c = GetParam();
    fs::path file;
    if (c.leaver68K) {
#ifdef QV_M68K_DIR
        file = fs::path(QV_M68K_DIR) / "leaver68k.68k";
        if (std::string why = demo::ProgramProblem(GUI_CPU_68K, file); !why.empty())
            GTEST_SKIP() << why;
#else
        GTEST_SKIP() << "no 68K programs";
#endif
    } else {
        file = fs::path(QV_TEST_CLIENTS) / "leaver";
    }
    const uint32 leaverCpu = c.leaver68K ? GUI_CPU_68K : GUI_CPU_PPC;
    const char* leaverColumn = c.leaver68K ? "68K" : "PowerPC";
    const char* otherColumn = c.leaver68K ? "PowerPC" : "68K";
    const char* leaverMenu = c.leaver68K ? "68K Client" : "PPC Client";
    const char* otherMenu = c.leaver68K ? "PPC Client" : "68K Client";
    const std::string name = file.filename().string();

    auto startLeaver = [&] {
        demo::ClientSettings s;
        s.cpu = leaverCpu;
        leaver = demo::StartProgram(*sys, leaverCpu, file, s);
        ASSERT_TRUE(Shows(leaverColumn, file.stem().string() + " attached"));
    };
    auto startOther = [&] {
        demo::ClientSettings s;
        s.workDir = c.leaver68K ? "SYS:work/ppc" : "SYS:work/68k";
        if (c.leaver68K)
            other = demo::StartNative(*sys, s);
        else
            other = demo::Start68K(*sys, s, nullptr);
        ASSERT_TRUE(Shows(otherColumn, "demo client"));
    };
    if (c.leaverFirst) {
        startLeaver();
        startOther();
    } else {
        startOther();
        startLeaver();
    }
    ASSERT_EQ(Panes(), 2u);

    // Its own Restart ends it, the GUI still attached.
    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", leaverMenu, "Restart"));
    ASSERT_TRUE(WaitUntil([&] { return leaver->Done(); }));
    // Its pane goes with it, maybe before the front end drew it: the ending
    // names the last line it wrote.
    EXPECT_EQ(leaver->Ending(),
              "exit 0, still attached: detached by the host, its last line \"" + file.stem().string() + " attached\"");
    auto said = Said();
    EXPECT_EQ(std::count(said.begin(), said.end(),
                         "client \"" + name + "\" ended still attached to the GUI: the host detached it "
                                              "(call GuiClose before the program ends)"),
              1)
        << ::testing::PrintToString(said);
    ASSERT_TRUE(WaitUntil([&] { return Panes() == 1; })) << "its pane stays";

    // The other client, the owner now if it was not, answers the window and the port.
    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", otherMenu, "Pause"));
    EXPECT_TRUE(Shows(otherColumn, "paused"));
    EXPECT_EQ(desk().SendARexx("QUORV.1", "UNPAUSE", true, 10000), std::optional<int32>(0));
    EXPECT_TRUE(Shows(otherColumn, "resumed"));
    ASSERT_TRUE(desk().KeyDown("Quorvia client", RAWKEY_ESC));
    ASSERT_TRUE(WaitUntil([&] { return other->Done(); }));
    EXPECT_EQ(other->Ending(), "exit 0") << "it detached itself";
    EXPECT_FALSE(MainWindow());
    EXPECT_EQ(Said().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClientEndTest,
                         ::testing::Values(Case{"native owner", false, true}, Case{"native guest", false, false},
                                           Case{"68K owner", true, true}, Case{"68K guest", true, false}),
                         [](const auto& info) {
                             return std::string(info.param.leaver68K ? "M68K" : "Native") +
                                    (info.param.leaverFirst ? "Owner" : "Guest");
                         });

} // namespace
