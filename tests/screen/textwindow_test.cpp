/* The front end's own windows on the pixel screen: the help drawn as a window
 * of the platform (frame, active title bar, close gadget), its two columns in
 * line, whole at every screen size the front end opens; the log as one too,
 * its entries, the one found lit, and a scroll drawn as the panes' rows are.
 * Set QV_SCREEN_SHOTS to a folder to keep a picture of each case. */
#include "GuiFixture.h"

#include <help.h>
#include <placement.h>
#include <screen.h>
#include <ui.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

struct Size {
    int width, height;
};

struct HelpWindowTest : OwnerTest, ::testing::WithParamInterface<Size> {
    qs::PixelScreen screen;

    void Draw(const qs::Held& held)
    {
        std::string why;
        ASSERT_TRUE(screen.Draw(desk(), held, &why)) << why;
        if (const char* dir = std::getenv("QV_SCREEN_SHOTS")) {
            const std::string name = std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height);
            const std::string file = std::string(dir) + "/help" + name + (held.window ? "" : "-gone") + ".png";
            EXPECT_TRUE(screen.WritePng(file, &why)) << why;
        }
    }
    int Ink(int x, int y, int w, int h) const
    {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                n += screen.At(i, j) == qs::kBlack;
        return n;
    }
};

TEST_P(HelpWindowTest, IsAWindowOfTheScreenWithItsColumnsInLine)
{
    const Size s = GetParam();
    desk().ResizeScreen(s.width, s.height);
    qs::Held held;
    held.window = qd::HelpWindow(desk());
    Draw(held);
    const std::vector<std::string>& lines = held.window->lines;
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), qd::kHelpClosing) << "the last line says how it closes";

    // The platform's frame, whole on the screen: the raised outer bevel at all four corners.
    int columns = 0;
    for (const std::string& l : lines)
        columns = std::max(columns, static_cast<int>(l.size()));
    const host::ViewBox b =
        qs::TextWindowBox(columns, static_cast<int>(lines.size()), s.width, s.height, qs::ScreenBarHeight(8));
    ASSERT_GE(b.left, 0);
    ASSERT_LE(b.left + b.width, s.width) << "its right edge on the screen";
    ASSERT_LE(b.top + b.height, s.height) << "its foot on the screen";
    EXPECT_EQ(screen.At(b.left, b.top), qs::kWhite) << "top-left: raised";
    EXPECT_EQ(screen.At(b.left + b.width - 1, b.top + b.height - 1), qs::kBlack) << "bottom-right corner";
    EXPECT_EQ(screen.At(b.left + b.width - 1, b.top + 1), qs::kBlack) << "top-right corner";
    EXPECT_EQ(screen.At(b.left, b.top + b.height - 2), qs::kWhite) << "bottom-left corner";
    for (int y = b.top + 1; y < b.top + b.height; ++y)
        ASSERT_EQ(screen.At(b.left + b.width - 1, y), qs::kBlack) << "its right edge at row " << y;

    // Its title bar in the fill pen (the active window), the close gadget at its left.
    const qs::Spot* close = screen.FindSpot(qs::SpotKind::CloseGadget, qd::kHelpTitle);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->x, b.left + 1);
    EXPECT_EQ(close->y, b.top + 1);
    EXPECT_EQ(screen.At(close->x + close->width + 2, b.top + 2), qs::kBlue) << "the active title bar";
    EXPECT_GT(Ink(close->x + close->width, b.top + 2, 14 * 8, 10), 40) << "its title";
    EXPECT_EQ(screen.At(b.left + 8, b.top + qs::kTextBorderTop + 2), qs::kGrey) << "the inner area";

    // Every line drawn, and each line's text column where every other's is:
    // the blank column before it free of ink, its first cell inked.
    const int x0 = b.left + qs::kTextBorder + qs::kTextMargin, y0 = b.top + qs::kTextBorderTop + qs::kTextMargin;
    // The text column: where a line that goes on under itself begins.
    std::size_t keyWidth = 0;
    for (const std::string& l : lines)
        if (!l.empty() && l[0] == ' ') {
            keyWidth = l.find_first_not_of(' ');
            break;
        }
    ASSERT_GT(keyWidth, 4u);
    auto keyAlone = [](const std::string& l) {
        for (const qd::HelpEntry& e : qd::WindowHelp())
            if (l == e.key)
                return true;
        return false;
    };
    int inLine = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int y = y0 + static_cast<int>(i) * qs::kTextCellHeight;
        EXPECT_EQ(Ink(x0, y, columns * 8, 10) > 0, !lines[i].empty()) << "line " << i << " drawn: " << lines[i];
        const std::string& l = lines[i];
        if (l.empty() || l == qd::kHelpClosing || l.find("(more") == 0 || keyAlone(l))
            continue;
        ASSERT_GT(l.size(), keyWidth) << "line " << i << ": " << l;
        ASSERT_EQ(l[keyWidth - 1], ' ') << "line " << i << ": " << l;
        EXPECT_EQ(Ink(x0 + static_cast<int>(keyWidth - 1) * 8, y, 8, 10), 0) << "the gap before line " << i;
        EXPECT_GT(Ink(x0 + static_cast<int>(keyWidth) * 8, y, 8, 10), 0) << "line " << i << "'s text begins in line";
        ++inLine;
    }
    EXPECT_GT(inLine, static_cast<int>(lines.size()) / 2) << "most lines have text in the second column";
    // Nothing drawn past the text's margin: the right margin inside the frame is bare.
    EXPECT_EQ(Ink(b.left + b.width - qs::kTextBorder - qs::kTextMargin + 1, y0, qs::kTextMargin - 1,
                  static_cast<int>(lines.size()) * qs::kTextCellHeight),
              0);

    // Gone, the screen is drawn again where it was.
    Draw({});
    EXPECT_FALSE(screen.FindSpot(qs::SpotKind::CloseGadget, qd::kHelpTitle));
    qs::PixelScreen fresh;
    std::string why;
    ASSERT_TRUE(fresh.Draw(desk(), {}, &why)) << why;
    int differ = 0;
    for (int y = b.top; y < b.top + b.height; ++y)
        for (int x = b.left; x < b.left + b.width; ++x)
            differ += screen.At(x, y) != fresh.At(x, y);
    EXPECT_EQ(differ, 0) << "what the help covered is drawn again";
}

