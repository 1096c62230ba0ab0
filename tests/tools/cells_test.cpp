/* The terminal's cells drawn from the toolkit's own layout: each window,
 * pane and gadget where its pixel box lies, a cell kCellWidth by kCellHeight
 * pixels, so that what the toolkit moves or sizes moves in the cells too. */
#include "GuiFixture.h"

#include <fonts.h>

#include <placement.h>
#include <ui.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace {

constexpr const char* kMain = "Quorvia client";
constexpr const char* kPrefs = "GUI Preferences";

struct At {
    int col = -1, row = -1;
};

/* The cell a pixel edge is nearest to. */
int Cell(int pixels, int n) { return (pixels + n / 2) / n; }

struct CellsTest : OwnerTest {
    void SetUp() override
    {
        OwnerTest::SetUp();
        ui = std::make_unique<qd::Ui>(desk(), qd::Ui::Hooks{});
    }
    void TearDown() override
    {
        ui.reset();
        if (guest)
            guest->Close();
        guest.reset();
        OwnerTest::TearDown();
    }
    void OpenPrefs()
    {
        ASSERT_TRUE(desk().PickMenuItem(kMain, "Settings", "Preferences..."));
        Serve();
        ASSERT_TRUE(desk().FindWindow(kPrefs));
    }
    /* As large as the screen: its 800x600 pixels in cells, below the
     * screen's bar and above the Workbench line, the messages and the keys. */
    const qd::Canvas& Draw(int width = 100, int height = 70)
    {
        ui->Refresh();
        frame = ui->Render(width, height);
        return frame.canvas;
    }
    std::string Row(int y) const
    {
        std::string s;
        for (int x = 0; x < frame.canvas.width(); ++x)
            s += frame.canvas.at(x, y).ch;
        return s;
    }
    /* Every place the text is on the screen. */
    std::vector<At> FindAll(const std::string& text) const
    {
        std::vector<At> all;
        for (int y = 0; y < frame.canvas.height(); ++y)
            for (std::size_t x = Row(y).find(text); x != std::string::npos; x = Row(y).find(text, x + 1))
                all.push_back({static_cast<int>(x), y});
        return all;
    }
    /* The window's outer top-left cell. */
    At Corner(const std::string& title) const
    {
        for (const At& a : FindAll("[x]") )
            if (Row(a.row).compare(a.col + 5, title.size(), title) == 0)
                return {a.col - 1, a.row};
        ADD_FAILURE() << "no window \"" << title << "\" on\n" << frame.canvas.Text();
        return {};
    }
    /* Whether the title bar of the window at corner shows the iconify gadget. */
    bool ShowsIconify(At corner) const
    {
        const std::size_t right = Row(corner.row).find('+', static_cast<std::size_t>(corner.col) + 1);
        return right != std::string::npos && Shows({static_cast<int>(right) - 3, corner.row}, "[_]");
    }
    /* Whether the text is at (col, row). */
    bool Shows(At at, const std::string& text) const
    {
        return at.row >= 0 && at.row < frame.canvas.height() && at.col >= 0 &&
               Row(at.row).compare(static_cast<std::size_t>(at.col), text.size(), text) == 0;
    }

    std::unique_ptr<ClientTask> guest;
    std::unique_ptr<qd::Ui> ui;
    qd::Frame frame;
};

/* Each gadget of the settings window starts in the cell its box starts in,
 * on the row its box's middle is on; a labelled one's field starts where the
 * pixel screen puts it, past its label. Moving the window moves them all. */
