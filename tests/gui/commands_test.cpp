/* What the person and other programs do, turned into command flags for exactly
 * the clients they are meant for. */
#include "GuiFixture.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

constexpr uint16 kEsc = 0x45;

struct CommandsTest : TwoClientsTest {
    using GuiTest::desk;
    /* Builds the GUI with one client as owner and the other as guest. */
    void Attach(bool ppcOwns)
    {
        owner = ppcOwns ? cppc.get() : c68k.get();
        guest = ppcOwns ? c68k.get() : cppc.get();
        ownerMask = owner->Open(ppcOwns ? GUI_CPU_PPC : GUI_CPU_68K);
        guestMask = guest->Open(ppcOwns ? GUI_CPU_68K : GUI_CPU_PPC);
        ASSERT_NE(ownerMask, 0u);
        ASSERT_NE(guestMask, 0u);
    }
    void Detach()
    {
        guest->Close();
        owner->Close();
    }
    /* The owner waits for its signals, as a client does, and handles them. */
    uint32 Serve()
    {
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
        std::atomic<uint32> r{0};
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
        return c->Run([&] { return IExecOf()->SetSignal(0, mask) & mask; });
    }
    /* The guest's fetch, when it was signalled; 0 otherwise. */
    uint32 GuestFetch()
    {
        uint32 got = Pending(guest, guestMask);
        return got ? guest->HandleMsgs(got) : 0;
    }
    ExecIFace* IExecOf() { return sys->IExec(); }
    bool Pick(int menu, int item) { return desk().PickMenu("Quorvia client", menu, item); }
    bool Checked(int menu, int item) { return MainWindow()->menus.at(menu).items.at(item).checked; }

    ClientTask* owner = nullptr;
    ClientTask* guest = nullptr;
    uint32 ownerMask = 0, guestMask = 0;
};

struct Route {
    const char* what;
    std::function<bool(CommandsTest&)> act;
    uint32 to68K, toPPC;
};

const Route routes[] = {
    {"close gadget", [](CommandsTest& t) { return t.desk().ClickCloseGadget("Quorvia client"); }, CMD_QUIT, CMD_QUIT},
    {"Esc", [](CommandsTest& t) { return t.desk().KeyDown("Quorvia client", kEsc); }, CMD_QUIT, CMD_QUIT},
    {"Quit", [](CommandsTest& t) { return t.Pick(0, 8); }, CMD_QUIT, CMD_QUIT},
    {"68K Restart", [](CommandsTest& t) { return t.Pick(1, 2); }, CMD_RESTART, 0},
    {"68K Benchmark", [](CommandsTest& t) { return t.Pick(1, 3); }, CMD_BENCHMARK, 0},
    {"68K Benchmark All", [](CommandsTest& t) { return t.Pick(1, 4); }, CMD_BENCHMARKALL, 0},
    {"68K Test", [](CommandsTest& t) { return t.Pick(1, 5); }, CMD_TEST, 0},
    {"68K Configure", [](CommandsTest& t) { return t.Pick(1, 6); }, CMD_CONFIG, 0},
    {"68K Fetch", [](CommandsTest& t) { return t.Pick(1, 8); }, CMD_FETCH, 0},
    {"68K Flush", [](CommandsTest& t) { return t.Pick(1, 9); }, CMD_FLUSH, 0},
    {"68K Update", [](CommandsTest& t) { return t.Pick(1, 10); }, CMD_UPDATE, 0},
    {"68K Pause", [](CommandsTest& t) { return t.Pick(1, 0); }, CMD_PAUSE, 0},
    {"PPC Restart", [](CommandsTest& t) { return t.Pick(2, 2); }, 0, CMD_RESTART},
    {"PPC Update", [](CommandsTest& t) { return t.Pick(2, 10); }, 0, CMD_UPDATE},
    {"PPC Pause", [](CommandsTest& t) { return t.Pick(2, 0); }, 0, CMD_PAUSE},
    {"ARexx QUIT", [](CommandsTest& t) { return t.desk().SendARexx("QUORV.1", "QUIT", false).has_value(); }, CMD_QUIT, CMD_QUIT},
    {"ARexx PAUSE", [](CommandsTest& t) { return t.desk().SendARexx("QUORV.1", "pause", false).has_value(); }, CMD_PAUSE, CMD_PAUSE},
    {"ARexx UNPAUSE", [](CommandsTest& t) { return t.desk().SendARexx("QUORV.1", "UNPAUSE", false).has_value(); }, CMD_UNPAUSE, CMD_UNPAUSE},
    {"ARexx UPDATE", [](CommandsTest& t) { return t.desk().SendARexx("QUORV.1", "UPDATE", false).has_value(); }, CMD_UPDATE, CMD_UPDATE},
    {"ARexx FETCH", [](CommandsTest& t) { return t.desk().SendARexx("QUORV.1", "FETCH", false).has_value(); }, CMD_FETCH, CMD_FETCH},
    {"ARexx FLUSH", [](CommandsTest& t) { return t.desk().SendARexx("QUORV.1", "FLUSH", false).has_value(); }, CMD_FLUSH, CMD_FLUSH},
    {"ARexx RESTART", [](CommandsTest& t) { return t.desk().SendARexx("QUORV.1", "RESTART", false).has_value(); }, CMD_RESTART, CMD_RESTART},
};

