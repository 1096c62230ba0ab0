/* What the person and other programs do, turned into command flags for exactly
 * the clients they are meant for. */
#include "GuiFixture.h"

#include <devices/rawkeycodes.h>
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace {

constexpr uint16 kEsc = RAWKEY_ESC;

// Holds two clients on one GUI. The one that opens first owns it and handles its input, the other
// is its guest. A test calls Attach, acts through the desktop, then calls Serve for the owner's
// flags and GuestFetch for the guest's, in that order, since it is the owner's call that posts
// flags to the guest. Detach ends the round, so a test can start another with the roles turned.
struct CommandsTest : TwoClientsTest {
    using GuiTest::desk;
    /* Builds the GUI with one client as owner and the other as guest. */
    void Attach(bool ppcOwns)
    {
        owner = ppcOwns ? cppc.get() : c68k.get();
        guest = ppcOwns ? c68k.get() : cppc.get();
        // The order of these two calls decides the roles: the first Open builds the GUI, the
        // second attaches to it.
        ownerMask = owner->Open(ppcOwns ? GUI_CPU_PPC : GUI_CPU_68K);
        guestMask = guest->Open(ppcOwns ? GUI_CPU_68K : GUI_CPU_PPC);
        // A fatal failure here leaves only Attach, not the test that called it.
        ASSERT_NE(ownerMask, 0u);
        ASSERT_NE(guestMask, 0u);
    }
    void Detach()
    {
        // The guest goes first so that nothing is handed over. With the owner gone first the guest
        // would become the owner, which the tests on taking over do on purpose.
        guest->Close();
        owner->Close();
    }
    /* The owner waits for its signals, as a client does, and handles them. */
    uint32 Serve()
    {
        // Signals belong to a task, so both calls run on the owner's own. Wait sleeps until a bit
        // of ownerMask is set, so call Serve only when something was sent to the GUI; with nothing
        // pending it does not return.
        return owner->Run([&] {
            uint32 got = IExecOf()->Wait(ownerMask);
            return owner->IGui->GuiHandleMsgs(got);
        });
    }
    /* The owner serves while act runs: for senders that wait for an answer. */
    uint32 ServeWhile(const std::function<void()>& act)
    {
        // Signals left from calls made without waiting would wake it early.
        Pending(owner, ownerMask);
        // Written on the owner's task and read on the test's thread.
        std::atomic<uint32> r{0};
        // Start returns at once, so the owner sleeps in Wait while act runs here. A sender that
        // waits for its answer would block for good if the owner were only served after it.
        auto served = owner->Start([&] {
            uint32 got = IExecOf()->Wait(ownerMask);
            r = owner->IGui->GuiHandleMsgs(got);
        });
        act();
        EXPECT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return r;
    }
    /* Whatever has arrived for a client, without waiting; the signals are taken. */
    uint32 Pending(ClientTask* c, uint32 mask)
    {
        // SetSignal clears the bits of mask and returns the signals as they were before, so a
        // second call gives 0 unless something new came. It does not sleep, which makes it the way
        // to check that nobody was signalled.
        return c->Run([&] { return IExecOf()->SetSignal(0, mask) & mask; });
    }
    /* The guest's fetch, when it was signalled; 0 otherwise. */
    uint32 GuestFetch()
    {
        // Looks for the signal first, as a client would, so a post that failed to signal the guest
        // shows up as 0 here. Call it after Serve: until the owner has handled the input there is
        // nothing to fetch.
        uint32 got = Pending(guest, guestMask);
        return got ? guest->HandleMsgs(got) : 0;
    }
    ExecIFace* IExecOf() { return sys->IExec(); }
    /* Messages waiting at a public port, counted as the port holds them. */
    int Queued(const char* name)
    {
        int n = 0;
        // Forbid keeps other tasks from removing the port or changing its list while it is walked.
        // The walk stops at the list's tail node, whose ln_Succ is null, so the tail is not
        // counted. A port that does not exist counts as 0.
        IExec->Forbid();
        if (struct MsgPort* p = IExec->FindPort(name))
            for (struct Node* m = p->mp_MsgList.lh_Head; m->ln_Succ; m = m->ln_Succ)
                ++n;
        IExec->Permit();
        return n;
    }
    /* An ARexx command from another program that waits for its answer, sent
     * from a thread of its own; returns once the command is at the port. */
    std::future<std::optional<int32>> SendWaiting(const char* word)
    {
        // The wait below ends when the count differs from this one, so the owner must not be
        // serving the port meanwhile.
        int before = Queued("QUORV.1");
        // A packaged_task can only be moved; the shared pointer lets the thread's function be
        // copied and keeps the job alive until it has run. The job keeps word as a bare pointer,
        // so pass a literal.
        auto job = std::make_shared<std::packaged_task<std::optional<int32>()>>(
            [this, word] { return desk().SendARexx("QUORV.1", word); });
        auto f = job->get_future();
        senders.push_back(sys->StartTask("ARexx sender", [job] { (*job)(); }));
        // Also ends when the sender is already done, so a command that never reached the port does
        // not keep the loop running. The wait of 1 ms doubles as the pause between looks.
        while (Queued("QUORV.1") == before && f.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
        }
        return f;
    }
    bool Pick(std::string_view menu, std::string_view item)
    {
        return desk().PickMenuItem("Quorvia client", menu, item);
    }
    // Needs the window shown, as the view is used without a check. An item that is not found reads
    // as unchecked, so a wrong label passes an EXPECT_FALSE unnoticed.
    bool Checked(std::string_view menu, std::string_view item)
    {
        auto w = MainWindow();
        auto at = host::FindMenuItem(*w, menu, item);
        return at && w->menus.at(at->first).items.at(at->second).checked;
    }

    void TearDown() override
    {
        // The senders use this fixture and its desktop, so they are joined before the base class
        // takes those down. Each ends only when its command is answered: a test has to serve what
        // it sent with SendWaiting.
        for (auto& t : senders)
            t->Join();
        senders.clear();
        TwoClientsTest::TearDown();
    }

    std::vector<std::unique_ptr<host::System::TaskThread>> senders;
    // Borrowed from whoever holds the client tasks. A test that makes the guest the owner swaps
    // these pointers and the masks below together, or Serve would wait on one task for the other's
    // signals.
    ClientTask* owner = nullptr;
    ClientTask* guest = nullptr;
    uint32 ownerMask = 0, guestMask = 0;
};

// The flags are given by processor, not by role, so one row serves for both ways of owning. act
// returns false when the desktop could not do the action.
struct Route {
    const char* what;
    std::function<bool(CommandsTest&)> act;
    uint32 to68K, toPPC;
};

// The Pause rows expect CMD_PAUSE because each is picked once in the life of a GUI; a second pick
// would uncheck the item and give CMD_UNPAUSE.
const Route routes[] = {
    {"close gadget", [](CommandsTest& t) { return t.desk().ClickCloseGadget("Quorvia client"); }, CMD_QUIT, CMD_QUIT},
    {"Esc", [](CommandsTest& t) { return t.desk().KeyDown("Quorvia client", kEsc); }, CMD_QUIT, CMD_QUIT},
    {"Quit", [](CommandsTest& t) { return t.Pick("Project", "Quit"); }, CMD_QUIT, CMD_QUIT},
    {"68K Restart", [](CommandsTest& t) { return t.Pick("68K Client", "Restart"); }, CMD_RESTART, 0},
    {"68K Benchmark", [](CommandsTest& t) { return t.Pick("68K Client", "Benchmark"); }, CMD_BENCHMARK, 0},
    {"68K Benchmark All", [](CommandsTest& t) { return t.Pick("68K Client", "Benchmark All"); }, CMD_BENCHMARKALL, 0},
    {"68K Test", [](CommandsTest& t) { return t.Pick("68K Client", "Test"); }, CMD_TEST, 0},
    {"68K Configure", [](CommandsTest& t) { return t.Pick("68K Client", "Configure"); }, CMD_CONFIG, 0},
    {"68K Fetch", [](CommandsTest& t) { return t.Pick("68K Client", "Fetch"); }, CMD_FETCH, 0},
    {"68K Flush", [](CommandsTest& t) { return t.Pick("68K Client", "Flush"); }, CMD_FLUSH, 0},
    {"68K Update", [](CommandsTest& t) { return t.Pick("68K Client", "Update"); }, CMD_UPDATE, 0},
    {"68K Pause", [](CommandsTest& t) { return t.Pick("68K Client", "Pause"); }, CMD_PAUSE, 0},
    {"PPC Restart", [](CommandsTest& t) { return t.Pick("PPC Client", "Restart"); }, 0, CMD_RESTART},
    {"PPC Update", [](CommandsTest& t) { return t.Pick("PPC Client", "Update"); }, 0, CMD_UPDATE},
    {"PPC Pause", [](CommandsTest& t) { return t.Pick("PPC Client", "Pause"); }, 0, CMD_PAUSE},
};

TEST_F(CommandsTest, EachSourceReachesExactlyItsClientsWhoeverOwns)
{
    for (bool ppcOwns : {true, false}) {
        Attach(ppcOwns);
        for (const Route& r : routes) {
            SCOPED_TRACE(std::string(r.what) + (ppcOwns ? ", PPC owns" : ", 68K owns"));
            ASSERT_TRUE(r.act(*this));
            // The owner is woken even when the input is meant for the guest alone. With the PPC
            // client owning, "68K Restart" makes Serve return 0 and GuestFetch return CMD_RESTART,
            // so got68K is CMD_RESTART and gotPPC is 0.
            uint32 own = Serve();
            uint32 other = GuestFetch();
            uint32 got68K = ppcOwns ? other : own, gotPPC = ppcOwns ? own : other;
            EXPECT_EQ(got68K, r.to68K);
            EXPECT_EQ(gotPPC, r.toPPC);
        }
        Detach();
    }
}

TEST_F(CommandsTest, AloneTheOwnerGetsItsShareAndTheRestIsDropped)
{
    owner = cppc.get();
    ownerMask = owner->Open(GUI_CPU_PPC);
    ASSERT_TRUE(Pick("Project", "Quit")); // for both
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_QUIT));
    // The 68K menu is disabled while that client is away: nothing to pick.
    EXPECT_FALSE(Pick("68K Client", "Restart"));
    // Detach would go through guest, which is null in this test.
    owner->Close();
}