TEST_F(CellsTest, GadgetsLieInTheCellsOfTheirBoxes)
{
    OpenPrefs();
    auto check = [&](const char* when) {
        Draw();
        const host::WindowView w = *desk().FindWindow(kPrefs);
        const At corner = Corner(kPrefs);
        ASSERT_EQ(corner.col, Cell(w.left, qd::kCellWidth)) << when;
        ASSERT_EQ(corner.row, 1 + Cell(w.top, qd::kCellHeight)) << when; // below the screen's bar
        EXPECT_EQ(ShowsIconify(corner), w.iconifyGadget) << when;
        int checked = 0;
        for (const host::GadgetView& g : w.gadgets) {
            if (g.kind == host::GadgetKind::Button)
                continue; // wider as text than their boxes: pushed along their row
            const int top = Cell(g.box.top, qd::kCellHeight), bottom = Cell(g.box.top + g.box.height, qd::kCellHeight);
            const At at{corner.col + Cell(g.box.left, qd::kCellWidth), corner.row + top + (bottom - top - 1) / 2};
            const std::string label = qd::Shown(g.text);
            if (g.kind == host::GadgetKind::CheckBox) {
                EXPECT_TRUE(Shows(at, (g.selected ? "[x] " : "[ ] ") + label)) << when << ": " << label << "\n"
                                                                                 << frame.canvas.Text();
            } else {
                EXPECT_TRUE(Shows(at, label)) << when << ": " << label << "\n" << frame.canvas.Text();
                const int field = qs::LabelWidth(static_cast<int>(label.size()) * 8, g.box.width, 8);
                const char* opens = g.kind == host::GadgetKind::Chooser ? "< " : "[ ";
                EXPECT_TRUE(Shows({corner.col + Cell(g.box.left + field, qd::kCellWidth), at.row}, opens))
                    << when << ": the field of " << label << "\n" << frame.canvas.Text();
            }
            ++checked;
        }
        EXPECT_GE(checked, 8) << when;
    };
    check("where it opened");
    const host::WindowView w = *desk().FindWindow(kPrefs);
    ASSERT_TRUE(desk().MoveWindow(kPrefs, w.left - 96, w.top + 30));
    check("moved");
}

/* A terminal shorter than the window draws it with its empty rows left out
 * and keeps every gadget's text inside its frame; one as tall draws it
 * whole. */
TEST_F(CellsTest, AShortTerminalKeepsEveryGadgetInTheWindow)
{
    OpenPrefs();
    const host::WindowView w = *desk().FindWindow(kPrefs);
    for (auto [width, height] : {std::pair{60, 16}, {64, 20}, {100, 70}}) {
        Draw(width, height);
        const At corner = Corner(kPrefs);
        int bottom = corner.row + 1;
        while (bottom < height && frame.canvas.at(corner.col, bottom).ch == '|')
            ++bottom;
        ASSERT_LT(bottom, height);
        EXPECT_EQ(frame.canvas.at(corner.col, bottom).ch, '+') << width << "x" << height;
        if (height == 70) {
            EXPECT_EQ(bottom - corner.row + 1, Cell(w.height, qd::kCellHeight)) << "the whole box";
        }
        for (const host::GadgetView& g : w.gadgets) {
            bool inside = false;
            for (const At& a : FindAll(qd::Shown(g.text)))
                inside = inside || (a.row > corner.row && a.row < bottom && a.col > corner.col);
            EXPECT_TRUE(inside) << width << "x" << height << ": " << g.text << "\n" << frame.canvas.Text();
        }
    }
}

/* A gadget's text stays in its gadget's cells at every font and terminal
 * size: the font field shows a name too long for it cut with the mark, its
 * size whole, and the columns beside it (the Hide group, its checkboxes)
 * stay where they are with the shortest name. */
