/* What works and had nothing holding it: the two windows' gadgets and their
 * groups' weights, the HIDE tool type whatever its value, the class
 * libraries' lowest versions, a fresh GUI's check marks, a guest's open (the
 * settings it leaves alone, the signals and pane it needs), the font requester
 * holding the other client, and the menu and app messages that name nothing
 * of ours. */
#include "GuiFixture.h"
#include "IconWriter.h"

#include <dos/dos.h>
#include <interfaces/dos.h>
#include <workbench/startup.h>

namespace {

constexpr const char* kMain = "Quorvia client";
constexpr const char* kPrefs = "GUI Preferences";

struct PinsTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        owner = std::make_unique<ClientTask>(*sys, "PPC client");
        guest = std::make_unique<ClientTask>(*sys, "68K client");
    }
    void TearDown() override
    {
        owner.reset();
        guest.reset();
        GuiTest::TearDown();
    }
    void Build()
    {
        mask = owner->Open(GUI_CPU_PPC, nullptr, "PPC client 3.0");
        ASSERT_NE(mask, 0u);
    }
    uint32 Serve()
    {
        return owner->Run([&] { return owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }
    std::future<void> ServeLater()
    {
        return owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }
    void OpenPrefs()
    {
        ASSERT_TRUE(desk().PickMenuItem(kMain, "Settings", "Preferences..."));
        Serve();
        ASSERT_TRUE(desk().FindWindow(kPrefs));
    }
    /* Clicks a gadget of the preferences window, served when it reports. */
    void Press(std::string_view text)
    {
        auto w = desk().FindWindow(kPrefs);
        ASSERT_TRUE(w);
        bool reports = false;
        for (const auto& g : w->gadgets)
            if (g.text == text)
                reports = g.reportsRelease;
        ASSERT_TRUE(desk().ClickGadget(kPrefs, text)) << text;
        if (reports)
            Serve();
    }
    std::optional<host::MenuItemView> Item(const std::string& menu, const std::string& item)
    {
        auto w = MainWindow();
        if (!w)
            return std::nullopt;
        for (const auto& m : w->menus)
            if (m.title == menu)
                for (const auto& i : m.items)
                    if (i.label == item)
                        return i;
        return std::nullopt;
    }
    std::unique_ptr<ClientTask> owner, guest;
    uint32 mask = 0;
};

/* Each window has the gadgets it is made with, and a person can use each. */
TEST_F(PinsTest, BothWindowsHaveTheirBorderGadgetsAndEachWorks)
{
    Build();
    OpenPrefs();
    struct Case {
        const char* title;
        bool iconify;
    } cases[] = {{kMain, true}, {kPrefs, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto w = desk().FindWindow(c.title);
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->closeGadget);
        EXPECT_TRUE(w->depthGadget);
        EXPECT_TRUE(w->sizeGadget);
        EXPECT_TRUE(w->dragBar);
        EXPECT_EQ(w->iconifyGadget, c.iconify);
        // The size gadget sits in the bottom border, which is made as tall as it.
        EXPECT_GT(w->borderBottom, w->borderRight);
        // A person can size, move and send back each of them.
        EXPECT_TRUE(desk().SizeWindow(c.title, w->innerWidth + 20, w->innerHeight + 10));
        EXPECT_TRUE(desk().MoveWindow(c.title, 5, 25));
        EXPECT_TRUE(desk().ClickDepthGadget(c.title));
        auto moved = desk().FindWindow(c.title);
        EXPECT_EQ(moved->innerWidth, w->innerWidth + 20);
        EXPECT_EQ(moved->innerHeight, w->innerHeight + 10);
        EXPECT_EQ(moved->left, 5);
        EXPECT_EQ(moved->top, 25);
    }
    EXPECT_FALSE(desk().FindWindow(kPrefs)->hasMenus);
    EXPECT_TRUE(desk().ClickCloseGadget(kPrefs));
    Serve();
    EXPECT_FALSE(desk().FindWindow(kPrefs));
    EXPECT_EQ(owner->Close(), 0u);
}

/* Both windows are made active as they open: the screen's title bar shows the
 * client's identification, also after the preferences window has closed. */
TEST_F(PinsTest, EachWindowOpensActive)
{
    Build();
    EXPECT_TRUE(MainWindow()->active);
    EXPECT_EQ(desk().ScreenTitleBar(), "PPC client 3.0");
    ASSERT_TRUE(desk().ClickDepthGadget(kMain));
    OpenPrefs();
    EXPECT_TRUE(desk().FindWindow(kPrefs)->active);
    EXPECT_FALSE(MainWindow()->active);
    EXPECT_EQ(owner->Close(), 0u);
}

/* The Hide group takes 70 of the row's width to the Console group's 100, and
 * the button row and its buttons keep their smallest size. */
TEST_F(PinsTest, ThePreferencesGroupsKeepTheirWeights)
{
    Build();
    OpenPrefs();
    // Wider than it opens, so that the weights have room to share.
    auto before = desk().FindWindow(kPrefs);
    ASSERT_TRUE(desk().SizeWindow(kPrefs, before->innerWidth + 340, before->innerHeight + 200));
    auto w = desk().FindWindow(kPrefs);
    const host::GroupView *console = nullptr, *hide = nullptr, *window = nullptr;
    for (const auto& g : w->groups) {
        if (g.title == "Console")
            console = &g;
        else if (g.title == "Hide")
            hide = &g;
        else if (g.title == "Window")
            window = &g;
    }
    ASSERT_TRUE(console && hide && window);
    EXPECT_EQ(hide->weightedWidth, 70);
    EXPECT_EQ(console->weightedWidth, 100);
    EXPECT_LT(hide->box.width, console->box.width) << "70 to 100";
    EXPECT_GT(hide->box.width * 100, console->box.width * 55) << "still about 70 to 100";
    // The button row: as high as its buttons, each button as narrow as its text.
    const host::GroupView* row = nullptr;
    for (const auto& g : w->groups)
        if (g.depth == 1 && !g.framed && !g.vertical && g.box.top > window->box.top)
            row = &g;
    ASSERT_TRUE(row);
    EXPECT_EQ(row->weightedHeight, 0);
    int buttons = 0, widest = 0;
    for (const auto& g : w->gadgets)
        if (g.kind == host::GadgetKind::Button) {
            ++buttons;
            widest = std::max(widest, g.box.width);
            EXPECT_LE(g.box.height * 2, row->box.height + g.box.height) << g.text;
        }
    EXPECT_EQ(buttons, 3);
    EXPECT_LT(widest * 3, row->box.width / 2) << "the buttons do not share the row";
    EXPECT_GT(window->box.height * 2, row->box.height * 2) << "the spare height goes to the groups";
    Press("_Cancel");
    EXPECT_EQ(owner->Close(), 0u);
}

/* HIDE counts as a tool type whatever value it is given: "HIDE=NO" hides too. */
TEST_F(PinsTest, TheHideToolTypeHidesWhateverItsValue)
{
    qvtest::IconParts icon;
    icon.toolTypes = {"HIDE=NO"};
    qvtest::WriteIcon(tmp / "sys" / "Clients" / "quorvppc.info", icon);
    LibHandle<DOSIFace> dos(IExec, "dos.library", 36);
    BPTR drawer = dos->Lock("SYS:Clients", ACCESS_READ);
    ASSERT_NE(drawer, 0u);
    char name[] = "quorvppc";
    struct WBArg arg = {drawer, name};
    mask = owner->Open(GUI_CPU_PPC, &arg);
    ASSERT_NE(mask, 0u);
    EXPECT_FALSE(MainWindow()) << "HIDE=NO still starts it hidden";
    EXPECT_EQ(desk().AppIcons().size(), 1u);
    EXPECT_EQ(owner->Close(), 0u);
    dos->UnLock(drawer);
}

/* icon, workbench and gadtools are needed at version 36 at least; the class
 * libraries at any version. */
TEST_F(PinsTest, TheSystemLibrariesOfTheGuiNeedVersion36)
{
    auto start = sys->counts().Take();
    for (const char* lib : {"icon.library", "workbench.library", "gadtools.library"}) {
        SCOPED_TRACE(lib);
        sys->faults().SetLibraryVersion(lib, 35);
        EXPECT_EQ(owner->Open(GUI_CPU_PPC), 0u) << "version 35 is too old";
        EXPECT_EQ(sys->counts().Take(), start);
        sys->faults().SetLibraryVersion(lib, 36);
        ASSERT_NE(owner->Open(GUI_CPU_PPC), 0u) << "version 36 does";
        EXPECT_EQ(owner->Close(), 0u);
        sys->faults().SetLibraryVersion(lib, 0);
    }
    for (const char* lib : {"window.class", "layout.gadget", "label.image"})
        sys->faults().SetLibraryVersion(lib, 1);
    ASSERT_NE(owner->Open(GUI_CPU_PPC), 0u) << "a class of any version does";
    EXPECT_EQ(owner->Close(), 0u);
}

/* The menus of each new GUI are made from the table: a check mark set in an
 * earlier GUI is gone. */
TEST_F(PinsTest, ANewGuiStartsWithEveryCheckMarkCleared)
{
    Build();
    ASSERT_NE(guest->Open(GUI_CPU_68K), 0u);
    ASSERT_TRUE(desk().PickMenuItem(kMain, "Project", "Pause All"));
    Serve();
    ASSERT_TRUE(Item("Project", "Pause All")->checked);
    ASSERT_TRUE(Item("68K Client", "Pause")->checked);
    ASSERT_TRUE(Item("PPC Client", "Pause")->checked);
    EXPECT_EQ(guest->Close(), 1u) << "the owner stays";
    EXPECT_EQ(owner->Close(), 0u);

    Build();
    for (auto [menu, item] : {std::pair{"Project", "Pause All"}, {"68K Client", "Pause"}, {"PPC Client", "Pause"}}) {
        auto i = Item(menu, item);
        ASSERT_TRUE(i) << menu << " / " << item;
        EXPECT_TRUE(i->checkable);
        EXPECT_FALSE(i->checked) << menu << " / " << item;
    }
    EXPECT_EQ(owner->Close(), 0u);
}

/* The settings are read when the GUI is built, not at a guest's open: the
 * guest's pane takes the font the GUI has, and the window shows the rest. */
TEST_F(PinsTest, AGuestsOpenLeavesTheSettingsAsTheGuiHasThem)
{
    WritePrefs(0, 0, 535, 160, 2, 120, 0x1E, "courier.font", 13);
    Build();
    WritePrefs(0, 0, 535, 160, 2, 77, 0x1C, "topaz.font", 9);
    ASSERT_NE(guest->Open(GUI_CPU_68K), 0u);
    auto w = MainWindow();
    ASSERT_EQ(w->panes.size(), 2u);
    for (const auto& pane : w->panes) {
        EXPECT_EQ(pane.fontName, "courier.font") << pane.columnTitle;
        EXPECT_EQ(pane.fontSize, 13) << pane.columnTitle;
        EXPECT_TRUE(pane.titlesShown) << pane.columnTitle;
    }
    OpenPrefs();
    auto prefs = desk().FindWindow(kPrefs);
    for (const auto& g : prefs->gadgets) {
        if (g.kind == host::GadgetKind::Integer) {
            EXPECT_EQ(g.number, 120);
        } else if (g.kind == host::GadgetKind::GetFont) {
            EXPECT_EQ(g.fontName, "courier.font");
        }
    }
    Press("_Cancel");
    EXPECT_EQ(guest->Close(), 1u) << "the owner stays";
    EXPECT_EQ(owner->Close(), 0u);
}

/* The owner's call stays in the font requester until it is answered, with the
 * GUI held: the guest's line waits for it. */
TEST_F(PinsTest, TheFontRequesterKeepsTheOtherClientWaiting)
{
    Build();
    ASSERT_NE(guest->Open(GUI_CPU_68K), 0u);
    OpenPrefs();
    ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Font"));
    auto served = ServeLater();
    ASSERT_TRUE(desk().WaitForFontRequester(30000));
    auto line = guest->Start([&] { guest->IGui->GuiConsoleOut(GUI_CPU_68K, "after the font", 0); });
    EXPECT_EQ(line.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_TRUE(MainWindow()->panes.at(1).rows.empty());
    ASSERT_TRUE(desk().AnswerFontRequester(std::nullopt));
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ASSERT_EQ(line.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(MainWindow()->panes.at(1).rows, std::vector<std::string>{"after the font"});
    Press("_Cancel");
    EXPECT_EQ(guest->Close(), 1u) << "the owner stays";
    EXPECT_EQ(owner->Close(), 0u);
}

/* A guest needs all three of its signals and its pane: when any one of them
 * cannot be had it is refused, with every signal it got given back, and the
 * GUI as it was; the next open attaches it. */
TEST_F(PinsTest, AGuestIsRefusedWhenAnyOneSignalOrItsPaneFails)
{
    Build();
    struct Case {
        const char* kind;
        unsigned long n;
    } cases[] = {{"AllocSignal", 1}, {"AllocSignal", 2}, {"AllocSignal", 3}, {"NewObject:listbrowser.gadget", 1}};
    uint32 before = guest->SigAlloc();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " #" + std::to_string(c.n));
        sys->faults().Reset();
        sys->faults().FailNth(c.kind, c.n);
        EXPECT_EQ(guest->Open(GUI_CPU_68K), 0u);
        EXPECT_EQ(guest->SigAlloc(), before) << "its signals are given back";
        auto w = MainWindow();
        ASSERT_EQ(w->panes.size(), 1u);
        EXPECT_FALSE(w->menus.at(1).enabled) << "no 68K client is attached";
        sys->faults().Reset();
    }
    uint32 got = guest->Open(GUI_CPU_68K);
    EXPECT_NE(got, 0u);
    EXPECT_EQ(__builtin_popcount(got), 3);
    EXPECT_EQ(MainWindow()->panes.size(), 2u);
    EXPECT_EQ(guest->Close(), 1u) << "the owner stays";
    EXPECT_EQ(owner->Close(), 0u);
}

/* A menu number that names no item ends the chain: nothing happens, and the
 * menus go on working. */
TEST_F(PinsTest, AMenuNumberThatNamesNoItemEndsThePick)
{
    Build();
    ASSERT_TRUE(desk().SendMenuNumber(kMain, FULLMENUNUM(12, 3, NOSUB)));
    EXPECT_EQ(Serve(), 0u);
    ASSERT_TRUE(desk().SendMenuNumber(kMain, FULLMENUNUM(0, 40, NOSUB)));
    EXPECT_EQ(Serve(), 0u);
    ASSERT_TRUE(desk().PickMenuItem(kMain, "PPC Client", "Restart"));
    EXPECT_EQ(Serve(), uint32(CMD_RESTART));
    EXPECT_EQ(owner->Close(), 0u);
}

/* Only the Tools-menu item's own type of message brings the window back. */
TEST_F(PinsTest, TheAppHookIgnoresOtherTypesOfMessage)
{
    Build();
    ASSERT_TRUE(desk().PickMenuItem(kMain, "Project", "Hide"));
    Serve();
    ASSERT_FALSE(MainWindow());
    for (uint16 type : {uint16(AMTYPE_APPWINDOW), uint16(0)}) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(desk().SendToolsItemMessage(kMain, type));
        EXPECT_EQ(Serve(), 0u);
        EXPECT_FALSE(MainWindow());
        EXPECT_EQ(desk().ToolsMenuItems(), std::vector<std::string>{kMain});
    }
    ASSERT_TRUE(desk().PickToolsItem(kMain));
    Serve();
    EXPECT_TRUE(MainWindow());
    EXPECT_EQ(owner->Close(), 0u);
}

