/* Those who show the desktop sleep until it changes: what a client does that
 * a person sees wakes them, both a thread in WaitForChange and a poll on the
 * change descriptor, and nothing wakes them while nothing happens. */
#include "GuiFixture.h"

#include <future>
#include <poll.h>

namespace {

bool Readable(int fd, int timeoutMs)
{
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

struct ChangesTest : TwoClientsTest {
    /* act wakes a waiter that sleeps on the changes seen before it, and makes
     * the descriptor readable. */
    void Wakes(const char* what, const std::function<void()>& act)
    {
        host::Desktop& d = desk();
        d.DrainChanges();
        ASSERT_FALSE(Readable(d.ChangeFd(), 0)) << "readable before " << what;
        const unsigned long seen = d.Changes();
        auto waiter = std::async(std::launch::async, [&] { return d.WaitForChange(seen, 30000); });
        act();
        EXPECT_TRUE(waiter.get()) << what << " did not wake a waiter";
        EXPECT_TRUE(Readable(d.ChangeFd(), 30000)) << what << " did not make the descriptor readable";
    }
    /* Nothing happening wakes nobody: not over a while, and not the descriptor. */
    void Quiet(const char* when)
    {
        host::Desktop& d = desk();
        d.DrainChanges();
        const unsigned long seen = d.Changes();
        EXPECT_FALSE(d.WaitForChange(seen, 300)) << "woken with nothing changed " << when;
        EXPECT_FALSE(Readable(d.ChangeFd(), 0)) << when;
        EXPECT_EQ(d.Changes(), seen) << when;
    }
};

TEST_F(ChangesTest, WhatAClientShowsWakesWhoeverDrawsTheDesktopAndNothingElseDoes)
{
    ASSERT_GE(desk().ChangeFd(), 0);
    Quiet("before any client");
    uint32 mask = 0;
    Wakes("the GUI opened", [&] { mask = c68k->Open(GUI_CPU_68K); });
    ASSERT_NE(mask, 0u);
    Quiet("with the GUI open and idle");
    Wakes("a line written", [&] { c68k->ConsoleOut(GUI_CPU_68K, "unit 1: 5% (5000 of 100000)"); });
    Wakes("the line replaced", [&] { c68k->ConsoleOut(GUI_CPU_68K, "unit 1: 10% (10000 of 100000)", 1); });
    Wakes("the window hidden", [&] {
        ASSERT_TRUE(desk().SendARexx("QUORV.1", "HIDE", false));
        c68k->HandleMsgs(mask);
        ASSERT_FALSE(MainWindow());
    });
    Quiet("with the window hidden");
    Wakes("the window shown again", [&] {
        ASSERT_TRUE(desk().PickToolsItem(desk().ToolsMenuItems().front()));
        c68k->HandleMsgs(mask);
        ASSERT_TRUE(MainWindow());
    });
    Wakes("the GUI closed", [&] { EXPECT_EQ(c68k->Close(), 0u); });
    Quiet("after the GUI closed");
    Wakes("the client's task ended", [&] { c68k.reset(); });
    Quiet("with no client left");
}

/* Kept for a front end's log, every line a client writes comes with the
 * task that wrote it, in the order written, whatever the pane shows: at its
 * end, scrolled back, the window hidden, each state of a line written over.
 * The first line after a take wakes whoever sleeps until a change, the
 * window hidden too; nothing is kept before it is asked for. */
TEST_F(ChangesTest, TheDesktopKeepsEveryLineWithItsWriterWhateverThePaneShows)
{
    host::Desktop& d = desk();
    using Line = std::pair<const struct Task*, std::string>;
    auto take = [&] {
        std::vector<Line> lines;
        for (host::Desktop::ListLine& l : d.TakeListLines())
            lines.emplace_back(l.task, std::move(l.text));
        return lines;
    };
    const uint32 mask = c68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    ASSERT_NE(cppc->Open(GUI_CPU_PPC), 0u);
    c68k->ConsoleOut(GUI_CPU_68K, "before it was asked for");
    EXPECT_EQ(take(), std::vector<Line>{});

    d.KeepListLines(true);
    std::vector<Line> written;
    auto out = [&](ClientTask& c, uint32 cpu, const std::string& text, int32 overwrite = 0) {
        c.ConsoleOut(cpu, text.c_str(), overwrite);
        written.emplace_back(c.task(), text);
    };
    for (int i = 0; i < 300; ++i) // more than a pane shows, and past its limit
        out(i % 3 ? *c68k : *cppc, i % 3 ? GUI_CPU_68K : GUI_CPU_PPC, "line " + std::to_string(i));
    ASSERT_TRUE(d.ScrollPane("Quorvia client", 0, 0));
    out(*c68k, GUI_CPU_68K, "scrolled back");
    out(*c68k, GUI_CPU_68K, "progress 1");
    out(*c68k, GUI_CPU_68K, "progress 2", 1);
    EXPECT_EQ(take(), written);
    written.clear();

    ASSERT_TRUE(d.SendARexx("QUORV.1", "HIDE", false));
    c68k->HandleMsgs(mask);
    ASSERT_FALSE(MainWindow());
    Wakes("a line written while hidden", [&] { out(*cppc, GUI_CPU_PPC, "while hidden"); });
    out(*c68k, GUI_CPU_68K, "and over it", 1);
    EXPECT_EQ(take(), written);
    EXPECT_EQ(take(), std::vector<Line>{}) << "taken once";
    d.KeepListLines(false);
    c68k->ConsoleOut(GUI_CPU_68K, "no longer kept");
    EXPECT_EQ(take(), std::vector<Line>{});
    cppc->Close();
    c68k->Close();
}

} // namespace