/* The log window at the desktop's screen: a Ui reading a log of its own. */
struct LogWindowTest : OwnerTest {
    std::filesystem::path dir;
    std::unique_ptr<qd::Log> log;
    std::unique_ptr<qd::Ui> ui;
    qs::PixelScreen screen;

    void SetUp() override
    {
        OwnerTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("qv-logwindow-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        log = std::make_unique<qd::Log>(dir / "desk.log");
        ui = std::make_unique<qd::Ui>(desk(), qd::Ui::Hooks{});
        ui->SetLog(log.get());
    }
    void TearDown() override
    {
        ui.reset();
        log.reset();
        std::filesystem::remove_all(dir);
        OwnerTest::TearDown();
    }
    /* The screen drawn with the log window up; what it drew. */
    qs::TextWindow Draw(const std::string& shot)
    {
        ui->Refresh();
        qs::Held held;
        held.window = ui->LogWindow();
        std::string why;
        EXPECT_TRUE(screen.Draw(ui->view(), held, &why)) << why;
        if (const char* d = std::getenv("QV_SCREEN_SHOTS")) {
            EXPECT_TRUE(screen.WritePng(std::string(d) + "/log-" + shot + ".png", &why)) << why;
        }
        return *held.window;
    }
    host::ViewBox BoxOf(const qs::TextWindow& w) const
    {
        return qs::TextWindowBox(w.columns, w.rows + 2, screen.width(), screen.height(), qs::ScreenBarHeight(8));
    }
    int Count(uint32_t pen, int x, int y, int w, int h) const
    {
        int n = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                n += screen.At(i, j) == pen;
        return n;
    }
    static long Area(const std::vector<qs::Rect>& boxes)
    {
        long a = 0;
        for (const qs::Rect& r : boxes)
            a += long(r.width) * r.height;
        return a;
    }
};

TEST_F(LogWindowTest, IsAWindowOfTheScreenWithItsEntriesTheOneFoundLitAndScrollsAsPaneRowsDo)
{
    for (int i = 0; i < 80; ++i)
        log->Write(i == 40 ? "rexx" : "pane M68K", i == 40 ? "the Needle said" : "unit " + std::to_string(i));
    ui->OpenLog();
    qs::TextWindow w = Draw("open");
    const host::ViewBox b = BoxOf(w);
    ASSERT_GT(w.rows, 10);
    ASSERT_EQ(static_cast<int>(w.lines.size()), w.rows) << "a full page of entries";
    EXPECT_NE(w.title.find("Log " + (dir / "desk.log").string()), std::string::npos) << w.title;
    EXPECT_NE(w.lines.back().find("pane M68K: unit 79"), std::string::npos) << "the newest entry at the foot";
    EXPECT_NE(w.foot.find("Esc or l closes"), std::string::npos) << w.foot;

    // The platform's frame whole on the screen, over the client's window, below the screen's bar.
    ASSERT_GE(b.left, 0);
    ASSERT_GE(b.top, qs::ScreenBarHeight(8));
    ASSERT_LE(b.left + b.width, screen.width());
    ASSERT_LE(b.top + b.height, screen.height());
    EXPECT_EQ(screen.At(b.left, b.top), qs::kWhite) << "top-left: raised";
    EXPECT_EQ(screen.At(b.left + b.width - 1, b.top + b.height - 1), qs::kBlack) << "bottom-right corner";
    EXPECT_EQ(screen.At(b.left, b.top + b.height - 2), qs::kWhite) << "bottom-left corner";
    for (int y = b.top + 1; y < b.top + b.height; ++y)
        ASSERT_EQ(screen.At(b.left + b.width - 1, y), qs::kBlack) << "its right edge at row " << y;
    // Its close gadget at the left of the active title bar, and its title.
    const qs::Spot* close = screen.FindSpot(qs::SpotKind::CloseGadget, w.title);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->x, b.left + 1);
    EXPECT_EQ(close->y, b.top + 1);
    EXPECT_EQ(screen.At(close->x + close->width + 2, b.top + 2), qs::kBlue) << "the active title bar";
    EXPECT_GT(Count(qs::kBlack, close->x + close->width, b.top + 2, 20 * 8, 10), 60) << "its title";