/* Use takes the Tools-menu setting both ways: the next hide follows it. */
TEST_F(PinsTest, UseTakesTheToolsMenuSetting)
{
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "checked" : "unchecked");
        WritePrefs(0, 0, 535, 160, 2, 100, on ? 0x06 : 0x0E, "topaz.font", 8);
        Build();
        OpenPrefs();
        Press("_Tools Menu");
        Press("_Use");
        ASSERT_TRUE(desk().PickMenuItem(kMain, "Project", "Hide"));
        Serve();
        EXPECT_EQ(desk().ToolsMenuItems().size(), on ? 1u : 0u);
        EXPECT_EQ(desk().AppIcons().size(), 1u) << "Show Icon stays as it was";
        EXPECT_EQ(owner->Close(), 0u);
    }
}

/* Whatever the library changes in a shown window it has drawn: a pane's lines
 * and its clearing, a guest's pane coming and going, the font and column
 * titles taken from the preferences window, the check it sets there, a shown
 * window's panes. */
TEST_F(PinsTest, WhatTheLibraryChangesInAWindowIsDrawn)
{
    auto drawn = [&](const char* step) {
        for (const char* title : {kMain, kPrefs}) {
            if (auto w = desk().FindWindow(title)) {
                EXPECT_FALSE(w->outOfDate) << title << " after " << step;
            }
        }
    };
    Build();
    owner->ConsoleOut(GUI_CPU_PPC, "first");
    owner->ConsoleOut(GUI_CPU_PPC, "over", 1);
    drawn("lines");
    ASSERT_NE(guest->Open(GUI_CPU_68K), 0u);
    guest->ConsoleOut(GUI_CPU_68K, "guest line");
    drawn("a guest's pane and line");
    ASSERT_TRUE(desk().PickMenuItem(kMain, "Project", "Clear Window"));
    Serve();
    drawn("Clear Window");
    OpenPrefs();
    Press("Show _CPU Tit_les");
    Press("_Tools Menu");
    Press("Show _Icon"); // both off: the Tools Menu box is checked again
    drawn("the checks of the hide options");
    ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Font"));
    auto served = ServeLater();
    ASSERT_TRUE(desk().WaitForFontRequester(30000));
    ASSERT_TRUE(desk().AnswerFontRequester(std::pair<std::string, int>{"courier.font", 13}));
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    Press("_Use");
    EXPECT_EQ(MainWindow()->panes.at(0).fontName, "courier.font");
    drawn("Use with another font and the titles off");
    ASSERT_TRUE(desk().PickMenuItem(kMain, "Project", "Hide"));
    Serve();
    owner->ConsoleOut(GUI_CPU_PPC, "while hidden");
    ASSERT_TRUE(desk().SendARexx("QUORV.1", "SHOW", false));
    Serve();
    ASSERT_TRUE(MainWindow());
    drawn("the show");
    EXPECT_EQ(guest->Close(), 1u) << "the owner stays";
    drawn("the guest's leaving");
    EXPECT_EQ(owner->Close(), 0u);
}