TEST_F(CommandsTest, EachSourceReachesExactlyItsClientsWhoeverOwns)
{
    for (bool ppcOwns : {true, false}) {
        Attach(ppcOwns);
        for (const Route& r : routes) {
            SCOPED_TRACE(std::string(r.what) + (ppcOwns ? ", PPC owns" : ", 68K owns"));
            ASSERT_TRUE(r.act(*this));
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
    ASSERT_TRUE(Pick(0, 8)); // Quit, for both
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_QUIT));
    // The 68K menu is disabled while that client is away: nothing to pick.
    EXPECT_FALSE(Pick(1, 2));
    owner->Close();
}

TEST_F(CommandsTest, MultipleSelectionOrsTheFlags)
{
    Attach(true);
    ASSERT_TRUE(desk().PickMenus("Quorvia client", {{2, 2}, {2, 8}, {1, 9}, {2, 9}}));
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_RESTART | CMD_FETCH | CMD_FLUSH));
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_FLUSH));
    Detach();
}

TEST_F(CommandsTest, PauseAllSetsBothCheckMarksAndPausesBoth)
{
    Attach(false);
    ASSERT_TRUE(Pick(0, 0));
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_PAUSE));
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_PAUSE));
    EXPECT_TRUE(Checked(1, 0));
    EXPECT_TRUE(Checked(2, 0));
    ASSERT_TRUE(Pick(0, 0));
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_UNPAUSE));
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_UNPAUSE));
    EXPECT_FALSE(Checked(1, 0));
    EXPECT_FALSE(Checked(2, 0));
    // A per-client Pause leaves Pause All alone.
    ASSERT_TRUE(Pick(2, 0));
    Serve();
    GuestFetch();
    EXPECT_FALSE(Checked(0, 0));
    EXPECT_TRUE(Checked(2, 0));
    // ARexx changes no check mark.
    ServeWhile([&] { EXPECT_EQ(desk().SendARexx("QUORV.1", "PAUSE"), std::optional<int32>(0)); });
    GuestFetch();
    EXPECT_FALSE(Checked(1, 0));
    Detach();
}

TEST_F(CommandsTest, PauseToggledTwiceBeforeAFetchGivesBothBits)
{
    Attach(true);
    ASSERT_TRUE(Pick(1, 0));
    Serve();
    ASSERT_TRUE(Pick(1, 0));
    Serve();
    EXPECT_EQ(GuestFetch(), static_cast<uint32>(CMD_PAUSE | CMD_UNPAUSE));
    Detach();
}

TEST_F(CommandsTest, TwoBatchesForTheGuestRaiseOneSignalAndOneFetchGetsBoth)
{
    Attach(true);
    ASSERT_TRUE(Pick(1, 2));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_EQ(Pending(guest, guestMask), guestMask) << "signalled with its whole mask";
    ASSERT_TRUE(Pick(1, 3));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_EQ(Pending(guest, guestMask), 0u) << "no second signal while flags wait";
    EXPECT_EQ(guest->HandleMsgs(0), static_cast<uint32>(CMD_RESTART | CMD_BENCHMARK));
    EXPECT_EQ(guest->HandleMsgs(guestMask), 0u) << "the fetch cleared the word";
    Detach();
}

