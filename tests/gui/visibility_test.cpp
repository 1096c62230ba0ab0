/* Hiding and showing the main window as the person sees it: what comes back
 * with the window, what a failed show leaves, the app icon made from the
 * client's own icon, and the ways back when an option is off. */
#include "GuiFixture.h"
#include "IconWriter.h"

#include <interfaces/dos.h>

namespace {

constexpr const char* kWin = "Quorvia client";

struct VisibilityTest : TwoClientsTest {
    /* The owner handles what arrived, as its loop does. */
    void Serve(ClientTask& owner, uint32 mask)
    {
        owner.Run([&] { return owner.IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }
    void Rexx(ClientTask& owner, uint32 mask, const char* command)
    {
        ASSERT_TRUE(desk().SendARexx("QUORV.1", command, false));
        Serve(owner, mask);
    }
    void Lines(ClientTask& c, uint32 cpu, const std::string& prefix, int from, int to)
    {
        c.Run([&] {
            for (int n = from; n <= to; ++n)
                c.IGui->GuiConsoleOut(cpu, (prefix + std::to_string(n)).c_str(), 0);
            return 0;
        });
    }
    static std::string LastRow(const host::PaneView& p) { return p.rows.empty() ? "(no rows)" : p.rows.back(); }
    bool MenuEnabled(const char* title)
    {
        host::WindowView w = MainWindow().value();
        for (const host::MenuView& m : w.menus)
            if (m.title == title)
                return m.enabled;
        ADD_FAILURE() << "no menu " << title;
        return false;
    }
};

/* Both panes get their lists back, with the lines that came while hidden and
 * the view at the end; the client menus match who is attached now; the menus
 * are laid out for the visual info the shown window holds. */
TEST_F(VisibilityTest, ShowingBringsBothPanesTheClientMenusAndTheMenuLayoutUpToDate)
{
    uint32 mask = c68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    ASSERT_NE(cppc->Open(GUI_CPU_PPC), 0u);
    Lines(*c68k, GUI_CPU_68K, "68k ", 1, 3);
    Lines(*cppc, GUI_CPU_PPC, "ppc ", 1, 3);
    EXPECT_TRUE(MainWindow()->menusLaidOut);
    EXPECT_TRUE(MenuEnabled("PPC Client"));

    Rexx(*c68k, mask, "HIDE");
    ASSERT_FALSE(MainWindow());
    Lines(*c68k, GUI_CPU_68K, "68k ", 4, 40);
    Lines(*cppc, GUI_CPU_PPC, "ppc ", 4, 30);
    EXPECT_EQ(cppc->Close(), 1u) << "the guest leaves while hidden";
    Rexx(*c68k, mask, "SHOW");
    auto w = MainWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->menusLaidOut);
    EXPECT_TRUE(MenuEnabled("68K Client"));
    EXPECT_FALSE(MenuEnabled("PPC Client")) << "its client detached while hidden";
    ASSERT_EQ(w->panes.size(), 1u);
    EXPECT_TRUE(w->panes[0].attached);
    EXPECT_EQ(LastRow(w->panes[0]), "68k 40");

    Rexx(*c68k, mask, "HIDE");
    ASSERT_NE(cppc->Open(GUI_CPU_PPC), 0u) << "the guest comes back while hidden";
    Lines(*cppc, GUI_CPU_PPC, "ppc ", 31, 35);
    Rexx(*c68k, mask, "SHOW");
    w = MainWindow();
    ASSERT_TRUE(w);
    EXPECT_TRUE(MenuEnabled("PPC Client"));
    ASSERT_EQ(w->panes.size(), 2u);
    for (const host::PaneView& p : w->panes) {
        SCOPED_TRACE(p.columnTitle);
        EXPECT_TRUE(p.attached) << "every pane shows its list";
        EXPECT_TRUE(p.readOnly);
        EXPECT_EQ(p.top + p.visible, p.total) << "with the view at the end";
    }
    EXPECT_EQ(LastRow(w->panes[0]), "68k 40");
    EXPECT_EQ(w->panes[1].total, 35u) << "the PPC list kept its lines across its client's absence";
    EXPECT_EQ(LastRow(w->panes[1]), "ppc 35");
    EXPECT_EQ(cppc->Close(), 1u);
    EXPECT_EQ(c68k->Close(), 0u);
}

/* ShowWindow that fails at any of its steps leaves the window hidden with its
 * Tools item and icon, holding no visual info; the next try works. */
TEST_F(VisibilityTest, AShowThatFailsAtAnyStepLeavesItHiddenAndALaterPickWorks)
{
    uint32 mask = cppc->Open(GUI_CPU_PPC);
    ASSERT_NE(mask, 0u);
    for (const char* step : {"LockPubScreen", "GetVisualInfo", "WM_OPEN"}) {
        SCOPED_TRACE(step);
        Rexx(*cppc, mask, "HIDE");
        ASSERT_FALSE(MainWindow());
        sys->faults().FailNth(step, 1);
        Rexx(*cppc, mask, "SHOW");
        sys->faults().Clear(step);
        EXPECT_FALSE(MainWindow());
        EXPECT_EQ(desk().ToolsMenuItems(), std::vector<std::string>{kWin});
        EXPECT_EQ(desk().AppIcons().size(), 1u);
        EXPECT_EQ(sys->counts().Get("VisualInfo"), 0) << "none held while hidden";

        ASSERT_TRUE(desk().PickToolsItem(kWin));
        Serve(*cppc, mask);
        EXPECT_TRUE(MainWindow());
        EXPECT_TRUE(desk().ToolsMenuItems().empty());
        EXPECT_TRUE(desk().AppIcons().empty());
        EXPECT_EQ(sys->counts().Get("VisualInfo"), 1);
    }
    EXPECT_EQ(cppc->Close(), 0u);
}

/* Without a Tools item (it could not be added) the app icon is the way back;
 * with neither option only ARexx SHOW is. */
TEST_F(VisibilityTest, WithoutAToolsItemTheIconOrARexxShowBringsItBack)
{
    uint32 mask = c68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    sys->faults().FailNth("AddAppMenuItem", 1);
    ASSERT_TRUE(desk().PickMenuItem(kWin, "Project", "Hide"));
    Serve(*c68k, mask);
    EXPECT_FALSE(MainWindow());
    EXPECT_TRUE(desk().ToolsMenuItems().empty());
    ASSERT_EQ(desk().AppIcons().size(), 1u);
    ASSERT_TRUE(desk().OpenAppIcon("quorv"));
    Serve(*c68k, mask);
    EXPECT_TRUE(MainWindow());
    EXPECT_EQ(c68k->Close(), 0u);

    WritePrefs(0, 0, 535, 160, 2, 200, 0x12, "topaz.font"); // titles and snapshot only
    mask = c68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    ASSERT_TRUE(desk().PickMenuItem(kWin, "Project", "Hide"));
    Serve(*c68k, mask);
    EXPECT_FALSE(MainWindow());
    EXPECT_TRUE(desk().ToolsMenuItems().empty());
    EXPECT_TRUE(desk().AppIcons().empty());
    EXPECT_EQ(sys->counts().Get("VisualInfo"), 0);
    Rexx(*c68k, mask, "SHOW");
    EXPECT_TRUE(MainWindow());
    EXPECT_EQ(c68k->Close(), 0u);
}

/* The app icon is the client's own icon, placed freely by Workbench whatever
 * place the icon file stores; a client started from a Shell gets Workbench's
 * default image. */
TEST_F(VisibilityTest, TheAppIconIsTheClientsIconPlacedFreely)
{
    qvtest::IconParts parts;
    parts.width = 37;
    parts.height = 21;
    parts.render = qvtest::IconImage{37, 21, 2};
    parts.currentX = 120;
    parts.currentY = 45;
    qvtest::WriteIcon(tmp / "sys" / "Clients" / "quorvppc.info", parts);
    LibHandle<DOSIFace> dos(IExec, "dos.library", 36);
    BPTR drawer = dos->Lock("SYS:Clients", ACCESS_READ);
    ASSERT_NE(drawer, 0u);
    char name[] = "quorvppc";
    struct WBArg arg = {drawer, name};

    struct Case {
        struct WBArg* arg;
        bool ownImage;
        int width, height;
    } const cases[] = {{&arg, true, 37, 21}, {nullptr, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownImage ? "from its icon" : "from a Shell");
        uint32 mask = cppc->Open(GUI_CPU_PPC, c.arg);
        ASSERT_NE(mask, 0u);
        ASSERT_TRUE(desk().ClickIconifyGadget(kWin));
        Serve(*cppc, mask);
        auto icons = desk().AppIcons();
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].title, "quorv");
        EXPECT_EQ(icons[0].ownImage, c.ownImage);
        EXPECT_EQ(icons[0].imageWidth, c.width);
        EXPECT_EQ(icons[0].imageHeight, c.height);
        EXPECT_TRUE(icons[0].freePosition) << icons[0].x << "," << icons[0].y;
        EXPECT_EQ(cppc->Close(), 0u);
    }
    dos->UnLock(drawer);
}