TEST_F(CommandsTest, MultipleSelectionOrsTheFlags)
{
    // The four picks are one selection, so a single Serve has to take them all. Flush is picked
    // for both clients and must show in both results, while Restart and Fetch stay with the PPC
    // client, the owner.
    Attach(true);
    ASSERT_TRUE(desk().PickMenuItems("Quorvia client", {{"PPC Client", "Restart"},
                                                         {"PPC Client", "Fetch"},
                                                         {"68K Client", "Flush"},
                                                         {"PPC Client", "Flush"}}));
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_RESTART | CMD_FETCH | CMD_FLUSH));
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_FLUSH));
    Detach();
}

TEST_F(CommandsTest, PauseAllSetsBothCheckMarksAndPausesBoth)
{
    Attach(false);
    ASSERT_TRUE(Pick("Project", "Pause All"));
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_PAUSE));
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_PAUSE));
    EXPECT_TRUE(Checked("68K Client", "Pause"));
    EXPECT_TRUE(Checked("PPC Client", "Pause"));
    // The second pick unchecks Pause All, which takes both Pause marks with it and sends
    // CMD_UNPAUSE instead.
    ASSERT_TRUE(Pick("Project", "Pause All"));
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_UNPAUSE));
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_UNPAUSE));
    EXPECT_FALSE(Checked("68K Client", "Pause"));
    EXPECT_FALSE(Checked("PPC Client", "Pause"));
    // A per-client Pause leaves Pause All alone.
    ASSERT_TRUE(Pick("PPC Client", "Pause"));
    // The results do not matter here, but the flags must be taken, or they would be mixed into a
    // later call.
    Serve();
    GuestFetch();
    EXPECT_FALSE(Checked("Project", "Pause All"));
    EXPECT_TRUE(Checked("PPC Client", "Pause"));
    // ARexx changes no check mark.
    ServeWhile([&] { EXPECT_EQ(desk().SendARexx("QUORV.1", "PAUSE"), std::optional<int32>(0)); });
    GuestFetch();
    EXPECT_FALSE(Checked("68K Client", "Pause"));
    Detach();
}