TEST_F(CommandsTest, UnfetchedFlagsFollowTheGuestThatBecomesOwnerAndDieWithOneThatLeaves)
{
    Attach(true);
    ASSERT_TRUE(Pick(1, 2));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_EQ(owner->Close(), 1u) << "the guest takes over before it fetched";
    std::swap(owner, guest);
    std::swap(ownerMask, guestMask);
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_RESTART)) << "woken by the post, served as the owner";

    guest = cppc.get();
    guestMask = guest->Open(GUI_CPU_PPC);
    ASSERT_NE(guestMask, 0u);
    ASSERT_TRUE(Pick(2, 2));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_EQ(guest->Close(), 1u);
    guestMask = guest->Open(GUI_CPU_PPC);
    EXPECT_EQ(guest->HandleMsgs(guestMask), 0u) << "a new guest gets nothing meant for the one that left";
    Detach();
}

TEST_F(CommandsTest, OwnerCallWithoutItsBitsHandlesNothing)
{
    Attach(false);
    ASSERT_TRUE(Pick(0, 8));
    EXPECT_EQ(owner->HandleMsgs(0), 0u);
    EXPECT_EQ(owner->HandleMsgs(guestMask & ~ownerMask), 0u);
    EXPECT_EQ(Pending(guest, guestMask), 0u) << "nothing posted";
    EXPECT_EQ(Serve(), static_cast<uint32>(CMD_QUIT)) << "the pick waited for the right call";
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
        {"a bar", [&] { return !Pick(0, 1); }},
        {"an item that is not there", [&] { return !Pick(3, 5); }},
        {"Esc released", [&] { return desk().KeyUp("Quorvia client", kEsc); }},
        {"another key", [&] { return desk().KeyDown("Quorvia client", 0x20); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.act());
        EXPECT_EQ(owner->HandleMsgs(ownerMask), 0u);
        EXPECT_EQ(GuestFetch(), 0u);
    }
    // The host answers what it does not know with an error, and the library
    // sees nothing.
    for (const char* word : {"EXPLODE", "QUIT NOW", "PAUSE 3"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(ServeWhile([&] { EXPECT_EQ(desk().SendARexx("QUORV.1", word), std::optional<int32>(10)); }), 0u);
        EXPECT_EQ(GuestFetch(), 0u);
    }
    Detach();
}

TEST_F(CommandsTest, ARexxHideAndShow)
{
    Attach(true);
    for (int i = 0; i < 2; ++i) {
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
    struct Way {
        const char* hide;
        std::function<bool()> doHide;
        const char* show;
        std::function<bool()> doShow;
    } ways[] = {
        {"menu Hide", [&] { return Pick(0, 4); }, "app icon", [&] { return desk().OpenAppIcon("quorv"); }},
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
    owner->Close();
    guest->Close();
    // Built by the PPC client with its identification.
    owner = cppc.get();
    guest = c68k.get();
    ownerMask = owner->Open(GUI_CPU_PPC, nullptr, "Quorvia PPC client 2.9");
    guestMask = guest->Open(GUI_CPU_68K);
    ASSERT_TRUE(Pick(0, 6));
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
    EXPECT_EQ(line.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    ASSERT_TRUE(desk().AnswerRequester(0));
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(line.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(MainWindow()->busy);
    EXPECT_FALSE(desk().Requester());
    auto panes = MainWindow()->panes;
    EXPECT_EQ(panes.at(1).rows, std::vector<std::string>{"waited"});
    Detach();
}

TEST_F(CommandsTest, RequesterThatCannotBeMadeShowsNothing)
{
    Attach(true);
    sys->faults().FailNth("NewObject:requester.class", 1);
    ASSERT_TRUE(Pick(0, 6));
    EXPECT_EQ(Serve(), 0u);
    EXPECT_FALSE(desk().Requester());
    EXPECT_FALSE(MainWindow()->busy);
    Detach();
}

} // namespace