    // Every entry drawn on its row in the ROM font, none lit; the foot below them.
    const int x0 = b.left + qs::kTextBorder + qs::kTextMargin, y0 = b.top + qs::kTextBorderTop + qs::kTextMargin;
    const int textW = w.columns * qs::kTextCellWidth;
    auto rowY = [&](std::size_t i) { return y0 + static_cast<int>(i) * qs::kTextCellHeight; };
    for (std::size_t i = 0; i < w.lines.size(); ++i) {
        EXPECT_GT(Count(qs::kBlack, x0, rowY(i), textW, qs::kTextCellHeight), 20) << "row " << i << ": " << w.lines[i];
        EXPECT_EQ(Count(qs::kBlue, x0 - 2, rowY(i), textW + 4, qs::kTextCellHeight), 0) << "row " << i << " lit";
    }
    EXPECT_GT(Count(qs::kBlack, x0, rowY(w.lines.size() + 1), textW, qs::kTextCellHeight), 40) << "the foot";

    // Found (any case), the entry is lit: the fill pen across its row, its text in white.
    for (int key : std::initializer_list<int>{'/', 'n', 'e', 'E', 'd', 'l', 'e', qd::kEnter})
        ui->Key(key);
    w = Draw("found");
    std::size_t lit = w.lines.size();
    for (std::size_t i = 0; i < w.lines.size(); ++i)
        if (i < w.lit.size() && w.lit[i]) {
            EXPECT_EQ(lit, w.lines.size()) << "more than one row lit";
            lit = i;
        }
    ASSERT_LT(lit, w.lines.size()) << "no row lit";
    EXPECT_NE(w.lines[lit].find("rexx: the Needle said"), std::string::npos) << w.lines[lit];
    for (std::size_t i = 0; i < w.lines.size(); ++i) {
        const int blue = Count(qs::kBlue, x0 - 2, rowY(i), textW + 4, qs::kTextCellHeight);
        if (i == lit) {
            EXPECT_GT(blue, textW) << "the found row's fill";
            EXPECT_GT(Count(qs::kWhite, x0, rowY(i), textW, qs::kTextCellHeight), 20) << "its text, in white";
            EXPECT_EQ(Count(qs::kBlack, x0, rowY(i), textW, qs::kTextCellHeight), 0) << "no black text on the fill";
        } else {
            EXPECT_EQ(blue, 0) << "row " << i << " lit";
        }
    }

    // A scroll by an entry moves the rows that stay (copied on the surface,
    // the lit one with its fill) and paints the one that came; the screen
    // outside the window untouched.
    ui->ScrollLog(1);
    w = Draw("scrolled");
    ASSERT_FALSE(screen.damage().empty());
    for (const qs::Rect& r : screen.damage()) {
        EXPECT_GE(r.x, b.left);
        EXPECT_GE(r.y, b.top);
        EXPECT_LE(r.x + r.width, b.left + b.width);
        EXPECT_LE(r.y + r.height, b.top + b.height);
    }
    EXPECT_LE(Area(screen.repainted()), 2L * (textW + 4) * qs::kTextCellHeight) << "more painted than the rows that came";
    // What a fresh drawing of the same shows.
    qs::PixelScreen fresh;
    qs::Held held;
    held.window = w;
    std::string why;
    ASSERT_TRUE(fresh.Draw(ui->view(), held, &why)) << why;
    int differ = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            differ += screen.At(x, y) != fresh.At(x, y);
    EXPECT_EQ(differ, 0) << "the rows moved are where a whole drawing puts them";