TEST_F(CommandsTest, PauseToggledTwiceBeforeAFetchGivesBothBits)
{
    // The guest does not fetch between the two picks. Its flags are gathered by OR, so the later
    // CMD_UNPAUSE joins the CMD_PAUSE and does not replace it; which came first can't be told from
    // the word.
    Attach(true);
    ASSERT_TRUE(Pick("68K Client", "Pause"));
    Serve();
    ASSERT_TRUE(Pick("68K Client", "Pause"));
    Serve();
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_PAUSE | CMD_UNPAUSE));
    Detach();
}

TEST_F(CommandsTest, TwoBatchesForTheGuestRaiseOneSignalAndOneFetchGetsBoth)
{
    Attach(true);
    ASSERT_TRUE(Pick("68K Client", "Restart"));
    EXPECT_EQ(Serve(), 0u);
    // Pending takes the signal but leaves the flags unfetched. That is what lets the next check
    // see whether the second batch signals again.
    EXPECT_EQ(Pending(guest, guestMask), guestMask) << "signalled with its whole mask";
    ASSERT_TRUE(Pick("68K Client", "Benchmark"));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_EQ(Pending(guest, guestMask), 0u) << "no second signal while flags wait";
    // The guest gets its flags even with no signal bits passed, unlike the owner, whose call looks
    // at nothing without its bits.
    EXPECT_EQ(guest->HandleMsgs(0), static_cast<uint32>(CMD_RESTART | CMD_BENCHMARK));
    EXPECT_EQ(guest->HandleMsgs(guestMask), 0u) << "the fetch cleared the word";
    Detach();
}

