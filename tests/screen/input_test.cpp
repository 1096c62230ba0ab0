/* The mouse and keys at the pixel screen: presses, moves and releases at
 * pixels of the drawn screen become the desktop's input, which the library
 * then handles as the platform's would be. Each test finds its places from
 * the drawing (its spots) or the views' boxes, as a person finds them by eye. */
#include "GuiFixture.h"

#include <fonts.h>
#include <input.h>
#include <screen.h>

#include <quorvgui/quorvgui_ids.h>

#include <future>
#include <tuple>

namespace {

constexpr const char* kMain = "Quorvia client";
constexpr const char* kPrefs = "GUI Preferences";

struct InputTest : OwnerTest {
    void SetUp() override
    {
        OwnerTest::SetUp();
        if (HasFatalFailure())
            return;
        input = std::make_unique<qs::ScreenInput>(desk(), screen);
        Draw();
    }
    void Draw()
    {
        std::string why;
        ASSERT_TRUE(screen.Draw(desk(), input->held(), &why)) << why;
    }
    const qs::Spot& Spot(qs::SpotKind kind, const std::string& text = {}, int list = 0)
    {
        const qs::Spot* s = screen.FindSpot(kind, text, list);
        EXPECT_TRUE(s) << "spot kind " << static_cast<int>(kind) << " " << text << " of list " << list;
        static const qs::Spot none{};
        return s ? *s : none;
    }
    /* The middle of a spot or a box. */
    template <class Box> static std::pair<int, int> Mid(const Box& s) { return {s.x + s.width / 2, s.y + s.height / 2}; }
    /* A left click in the middle of a spot or box: press and release there. */
    template <class Box> void Click(const Box& s, uint32_t ms = 1000)
    {
        auto [x, y] = Mid(s);
        input->Press(qs::ScreenInput::kLeft, x, y, ms);
        input->Release(qs::ScreenInput::kLeft, x, y);
        Draw();
    }
    template <class Box> void Drag(const Box& s, int dx, int dy)
    {
        auto [x, y] = Mid(s);
        input->Press(qs::ScreenInput::kLeft, x, y, 1000);
        input->Move(x + dx / 2, y + dy / 2);
        input->Move(x + dx, y + dy);
        input->Release(qs::ScreenInput::kLeft, x + dx, y + dy);
        Draw();
    }
    /* The right button held from anywhere, let go over each item named
     * after the first: those before the last picked with the left button. */
    void PickWithRightButton(const std::vector<std::pair<std::string, std::string>>& items)
    {
        input->Press(qs::ScreenInput::kRight, 400, 300, 1000);
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto [tx, ty] = Mid(Spot(qs::SpotKind::MenuTitle, items[i].first));
            input->Move(tx, ty);
            auto [x, y] = Mid(Spot(qs::SpotKind::MenuItem, items[i].second));
            input->Move(x, y);
            if (i + 1 < items.size()) {
                input->Press(qs::ScreenInput::kLeft, x, y, 1000);
                input->Release(qs::ScreenInput::kLeft, x, y);
            } else {
                input->Release(qs::ScreenInput::kRight, x, y);
            }
        }
        Draw();
    }

    qs::PixelScreen screen;
    std::unique_ptr<qs::ScreenInput> input;
};

/* The right button shows the menu bar and picks the item it is let go over;
 * left clicks meanwhile pick more for the same pick; let go over nothing, or
 * over a disabled item, it picks nothing. */