    // Closed, it is gone: the screen drawn again where it was.
    ui->CloseLog();
    EXPECT_FALSE(ui->LogOpen());
    ASSERT_TRUE(screen.Draw(ui->view(), {}, &why)) << why;
    EXPECT_FALSE(screen.FindSpot(qs::SpotKind::CloseGadget, w.title));
}

/* The log window's rows at a few sizes, as both the terminal and the pixel
 * screen draw them: none wider than asked, no more than asked, the newest
 * entry last, a long entry wrapped whole (its rows after the first indented)
 * and one longer than the window cut with a mark. */
TEST_F(LogWindowTest, LaysItsEntriesOutInTheRoomItIsGiven)
{
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "word" + std::to_string(i) + " ";
    log->Write("pane PowerPC", "short one");
    log->Write("pane PowerPC", longText + "END");
    log->Write("pane M68K", "the newest");
    ui->OpenLog();
    const struct {
        int columns, rows;
        bool cut; // the long entry does not fit whole
    } cases[] = {{100, 30, false}, {60, 12, false}, {50, 6, true}, {50, 2, true}};
    auto rowOf = [](const qd::Ui::LogLayout& l, const char* text) {
        std::size_t i = 0;
        while (i < l.rows.size() && l.rows[i].find(text) == std::string::npos)
            ++i;
        return i;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const qd::Ui::LogLayout l = ui->LayOutLog(c.columns, c.rows);
        ASSERT_FALSE(l.rows.empty());
        EXPECT_LE(static_cast<int>(l.rows.size()), c.rows);
        EXPECT_EQ(l.rows.size(), l.lit.size());
        for (const std::string& r : l.rows)
            EXPECT_LE(static_cast<int>(r.size()), c.columns) << r;
        EXPECT_NE(l.rows.back().find("the newest"), std::string::npos) << l.rows.back();
        // The long entry, scrolled back to where it does not fit whole:
        // wrapped whole from its first row, else cut at the window's foot.
        qd::Ui::LogLayout back = l;
        if (rowOf(l, "word0 ") == l.rows.size()) {
            ui->ScrollLog(1);
            back = ui->LayOutLog(c.columns, c.rows);
            ui->ScrollLog(-1);
        }
        const std::size_t first = rowOf(back, "word0 "), end = rowOf(back, "END");
        ASSERT_LT(first, back.rows.size()) << "the long entry's start";
        EXPECT_EQ(end < back.rows.size(), !c.cut) << "its end shown";
        const std::size_t last = c.cut ? back.rows.size() - 1 : end;
        for (std::size_t i = first + 1; i <= last && i < back.rows.size(); ++i)
            EXPECT_EQ(back.rows[i].rfind("  ", 0), 0u) << "its row " << i << " indented: " << back.rows[i];
        EXPECT_EQ(back.rows[last].back() == '>', c.cut) << back.rows[last];
    }
}

/* The default screen, one 60 columns wide (480 pixels), and the smallest the front end opens. */
INSTANTIATE_TEST_SUITE_P(Sizes, HelpWindowTest, ::testing::Values(Size{800, 600}, Size{480, 400}, Size{320, 200}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

/* The help's words at a few sizes: never a line wider than asked, the brief
 * form where the long one does not fit, and a cut said. */
TEST(HelpLines, FitTheRoomTheyAreGiven)
{
    const struct {
        int columns, rows;
        bool brief, cut;
    } cases[] = {{76, 60, false, false}, {56, 50, false, false}, {56, 24, true, false}, {36, 8, true, true}};
    for (const auto& c : cases) {
        for (const auto* entries : {&qd::WindowHelp(), &qd::TerminalHelp()}) {
            const std::vector<std::string> lines = qd::HelpLines(*entries, c.columns, c.rows);
            SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
            EXPECT_LE(static_cast<int>(lines.size()), c.rows);
            for (const std::string& l : lines)
                EXPECT_LE(static_cast<int>(l.size()), c.columns) << l;
            bool longText = false, cut = false;
            for (const std::string& l : lines) {
                longText |= l.find("select; press a button") != std::string::npos;
                longText |= l.find("the menus: arrows walk") != std::string::npos;
                cut |= l.find("(more:") == 0;
            }
            EXPECT_EQ(longText, !c.brief) << "the long texts where they fit, else the brief ones";
            EXPECT_EQ(cut, c.cut);
        }
    }
}

} // namespace
