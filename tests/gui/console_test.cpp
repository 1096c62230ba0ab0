/* The console panes: each client's lines in its own pane, with the line limit,
 * replace-in-place and the follow-the-end rule. */
#include "GuiFixture.h"

#include <deque>

namespace {

constexpr const char* kWin = "Quorvia client";

struct ConsoleTest : TwoClientsTest {
    // Each call asks the desktop anew, so a PaneView held from before does not move with the pane.
    // The window must be shown: value() throws without one, and at() throws on a pane that is not
    // there.
    host::PaneView Pane(size_t i) { return MainWindow().value().panes.at(i); }
    /* Every line of a pane, top to bottom, by scrolling through it. */
    std::vector<std::string> AllRows(size_t i)
    {
        host::PaneView p = Pane(i);
        std::vector<std::string> rows;
        // Goes down a page at a time. When the last page comes back with a top smaller than asked
        // for, the test on v.top + k skips the rows already held. With 200 lines and 15 visible, a
        // view asked for 195 but standing at 185 gives rows 185 to 199, of which only 195 to 199
        // are added.
        for (uint32 top = 0; top < p.total; top += p.visible) {
            desk().ScrollPane(kWin, i, top);
            host::PaneView v = Pane(i);
            for (uint32 k = 0; k < v.rows.size() && rows.size() < p.total; ++k)
                if (v.top + k >= rows.size())
                    rows.push_back(v.rows[k]);
            // With no visible rows the step would be 0 and the loop would never end.
            if (p.visible == 0)
                break;
        }
        // Leaves the pane at its end wherever it stood before, so a test that needs a
        // scrolled-back view must scroll again afterwards.
        desk().ScrollPaneToEnd(kWin, i);
        return rows;
    }
    void Lines(ClientTask& c, uint32 cpu, int from, int to)
    {
        // All the calls run in the client's own task, within one Run. The cpu need not be that
        // client's own id: the Clear Window test sends 68K lines through the PPC client. Each text
        // is a temporary that is gone once its call returns.
        c.Run([&] {
            for (int n = from; n <= to; ++n)
                c.IGui->GuiConsoleOut(cpu, ("line " + std::to_string(n)).c_str(), 0);
            return 0;
        });
    }
};

TEST_F(ConsoleTest, TheLineAfterTheLimitDropsTheOldest)
{
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    Lines(*c68k, GUI_CPU_68K, 1, 201);
    host::PaneView p = Pane(0);
    EXPECT_EQ(p.total, 200u);
    ASSERT_FALSE(p.rows.empty());
    EXPECT_EQ(p.rows.back(), "line 201") << "the view followed the end";
    EXPECT_EQ(p.top + p.visible, p.total);
    auto rows = AllRows(0);
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows.front(), "line 2");
    c68k->Close();
}

TEST_F(ConsoleTest, ReplaceLinesOnEmptyAndFullPanes)
{
    // The sixth value is the line limit, here 3, so that the pane is full after three lines. The
    // file has to be there before Open, since the settings are read when the GUI is built.
    WritePrefs(0, 0, 535, 160, 2, 3, 0x1E, "topaz.font");
    ASSERT_NE(cppc->Open(GUI_CPU_PPC), 0u);
    struct Step {
        const char* text;
        int32 overwrite;
        std::vector<std::string> rows;
    } steps[] = {
        {"progress 10%", 1, {"progress 10%"}},        // replace on empty: added
        {"progress 20%", 1, {"progress 20%"}},        // replaces it
        {"unit done", 0, {"progress 20%", "unit done"}},
        {"b", 0, {"progress 20%", "unit done", "b"}},
        {"c", 0, {"unit done", "b", "c"}},            // full: the oldest goes
        {"c 50%", 1, {"unit done", "b", "c 50%"}},    // full: the last is replaced, the oldest stays
    };
    // The steps build on each other: each expected list is the pane after all the steps so far, so
    // their order matters.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        cppc->ConsoleOut(GUI_CPU_PPC, s.text, s.overwrite);
        EXPECT_EQ(Pane(0).rows, s.rows);
    }
    cppc->Close();
}

TEST_F(ConsoleTest, LimitZeroKeepsOneLine)
{
    WritePrefs(0, 0, 535, 160, 2, 0, 0x1E, "topaz.font");
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    // A limit of 0 acts like 1. An added line pushes out the one before it and a replacing line
    // takes its place, so either way the pane holds just the newest text.
    for (auto [text, ow] : {std::pair{"a", 0}, {"b", 0}, {"c", 1}, {"d", 0}}) {
        c68k->ConsoleOut(GUI_CPU_68K, text, ow);
        EXPECT_EQ(Pane(0).rows, std::vector<std::string>{text});
    }
    c68k->Close();
}