/* The app icon's image is drawn where the icon file places it in its box. */
TEST_F(VisibilityTest, TheAppIconsImageLiesAtItsEdgesInTheBox)
{
    qvtest::IconParts parts;
    parts.width = 24;
    parts.height = 9;
    parts.render = qvtest::IconImage{16, 4, 1, 3, 2};
    qvtest::WriteIcon(tmp / "sys" / "Clients" / "quorvppc.info", parts);
    LibHandle<DOSIFace> dos(IExec, "dos.library", 36);
    BPTR drawer = dos->Lock("SYS:Clients", ACCESS_READ);
    ASSERT_NE(drawer, 0u);
    char name[] = "quorvppc";
    struct WBArg arg = {drawer, name};
    uint32 mask = cppc->Open(GUI_CPU_PPC, &arg);
    ASSERT_NE(mask, 0u);
    ASSERT_TRUE(desk().ClickIconifyGadget(kWin));
    Serve(*cppc, mask);
    auto icons = desk().AppIcons();
    ASSERT_EQ(icons.size(), 1u);
    ASSERT_EQ(icons[0].image.size(), 24u * 9u);
    // One plane of one word a row, its bytes the writer's pattern.
    std::vector<uint8> expected(24 * 9, 0);
    for (int y = 0; y < 4; ++y) {
        const uint16 word = static_cast<uint16>(((0xA5 ^ (2 * y)) << 8) | (0xA5 ^ (2 * y + 1)));
        for (int x = 0; x < 16; ++x)
            expected[static_cast<std::size_t>(y + 2) * 24 + x + 3] = (word >> (15 - x)) & 1;
    }
    EXPECT_EQ(icons[0].image, expected);
    EXPECT_EQ(cppc->Close(), 0u);
    dos->UnLock(drawer);
}