TEST_F(CommandsTest, UnfetchedFlagsFollowTheGuestThatBecomesOwnerAndDieWithOneThatLeaves)
{
    Attach(true);
    ASSERT_TRUE(Pick("68K Client", "Restart"));
    EXPECT_EQ(Serve(), 0u);
    // Close returns 1 while another client keeps the GUI and 0 when the last one leaves.
    EXPECT_EQ(owner->Close(), 1u) << "the guest takes over before it fetched";
    std::swap(owner, guest);
    std::swap(ownerMask, guestMask);
    // The guest's signal from the first post was never taken, so it still stands and ends the
    // Wait. Served as owner now, the client gets the flags that were posted to it as a guest.
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_RESTART)) << "woken by the post, served as the owner";

    guest = cppc.get();
    guestMask = guest->Open(GUI_CPU_PPC);
    ASSERT_NE(guestMask, 0u);
    ASSERT_TRUE(Pick("PPC Client", "Restart"));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_EQ(guest->Close(), 1u);
    guestMask = guest->Open(GUI_CPU_PPC);
    // Asks directly instead of through GuestFetch, which returns 0 without a fetch when there is
    // no signal and so would hide flags left behind.
    EXPECT_EQ(guest->HandleMsgs(guestMask), 0u) << "a new guest gets nothing meant for the one that left";
    Detach();
}

TEST_F(CommandsTest, OwnerCallWithoutItsBitsHandlesNothing)
{
    Attach(false);
    ASSERT_TRUE(Pick("Project", "Quit"));
    EXPECT_EQ(owner->HandleMsgs(0), 0u);
    // Bits the guest owns and the owner does not. Masks belong to separate tasks and may overlap;
    // if they are equal this passes 0 again.
    EXPECT_EQ(owner->HandleMsgs(guestMask & ~ownerMask), 0u);
    EXPECT_EQ(Pending(guest, guestMask), 0u) << "nothing posted";
    // The calls above passed masks without waiting, so the owner's signal is still set and Serve
    // does not sleep for good.
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_QUIT)) << "the pick waited for the right call";
    // Quit goes to both clients; this takes the guest's share before it leaves.
    GuestFetch();
    Detach();
}