TEST_F(ConsoleTest, OverwriteBitsPerClientId)
{
    ASSERT_NE(cppc->Open(GUI_CPU_PPC), 0u);
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    // The expected results differ by id. For the PPC id a set bit anywhere in the value replaces,
    // while for the others only the low 16 bits count: 0x10000 has a low half of 0 and so adds a
    // line, 0xFFFF replaces. Ids 0 and 3 are treated like the 68K id.
    struct Case {
        uint32 cpu;
        int32 overwrite;
        bool replaces;
    } cases[] = {
        {GUI_CPU_PPC, 0x10000, true}, {GUI_CPU_68K, 0x10000, false},
        {GUI_CPU_PPC, 0xFFFF, true},  {GUI_CPU_68K, 0xFFFF, true},
        {0, 0x10000, false},          {3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cpu) + " " + std::to_string(c.overwrite));
        // The PPC client opened first and so has the upper pane, 0. Ids 0 and 3 are sent by the
        // 68K client and land in its pane.
        size_t pane = c.cpu == GUI_CPU_PPC ? 0 : 1;
        ClientTask& who = c.cpu == GUI_CPU_PPC ? *cppc : *c68k;
        who.ConsoleOut(c.cpu, "first", 0);
        // Counted after "first" is in, so a replacement leaves the total alone and an added line
        // makes it one more.
        uint32 before = Pane(pane).total;
        who.ConsoleOut(c.cpu, "second", c.overwrite);
        EXPECT_EQ(Pane(pane).total, c.replaces ? before : before + 1);
        EXPECT_EQ(Pane(pane).rows.back(), "second");
    }
    // Ids other than 2 went to the 68K pane only: two lines each of the
    // PPC's two cases kept one, the 68K pane's four cases kept six lines.
    EXPECT_EQ(AllRows(0), (std::vector<std::string>{"second", "second"}));
    // In the order of the cases: 2 for 0x10000, 1 for 0xFFFF, 2 for id 0 and 1 for id 3, which
    // makes 6.
    EXPECT_EQ(AllRows(1).size(), 6u);
    c68k->Close();
    cppc->Close();
}

TEST_F(ConsoleTest, ScrolledBackViewStaysAndTheEndFollows)
{
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    // The test says something only while 30 lines overfill the pane; if they all fitted, the top
    // would be 0 at the end of the list as well.
    Lines(*c68k, GUI_CPU_68K, 1, 30);
    ASSERT_TRUE(desk().ScrollPane(kWin, 0, 0));
    Lines(*c68k, GUI_CPU_68K, 31, 35);
    host::PaneView p = Pane(0);
    EXPECT_EQ(p.top, 0u);
    EXPECT_EQ(p.rows.front(), "line 1");
    EXPECT_EQ(p.total, 35u);
    ASSERT_TRUE(desk().ScrollPaneToEnd(kWin, 0));
    // One line after the return to the end shows that the view follows again, not merely that it
    // was moved there once.
    Lines(*c68k, GUI_CPU_68K, 36, 36);
    EXPECT_EQ(Pane(0).rows.back(), "line 36");
    c68k->Close();
}

/* A pane scrolled back into a full list while lines arrive, are replaced and
 * it scrolls about: each view shows exactly the rows at its top, as a walk
 * of the whole list gives them (the view reaches them from where it last
 * drew, not from an end). */