TEST_F(InputTest, RightButtonPicksMenuItems)
{
    input->Press(qs::ScreenInput::kRight, 400, 300, 1000);
    EXPECT_EQ(input->held().menu, 0) << "the menus are open";
    Draw();
    auto [x, y] = Mid(Spot(qs::SpotKind::MenuTitle, "68K Client"));
    input->Move(x, y);
    EXPECT_EQ(input->held().menu, 1) << "the menu under the pointer";
    auto [px, py] = Mid(Spot(qs::SpotKind::MenuItem, "Pause"));
    input->Move(px, py);
    EXPECT_EQ(input->held().item, 0) << "the item under the pointer lit";
    input->Release(qs::ScreenInput::kRight, px, py); // the 68K client is not there: its menu is disabled
    EXPECT_EQ(input->held().menu, -1) << "the menus closed";
    EXPECT_EQ(desk().QueuedInput(kMain), 0) << "a disabled item picks nothing";
    EXPECT_FALSE(input->TakeNote().empty()) << "and says so";

    input->Press(qs::ScreenInput::kRight, 400, 300, 1000);
    input->Release(qs::ScreenInput::kRight, 400, 300);
    EXPECT_EQ(desk().QueuedInput(kMain), 0) << "let go over no item";

    PickWithRightButton({{"Project", "Pause All"}});
    EXPECT_EQ(input->TakeActs(), std::vector<std::string>{"menu: Project / Pause All"});
    EXPECT_TRUE(Serve() & CMD_PAUSE);

    owner->ConsoleOut(GUI_CPU_PPC, "a line");
    ASSERT_EQ(MainWindow()->panes.at(0).total, 1u);
    PickWithRightButton({{"Project", "Pause All"}, {"Project", "Clear Window"}});
    EXPECT_EQ(input->TakeActs(), std::vector<std::string>{"menu, in one pick: Project / Pause All, Project / Clear Window"});
    EXPECT_TRUE(Serve() & CMD_UNPAUSE) << "the first item of the pick";
    EXPECT_EQ(MainWindow()->panes.at(0).total, 0u) << "and the second, in the same pick";
}

/* The drag bar moves the window and the size gadget sizes it, by as far as
 * the pointer went between press and release; a press let go where it was
 * moves nothing. */
TEST_F(InputTest, DragBarMovesAndSizeGadgetSizes)
{
    const host::WindowView before = *MainWindow();
    Click(Spot(qs::SpotKind::TitleBar, kMain));
    EXPECT_EQ(MainWindow()->left, before.left);
    EXPECT_EQ(MainWindow()->top, before.top);
    Drag(Spot(qs::SpotKind::TitleBar, kMain), 37, 21);
    EXPECT_EQ(MainWindow()->left, before.left + 37);
    EXPECT_EQ(MainWindow()->top, before.top + 21);
    Drag(Spot(qs::SpotKind::SizeGadget, kMain), 30, 40);
    EXPECT_EQ(MainWindow()->innerWidth, before.innerWidth + 30);
    EXPECT_EQ(MainWindow()->innerHeight, before.innerHeight + 40);
    EXPECT_EQ(MainWindow()->left, before.left + 37) << "sizing keeps the place";
}

/* The close gadget acts when let go over it, not when let go elsewhere. */
TEST_F(InputTest, CloseGadgetActsOnReleaseInside)
{
    const qs::Spot close = Spot(qs::SpotKind::CloseGadget, kMain);
    auto [x, y] = Mid(close);
    input->Press(qs::ScreenInput::kLeft, x, y, 1000);
    input->Release(qs::ScreenInput::kLeft, x + 200, y + 100);
    EXPECT_EQ(desk().QueuedInput(kMain), 0);
    Click(close);
    EXPECT_TRUE(Serve() & CMD_QUIT);
}

/* The depth gadget sends the frontmost window behind the others; the zoom
 * gadget makes the window as large as the screen below its bar, and again
 * as it was. */
TEST_F(InputTest, DepthAndZoomGadgets)
{
    PickWithRightButton({{"Settings", "Preferences..."}});
    Serve();
    Draw();
    ASSERT_EQ(desk().Windows().front().title, kPrefs);
    Click(Spot(qs::SpotKind::DepthGadget, kPrefs));
    EXPECT_EQ(desk().Windows().front().title, kMain);
    ASSERT_TRUE(desk().ClickCloseGadget(kPrefs)); // behind the main window now
    Serve();
    ASSERT_FALSE(desk().FindWindow(kPrefs));
    Draw();

    const host::WindowView was = *MainWindow();
    const host::ScreenSetup screen = *desk().ScreenShown();
    Click(Spot(qs::SpotKind::ZoomGadget, kMain));
    host::WindowView zoomed = *MainWindow();
    EXPECT_EQ(zoomed.left, 0);
    EXPECT_EQ(zoomed.top, screen.fontSize + 3);
    EXPECT_EQ(zoomed.width, screen.width);
    EXPECT_EQ(zoomed.top + zoomed.height, screen.height);
    Click(Spot(qs::SpotKind::ZoomGadget, kMain));
    host::WindowView back = *MainWindow();
    EXPECT_EQ(std::tie(back.left, back.top, back.width, back.height),
              std::tie(was.left, was.top, was.width, was.height));
}