TEST_F(CellsTest, GadgetTextsAreCutWithAMarkInsideTheirCells)
{
    OpenPrefs();
    auto pick = [&](const std::string& name, int size) {
        ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Font"));
        auto served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
        ASSERT_TRUE(desk().WaitForFontRequester(30000));
        ASSERT_TRUE(desk().AnswerFontRequester(std::pair{name, size}));
        ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    };
    const struct {
        const char* name;
        int size;
    } fonts[] = {{"topaz.font", 8}, {"DejaVu Sans Mono.font", 13}, {"A Font Of A Very Long Name Indeed.font", 24}};
    std::map<int, std::pair<At, At>> columns; // by terminal width: where "Hide" and "Show Icon" are
    for (const auto& f : fonts) {
        pick(f.name, f.size);
        for (auto [width, height] : {std::pair{60, 16}, {100, 70}}) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(width) + "x" + std::to_string(height));
            Draw(width, height);
            const host::WindowView w = *desk().FindWindow(kPrefs);
            const host::GadgetView& g = w.gadgets.at(0);
            ASSERT_EQ(g.kind, host::GadgetKind::GetFont);
            const At corner = Corner(kPrefs);
            const auto hide = FindAll("Hide"), icon = FindAll("Show Icon");
            ASSERT_EQ(hide.size(), 1u) << frame.canvas.Text();
            ASSERT_EQ(icon.size(), 1u) << frame.canvas.Text();
            if (!columns.count(width))
                columns[width] = {hide[0], icon[0]};
            EXPECT_EQ(hide[0].col, columns[width].first.col) << "the Hide column stays\n" << frame.canvas.Text();
            EXPECT_EQ(icon[0].col, columns[width].second.col) << "its checkboxes stay\n" << frame.canvas.Text();
            // The field: from the label's end to the box's last cell.
            const auto label = FindAll("Font ");
            ASSERT_FALSE(label.empty());
            const std::string row = Row(label[0].row);
            const std::size_t open = row.find('[', static_cast<std::size_t>(label[0].col));
            const std::size_t close = row.find(']', open);
            ASSERT_NE(close, std::string::npos) << row;
            const int boxEnd = corner.col + Cell(g.box.left + g.box.width, qd::kCellWidth);
            EXPECT_LE(static_cast<int>(close), boxEnd) << "the field ends in its box: " << row;
            const std::string field = row.substr(open, close - open + 1);
            std::string inside = field.substr(1, field.size() - 2); // without the brackets and their blanks
            inside = inside.substr(inside.find_first_not_of(' '));
            inside = inside.substr(0, inside.find_last_not_of(' ') + 1);
            const std::string size = " " + std::to_string(f.size);
            ASSERT_GT(inside.size(), size.size()) << field;
            EXPECT_EQ(inside.substr(inside.size() - size.size()), size) << "the size whole: " << field;
            const std::string title = qs::FontTitle(f.name);
            if (field.find(title) == std::string::npos) {
                EXPECT_NE(inside.find("..." + size), std::string::npos) << "cut with the mark: " << field;
            }
            EXPECT_EQ(inside.find(title.substr(0, 5)), 0u) << "the name's start: " << field;
        }
    }
    EXPECT_NE(Row(FindAll("Font ")[0].row).find("..."), std::string::npos) << "the long name is cut at 60 columns";
}

/* Each pane's title row is the row its box starts in, and follows the box
 * when the window is sized; the rows in view are below it. */
TEST_F(CellsTest, PanesLieInTheRowsOfTheirBoxes)
{
    guest = std::make_unique<ClientTask>(*sys, "68K client");
    ASSERT_NE(guest->Open(GUI_CPU_68K), 0u);
    owner->ConsoleOut(GUI_CPU_PPC, "first line");
    for (int growth : {0, 60}) {
        if (growth) {
            const host::WindowView w = *MainWindow();
            ASSERT_TRUE(desk().SizeWindow(kMain, w.innerWidth, w.innerHeight + growth));
        }
        Draw();
        const host::WindowView w = *MainWindow();
        const At corner = Corner(kMain);
        EXPECT_TRUE(w.iconifyGadget && ShowsIconify(corner));
        ASSERT_EQ(w.panes.size(), 2u);
        for (std::size_t i = 0; i < w.panes.size(); ++i) {
            const host::PaneView& p = w.panes[i];
            const int row = corner.row + Cell(p.box.top, qd::kCellHeight);
            const std::string where = p.total ? " of " + std::to_string(p.total) + " " : "empty ";
            EXPECT_NE(Row(row).find(where), std::string::npos)
                << "pane " << i << " grown by " << growth << ": no title row at " << row << "\n" << frame.canvas.Text();
            if (i == 0) {
                EXPECT_TRUE(Shows({corner.col + Cell(p.box.left, qd::kCellWidth) + 1, row + 1}, "first line"))
                    << frame.canvas.Text();
            }
        }
    }
}

/* The About requester is centred over the window it belongs to, wherever
 * that is, as the pixel screen places it. */
