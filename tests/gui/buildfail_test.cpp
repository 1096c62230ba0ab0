/* Every acquisition of a GUI build made to fail in turn: the open fails (or,
 * where the step is optional, succeeds without it), nothing is left behind, and
 * the next clean open succeeds. */
#include "GuiFixture.h"

namespace {

// Makes GUI builds fail at chosen calls and checks that a failed open gives back what it took. A
// client task opens and closes the GUI while the system's fault settings decide which call fails,
// and the resource counts are compared with a snapshot taken beforehand. The sweep learns from a
// clean open how many calls of a kind there are, then fails them one at a time. The client is made
// after the base is set up and goes before the base is torn down.
struct BuildFailTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        client = std::make_unique<ClientTask>(*sys, "client");
    }
    void TearDown() override
    {
        client.reset();
        GuiTest::TearDown();
    }
    std::unique_ptr<ClientTask> client;

    /* How often a clean open makes a call of this kind. */
    unsigned long CallsInOpen(const std::string& kind)
    {
        sys->faults().Reset();
        uint32 mask = client->Open(GUI_CPU_68K);
        EXPECT_NE(mask, 0u) << "clean open";
        // Read before the close, so that calls made while closing are not counted as part of the
        // open.
        unsigned long n = sys->faults().Calls(kind);
        EXPECT_EQ(client->Close(), 0u);
        return n;
    }

    /* Walks every ordinal of the kind; gives how many failure points it walked. */
    unsigned long Sweep(const std::string& kind, bool fatal)
    {
        unsigned long n = CallsInOpen(kind);
        // Taken after a full open and close, so whatever the first open makes once and keeps does
        // not look like a leak.
        auto start = sys->counts().Take();
        // Ordinals start at 1: with n = 3, the opens fail at call 1, then 2, then 3.
        for (unsigned long k = 1; k <= n; ++k) {
            SCOPED_TRACE(kind + " #" + std::to_string(k));
            sys->faults().Reset();
            sys->faults().FailNth(kind, k);
            uint32 mask = client->Open(GUI_CPU_68K);
            // A fatal kind must give mask 0 and no window. For an optional kind either result
            // passes, but an open that succeeded is closed first, or the GUI itself would upset
            // the count below.
            if (fatal) {
                EXPECT_EQ(mask, 0u);
                EXPECT_FALSE(MainWindow());
            } else if (mask != 0) {
                EXPECT_EQ(client->Close(), 0u);
            }
            EXPECT_EQ(sys->counts().Take(), start);
            // Drops the planted fault, so that the next open shows whether the failed one left the
            // library usable.
            sys->faults().Reset();
            uint32 again = client->Open(GUI_CPU_68K);
            EXPECT_NE(again, 0u) << "the next clean open succeeds";
            EXPECT_EQ(client->Close(), 0u);
        }
        return n;
    }
};

TEST_F(BuildFailTest, EachFatalAcquisitionFailsTheOpenAndLeavesNothing)
{
    const char* fatal[] = {
        "OpenLibrary",       "GetInterface",           "LockPubScreen", "GetVisualInfo",
        "CreateMsgPort",     "AllocSignal",            "AllocVec",      "NewObject:arexx.class",
        "NewObject:window.class", "NewObject:layout.gadget", "NewObject:listbrowser.gadget", "WM_OPEN",
    };
    unsigned long walked = 0;
    for (const char* kind : fatal) {
        unsigned long n = Sweep(kind, true);
        // With no calls of the kind the sweep's loop runs zero times and would pass without
        // testing anything.
        EXPECT_GT(n, 0u) << kind << " is never called by a build";
        walked += n;
    }
    std::printf("walked %lu failure points of a build\n", walked);
}