TEST_F(CommandsTest, WhatGivesNoFlag)
{
    Attach(true);
    struct Case {
        const char* what;
        std::function<bool()> act;
    } cases[] = {
        {"a bar", [&] { return !desk().PickMenu("Quorvia client", 0, 1); }}, // a bar has no label
        {"an item that is not there", [&] { return !desk().PickMenu("Quorvia client", 3, 5); }},
        {"Esc released", [&] { return desk().KeyUp("Quorvia client", kEsc); }},
        {"another key", [&] { return desk().KeyDown("Quorvia client", 0x20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.act());
        // Not Serve: these actions may signal nobody, and then its Wait would not return.
        EXPECT_EQ(owner->HandleMsgs(ownerMask), 0u);
        EXPECT_EQ(GuestFetch(), 0u);
    }
    // The host answers what it does not know with an error, and the library
    // sees nothing.
    for (const char* word : {"EXPLODE", "QUIT NOW", "PAUSE 3"}) {
        SCOPED_TRACE(word);
        // The sender waits for its answer, so the owner has to serve meanwhile. The answer is 10
        // and the owner's call must still give no flag.
        EXPECT_EQ(ServeWhile([&] { EXPECT_EQ(desk().SendARexx("QUORV.1", word), std::optional<int32>(10)); }), 0u);
        EXPECT_EQ(GuestFetch(), 0u);
    }
    Detach();
}

TEST_F(CommandsTest, ARexxHideAndShow)
{
    Attach(true);
    for (int i = 0; i < 2; ++i) {
        // With false the sender does not wait for an answer, so the command can be sent and then
        // served from this one thread.
        ASSERT_EQ(desk().SendARexx("QUORV.1", "HIDE", false), std::optional<int32>(0));
        EXPECT_EQ(Serve(), 0u);
    }
    EXPECT_FALSE(MainWindow());
    EXPECT_EQ(desk().ToolsMenuItems().size(), 1u) << "HIDE twice, one item";
    EXPECT_EQ(desk().AppIcons().size(), 1u);
    ASSERT_EQ(desk().SendARexx("QUORV.1", "SHOW", false), std::optional<int32>(0));
    EXPECT_EQ(Serve(), 0u);
    ASSERT_TRUE(MainWindow());
    EXPECT_TRUE(desk().ToolsMenuItems().empty());
    EXPECT_TRUE(desk().AppIcons().empty());
    ASSERT_EQ(desk().SendARexx("QUORV.1", "SHOW", false), std::optional<int32>(0));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_EQ(desk().Windows().size(), 1u) << "SHOW while shown changes nothing";
    EXPECT_EQ(GuestFetch(), 0u);
    Detach();
}

TEST_F(CommandsTest, HideAndBringBackByEachWay)
{
    Attach(true);
    // Each way to hide is paired with another way back. Whichever is used, hiding leaves both an
    // app icon and a Tools item, and showing must remove both, not just the one that was used.
    struct Way {
        const char* hide;
        std::function<bool()> doHide;
        const char* show;
        std::function<bool()> doShow;
    } ways[] = {
        {"menu Hide", [&] { return Pick("Project", "Hide"); }, "app icon", [&] { return desk().OpenAppIcon("quorv"); }},
        {"iconify gadget", [&] { return desk().ClickIconifyGadget("Quorvia client"); }, "Tools menu",
         [&] { return desk().PickToolsItem("Quorvia client"); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(std::string(w.hide) + " / " + w.show);
        ASSERT_TRUE(w.doHide());
        EXPECT_EQ(Serve(), 0u);
        EXPECT_FALSE(MainWindow());
        EXPECT_EQ(desk().AppIcons().size(), 1u);
        EXPECT_EQ(desk().ToolsMenuItems().size(), 1u);
        ASSERT_TRUE(w.doShow());
        EXPECT_EQ(Serve(), 0u);
        EXPECT_TRUE(MainWindow());
        EXPECT_TRUE(desk().AppIcons().empty());
        EXPECT_TRUE(desk().ToolsMenuItems().empty());
    }
    Detach();
}

TEST_F(CommandsTest, AboutShowsTheRequesterAndHoldsBothClients)
{
    Attach(true);
    // The GUI that Attach built has no identification text, so both leave and it is built anew
    // with one.
    owner->Close();
    guest->Close();
    // Built by the PPC client with its identification.
    owner = cppc.get();
    guest = c68k.get();
    ownerMask = owner->Open(GUI_CPU_PPC, nullptr, "Quorvia PPC client 2.9");
    guestMask = guest->Open(GUI_CPU_68K);
    ASSERT_TRUE(Pick("Project", "About..."));
    // The owner's call does not return while the requester is open, so it runs on its own task and
    // this thread is free to look at the requester and answer it.
    auto served = owner->Start([&] {
        uint32 got = IExecOf()->Wait(ownerMask);
        owner->IGui->GuiHandleMsgs(got);
    });
    ASSERT_TRUE(desk().WaitForRequester(30000));
    auto req = desk().Requester();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->title, "Quorvia client");
    EXPECT_EQ(req->buttons, std::vector<std::string>{"_Moo!"});
    EXPECT_EQ(req->windowTitle, "Quorvia client");
    EXPECT_NE(req->body.find("\nQuorvia PPC client 2.9\n"), std::string::npos) << req->body;
    EXPECT_NE(req->body.find("ClassAct/ReAction GUI module (v1.10) maintained by"), std::string::npos);
    EXPECT_NE(req->body.find("\033cAmigaOS clients maintained by"), std::string::npos);
    EXPECT_EQ(std::count(req->body.begin(), req->body.end(), '\n'), 8) << "nine lines";
    EXPECT_TRUE(MainWindow()->busy);

    // The guest's line waits for the requester.
    auto line = guest->Start([&] { guest->IGui->GuiConsoleOut(GUI_CPU_68K, "waited", 0); });
    // A timeout is the expected result: the guest's call is still held after 200 ms.
    EXPECT_EQ(line.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_TRUE(desk().AnswerRequester(0));
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(line.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(MainWindow()->busy);
    EXPECT_FALSE(desk().Requester());
    auto panes = MainWindow()->panes;
    // The owner's pane comes first, the guest's second. The line appears once, only after the
    // answer let the call go on.
    EXPECT_EQ(panes.at(1).rows, std::vector<std::string>{"waited"});
    Detach();
}

TEST_F(CommandsTest, RequesterThatCannotBeMadeShowsNothing)
{
    Attach(true);
    // Set after Attach, so it hits the requester that About... asks for. That Serve returns at all
    // shows that the owner is not left waiting for an answer to a requester nobody sees.
    sys->faults().FailNth("NewObject:requester.class", 1);
    ASSERT_TRUE(Pick("Project", "About..."));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_FALSE(desk().Requester());
    EXPECT_FALSE(MainWindow()->busy);
    Detach();
}

TEST_F(CommandsTest, EachARexxCommandAnswersZeroAndReachesBothClientsWhoeverOwns)
{
    // In the table's order, so that HIDE finds the window shown and SHOW hidden.
    const struct {
        const char* word;
        uint32 flags;
        bool shownAfter;
    } commands[] = {
        {"QUIT", CMD_QUIT, true},       {"HIDE", 0, false},           {"SHOW", 0, true},
        {"PAUSE", CMD_PAUSE, true},     {"UNPAUSE", CMD_UNPAUSE, true}, {"UPDATE", CMD_UPDATE, true},
        {"FETCH", CMD_FETCH, true},     {"FLUSH", CMD_FLUSH, true},   {"RESTART", CMD_RESTART, true},
    };
    for (bool ppcOwns : {true, false}) {
        Attach(ppcOwns);
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(c.word) + (ppcOwns ? ", PPC owns" : ", 68K owns"));
            std::optional<int32> rc;
            // This form of SendARexx waits for its answer, so it has to run while the owner
            // serves. HIDE and SHOW are answered with 0 as well but give no flags to either
            // client.
            EXPECT_EQ(ServeWhile([&] { rc = desk().SendARexx("QUORV.1", c.word); }), c.flags);
            EXPECT_EQ(rc, std::optional<int32>(0));
            EXPECT_EQ(GuestFetch(), c.flags);
            ASSERT_EQ(MainWindow().has_value(), c.shownAfter);
            // Checked reads the window's menus, so it can't be asked while the window is hidden.
            if (c.shownAfter) {
                EXPECT_FALSE(Checked("68K Client", "Pause") || Checked("PPC Client", "Pause") ||
                             Checked("Project", "Pause All"))
                    << "no check mark changes";
            }
        }
        Detach();
    }
}

TEST_F(CommandsTest, SeveralARexxCommandsInOneDispatchAllCount)
{
    Attach(true);
    // Both wait at the port before the owner looks: one dispatch takes both.
    auto pause = SendWaiting("PAUSE");
    auto fetch = SendWaiting("FETCH");
    // SendWaiting returns when its command is at the port, so both are known to be there before
    // the owner is served.
    ASSERT_EQ(Queued("QUORV.1"), 2);
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_PAUSE | CMD_FETCH));
    // One dispatch must answer each command it took; a sender left without an answer would block
    // this get.
    EXPECT_EQ(pause.get(), std::optional<int32>(0));
    EXPECT_EQ(fetch.get(), std::optional<int32>(0));
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_PAUSE | CMD_FETCH));
    Detach();
}