TEST_F(ConsoleTest, AScrolledBackViewShowsTheRowsAtItsTopWhateverMovedBefore)
{
    WritePrefs(0, 0, 535, 160, 2, 40, 0x1E, "topaz.font");
    const uint32 mask = cppc->Open(GUI_CPU_PPC);
    ASSERT_NE(mask, 0u);
    std::deque<std::string> model;
    int next = 1;
    // Sends lines and applies the expected rule to the model: overwriting an empty list adds, and
    // the oldest goes once there are more than 40, which must match the limit written above. The
    // number in next also advances for replaced lines, so no two texts are alike and a stale row
    // cannot pass for the right one.
    auto add = [&](int n, int32 overwrite) {
        for (int k = 0; k < n; ++k, ++next) {
            std::string text = "line " + std::to_string(next);
            cppc->ConsoleOut(GUI_CPU_PPC, text.c_str(), overwrite);
            if (overwrite && !model.empty())
                model.back() = text;
            else
                model.push_back(text);
            if (model.size() > 40)
                model.pop_front();
        }
    };
    // Compares the view with the model at the top the pane itself reports, not at the position
    // asked for. An ASSERT that fails in here leaves only this lambda; the steps after it still
    // run.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        host::PaneView p = Pane(0);
        ASSERT_EQ(p.total, model.size());
        ASSERT_GT(p.visible, 2u);
        const size_t shown = std::min<size_t>(p.visible, p.total - p.top);
        ASSERT_EQ(p.rows.size(), shown);
        for (size_t k = 0; k < shown; ++k)
            EXPECT_EQ(p.rows[k], model[p.top + k]) << "row " << k << " of a view at " << p.top;
    };
    add(45, 0);
    check("full, at the end");
    struct Step {
        const char* what;
        int scrollTo; // -1 stays
        int add;
        int32 overwrite;
    } steps[] = {
        {"scrolled to 10", 10, 0, 0},       {"five more while back", -1, 5, 0},
        {"the last replaced", -1, 1, 1},    {"scrolled up to 3", 3, 0, 0},
        {"down to 20", 20, 0, 0},           {"a line more", -1, 1, 0},
        {"to the first row", 0, 0, 0},      {"many more than the list", -1, 90, 0},
        {"near the end", 27, 0, 0},         {"replaced twice", -1, 2, 1},
        {"back to 5", 5, 3, 0},
    };
    for (const Step& s : steps) {
        if (s.scrollTo >= 0) {
            ASSERT_TRUE(desk().ScrollPane(kWin, 0, static_cast<uint32>(s.scrollTo)));
        }
        check(s.what);
        add(s.add, s.overwrite);
        check(s.what);
    }
    // A list emptied and filled again is counted afresh.
    ASSERT_TRUE(desk().PickMenuItem(kWin, "Project", "Clear Window"));
    // The menu pick only queues a message; the pane is cleared when the client handles it. The
    // pick must come first, or Wait would have nothing to wake it.
    cppc->Run([&] { return cppc->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    model.clear();
    // The numbering goes on from before, so none of these 30 lines can be mistaken for one from
    // the cleared list. They stay below the limit of 40, so none is dropped.
    add(30, 0);
    ASSERT_TRUE(desk().ScrollPane(kWin, 0, 4));
    check("after Clear Window");
    cppc->Close();
}

TEST_F(ConsoleTest, LinesCollectWhileHiddenAndShowAtTheEnd)
{
    WritePrefs(0, 0, 535, 160, 2, 200, 0x1F, "topaz.font");
    uint32 mask = c68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    EXPECT_FALSE(MainWindow());
    Lines(*c68k, GUI_CPU_68K, 1, 250);
    ASSERT_TRUE(desk().PickToolsItem("Quorvia client"));
    c68k->Run([&] { return c68k->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    ASSERT_TRUE(MainWindow());
    host::PaneView p = Pane(0);
    EXPECT_EQ(p.total, 200u) << "trimmed while hidden as usual";
    EXPECT_EQ(p.rows.back(), "line 250");
    EXPECT_EQ(p.top + p.visible, p.total);
    c68k->Close();
}

TEST_F(ConsoleTest, ClearWindowEmptiesThePanesButNotAPanelessList)
{
    uint32 ownerMask = cppc->Open(GUI_CPU_PPC);
    ASSERT_NE(ownerMask, 0u);
    Lines(*cppc, GUI_CPU_PPC, 1, 5);
    Lines(*cppc, GUI_CPU_68K, 100, 102); // the 68K client has no pane yet
    ASSERT_TRUE(desk().PickMenuItem(kWin, "Project", "Clear Window"));
    cppc->Run([&] { return cppc->IGui->GuiHandleMsgs(sys->IExec()->Wait(ownerMask)); });
    EXPECT_TRUE(Pane(0).rows.empty());
    EXPECT_EQ(Pane(0).total, 0u);
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    EXPECT_FALSE(Pane(1).attached) << "a new pane holds no list until its first line";
    c68k->ConsoleOut(GUI_CPU_68K, "line 103");
    EXPECT_EQ(AllRows(1), (std::vector<std::string>{"line 100", "line 101", "line 102", "line 103"}));
    c68k->Close();
    cppc->Close();
}

/* After "Clear Window" a pane takes a whole limit's worth of lines again. */
TEST_F(ConsoleTest, ClearWindowStartsTheCountAfresh)
{
    uint32 mask = c68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    // Were these 150 still counted after the clearing, the next 200 would make 350 and the limit
    // would drop lines from the new list.
    Lines(*c68k, GUI_CPU_68K, 1, 150);
    ASSERT_TRUE(desk().PickMenuItem(kWin, "Project", "Clear Window"));
    c68k->Run([&] { return c68k->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    ASSERT_EQ(Pane(0).total, 0u);
    Lines(*c68k, GUI_CPU_68K, 1001, 1200);
    auto rows = AllRows(0);
    ASSERT_EQ(rows.size(), 200u) << "none of the 200 dropped";
    EXPECT_EQ(rows.front(), "line 1001");
    EXPECT_EQ(rows.back(), "line 1200");
    c68k->Close();
}

/* Limits at the ends of what the file and the window allow keep exactly that
 * many lines. The lines arrive while hidden and show when the window does. */
TEST_F(ConsoleTest, LimitsOneNineThousandAndTheLargestKeepExactlyThatMany)
{
    for (uint32 limit : {1u, 9999u, 65535u}) {
        SCOPED_TRACE(limit);
        WritePrefs(0, 0, 535, 160, 2, static_cast<uint16>(limit), 0x1F, "topaz.font");
        uint32 mask = cppc->Open(GUI_CPU_PPC);
        ASSERT_NE(mask, 0u);
        const int last = static_cast<int>(limit) + 5;
        Lines(*cppc, GUI_CPU_PPC, 1, last);
        ASSERT_TRUE(desk().PickToolsItem(kWin));
        cppc->Run([&] { return cppc->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
        ASSERT_TRUE(MainWindow());
        EXPECT_EQ(Pane(0).total, limit);
        ASSERT_FALSE(Pane(0).rows.empty());
        EXPECT_EQ(Pane(0).rows.back(), "line " + std::to_string(last));
        ASSERT_TRUE(desk().ScrollPane(kWin, 0, 0));
        ASSERT_FALSE(Pane(0).rows.empty());
        EXPECT_EQ(Pane(0).rows.front(), "line 6") << "the five oldest went";
        cppc->ConsoleOut(GUI_CPU_PPC, "one more");
        EXPECT_EQ(Pane(0).total, limit) << "shown, the limit holds as well";
        // The last client's leaving ends the GUI, so the next round's Open builds a new one with
        // the limit just written.
        EXPECT_EQ(cppc->Close(), 0u);
    }
}

TEST_F(ConsoleTest, LinesWithoutAGuiOrWithoutMemoryAreDropped)
{
    // Unlike lines for a client without a pane in an existing GUI, lines sent before there is a
    // GUI are not kept for later.
    c68k->ConsoleOut(GUI_CPU_68K, "before any GUI");
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    EXPECT_EQ(Pane(0).total, 0u);
    c68k->ConsoleOut(GUI_CPU_68K, "kept");
    // Only the next node allocation fails, so just "no memory" is lost and the line after it goes
    // in as usual.
    sys->faults().FailNth("AllocListBrowserNode", 1);
    c68k->ConsoleOut(GUI_CPU_68K, "no memory");
    c68k->ConsoleOut(GUI_CPU_68K, "kept too");
    EXPECT_EQ(Pane(0).rows, (std::vector<std::string>{"kept", "kept too"}));
    c68k->Close();
    c68k->ConsoleOut(GUI_CPU_68K, "after the last close");
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    EXPECT_EQ(Pane(0).total, 0u);
    c68k->Close();
}

TEST_F(ConsoleTest, LongAndOddTextIsCopiedWhole)
{
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    std::string big(100000, 'x');
    // A control character, bytes 0x7f and 0xff and a tab have to come back unchanged. The space
    // after \xff ends the escape.
    std::string odd = "\x01\x7f\xff tab\there";
    c68k->Run([&] {
        std::string buf = big;
        c68k->IGui->GuiConsoleOut(GUI_CPU_68K, buf.c_str(), 0);
        // Had the library kept the pointer instead of the text, the first row would no longer read
        // as x's.
        buf.assign(buf.size(), 'y'); // the caller reuses its buffer at once
        c68k->IGui->GuiConsoleOut(GUI_CPU_68K, odd.c_str(), 0);
        return 0;
    });
    auto rows = AllRows(0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], big);
    EXPECT_EQ(rows[1], odd);
    c68k->Close();
}

} // namespace