TEST_F(BuildFailTest, OptionalStepsFailWithoutFailingTheOpen)
{
    for (const char* kind : {"CreateMenus", "Open"})
        EXPECT_GT(Sweep(kind, false), 0u) << kind;

    sys->faults().FailAlways("CreateMenus");
    ASSERT_NE(client->Open(GUI_CPU_68K), 0u);
    auto w = MainWindow();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->hasMenus) << "the window works without menus";
    EXPECT_EQ(client->Close(), 0u);
}

TEST_F(BuildFailTest, EachMissingClassLibraryFailsTheOpenAndClosesTheOthers)
{
    // The order matters: it must be the order in which a build opens them, because the index is
    // also the number of libraries expected to be open before the missing one.
    const char* libs[] = {"icon.library",       "workbench.library",  "gadtools.library", "arexx.class",
                          "window.class",       "requester.class",    "layout.gadget",    "listbrowser.gadget",
                          "getfont.gadget",     "button.gadget",      "checkbox.gadget",  "integer.gadget",
                          "chooser.gadget",     "label.image"};
    auto start = sys->counts().Take();
    for (size_t index = 0; index < std::size(libs); ++index) {
        const char* lib = libs[index];
        SCOPED_TRACE(lib);
        sys->faults().SetLibraryMissing(lib, true);
        sys->EnableTrace(true);
        EXPECT_EQ(client->Open(GUI_CPU_68K), 0u);
        auto trace = sys->TakeTrace();
        sys->EnableTrace(false);
        EXPECT_EQ(sys->counts().Take(), start);
        // The libraries opened before it are closed again, the last first, and
        // nothing after it is tried.
        std::vector<std::string> opened, closed;
        for (const auto& e : trace) {
            // A match at position 0 tests for a prefix; 12 and 13 are the lengths of "OpenLibrary
            // " and "CloseLibrary ", so only the name is kept.
            if (e.rfind("OpenLibrary ", 0) == 0)
                opened.push_back(e.substr(12));
            else if (e.rfind("CloseLibrary ", 0) == 0)
                closed.push_back(e.substr(13));
        }
        std::vector<std::string> reversed(opened.rbegin(), opened.rend());
        EXPECT_EQ(closed, reversed);
        // For "arexx.class", index 3, three libraries were opened before it.
        EXPECT_EQ(opened.size(), index);
        sys->faults().SetLibraryMissing(lib, false);
    }
    ASSERT_NE(client->Open(GUI_CPU_68K), 0u) << "once the library is there";
    EXPECT_EQ(client->Close(), 0u);
}

TEST_F(BuildFailTest, FailingBuildAfterAHiddenTeardownRemovesNothingTwice)
{
    WritePrefs(0, 0, 535, 160, 2, 200, 0x1F, "topaz.font");
    ASSERT_NE(client->Open(GUI_CPU_68K), 0u);
    // Makes sure there is an item for the close to remove, since the later builds must not remove
    // it again.
    ASSERT_EQ(desk().ToolsMenuItems().size(), 1u);
    EXPECT_EQ(client->Close(), 0u);
    EXPECT_TRUE(desk().ToolsMenuItems().empty());
    auto start = sys->counts().Take();
    // The first, an early and the last of the fourteen libraries listed in the test above.
    for (unsigned long k : {1ul, 5ul, 14ul}) {
        sys->faults().FailNth("OpenLibrary", k);
        sys->EnableTrace(true);
        EXPECT_EQ(client->Open(GUI_CPU_68K), 0u);
        auto trace = sys->TakeTrace();
        sys->EnableTrace(false);
        long opens = 0, closes = 0;
        for (const auto& e : trace) {
            opens += e.rfind("OpenLibrary ", 0) == 0;
            closes += e.rfind("CloseLibrary ", 0) == 0;
        }
        // Failing call 5 leaves four opens in the trace, and failing call 1 leaves none.
        EXPECT_EQ(opens, static_cast<long>(k - 1));
        EXPECT_EQ(closes, opens) << "only what this build opened";
        EXPECT_EQ(sys->counts().Take(), start);
    }
}

} // namespace