/* What waits at the ports when the owner leaves goes to the new owner, which
 * is woken for it: it passes only what it received, as clients do. */
TEST_F(CommandsTest, InputWaitingWhenTheOwnerLeavesWakesTheNewOwner)
{
    // before may be null. queue leaves input at a port without serving it and returns a valid
    // future only when a sender waits for an answer; the other cases return an empty one.
    struct Case {
        const char* what;
        std::function<void(CommandsTest&)> before; // run with the GUI shown, served
        std::function<std::future<std::optional<int32>>(CommandsTest&)> queue;
        uint32 flags; // for the new owner, the 68K client
        bool shownAfter;
    };
    const Case cases[] = {
        {"a menu pick", nullptr,
         [](CommandsTest& t) {
             EXPECT_TRUE(t.Pick("68K Client", "Restart"));
             return std::future<std::optional<int32>>();
         },
         CMD_RESTART, true},
        {"an ARexx command whose sender waits", nullptr, [](CommandsTest& t) { return t.SendWaiting("FETCH"); },
         CMD_FETCH, true},
        {"the Tools-menu item", [](CommandsTest& t) { EXPECT_TRUE(t.Pick("Project", "Hide")); t.Serve(); },
         [](CommandsTest& t) {
             EXPECT_TRUE(t.desk().PickToolsItem("Quorvia client"));
             return std::future<std::optional<int32>>();
         },
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attach(true);
        if (c.before)
            c.before(*this);
        auto sent = c.queue(*this);
        // The owner closes without handling its messages, so the input is still queued when the
        // guest takes over.
        ASSERT_EQ(owner->Close(), 1u) << "it leaves without looking";
        std::swap(owner, guest);
        std::swap(ownerMask, guestMask);
        // Takes the signals without sleeping, so a hand-over that forgets to wake the new owner
        // fails the test instead of hanging it.
        uint32 got = Pending(owner, ownerMask);
        EXPECT_NE(got, 0u) << "the new owner was not woken";
        // Passes only the bits that came in. FETCH is meant for both clients, but the PPC client
        // is gone, so only the new owner's share is left to check.
        EXPECT_EQ(owner->HandleMsgs(got), c.flags);
        if (sent.valid()) {
            ASSERT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            EXPECT_EQ(sent.get(), std::optional<int32>(0));
        }
        EXPECT_EQ(MainWindow().has_value(), c.shownAfter);
        EXPECT_EQ(owner->Close(), 0u);
    }
}

TEST_F(CommandsTest, OnlyTheGuestsTaskTakesTheGuestsFlags)
{
    auto stranger = std::make_unique<ClientTask>(*sys, "stranger");
    auto third = std::make_unique<ClientTask>(*sys, "third client");
    struct Case {
        const char* what;
        ClientTask* intruder;
    } cases[] = {{"a task that never attached", stranger.get()}, {"a client that has left", nullptr}};
    // Not const, as the second case fills in its intruder: the client that leaves during the
    // round. That case must come last, because it gives the PPC slot to the third client.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attach(false); // the PPC client is the guest
        if (!c.intruder) {
            // The guest leaves and another task takes the PPC slot.
            ASSERT_EQ(guest->Close(), 1u);
            c.intruder = guest;
            guest = third.get();
            guestMask = guest->Open(GUI_CPU_PPC);
            ASSERT_NE(guestMask, 0u);
        }
        ASSERT_TRUE(Pick("PPC Client", "Restart"));
        EXPECT_EQ(Serve(), 0u);
        // Every signal bit is passed, so the refusal can't be due to a missing one. The fetch
        // below shows that the flags were also not lost to the intruder.
        EXPECT_EQ(c.intruder->HandleMsgs(~0u), 0u);
        EXPECT_EQ(MainWindow()->panes.size(), 2u) << "nothing changed";
        EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_RESTART));
        Detach();
    }
}