TEST_F(CellsTest, TheRequesterIsCentredOverItsWindow)
{
    for (int left : {0, 250}) {
        ASSERT_TRUE(desk().MoveWindow(kMain, left, 40));
        ASSERT_TRUE(desk().PickMenuItem(kMain, "Project", "About..."));
        auto served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
        ASSERT_TRUE(desk().WaitForRequester(30000));
        Draw();
        const host::WindowView moved = *MainWindow();
        std::vector<At> found = FindAll("+= Quorvia client ");
        ASSERT_EQ(found.size(), 1u) << frame.canvas.Text();
        const At corner = found[0];
        const int width = static_cast<int>(Row(corner.row).find('+', corner.col + 1)) - corner.col + 1;
        int height = 1;
        while (corner.row + height < frame.canvas.height() && frame.canvas.at(corner.col, corner.row + height).ch == '|')
            ++height;
        const int centreCol = Cell(moved.left + moved.width / 2, qd::kCellWidth);
        const int centreRow = 1 + Cell(moved.top + moved.height / 2, qd::kCellHeight);
        EXPECT_LE(std::abs(corner.col + width / 2 - centreCol), 1) << "left " << left << "\n" << frame.canvas.Text();
        EXPECT_LE(std::abs(corner.row + (height + 1) / 2 - centreRow), 1) << "left " << left << "\n" << frame.canvas.Text();
        ASSERT_TRUE(desk().AnswerRequester(0));
        ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
}

/* The open menu bar's titles lie where the screen's bar has them. */
/* Each menu's panel follows the pixel screen's rules in cells: a check
 * column only in a menu with a toggle, a shortcut column only in one with a
 * shortcut, and a margin of a cell before the right edge (past the room the
 * ghosting's parentheses take). */
TEST_F(CellsTest, MenuPanelsKeepTheirMarginsAndNoEmptyColumns)
{
    Draw();
    ui->Key(qd::kF10);
    const host::WindowView w = *MainWindow();
    for (std::size_t m = 0; m < w.menus.size(); ++m, ui->Key(qd::kRight)) {
        Draw();
        const host::MenuView& menu = w.menus[m];
        SCOPED_TRACE(menu.title + "\n" + frame.canvas.Text());
        const bool checks = std::any_of(menu.items.begin(), menu.items.end(), [](auto& i) { return i.checkable; });
        const bool keys = std::any_of(menu.items.begin(), menu.items.end(), [](auto& i) { return !i.key.empty(); });
        std::size_t widest = 0;
        for (const host::MenuItemView& i : menu.items)
            widest = std::max(widest, i.label.size());
        int checked = 0;
        for (const host::MenuItemView& i : menu.items) {
            if (i.bar)
                continue;
            // The item's row: below the screen's bar.
            At at;
            for (const At& a : FindAll(i.label))
                if (a.row >= 2 && at.row < 0)
                    at = a;
            ASSERT_GE(at.row, 2) << i.label;
            const bool ghosted = !i.enabled || !menu.enabled; // in parentheses
            const std::string row = Row(at.row);
            const std::size_t left = row.rfind('|', static_cast<std::size_t>(at.col));
            ASSERT_NE(left, std::string::npos) << i.label;
            // The item and pick markers, then the check column where there is one.
            EXPECT_EQ(static_cast<std::size_t>(at.col), left + 3 + (checks ? 4 : 0) + (ghosted ? 1 : 0)) << i.label;
            // The widest label and the parentheses' room, the shortcuts where there are any, a cell's margin.
            const std::size_t right = left + 1 + 2 + (checks ? 4 : 0) + widest + 2 + (keys ? 5 : 0) + 1;
            ASSERT_LT(right, row.size()) << i.label;
            EXPECT_EQ(row[right], '|') << "the right edge after the margin: " << i.label;
            EXPECT_EQ(row[right - 1], ' ') << "the margin: " << i.label;
            if (!i.key.empty()) {
                EXPECT_EQ(row.substr(right - 6, 5), "Alt+" + i.key) << i.label;
            }
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
}

TEST_F(CellsTest, MenuTitlesLieWhereTheScreensBarHasThem)
{
    Draw();
    ui->Key(qd::kF10);
    Draw();
    const host::WindowView w = *MainWindow();
    const std::vector<qs::Span> titles = qs::MenuTitles(w.menus, 8);
    ASSERT_EQ(titles.size(), w.menus.size());
    ASSERT_GE(titles.size(), 3u);
    for (std::size_t m = 0; m < titles.size(); ++m)
        EXPECT_TRUE(Shows({Cell(titles[m].at, qd::kCellWidth) + 1, 0}, w.menus[m].title + (w.menus[m].enabled ? " " : ")")))
            << w.menus[m].title << "\n" << frame.canvas.Text();
}

} // namespace

/* The font requester in the terminal, by keys as a person works it: the
 * names beside the sizes, each with its scroller; Down walks the names, Tab
 * goes to the sizes, the page keys page them, digits type any size, Enter
 * takes it; the rows chosen shown reversed; Esc cancels. */
TEST_F(CellsTest, TheFontRequesterByKeys)
{
    qs::OfferInstalledFonts(desk());
    const auto& fonts = qs::RequesterFonts();
    auto mono = std::find_if(fonts.begin(), fonts.end(), [](auto& f) { return f.name == "DejaVu Sans Mono.font"; });
    if (mono == fonts.end())
        GTEST_SKIP() << "DejaVu Sans Mono is not installed (fonts-dejavu-core)";
    OpenPrefs();
    auto ask = [&] {
        EXPECT_TRUE(desk().ClickGadget(kPrefs, "_Font"));
        auto served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
        EXPECT_TRUE(desk().WaitForFontRequester(30000));
        return served;
    };
    // The chosen row: reversed in the list the keys move in, bold in the other.
    auto shownAs = [&](const std::string& text, std::uint8_t attr) {
        for (const At& a : FindAll(text))
            if (frame.canvas.at(a.col, a.row).attr & attr)
                return true;
        return false;
    };
    auto reversed = [&](const std::string& text) { return shownAs(text, qd::kReverse); };
    auto served = ask();
    Draw(100, 30);
    const bool listed = !FindAll("DejaVu Sans Mono").empty(), topaz = reversed("topaz");
    ui->Key(qd::kDown);
    ui->Key(qd::kEsc);
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(listed) << frame.canvas.Text();
    EXPECT_TRUE(topaz) << "the font it starts from chosen\n" << frame.canvas.Text();
    EXPECT_EQ(desk().FindWindow(kPrefs)->gadgets[0].fontName, "topaz.font") << "Esc cancelled";

    served = ask();
    Draw(100, 30); // as the person sees it
    for (auto f = fonts.begin(); f != mono; ++f)
        ui->Key(qd::kDown);
    ui->Key(qd::kTab);
    ui->Key(qd::kPageDown);
    Draw(100, 30);
    const auto req = desk().FontRequester().value_or(host::FontRequestView{});
    const bool monoLit = shownAs("DejaVu Sans Mono", qd::kBold) && !reversed("DejaVu Sans Mono");
    const bool paged = req.ChosenSize() > 13 && reversed(std::to_string(req.ChosenSize()));
    const bool scroller = !FindAll("#").empty(), sample = !FindAll("Sample: DejaVu Sans Mono").empty();
    ui->Key(qd::kBackspace);
    ui->Key(qd::kBackspace);
    ui->Key('1');
    ui->Key('7');
    ui->Key(qd::kEnter);
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(monoLit && paged) << req.ChosenSize() << "\n" << frame.canvas.Text();
    EXPECT_TRUE(scroller && sample) << frame.canvas.Text();
    const host::GadgetView g = desk().FindWindow(kPrefs)->gadgets[0];
    EXPECT_EQ(g.fontName, "DejaVu Sans Mono.font");
    EXPECT_EQ(g.fontSize, 17) << "a size no list offers";
}

namespace {

/* A message longer than the terminal is wide is wrapped at its blanks, not
 * cut: a report's hint is at its end. The area grows to show the newest
 * whole where its usual rows are too few, and an older one stays above it. */
TEST_F(CellsTest, ALongMessageIsWrappedWholeAtItsBlanks)
{
    const std::string report = "quorvgui.library: the client \"sloppy\" ended with 3 lines in its pane and its "
                               "window's port still open, which the host freed (call GuiClose before the program ends)";
    const struct {
        int width, height;
        bool older; // room for the older message too
    } kSizes[] = {{60, 40, true}, {64, 24, false}, {100, 24, false}, {100, 36, true}};
    for (const auto& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        ui = std::make_unique<qd::Ui>(desk(), qd::Ui::Hooks{}); // no messages waiting their turn
        ui->Message("an older message");
        ui->Message(report);
        Draw(size.width, size.height);
        const std::vector<At> first = FindAll("quorvgui.library: the client");
        ASSERT_EQ(first.size(), 1u) << frame.canvas.Text();
        std::string joined;
        int row = first[0].row;
        for (; row < size.height && !Row(row).empty(); ++row) {
            std::string r = Row(row);
            r.erase(r.find_last_not_of(' ') + 1);
            if (row > first[0].row) {
                if (r.rfind("  ", 0) != 0)
                    break; // not a row of this message
                r = " " + r.substr(2);
            }
            joined += r;
        }
        EXPECT_EQ(joined, report) << frame.canvas.Text();
        EXPECT_GT(row - first[0].row, 1) << "wrapped";
        const std::vector<At> older = FindAll("an older message");
        ASSERT_EQ(older.size(), size.older ? 1u : 0u) << frame.canvas.Text();
        if (size.older) {
            EXPECT_EQ(older[0].row, first[0].row - 1) << frame.canvas.Text();
        }
    }
}

} // namespace