/* The iconify gadget hides the window to its app icon; a double-click on the
 * icon brings it back, two clicks too far apart do not. */
TEST_F(InputTest, IconifyAndDoubleClickTheAppIcon)
{
    Click(Spot(qs::SpotKind::IconifyGadget, kMain));
    Serve();
    ASSERT_FALSE(MainWindow());
    Draw();
    const qs::Spot icon = Spot(qs::SpotKind::AppIcon, "quorv");
    Click(icon, 1000);
    Click(icon, 1000 + qs::ScreenInput::kDoubleClickMs + 1);
    // Nothing came to the owner's ports (the app icon's among them).
    EXPECT_EQ(owner->Run([&] { return sys->IExec()->SetSignal(0, 0) & mask; }), 0u) << "two single clicks";
    Click(icon, 5000);
    Click(icon, 5000 + qs::ScreenInput::kDoubleClickMs / 2);
    Serve();
    EXPECT_TRUE(MainWindow()) << "a double-click opens it";
    EXPECT_TRUE(desk().AppIcons().empty());
}

/* The scroller: an arrow steps a row, the track beside the knob a page, the
 * knob dragged to the top scrolls there, the wheel steps rows. */
TEST_F(InputTest, ScrollerAndWheel)
{
    owner->Run([&] {
        for (int n = 1; n <= 80; ++n)
            owner->IGui->GuiConsoleOut(GUI_CPU_PPC, ("line " + std::to_string(n)).c_str(), 0);
        return 0;
    });
    Draw();
    auto pane = [&] { return MainWindow()->panes.at(0); };
    const uint32 end = pane().top, page = pane().visible;
    ASSERT_EQ(end, pane().total - page) << "at the end";
    ASSERT_GT(page, 2u);
    Click(Spot(qs::SpotKind::ArrowUp));
    EXPECT_EQ(pane().top, end - 1);
    Click(Spot(qs::SpotKind::ArrowDown));
    EXPECT_EQ(pane().top, end);
    const qs::Spot track = Spot(qs::SpotKind::Scroller), knob = Spot(qs::SpotKind::Knob);
    input->Press(qs::ScreenInput::kLeft, track.x + track.width / 2, (track.y + knob.y) / 2, 1000);
    input->Release(qs::ScreenInput::kLeft, track.x + track.width / 2, (track.y + knob.y) / 2);
    EXPECT_EQ(pane().top, end - page) << "a page up";
    Draw();
    // The knob dragged up by half its way from the track's top: the view
    // half way from the top to where it was.
    const qs::Spot k = Spot(qs::SpotKind::Knob);
    const int way = k.y - (track.y + 2), room = track.height - 4 - k.height;
    ASSERT_GT(way, 10);
    const uint32 top = pane().top;
    Drag(k, 0, -way / 2);
    EXPECT_NEAR(pane().top, double(way - way / 2) * (pane().total - page) / room, 1.0);
    EXPECT_LT(pane().top, top);
    Drag(Spot(qs::SpotKind::Knob), 0, -1000);
    EXPECT_EQ(pane().top, 0u) << "the knob at the top";
    auto [x, y] = Mid(track);
    input->Wheel(x - 50, y, 3);
    EXPECT_EQ(pane().top, 3u);
    input->Wheel(x - 50, y, -10);
    EXPECT_EQ(pane().top, 0u);
}

/* Keys: the command key with a letter picks the item of that shortcut; Esc
 * goes to the window as its raw key, which the library takes as quit. */
TEST_F(InputTest, CommandKeyAndRawKeys)
{
    EXPECT_TRUE(input->CommandKey('p'));
    EXPECT_EQ(input->TakeActs(), std::vector<std::string>{"key: command+P, menu: Project / Pause All"});
    EXPECT_TRUE(Serve() & CMD_PAUSE);
    EXPECT_FALSE(input->CommandKey('k')) << "no item has K";
    input->Key(qs::rawkey::kEsc, true);
    input->Key(qs::rawkey::kEsc, false);
    EXPECT_TRUE(Serve() & CMD_QUIT);
    // The keyboard's places, as the platform numbers them.
    const std::pair<char, uint16> keys[] = {{'1', 0x01}, {'0', 0x0A}, {'q', 0x10}, {'P', 0x19},
                                            {'a', 0x20}, {'l', 0x28}, {'z', 0x31}, {'m', 0x37}};
    for (auto [c, code] : keys)
        EXPECT_EQ(qs::rawkey::OfCharacter(c), code) << c;
}