TEST_F(CommandsTest, ATaskAttachedUnderOneIdCannotTakeTheOther)
{
    // Alone, as owner; then as guest; then as the owner it became.
    owner = c68k.get();
    ownerMask = owner->Open(GUI_CPU_68K);
    ASSERT_NE(ownerMask, 0u);
    // Kept to check that a refused Open gives back whatever signals it allocated.
    const uint32 sigs = owner->SigAlloc();
    EXPECT_EQ(owner->Open(GUI_CPU_PPC), 0u);
    EXPECT_EQ(owner->SigAlloc(), sigs);
    EXPECT_EQ(MainWindow()->panes.size(), 1u);
    // The menus are Project, 68K Client, PPC Client and Settings, counted from 0, so 2 is the PPC
    // client's; it must stay disabled after the refused Open.
    EXPECT_FALSE(MainWindow()->menus.at(2).enabled);
    // The other id is still free for its own client, and the first one's
    // commands still reach it.
    guest = cppc.get();
    guestMask = guest->Open(GUI_CPU_PPC);
    ASSERT_NE(guestMask, 0u);
    ASSERT_TRUE(Pick("68K Client", "Restart"));
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_RESTART));
    EXPECT_EQ(guest->Open(GUI_CPU_68K), 0u);
    ASSERT_EQ(owner->Close(), 1u);
    std::swap(owner, guest);
    std::swap(ownerMask, guestMask);
    // The 68K id is free now that its client has left, so the refusal comes from this task being
    // attached as the PPC client already.
    EXPECT_EQ(owner->Open(GUI_CPU_68K), 0u) << "the new owner";
    EXPECT_EQ(MainWindow()->panes.size(), 1u);
    EXPECT_FALSE(MainWindow()->menus.at(1).enabled);
    EXPECT_EQ(owner->Close(), 0u);
}

// Hide takes effect within the chain, and what needs the window after it is passed over, while
// plain commands still count. In the last case the PPC owner gets QUIT and FETCH, the 68K guest
// RESTART and QUIT, and About... opens nothing.
TEST_F(CommandsTest, ItemsAfterHideInOneChainThatNeedTheWindowAreSkipped)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string_view, std::string_view>> chain;
        uint32 toOwner, toGuest; // the PPC client owns
    } cases[] = {
        {"Hide, About...", {{"Project", "Hide"}, {"Project", "About..."}}, 0, 0},
        {"Hide, Preferences...", {{"Project", "Hide"}, {"Settings", "Preferences..."}}, 0, 0},
        {"Restart, Hide, About..., Quit, Fetch",
         {{"68K Client", "Restart"},
          {"Project", "Hide"},
          {"Project", "About..."},
          {"Project", "Quit"},
          {"PPC Client", "Fetch"}},
         CMD_QUIT | CMD_FETCH, CMD_QUIT | CMD_RESTART},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Attach(true);
        ASSERT_TRUE(desk().PickMenuItems("Quorvia client", c.chain));
        std::atomic<uint32> own{0};
        auto served = owner->Start([&] { own = owner->IGui->GuiHandleMsgs(IExecOf()->Wait(ownerMask)); });
        // Polls instead of using Serve: if a requester did open, the owner's call would hang on
        // it. Answering it here lets the test end with a failure.
        while (served.wait_for(std::chrono::milliseconds(5)) == std::future_status::timeout)
            if (desk().Requester()) { // it would hold the call until answered
                ADD_FAILURE() << "a requester over the hidden window";
                desk().AnswerRequester(0);
            }
        EXPECT_EQ(own, c.toOwner);
        EXPECT_EQ(GuestFetch(), c.toGuest);
        EXPECT_TRUE(desk().Windows().empty()) << "neither a requester's window nor the preferences window";
        EXPECT_FALSE(desk().Requester());
        EXPECT_EQ(desk().AppIcons().size(), 1u);
        EXPECT_EQ(desk().ToolsMenuItems().size(), 1u);
        Detach();
    }
}

