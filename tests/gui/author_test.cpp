/* A client's author is told of the library's misuses that only the library
 * sees (a second GuiClose, lines after detaching), by the client's name, at
 * once and in the summary at its end; a clean client hears nothing. */
#include "GuiFixture.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

class AuthorTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        sys->reports().SetSink([this](const std::string& who, const std::string& text) {
            std::lock_guard<std::mutex> g(m_);
            said_.push_back(who + "|" + text);
        });
    }
    /* The client program: opens the library, runs body, closes it, ends. */
    std::vector<std::string> RunClient(const std::function<void(struct GuiIFace*)>& body)
    {
        auto t = sys->StartTask("hello", [&] {
            {
                LibHandle<struct GuiIFace> gui(IExec, "quorvgui.library", 1);
                ASSERT_NE(gui.iface, nullptr);
                body(gui.iface);
            }
            sys->TaskEnded(IExec->FindTask(nullptr)); // as the host ends a program
        });
        t->Join();
        std::lock_guard<std::mutex> g(m_);
        return std::exchange(said_, {});
    }
    std::mutex m_;
    std::vector<std::string> said_;
};

TEST_F(AuthorTest, TheLibrarysOwnMisusesAreNamedOnceAndCountedAtTheEnd)
{
    const std::string close = "quorvgui.library: GuiClose by a task that is not attached (a second GuiClose?)";
    const std::string line = "quorvgui.library: GuiConsoleOut by a task that is not attached (after its GuiClose?)";
    struct Case {
        const char* name;
        std::function<void(struct GuiIFace*)> body;
        std::vector<std::string> said;
    } cases[] = {
        {"clean",
         [](struct GuiIFace* gui) {
             ASSERT_NE(gui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "hello 1.0"), 0u);
             gui->GuiConsoleOut(GUI_CPU_PPC, "a line", 0);
             gui->GuiHandleMsgs(0);
             gui->GuiClose(nullptr);
         },
         {}},
        {"second GuiClose",
         [](struct GuiIFace* gui) {
             ASSERT_NE(gui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "hello 1.0"), 0u);
             gui->GuiClose(nullptr);
             gui->GuiClose(nullptr);
             gui->GuiClose(nullptr);
         },
         {"hello|hello: " + close, "hello|hello: misuses: " + close + " (2 times)"}},
        {"lines after detaching",
         [](struct GuiIFace* gui) {
             ASSERT_NE(gui->GuiOpen(GUI_CPU_68K, nullptr, nullptr, "hello 1.0"), 0u);
             gui->GuiClose(nullptr);
             gui->GuiConsoleOut(GUI_CPU_68K, "too late", 0);
             gui->GuiConsoleOut(GUI_CPU_68K, "too late", 0);
         },
         {"hello|hello: " + line, "hello|hello: misuses: " + line + " (2 times)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunClient(c.body), c.said);
    }
}

TEST_F(AuthorTest, AnOwnerThatHandsTheWindowToTheGuestAndEndsLeavesNothingBehind)
{
    // What the library made for the window as this client attached (its
    // class libraries, its ports) goes on with the guest: it is not the
    // leaving owner's.
    ClientTask guest(*sys, "guest");
    auto said = RunClient([&](struct GuiIFace* gui) {
        ASSERT_NE(gui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "hello 1.0"), 0u);
        ASSERT_NE(guest.Open(GUI_CPU_68K), 0u);
        EXPECT_EQ(gui->GuiClose(nullptr), 1u); // the window stays, the guest's now
    });
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_TRUE(MainWindow());
    guest.Close();
}

TEST_F(AuthorTest, ALineOfALeftClientStillReachesThePaneOfItsIdAndIsReported)
{
    // The library's behaviour towards its callers stays as it was: the line
    // of a task that is not attached goes to the pane its id names.
    ClientTask owner(*sys, "owner");
    ASSERT_NE(owner.Open(GUI_CPU_PPC), 0u);
    auto said = RunClient([](struct GuiIFace* gui) { gui->GuiConsoleOut(GUI_CPU_PPC, "from outside", 0); });
    auto w = MainWindow();
    owner.Close();
    const std::string line = "quorvgui.library: GuiConsoleOut by a task that is not attached (after its GuiClose?)";
    EXPECT_EQ(said, (std::vector<std::string>{"hello|hello: " + line, "hello|hello: misuses: " + line}));
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->panes.empty());
    const auto& rows = w->panes.back().rows;
    EXPECT_NE(std::find(rows.begin(), rows.end(), "from outside"), rows.end());
}

/* The line of a task that is not attached is in its pane before its author
 * is told, and the telling holds no semaphore: a client that writes while the
 * report is made (here, from within it) comes after it and is not kept
 * waiting. */
TEST_F(AuthorTest, TheLineOfATaskNotAttachedIsInBeforeTheReportAndNoCallComesBetween)
{
    ClientTask owner(*sys, "owner");
    ASSERT_NE(owner.Open(GUI_CPU_PPC), 0u);
    std::atomic<int> reports{0};
    sys->reports().SetSink([&](const std::string&, const std::string& text) {
        if (text.find("GuiConsoleOut by a task that is not attached") == std::string::npos || reports++ != 0)
            return;
        owner.ConsoleOut(GUI_CPU_PPC, "the owner's, while the report is made");
    });
    RunClient([](struct GuiIFace* gui) { gui->GuiConsoleOut(GUI_CPU_PPC, "from outside", 0); });
    EXPECT_EQ(reports.load(), 2) << "the misuse at once and in the summary";
    auto w = MainWindow();
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->panes.empty());
    EXPECT_EQ(w->panes.back().rows,
              (std::vector<std::string>{"from outside", "the owner's, while the report is made"}));
    owner.Close();
}

} // namespace
