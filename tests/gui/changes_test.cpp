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

} // namespace