/* The strip as the window carries it: what a person sees in each menu. */
TEST_F(CommandsTest, TheMenuStripAsBuilt)
{
    owner = cppc.get();
    ownerMask = owner->Open(GUI_CPU_PPC);
    // Writes a menu as text, one item to a line: label, shortcut, check mark, then whether it is
    // disabled. A checkable item with the shortcut P that is not checked ends in "[P] [ ]".
    auto render = [](const host::MenuView& m) {
        std::string s = m.title + (m.enabled ? "" : " (disabled)") + "\n";
        for (const host::MenuItemView& i : m.items) {
            if (i.bar) {
                s += "  ---\n";
                continue;
            }
            s += "  " + i.label;
            if (!i.key.empty())
                s += " [" + i.key + "]";
            if (i.checkable)
                s += i.checked ? " [x]" : " [ ]";
            if (!i.enabled)
                s += " (disabled)";
            s += "\n";
        }
        return s;
    };
    // Both client menus must have the same items. With only the PPC client attached the 68K menu
    // is disabled as a whole, while its items are not marked so themselves.
    const std::string client = "  Pause [ ]\n  ---\n  Restart\n  Benchmark\n  Benchmark All\n  Test\n  Configure\n"
                               "  ---\n  Fetch\n  Flush\n  Update\n";
    const std::string expected[] = {
        "Project\n  Pause All [P] [ ]\n  ---\n  Clear Window [Z]\n  ---\n  Hide [H]\n  ---\n  About... [A]\n"
        "  ---\n  Quit [Q]\n",
        "68K Client (disabled)\n" + client,
        "PPC Client\n" + client,
        "Settings\n  Preferences... [S]\n",
    };
    auto w = MainWindow();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->menus.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(render(w->menus[i]), expected[i]);
    owner->Close();
}

TEST_F(CommandsTest, CheckMarksLastAsLongAsTheStrip)
{
    Attach(true);
    ASSERT_TRUE(Pick("Project", "Pause All")); // both Pause items checked
    Serve();
    GuestFetch();
    ASSERT_TRUE(Pick("PPC Client", "Pause")); // the PPC Pause unchecked again
    Serve();
    auto marks = [&] {
        return std::vector<bool>{Checked("Project", "Pause All"), Checked("68K Client", "Pause"),
                                 Checked("PPC Client", "Pause")};
    };
    // Pause All stays checked though one client's Pause was unchecked again, so the three marks
    // are kept apart. The mixed pattern also shows up a strip that was rebuilt clear or set all
    // alike.
    const std::vector<bool> set = {true, true, false};
    ASSERT_EQ(marks(), set);
    EXPECT_EQ(guest->Close(), 1u);
    EXPECT_EQ(marks(), set) << "after the guest left";
    guestMask = guest->Open(GUI_CPU_68K);
    EXPECT_EQ(marks(), set) << "after it came back";
    EXPECT_EQ(owner->Close(), 1u);
    EXPECT_EQ(marks(), set) << "after the hand-over";
    // The guest became the owner and is now the last to leave, so the GUI goes and the marks with
    // it. The pointers need no swap, as Attach sets them anew.
    EXPECT_EQ(guest->Close(), 0u);
    Attach(false);
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false})) << "a new GUI starts clear";
    Detach();
}

TEST_F(CommandsTest, AGuestThatCameOrWentWhileHiddenIsRightWhenShown)
{
    owner = cppc.get();
    ownerMask = owner->Open(GUI_CPU_PPC);
    guest = c68k.get();
    auto hide = [&] {
        ASSERT_TRUE(Pick("Project", "Hide"));
        Serve();
        ASSERT_FALSE(MainWindow());
    };
    // SHOW is sent by a sender that waits for its answer, hence ServeWhile. The guest's flags are
    // left alone, as SHOW gives none.
    auto show = [&] { ServeWhile([&] { EXPECT_EQ(desk().SendARexx("QUORV.1", "SHOW"), std::optional<int32>(0)); }); };
    hide();
    guestMask = guest->Open(GUI_CPU_68K);
    ASSERT_NE(guestMask, 0u);
    // There is no window to draw in, so the line has to be kept and appear in the guest's pane
    // when the window is built again.
    guest->ConsoleOut(GUI_CPU_68K, "written while hidden");
    show();
    auto w = MainWindow();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->panes.size(), 2u);
    EXPECT_EQ(w->panes[1].columnTitle, "M68K");
    EXPECT_EQ(w->panes[1].rows, std::vector<std::string>{"written while hidden"});
    EXPECT_TRUE(w->menus.at(1).enabled);
    ASSERT_TRUE(Pick("68K Client", "Restart")) << "its menu works";
    // The owner gets 0 because Restart was for the guest; its call is still needed to pass the
    // flag on.
    EXPECT_EQ(Serve(), 0u);
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_RESTART));

    hide();
    EXPECT_EQ(guest->Close(), 1u);
    show();
    w = MainWindow();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->panes.size(), 1u);
    EXPECT_EQ(w->panes[0].columnTitle, "PowerPC");
    EXPECT_FALSE(w->menus.at(1).enabled);
    // The menu of a client that is away is disabled, so the desktop can't pick from it. The window
    // was built after the guest left and must show that state too.
    EXPECT_FALSE(Pick("68K Client", "Restart"));
    owner->Close();
}

} // namespace
