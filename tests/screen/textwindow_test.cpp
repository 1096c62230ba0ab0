/* The front end's own windows on the pixel screen: the help drawn as a window
 * of the platform (frame, active title bar, close gadget), its two columns in
 * line, whole at every screen size the front end opens. Set QV_SCREEN_SHOTS
 * to a folder to keep a picture of each case. */
#include "GuiFixture.h"

#include <help.h>
#include <placement.h>
#include <screen.h>

#include <cstdlib>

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