/* The preferences window's gadgets: a checkbox toggles when clicked, a
 * number typed into an integer gadget is entered with Return, a chooser
 * steps to its next choice. */
TEST_F(InputTest, SettingsGadgetsByMouse)
{
    PickWithRightButton({{"Settings", "Preferences..."}});
    Serve();
    auto prefs = [&] { return desk().FindWindow(kPrefs).value(); };
    Draw();
    const host::WindowView w = prefs();
    auto spotOf = [&](const host::GadgetView& g) {
        return qs::Rect{w.left + g.box.left, w.top + g.box.top, g.box.width, g.box.height};
    };
    auto find = [&](host::GadgetKind kind) {
        for (std::size_t i = 0; i < w.gadgets.size(); ++i)
            if (w.gadgets[i].kind == kind && !w.gadgets[i].disabled)
                return i;
        ADD_FAILURE() << "no gadget of kind " << static_cast<int>(kind);
        return std::size_t(0);
    };
    const std::size_t box = find(host::GadgetKind::CheckBox), number = find(host::GadgetKind::Integer),
                      chooser = find(host::GadgetKind::Chooser);
    const bool was = w.gadgets[box].selected;
    // The box of a checkbox is at its left, its label beside it.
    const qs::Rect b = spotOf(w.gadgets[box]);
    input->Press(qs::ScreenInput::kLeft, b.x + 4, b.y + b.height / 2, 1000);
    input->Release(qs::ScreenInput::kLeft, b.x + 4, b.y + b.height / 2);
    EXPECT_NE(prefs().gadgets[box].selected, was);

    const qs::Rect n = spotOf(w.gadgets[number]);
    input->Press(qs::ScreenInput::kLeft, n.x + n.width - 8, n.y + n.height / 2, 1000);
    input->Release(qs::ScreenInput::kLeft, n.x + n.width - 8, n.y + n.height / 2);
    for (char c : std::string("42"))
        EXPECT_TRUE(input->Type(c));
    EXPECT_EQ(input->Typing()->second, "42");
    input->Key(qs::rawkey::kReturn, true);
    EXPECT_FALSE(input->Typing());
    const host::GadgetView typed = prefs().gadgets[number];
    EXPECT_EQ(typed.number, std::clamp(42, typed.minimum, typed.maximum));

    const host::GadgetView c = w.gadgets[chooser];
    ASSERT_GT(c.choices.size(), 1u);
    Click(spotOf(c));
    EXPECT_EQ(prefs().gadgets[chooser].choice, (c.choice + 1) % static_cast<int>(c.choices.size()));
}

/* A requester takes the pointer: its button answers it, the window behind
 * it takes nothing meanwhile. */
TEST_F(InputTest, RequesterButtonAnswers)
{
    PickWithRightButton({{"Project", "About..."}});
    auto served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    ASSERT_TRUE(desk().WaitForRequester(30000));
    Draw();
    const qs::Spot button = Spot(qs::SpotKind::ReqButton, "_Moo!");
    Click(Spot(qs::SpotKind::CloseGadget, kMain));
    EXPECT_EQ(desk().QueuedInput(kMain), 0) << "the window behind the requester";
    Click(button);
    EXPECT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(desk().Requester());
}

/* A smaller screen (the host's window made smaller) keeps the windows inside
 * it: moved first, made smaller only where they must be. */
TEST_F(InputTest, SmallerScreenKeepsWindowsInside)
{
    ASSERT_TRUE(desk().MoveWindow(kMain, 300, 200));
    const host::WindowView w = *MainWindow();
    desk().ResizeScreen(w.width + 100, w.height + 50);
    host::WindowView moved = *MainWindow();
    EXPECT_EQ(moved.width, w.width) << "room enough at its size";
    EXPECT_LE(moved.left + moved.width, w.width + 100);
    EXPECT_LE(moved.top + moved.height, w.height + 50);
    desk().ResizeScreen(w.width - 60, w.height + 50);
    host::WindowView cut = *MainWindow();
    EXPECT_EQ(cut.left, 0);
    EXPECT_EQ(cut.width, w.width - 60) << "as wide as the screen";
    EXPECT_EQ(desk().ScreenShown()->width, w.width - 60);
}