/* Spacing in the preferences window: the gadgets of each framed group keep
 * apart from each other and further from its frame, the groups and the
 * buttons keep apart, and all keep off the window's edge. */
TEST_F(PinsTest, ThePreferencesWindowSpacesItsGroupsAndGadgets)
{
    Build();
    OpenPrefs();
    auto w = desk().FindWindow(kPrefs);
    auto right = [](const host::ViewBox& b) { return b.left + b.width; };
    auto bottom = [](const host::ViewBox& b) { return b.top + b.height; };
    for (const auto& group : w->groups) {
        if (!group.framed)
            continue;
        SCOPED_TRACE(group.title);
        std::vector<host::ViewBox> inside;
        for (const auto& g : w->gadgets)
            if (g.group == group.title)
                inside.push_back(g.box);
        ASSERT_GE(inside.size(), 2u);
        int gap = group.vertical ? inside[1].top - bottom(inside[0]) : inside[1].left - right(inside[0]);
        EXPECT_GT(gap, 0) << "the gadgets keep apart";
        for (const auto& b : inside) {
            EXPECT_GT(b.left - group.box.left, gap) << "room inside the frame";
            EXPECT_GT(right(group.box) - right(b), gap) << "room inside the frame";
            EXPECT_GT(bottom(group.box) - bottom(b), gap) << "room inside the frame";
        }
    }
    const host::GroupView *console = nullptr, *hide = nullptr;
    for (const auto& g : w->groups) {
        if (g.title == "Console")
            console = &g;
        if (g.title == "Hide")
            hide = &g;
    }
    ASSERT_TRUE(console && hide);
    EXPECT_GT(hide->box.left, right(console->box)) << "the two groups of the top row keep apart";
    std::vector<host::ViewBox> buttons;
    for (const auto& g : w->gadgets)
        if (g.kind == host::GadgetKind::Button)
            buttons.push_back(g.box);
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_GT(buttons[1].left, right(buttons[0]));
    EXPECT_GT(buttons[2].left, right(buttons[1]));
    const host::GroupView& root = w->groups.at(0);
    std::vector<host::ViewBox> rows; // the root's children, top to bottom
    for (const auto& g : w->groups)
        if (g.depth == 1) {
            rows.push_back(g.box);
            EXPECT_GT(g.box.left, root.box.left) << "off the window's edge";
            EXPECT_GT(g.box.top, root.box.top) << "off the window's edge";
        }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_GT(rows[1].top, bottom(rows[0])) << "the rows keep apart";
    EXPECT_GT(rows[2].top, bottom(rows[1])) << "the rows keep apart";
    Press("_Cancel");
    EXPECT_EQ(owner->Close(), 0u);
}

} // namespace