/* The window object keeps its box while it lives: a window the person moved
 * and sized comes back there and at that size, by each way of hiding and
 * showing, though the preferences ask for it centred (which only its first
 * opening follows). */
TEST_F(VisibilityTest, AMovedAndSizedWindowComesBackWhereItWasLeft)
{
    WritePrefs(0, 0, 400, 200, 1, 200, 0x1E, "topaz.font"); // centre of screen, icon and Tools item
    uint32 mask = c68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    auto first = MainWindow().value();
    EXPECT_EQ(first.left, (800 - first.width) / 2) << "opened centred";
    ASSERT_TRUE(desk().SizeWindow(kWin, first.innerWidth + 60, first.innerHeight + 40));
    ASSERT_TRUE(desk().MoveWindow(kWin, 13, 27));
    auto moved = MainWindow().value();
    ASSERT_EQ(moved.left, 13);
    ASSERT_EQ(moved.top, 27);
    const struct {
        const char* hide;
        const char* show;
    } ways[] = {{"iconify", "icon"}, {"menu", "tools"}, {"rexx", "rexx"}, {"menu", "icon"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(std::string(way.hide) + " then " + way.show);
        if (std::string(way.hide) == "iconify")
            ASSERT_TRUE(desk().ClickIconifyGadget(kWin));
        else if (std::string(way.hide) == "menu")
            ASSERT_TRUE(desk().PickMenuItem(kWin, "Project", "Hide"));
        else
            ASSERT_TRUE(desk().SendARexx("QUORV.1", "HIDE", false));
        Serve(*c68k, mask);
        ASSERT_FALSE(MainWindow());
        if (std::string(way.show) == "icon")
            ASSERT_TRUE(desk().OpenAppIcon("quorv"));
        else if (std::string(way.show) == "tools")
            ASSERT_TRUE(desk().PickToolsItem(kWin));
        else
            ASSERT_TRUE(desk().SendARexx("QUORV.1", "SHOW", false));
        Serve(*c68k, mask);
        auto back = MainWindow();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->left, moved.left);
        EXPECT_EQ(back->top, moved.top);
        EXPECT_EQ(back->innerWidth, moved.innerWidth);
        EXPECT_EQ(back->innerHeight, moved.innerHeight);
    }
    EXPECT_EQ(c68k->Close(), 0u);

    // A GUI built afresh is a new object: it opens where the preferences say.
    mask = c68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    EXPECT_EQ(MainWindow()->left, first.left);
    EXPECT_EQ(MainWindow()->innerWidth, first.innerWidth);
    EXPECT_EQ(c68k->Close(), 0u);
}

} // namespace