/* The font requester as a person works it with the mouse and keys: a click
 * picks a name (its sizes listed) or a size, the wheel and the arrows scroll
 * a list, digits type any size, Up and Down walk the names, Esc cancels, and a
 * double-click on a name is OK with the size in the field; Use then shows the
 * panes in that font at that size. */
TEST_F(InputTest, FontRequesterByMouseAndKeys)
{
    qs::OfferInstalledFonts(desk());
    const auto& fonts = qs::RequesterFonts();
    auto mono = std::find_if(fonts.begin(), fonts.end(), [](auto& f) { return f.name == "DejaVu Sans Mono.font"; });
    if (mono == fonts.end())
        GTEST_SKIP() << "DejaVu Sans Mono is not installed (fonts-dejavu-core)";
    const std::string monoRow = std::to_string(mono - fonts.begin());
    PickWithRightButton({{"Settings", "Preferences..."}});
    Serve();
    // The first gadget of that kind, else (a button) the one of that text.
    auto gadget = [&](host::GadgetKind kind, const std::string& text = {}) {
        const host::WindowView w = desk().FindWindow(kPrefs).value();
        for (const host::GadgetView& g : w.gadgets)
            if (g.kind == kind && (text.empty() || g.text == text))
                return qs::Rect{w.left + g.box.left, w.top + g.box.top, g.box.width, g.box.height};
        ADD_FAILURE() << "no " << text;
        return qs::Rect{};
    };
    auto ask = [&] {
        Draw();
        Click(gadget(host::GadgetKind::GetFont));
        auto served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
        EXPECT_TRUE(desk().WaitForFontRequester(30000));
        Draw();
        return served;
    };
    auto req = [&] { return desk().FontRequester().value_or(host::FontRequestView{}); };

    // Esc cancels, whatever was picked meanwhile.
    auto served = ask();
    ASSERT_TRUE(desk().FontRequester());
    EXPECT_EQ(req().ChosenName(), "topaz.font");
    EXPECT_EQ(req().sizes, (std::vector<int>{8, 9}));
    Click(Spot(qs::SpotKind::FontRow, monoRow, 0));
    EXPECT_EQ(req().ChosenName(), "DejaVu Sans Mono.font");
    input->Key(qs::rawkey::kEsc, true);
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(desk().FindWindow(kPrefs)->gadgets[0].fontName, "topaz.font") << "cancelled";

    served = ask();
    ASSERT_TRUE(desk().FontRequester());
    Click(Spot(qs::SpotKind::FontRow, monoRow, 0), 3000); // long after the click above: no double-click
    Draw();
    EXPECT_TRUE(req().scalable);
    EXPECT_GT(req().sizes.size(), 8u) << "an outline font's usual sizes";
    // The sizes list: a click picks one; its arrows and the wheel scroll it.
    Click(Spot(qs::SpotKind::FontRow, "2", 1)); // the third size
    EXPECT_EQ(req().ChosenSize(), req().sizes[2]);
    Click(Spot(qs::SpotKind::FontDown, {}, 1));
    EXPECT_EQ(req().sizeTop, 1);
    auto [wx, wy] = Mid(Spot(qs::SpotKind::FontRow, "3", 1));
    input->Wheel(wx, wy, 3);
    EXPECT_EQ(req().sizeTop, 4);
    input->Wheel(wx, wy, -10);
    EXPECT_EQ(req().sizeTop, 0);
    // Any size, typed.
    input->Key(qs::rawkey::kBackspace, true);
    input->Key(qs::rawkey::kBackspace, true);
    EXPECT_TRUE(input->Type('2'));
    EXPECT_TRUE(input->Type('1'));
    EXPECT_EQ(req().sizeText, "21");
    // Up and Down walk the list last clicked, Tab goes to the other: the
    // names, keeping the size typed for an outline font.
    EXPECT_EQ(req().focus, 1);
    input->Key(qs::rawkey::kTab, true);
    EXPECT_EQ(req().focus, 0);
    const int at = req().name;
    input->Key(qs::rawkey::kDown, true);
    input->Key(qs::rawkey::kUp, true);
    input->Key(qs::rawkey::kUp, true);
    EXPECT_EQ(req().name, std::max(0, at - 1));
    input->Key(qs::rawkey::kDown, true);
    EXPECT_EQ(req().name, at);
    EXPECT_EQ(req().ChosenSize(), 21);
    Draw();
    // A double-click on the name: OK.
    const qs::Spot row = Spot(qs::SpotKind::FontRow, monoRow, 0);
    Click(row, 5000);
    Click(row, 5200);
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(desk().FontRequester());
    const host::GadgetView g = desk().FindWindow(kPrefs)->gadgets[0];
    EXPECT_EQ(g.fontName, "DejaVu Sans Mono.font");
    EXPECT_EQ(g.fontSize, 21);
    Draw();
    Click(gadget(host::GadgetKind::Button, "_Use"));
    Serve();
    const host::WindowView w = MainWindow().value();
    ASSERT_FALSE(w.panes.empty());
    EXPECT_EQ(w.panes[0].fontName, "DejaVu Sans Mono.font");
    EXPECT_EQ(w.panes[0].fontSize, 21);
}

/* Pane lines taken away: a press on a row and a drag select rows (drawn in
 * the fill pen), Shift and a click extend the selection, a double-click
 * selects one line and asks for its copy; the text is the pane's lines. */
TEST_F(InputTest, PaneRowsSelectedByDragShiftClickAndDoubleClick)
{
    owner->Run([&] {
        for (int n = 1; n <= 40; ++n)
            owner->IGui->GuiConsoleOut(GUI_CPU_PPC, ("line " + std::to_string(n)).c_str(), 0);
        return 0;
    });
    Draw();
    const host::WindowView w = MainWindow().value();
    const host::PaneView p = w.panes.at(0);
    ASSERT_GT(p.visible, 3u);
    const int x = w.left + p.box.left + 30;
    const int firstY = w.top + p.box.top + 2 + (p.titlesShown ? p.rowHeight : 0);
    auto rowY = [&](int r) { return firstY + r * p.rowHeight + p.rowHeight / 2; };
    auto line = [&](int r) { return "line " + std::to_string(p.top + r + 1) + "\n"; };
    EXPECT_EQ(input->SelectedText(), "");
    // A drag from the second row in view to the fourth.
    input->Press(qs::ScreenInput::kLeft, x, rowY(1), 1000);
    input->Move(x, rowY(2));
    input->Move(x, rowY(3));
    input->Release(qs::ScreenInput::kLeft, x, rowY(3));
    EXPECT_EQ(input->SelectedText(), line(1) + line(2) + line(3));
    EXPECT_FALSE(input->TakeCopy());
    Draw();
    auto Count = [&](uint32_t colour, qs::Rect r) {
        int n = 0;
        for (int yy = r.y; yy < r.y + r.height; ++yy)
            for (int xx = r.x; xx < r.x + r.width; ++xx)
                n += screen.At(xx, yy) == colour;
        return n;
    };
    const qs::Rect lit{x - 20, rowY(2) - 2, 40, 4}, plain{x - 20, rowY(0) - 2, 40, 4};
    EXPECT_GT(Count(qs::kBlue, lit), 100) << "a selected row in the fill pen";
    EXPECT_EQ(Count(qs::kBlue, plain), 0) << "a row not selected";
    // Shift and a click on the first row: the selection from the second to the first.
    input->SetShift(true);
    input->Press(qs::ScreenInput::kLeft, x, rowY(0), 3000);
    input->Release(qs::ScreenInput::kLeft, x, rowY(0));
    input->SetShift(false);
    EXPECT_EQ(input->SelectedText(), line(0) + line(1));
    // A plain click starts afresh; twice on one row is a double-click.
    input->Press(qs::ScreenInput::kLeft, x, rowY(2), 5000);
    input->Release(qs::ScreenInput::kLeft, x, rowY(2));
    EXPECT_EQ(input->SelectedText(), line(2));
    EXPECT_FALSE(input->TakeCopy());
    input->Press(qs::ScreenInput::kLeft, x, rowY(2), 5200);
    input->Release(qs::ScreenInput::kLeft, x, rowY(2));
    EXPECT_TRUE(input->TakeCopy());
    EXPECT_FALSE(input->TakeCopy()) << "cleared by reading";
    EXPECT_EQ(input->SelectedText(), line(2));
}

} // namespace
