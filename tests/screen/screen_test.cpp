/* The screen in pixels: the library's windows drawn from the desktop's views
 * and read back pixel by pixel. Each check looks for colours in a box where
 * the toolkit laid something out, not at a stored image. Set QV_SCREEN_SHOTS
 * to a folder to keep a picture of each test's screen there. */
#include "GuiFixture.h"
#include "IconWriter.h"

#include <classes/window.h>
#include <gadgets/button.h>
#include <gadgets/layout.h>
#include <interfaces/classes.h>
#include <interfaces/dos.h>
#include <interfaces/icon.h>
#include <interfaces/intuition.h>

#include <fonts.h>
#include <placement.h>
#include <screen.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <set>

namespace {

constexpr const char* kMain = "Quorvia client";
constexpr const char* kPrefs = "GUI Preferences";

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

struct ScreenTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        owner = std::make_unique<ClientTask>(*sys, "PPC client");
    }
    void TearDown() override
    {
        if (owner && opened)
            owner->Close();
        owner.reset();
        GuiTest::TearDown();
    }
    /* The owner started from Workbench with the icon SYS:Clients/quorvppc.info. */
    void OpenFromIcon()
    {
        LibHandle<DOSIFace> dos(IExec, "dos.library", 36);
        BPTR drawer = dos->Lock("SYS:Clients", ACCESS_READ);
        ASSERT_NE(drawer, 0u);
        char name[] = "quorvppc";
        struct WBArg arg = {drawer, name};
        mask = owner->Open(GUI_CPU_PPC, &arg, "PPC client 3.0");
        dos->UnLock(drawer);
        ASSERT_NE(mask, 0u);
        opened = true;
    }
    void Build()
    {
        mask = owner->Open(GUI_CPU_PPC, nullptr, "PPC client 3.0");
        ASSERT_NE(mask, 0u);
        opened = true;
    }
    void Serve()
    {
        owner->Run([&] { return owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }
    void Draw(qs::Held held = {})
    {
        std::string why;
        ASSERT_TRUE(screen.Draw(desk(), held, &why)) << why;
        if (const char* dir = std::getenv("QV_SCREEN_SHOTS")) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string path = std::string(dir) + "/" + info->name() + std::to_string(shots++) + ".png";
            EXPECT_TRUE(screen.WritePng(path, &why)) << why;
        }
    }
    /* How many pixels of that colour lie in the box. */
    int Count(uint32_t colour, Box b) const
    {
        int n = 0;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x)
                n += screen.At(x, y) == colour;
        return n;
    }
    bool Has(uint32_t colour, Box b) const { return Count(colour, b) > 0; }
    /* The ink (black) of a box: its bounding box, w 0 when there is none. */
    Box Ink(Box b) const
    {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x)
                if (screen.At(x, y) == qs::kBlack) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        return x1 < 0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    /* The n-th row of a pane, on the screen, without the scroller. */
    Box PaneRow(const host::WindowView& w, const host::PaneView& p, int n) const
    {
        int top = w.top + p.box.top + 2 + (p.titlesShown ? p.rowHeight : 0) + n * p.rowHeight;
        return {w.left + p.box.left + 2, top, p.box.width - 4 - qs::kScrollerWidth, p.rowHeight};
    }
    Box OnScreen(const host::WindowView& w, const host::ViewBox& b) const
    {
        return {w.left + b.left, w.top + b.top, b.width, b.height};
    }
    /* Pixels darker than the background: the ROM font's ink and an outline
     * font's antialiased edges alike. */
    bool Dark(int x, int y) const
    {
        uint32_t c = screen.At(x, y);
        return ((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80;
    }
    /* The lines of text in a box: runs of pixel rows that hold dark pixels. */
    int TextLines(Box b) const
    {
        int lines = 0;
        bool inLine = false;
        for (int y = b.y; y < b.y + b.h; ++y) {
            bool dark = false;
            for (int x = b.x; x < b.x + b.w && !dark; ++x)
                dark = Dark(x, y);
            lines += dark && !inLine;
            inLine = dark;
        }
        return lines;
    }
    /* Pixels in the box in none of the Workbench palette's pens. */
    int OffPalette(Box b) const
    {
        int n = 0;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x)
                n += std::find(std::begin(qs::kWorkbenchPens), std::end(qs::kWorkbenchPens), screen.At(x, y)) ==
                     std::end(qs::kWorkbenchPens);
        return n;
    }
    /* The console font picked in the preferences window's font requester,
     * and Use. */
    void PickConsoleFont(const std::string& name, int size)
    {
        ASSERT_TRUE(desk().PickMenu(kMain, 3, 0));
        Serve();
        ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Font"));
        auto served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
        ASSERT_TRUE(desk().WaitForFontRequester(30000));
        ASSERT_TRUE(desk().AnswerFontRequester(std::pair{name, size}));
        ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Use"));
        Serve();
        ASSERT_FALSE(desk().FindWindow(kPrefs));
    }

    std::unique_ptr<ClientTask> owner;
    uint32 mask = 0;
    bool opened = false;
    qs::PixelScreen screen;
    int shots = 0;
};

/* Text is the ROM font at its own 8x8 pixels: letters keep their holes, a
 * line of dashes and bars stays text, never a frame, and the platform's
 * character set is drawn as its own letters. */
TEST_F(ScreenTest, PaneTextIsTheRomFontWithOpenHoles)
{
    Build();
    owner->ConsoleOut(GUI_CPU_PPC, "o");
    owner->ConsoleOut(GUI_CPU_PPC, "--- | ---");
    owner->ConsoleOut(GUI_CPU_PPC, "\xE9t\xE9"); // "été" in the platform's character set
    owner->ConsoleOut(GUI_CPU_PPC, "e");
    Draw();
    auto w = MainWindow().value();
    const host::PaneView& p = w.panes.at(0);
    ASSERT_EQ(p.rows.size(), 4u);

    Box o = Ink(PaneRow(w, p, 0));
    ASSERT_GT(o.w, 0) << "the letter is drawn";
    EXPECT_EQ(o.w, 6) << "an o of the ROM font is 6 pixels wide";
    EXPECT_EQ(o.h, 5) << "and 5 high";
    EXPECT_EQ(screen.At(o.x + o.w / 2, o.y + o.h / 2), qs::kGrey) << "its hole is open";

    Box line = PaneRow(w, p, 1);
    Box ink = Ink(line);
    EXPECT_EQ(ink.w, 9 * 8 - 2) << "nine glyphs' worth of ink";
    EXPECT_FALSE(Has(qs::kWhite, line)) << "no bevel's light edge in a text line";
    // Dashes are glyphs with gaps between them, not one ruled line.
    int dashRow = -1;
    for (int y = ink.y; y < ink.y + ink.h && dashRow < 0; ++y)
        if (screen.At(ink.x, y) == qs::kBlack)
            dashRow = y;
    ASSERT_GE(dashRow, 0);
    EXPECT_LT(Count(qs::kBlack, {ink.x, dashRow, 24, 1}), 24 - 2) << "each dash stands apart";
    EXPECT_TRUE(Has(qs::kGrey, {ink.x + 5, dashRow, 4, 1}));

    // Latin-1 letters are glyphs of their own: an é is an e with its accent
    // above, and the text after it is drawn still.
    Box acute = Ink(PaneRow(w, p, 2)), plainE = Ink(PaneRow(w, p, 3));
    ASSERT_GT(plainE.w, 0);
    EXPECT_EQ(acute.w, 3 * 8 - 2) << "three glyphs";
    EXPECT_LT(acute.y - PaneRow(w, p, 2).y, plainE.y - PaneRow(w, p, 3).y) << "the accent rises above an e";
}

/* The platform's Latin-1 text: each letter its own glyph (an umlaut neither
 * its plain letter nor the '?' of what cannot be shown), a tab as blanks to
 * the next stop, a non-breaking space as a blank. */
TEST_F(ScreenTest, Latin1TextIsDrawnAsItsOwnGlyphs)
{
    Build();
    owner->ConsoleOut(GUI_CPU_PPC, "Gr\xfc\xdf" "e\taus K\xf6ln\xa0!");
    owner->ConsoleOut(GUI_CPU_PPC, "u ? \xfc");
    Draw();
    auto w = MainWindow().value();
    const host::PaneView& p = w.panes.at(0);
    ASSERT_EQ(p.rows.size(), 2u);
    /* The dark pixels of the n-th glyph of a row, one cell of 8x8. */
    auto glyph = [&](int row, int n) {
        Box r = PaneRow(w, p, row);
        std::vector<bool> dark;
        for (int y = r.y + 1; y < r.y + 9; ++y)
            for (int x = r.x + 2 + 8 * n; x < r.x + 10 + 8 * n; ++x)
                dark.push_back(screen.At(x, y) == qs::kBlack);
        return dark;
    };
    auto inked = [&](int row, int n) {
        auto g = glyph(row, n);
        return std::find(g.begin(), g.end(), true) != g.end();
    };
    const auto u = glyph(1, 0), question = glyph(1, 2), uUmlaut = glyph(1, 4);
    EXPECT_TRUE(inked(1, 4)) << "no glyph for the umlaut";
    EXPECT_NE(uUmlaut, u) << "the umlaut is drawn as its plain letter";
    EXPECT_NE(uUmlaut, question) << "the umlaut is drawn as '?'";
    EXPECT_EQ(glyph(0, 2), uUmlaut) << "one letter, two glyphs";
    for (int i : {3, 9, 13}) // the sharp s, the first letter after the tab, the o umlaut
        EXPECT_TRUE(inked(0, i)) << "column " << i << " of the line is blank";
    EXPECT_NE(glyph(0, 3), question);
    EXPECT_NE(glyph(0, 13), question);
    for (int i : {5, 6, 7, 16}) // the tab's blanks and the non-breaking space
        EXPECT_FALSE(inked(0, i)) << "column " << i << " of the line is inked";
    EXPECT_TRUE(inked(0, 17)) << "the text after the non-breaking space";
}

/* The console font the preferences name sets the panes' rows: a larger one
 * shows fewer, in the pane and in its VPropVisible, with a knob to match; an
 * outline font is drawn antialiased, the ROM font pixel for pixel; and a font
 * that is not installed is drawn in the ROM font, which the drawing says. */
TEST_F(ScreenTest, TheConsoleFontSetsThePanesRows)
{
    Build();
    owner->Run([&] {
        for (int n = 1; n <= 60; ++n)
            owner->IGui->GuiConsoleOut(GUI_CPU_PPC, ("line " + std::to_string(n)).c_str(), 0);
        return 0;
    });
    struct Shown {
        uint32 visible;
        int lines, knob, offPalette;
        std::vector<bool> last; // the ink of the last row ("line 60"), from its top-left ink
    };
    auto look = [&] {
        Draw();
        auto w = MainWindow().value();
        const host::PaneView& p = w.panes.at(0);
        Box text = PaneRow(w, p, 0);
        text.h = w.top + p.box.top + p.box.height - 2 - text.y;
        const qs::Spot* knob = screen.FindSpot(qs::SpotKind::Knob);
        Box ink = Ink(PaneRow(w, p, static_cast<int>(p.visible) - 1));
        std::vector<bool> last;
        for (int y = ink.y; y < ink.y + 12; ++y)
            for (int x = ink.x; x < ink.x + 7 * 8; ++x)
                last.push_back(screen.At(x, y) == qs::kBlack);
        return Shown{p.visible, TextLines(text), knob ? knob->height : -1, OffPalette(text), last};
    };
    const Shown rom = look();
    EXPECT_GE(rom.visible, 5u);
    EXPECT_EQ(rom.lines, static_cast<int>(rom.visible)) << "a line of text for each visible row";
    EXPECT_EQ(rom.offPalette, 0) << "the ROM font is drawn in the palette's pens alone";
    EXPECT_TRUE(screen.notes().empty());

    PickConsoleFont("DejaVu Sans Mono.font", 16);
    const Shown big = look();
    EXPECT_LT(big.visible, rom.visible) << "a larger font shows fewer rows";
    EXPECT_EQ(big.visible, rom.visible * 10 / 18) << "rows of 16 px and 2 between";
    EXPECT_EQ(big.lines, static_cast<int>(big.visible));
    EXPECT_LT(big.knob, rom.knob) << "the knob is the smaller share";
    EXPECT_GT(big.offPalette, 50) << "an outline font's edges are antialiased";
    EXPECT_TRUE(screen.notes().empty());

    // Not installed: the ROM font's own 8x8 glyphs (13 px would drop rows of
    // their pixels), in rows of 13 px and 2 between.
    PickConsoleFont("helvetica.font", 13);
    const Shown missing = look();
    EXPECT_EQ(missing.visible, rom.visible * 10 / 15) << "the rows of the size the preferences name";
    EXPECT_EQ(missing.lines, static_cast<int>(missing.visible));
    EXPECT_EQ(missing.offPalette, 0) << "drawn in the ROM font";
    EXPECT_EQ(missing.last, rom.last) << "the ROM font's glyphs, pixel for pixel";
    EXPECT_EQ(screen.notes(), std::vector<std::string>{"helvetica.font 13 is not installed: drawn in the ROM font"});
}

/* The fonts the font requester offers: the ROM font and the host's installed
 * outline families by the platform's names, each found again by its name. */
TEST(Fonts, TheRequesterListsTheRomFontAndTheInstalledFamilies)
{
    const auto& fonts = qs::InstalledFonts();
    ASSERT_GE(fonts.size(), 3u);
    EXPECT_EQ(fonts[0], (std::pair<std::string, int>{"topaz.font", 8}));
    for (const char* family : {"DejaVu Sans.font", "DejaVu Sans Mono.font", "DejaVu Serif.font"}) // fonts-dejavu-core
        EXPECT_NE(std::find(fonts.begin(), fonts.end(), std::pair<std::string, int>{family, qs::kOutlineListSize}),
                  fonts.end())
            << family;
    for (const auto& [name, size] : fonts) {
        SCOPED_TRACE(name);
        qs::FontFile f = qs::FindFont(name);
        EXPECT_TRUE(f.found);
        EXPECT_EQ(f.rom, name == "topaz.font");
        EXPECT_TRUE(std::ifstream(f.path).good()) << f.path;
    }
    qs::FontFile mono = qs::FindFont("dejavu sans mono.font");
    EXPECT_NE(mono.path.find("DejaVuSansMono.ttf"), std::string::npos) << "the regular face: " << mono.path;
    for (const char* absent : {"helvetica.font", "DejaVu.font", "", ".font"}) {
        qs::FontFile f = qs::FindFont(absent);
        EXPECT_FALSE(f.found) << absent;
        EXPECT_TRUE(f.rom) << absent;
    }
}

/* The font requester lists the host's fonts by name in a recessed list with
 * a scroller, the chosen one's sizes beside it, the font it starts from
 * picked in the fill pen in both, its size in the field and a sample. */
TEST_F(ScreenTest, FontRequesterListsTheInstalledFonts)
{
    qs::OfferInstalledFonts(desk());
    Build();
    ASSERT_TRUE(desk().PickMenu(kMain, 3, 0));
    Serve();
    ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Font"));
    auto served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    ASSERT_TRUE(desk().WaitForFontRequester(30000));
    Draw();
    // Answered before the drawing is looked at, so that a failure leaves no
    // program waiting.
    ASSERT_TRUE(desk().AnswerFontRequester(std::nullopt));
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::vector<const qs::Spot*> names, sizes;
    const qs::Spot* field = nullptr;
    const qs::Spot* track = nullptr;
    for (const qs::Spot& spot : screen.spots()) {
        if (spot.kind == qs::SpotKind::FontRow && spot.list == 0)
            names.push_back(&spot);
        else if (spot.kind == qs::SpotKind::FontRow && spot.list == 1)
            sizes.push_back(&spot);
        else if (spot.kind == qs::SpotKind::FontSize)
            field = &spot;
        else if (spot.kind == qs::SpotKind::FontTrack && spot.list == 0)
            track = &spot;
    }
    ASSERT_GE(names.size(), 3u);
    ASSERT_EQ(sizes.size(), 2u) << "the ROM font's sizes";
    ASSERT_TRUE(field && track);
    auto lit = [&](const qs::Spot* i) { return Count(qs::kBlue, {i->x, i->y, i->width, i->height}) > i->width * 4; };
    EXPECT_TRUE(lit(names[0])) << "topaz, the console font now";
    EXPECT_TRUE(Has(qs::kWhite, {names[0]->x, names[0]->y, names[0]->width, names[0]->height})) << "its text";
    EXPECT_FALSE(lit(names[1]));
    EXPECT_TRUE(Has(qs::kBlack, {names[1]->x, names[1]->y, names[1]->width, names[1]->height}));
    EXPECT_TRUE(lit(sizes[0]) && !lit(sizes[1])) << "8 picked, 9 not";
    EXPECT_LE(static_cast<int>(names.size()), host::FontRequestView::kRows);
    // The lists' recessed edges: dark above, light below; the scroller at the
    // names' right, the size field below the sizes.
    EXPECT_EQ(screen.At(names[0]->x + 4, names[0]->y - 2), qs::kBlack);
    EXPECT_EQ(screen.At(sizes[0]->x + 4, sizes[0]->y - 2), qs::kBlack);
    EXPECT_GE(track->x, names[0]->x + names[0]->width);
    EXPECT_LT(track->x, sizes[0]->x);
    EXPECT_GT(field->y, sizes.back()->y + sizes.back()->height);
    EXPECT_TRUE(Has(qs::kBlack, {field->x + 2, field->y + 2, 12, field->height - 4})) << "the 8 in the field";
    // The sample, white below the field, with the font's ink in it.
    EXPECT_EQ(screen.At(names[0]->x + 4, field->y + field->height + 12), qs::kWhite);
    EXPECT_TRUE(Has(qs::kBlack, {names[0]->x + 4, field->y + field->height + 10, 100, 30}));
}

/* A window larger than the screen opens inside it, as Intuition adjusts one. */
TEST_F(ScreenTest, AWindowOpensInsideASmallScreen)
{
    desk().SetScreen({"topaz.font", 8, 320, 200, "Workbench Screen"});
    Build();
    owner->ConsoleOut(GUI_CPU_PPC, "a line");
    auto w = MainWindow().value();
    EXPECT_LE(w.left + w.width, 320);
    EXPECT_LE(w.top + w.height, 200);
    Draw();
    EXPECT_EQ(screen.At(w.left + w.width - 1, w.top + 5), qs::kBlack) << "its right edge on the screen";
    ASSERT_FALSE(w.panes.empty());
    EXPECT_GT(Ink(PaneRow(w, w.panes[0], 0)).w, 0) << "its pane shows the line";
}

/* The scroller's knob is sized from the visible share and moves with the view. */
TEST_F(ScreenTest, ScrollerKnobFollowsThePane)
{
    Build();
    owner->Run([&] {
        for (int n = 1; n <= 60; ++n)
            owner->IGui->GuiConsoleOut(GUI_CPU_PPC, ("line " + std::to_string(n)).c_str(), 0);
        return 0;
    });
    auto w = MainWindow().value();
    const host::PaneView& p = w.panes.at(0);
    ASSERT_EQ(p.total, 60u);
    ASSERT_GT(p.visible, 0u);
    ASSERT_LT(p.visible, p.total);
    const int sx = w.left + p.box.left + p.box.width - 2 - qs::kScrollerWidth;
    const int sy = w.top + p.box.top + 2;
    const int track = p.box.height - 4 - 2 * qs::kArrowHeight, inner = track - 4;
    const int mid = sx + qs::kScrollerWidth / 2;
    /* The knob's top (its light edge) and its height (to its dark edge). */
    auto knob = [&]() -> std::pair<int, int> {
        Draw();
        int top = -1, bottom = -1;
        for (int y = sy + 1; y < sy + track - 1; ++y) {
            if (top < 0 && screen.At(mid, y) == qs::kWhite)
                top = y;
            if (top >= 0 && screen.At(mid, y) == qs::kBlack)
                bottom = y;
        }
        return {top, bottom - top + 1};
    };
    auto [endTop, endHeight] = knob();
    const int expected = inner * static_cast<int>(p.visible) / static_cast<int>(p.total);
    EXPECT_NEAR(endHeight, expected, 1) << "the knob's share of the track is the visible share";
    EXPECT_EQ(endTop + endHeight, sy + 2 + inner) << "at the end, the knob is at the track's foot";

    ASSERT_TRUE(desk().ScrollPane(kMain, 0, 0));
    auto [startTop, startHeight] = knob();
    EXPECT_EQ(startTop, sy + 2) << "at the top, the knob is at the track's top";
    EXPECT_EQ(startHeight, endHeight);

    ASSERT_TRUE(desk().ScrollPane(kMain, 0, (p.total - p.visible) / 2));
    auto [midTop, midHeight] = knob();
    EXPECT_GT(midTop, startTop + 2);
    EXPECT_LT(midTop, endTop - 2);
}

/* The window's frame: the active one's title bar in the fill pen, others in
 * the background pen, each bevelled light above and left, dark below and right. */
TEST_F(ScreenTest, ActiveAndInactiveWindowFrames)
{
    Build();
    /* The colour at the title bar's left end, past the close gadget and
     * before the title's text, with the bevel checked on the way. */
    auto barColour = [&](const host::WindowView& w) {
        const qs::Spot* bar = nullptr;
        for (const qs::Spot& s : screen.spots())
            if (s.kind == qs::SpotKind::TitleBar && s.text == w.title)
                bar = &s;
        EXPECT_TRUE(bar);
        if (!bar)
            return uint32_t(1);
        EXPECT_EQ(screen.At(w.left + 5, w.top), qs::kWhite) << "light above";
        EXPECT_EQ(screen.At(w.left, w.top + w.height / 2), qs::kWhite) << "light at the left";
        EXPECT_EQ(screen.At(w.left + w.width - 1, w.top + 5), qs::kBlack) << "dark at the right";
        EXPECT_EQ(screen.At(w.left + w.width / 2, w.top + w.height - 1), qs::kBlack) << "dark below";
        Box end{bar->x + 1, w.top + 2, 2, w.borderTop - 4};
        for (uint32_t c : {qs::kBlue, qs::kGrey})
            if (Count(c, end) == end.w * end.h)
                return c;
        return uint32_t(1);
    };
    Draw();
    EXPECT_EQ(barColour(MainWindow().value()), qs::kBlue) << "the main window, active";
    ASSERT_TRUE(desk().PickMenu(kMain, 3, 0));
    Serve();
    Draw();
    auto prefs = desk().FindWindow(kPrefs).value();
    ASSERT_TRUE(prefs.active);
    EXPECT_EQ(barColour(prefs), qs::kBlue) << "the preferences, active";
    EXPECT_EQ(barColour(MainWindow().value()), qs::kGrey) << "the main window, behind";
}

/* The screen's title bar lies behind the windows, which may be dragged over
 * it; the menu bar lies in front of them. */
TEST_F(ScreenTest, WindowsLieOverTheScreensBarAndMenusOverThem)
{
    Build();
    ASSERT_TRUE(desk().MoveWindow(kMain, 200, 0));
    auto w = MainWindow().value();
    ASSERT_EQ(w.top, 0);
    const Box bar{w.left + 150, 3, 40, 5}; // in the screen's bar, in the window's title bar past its text
    Draw();
    EXPECT_EQ(Count(qs::kBlue, bar), bar.w * bar.h) << "the active window's title bar";
    EXPECT_EQ(screen.At(150, 5), qs::kWhite) << "the screen's bar beside the window";
    EXPECT_TRUE(Has(qs::kBlack, {0, 0, 150, 10})) << "with the active window's screen title";
    Draw({0, -1});
    EXPECT_EQ(Count(qs::kBlue, bar), 0) << "the menu bar";
    EXPECT_TRUE(Has(qs::kWhite, bar));
}

/* Each kind of gadget in the preferences window has its class's bevel and glyph. */
TEST_F(ScreenTest, GadgetsHaveTheirBevelsAndGlyphs)
{
    Build();
    ASSERT_TRUE(desk().PickMenu(kMain, 3, 0));
    Serve();
    Draw();
    auto w = desk().FindWindow(kPrefs).value();
    std::set<host::GadgetKind> kinds;
    for (const host::GadgetView& g : w.gadgets) {
        SCOPED_TRACE(g.text);
        Box b = OnScreen(w, g.box);
        ASSERT_GT(b.w, qs::kCheckBoxWidth);
        kinds.insert(g.kind);
        // The edges at the gadget's right end (a checkbox's: its box's).
        const int right = g.kind == host::GadgetKind::CheckBox ? b.x + qs::kCheckBoxWidth - 1 : b.x + b.w - 1;
        const bool raised = g.kind != host::GadgetKind::Integer;
        const uint32_t light = raised ? qs::kWhite : qs::kBlack, dark = raised ? qs::kBlack : qs::kWhite;
        EXPECT_EQ(screen.At(right - 3, b.y), light) << "top edge";
        EXPECT_EQ(screen.At(right - 3, b.y + b.h - 1), dark) << "bottom edge";
        EXPECT_EQ(screen.At(right, b.y + b.h / 2), dark) << "right edge";
        Box glyph{right - 14, b.y + 2, 12, b.h - 4}; // the inside of its right end
        if (g.kind == host::GadgetKind::CheckBox) {
            glyph = {b.x + 2, b.y + 2, qs::kCheckBoxWidth - 4, b.h - 4};
            EXPECT_EQ(Has(qs::kBlack, glyph), g.selected) << "the check mark, when checked";
        } else if (g.kind == host::GadgetKind::Chooser) {
            // A bar above, an arrow below.
            EXPECT_TRUE(Has(qs::kBlack, {glyph.x, b.y + 2, glyph.w, 3})) << "the pop-up glyph's bar";
            EXPECT_TRUE(Has(qs::kBlack, {glyph.x, b.y + b.h / 2, glyph.w, b.h / 2 - 2})) << "its arrow";
        } else if (g.kind == host::GadgetKind::GetFont) {
            EXPECT_GE(Count(qs::kBlack, glyph), 3 * 4) << "the button's three dots";
        }
    }
    using K = host::GadgetKind;
    EXPECT_EQ(kinds, (std::set<K>{K::Button, K::CheckBox, K::Chooser, K::GetFont, K::Integer}));
    // One of each checkbox state, so that both sides of the check mark are seen.
    int checked = 0, clear = 0;
    for (const host::GadgetView& g : w.gadgets)
        if (g.kind == host::GadgetKind::CheckBox)
            (g.selected ? checked : clear)++;
    EXPECT_GT(checked, 0);
    EXPECT_GT(clear, 0);
}

/* Menus in the screen's bar: the command key's glyph beside a shortcut, the
 * check mark of a toggle that is on, and the items of a disabled menu ghosted so that no two pixels of their text
 * touch side by side. */
TEST_F(ScreenTest, MenuItemsShowShortcutsAndGhosting)
{
    Build(); // the 68K client is not there: its menu is disabled
    auto w = MainWindow().value();
    ASSERT_FALSE(w.menus.at(1).enabled);
    ASSERT_TRUE(w.menus.at(0).enabled);

    auto adjacent = [&](const qs::Spot& s) {
        int n = 0;
        for (int y = s.y; y < s.y + s.height; ++y)
            for (int x = s.x; x + 1 < s.x + s.width; ++x)
                n += screen.At(x, y) == qs::kBlack && screen.At(x + 1, y) == qs::kBlack;
        return n;
    };
    Draw({0, -1});
    const qs::Spot* quit = screen.FindSpot(qs::SpotKind::MenuItem, "Quit");
    ASSERT_TRUE(quit);
    EXPECT_GT(adjacent(*quit), 0) << "an enabled item's text is whole";
    // The glyph's box at the right: its top edge a run of ink.
    Box key = Ink({quit->x + quit->width / 2, quit->y, quit->width / 2, quit->height});
    EXPECT_GE(key.w, 11 + 4 + 6) << "glyph and letter";
    EXPECT_EQ(Count(qs::kBlack, {key.x, key.y, 11, 1}), 11) << "the glyph's box";
    EXPECT_FALSE(Has(qs::kBlue, {quit->x, quit->y, quit->width, quit->height}));
    Draw({0, 8}); // the pointer on Quit
    quit = screen.FindSpot(qs::SpotKind::MenuItem, "Quit");
    ASSERT_TRUE(quit);
    EXPECT_GT(Count(qs::kBlue, {quit->x, quit->y, quit->width, quit->height}), quit->width * quit->height / 2)
        << "the item under the pointer in the fill pen";

    // The PPC client's Pause is a toggle: its check mark comes with a pick.
    auto checkArea = [&] {
        Draw({2, -1});
        const qs::Spot* item = screen.FindSpot(qs::SpotKind::MenuItem, "Pause");
        EXPECT_TRUE(item);
        return item ? Count(qs::kBlack, {item->x, item->y, 14, item->height}) : -1;
    };
    EXPECT_EQ(checkArea(), 0) << "not checked yet";
    ASSERT_TRUE(desk().PickMenu(kMain, 2, 0));
    Serve();
    EXPECT_GT(checkArea(), 10) << "the check mark";

    Draw({1, -1});
    const qs::Spot* pause = screen.FindSpot(qs::SpotKind::MenuItem, "Pause");
    ASSERT_TRUE(pause);
    EXPECT_GT(Count(qs::kBlack, {pause->x, pause->y, pause->width, pause->height}), 8) << "still drawn";
    EXPECT_EQ(adjacent(*pause), 0) << "ghosted";
}

/* Every menu's panel has the platform's margin of bare panel at both sides
 * of its items (a toggle's check mark, else the labels' column after its
 * room): the widest item ("Benchmark All", a label with no key; "Quit"
 * with its command key) as far from the right edge as the items begin from
 * the left one, and no item nearer either edge. */
TEST_F(ScreenTest, MenuPanelsKeepTheirMarginsOnBothSides)
{
    Build();
    const auto w = MainWindow().value();
    bool sawBenchmarkAll = false;
    for (int m = 0; m < static_cast<int>(w.menus.size()); ++m) {
        const host::MenuView& menu = w.menus[static_cast<std::size_t>(m)];
        SCOPED_TRACE(menu.title);
        // A menu with a toggle keeps a column for the check mark before its labels.
        const bool checks = std::any_of(menu.items.begin(), menu.items.end(), [](auto& i) { return i.checkable; });
        Draw({m, -1});
        int left = 1 << 20, right = 1 << 20, panelLeft = -1, panelRight = -1;
        for (const qs::Spot& s : screen.spots()) {
            if (s.kind != qs::SpotKind::MenuItem)
                continue;
            // The item's highlight lies 2 pixels in from the panel's frame.
            panelLeft = s.x - 2, panelRight = s.x + s.width + 1;
            ASSERT_EQ(screen.At(panelLeft, s.y), qs::kBlack) << "the panel's left frame beside " << s.text;
            ASSERT_EQ(screen.At(panelRight, s.y), qs::kBlack) << "the panel's right frame beside " << s.text;
            const Box ink = Ink({s.x, s.y, s.width, s.height});
            if (ink.w == 0)
                continue;
            const bool checked = ink.x < panelLeft + qs::kMenuMargin + qs::kMenuCheckWidth - 2;
            const int l = ink.x - panelLeft - (checks && !checked ? qs::kMenuCheckWidth : 0);
            const int r = panelRight - (ink.x + ink.w - 1);
            EXPECT_GE(l, qs::kMenuMargin) << s.text;
            EXPECT_GE(r, qs::kMenuMargin) << s.text;
            left = std::min(left, l), right = std::min(right, r);
            if (s.text == "Benchmark All") {
                sawBenchmarkAll = true;
                EXPECT_LE(r, qs::kMenuMargin + 2) << "Benchmark All is the widest of its menu";
            }
        }
        ASSERT_GE(panelLeft, 0) << "the menu's panel drawn";
        EXPECT_LE(left, qs::kMenuMargin + 1) << "the items begin at the margin";
        EXPECT_LE(right, qs::kMenuMargin + 2) << "the widest item ends at the margin";
        EXPECT_LE(std::abs(left - right), 2) << "the same margin at both sides";
    }
    EXPECT_TRUE(sawBenchmarkAll);
}

/* An app icon is drawn from its icon file's own image, pixel for pixel in the
 * Workbench palette, with its title below. */
TEST_F(ScreenTest, AppIconIsTheIconFilesImage)
{
    qvtest::IconParts parts;
    parts.width = 37;
    parts.height = 21;
    parts.render = qvtest::IconImage{37, 21, 2};
    const std::vector<uint8> bytes = qvtest::IconBytes(parts);
    qvtest::WriteBytes(tmp / "sys" / "Clients" / "quorvppc.info", bytes);
    ASSERT_NO_FATAL_FAILURE(OpenFromIcon());
    ASSERT_TRUE(desk().ClickIconifyGadget(kMain));
    Serve();
    Draw();

    const qs::Spot* icon = screen.FindSpot(qs::SpotKind::AppIcon, "quorv");
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->width, 37);
    ASSERT_EQ(icon->height, 21);
    // The planes follow the 78-byte header and the 20-byte image header: two
    // planes of 21 rows of three words.
    constexpr std::size_t kPlanes = 78 + 20, kRow = 6, kPlane = kRow * 21;
    ASSERT_GE(bytes.size(), kPlanes + 2 * kPlane);
    int wrong = 0;
    std::set<uint32_t> seen;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            int pen = 0;
            for (int p = 0; p < 2; ++p)
                pen |= ((bytes[kPlanes + p * kPlane + y * kRow + x / 8] >> (7 - x % 8)) & 1) << p;
            seen.insert(qs::kWorkbenchPens[pen]);
            wrong += screen.At(icon->x + x, icon->y + y) != qs::kWorkbenchPens[pen];
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(seen.size(), 4u) << "all four pens are in the image";
    EXPECT_TRUE(Has(qs::kBlack, {icon->x - 8, icon->y + icon->height + 1, icon->width + 16, 10})) << "its title";
}

/* The demo client's icon, as the build writes it from its picture: read by
 * icon.library (GetDiskObject), its app icon is drawn pixel for pixel as the
 * picture has it, a drawing in all four pens and no plain box; selected, in
 * the complement pens. */
TEST_F(ScreenTest, TheDemoIconIsItsPicture)
{
#ifndef QV_DEMO_ICON
    GTEST_SKIP() << "the build writes no demo icon here";
#else
    const qvtest::IconPicture picture = qvtest::ReadPicture(QV_DEMO_PICTURE);
    ASSERT_EQ(picture.width, 48);
    ASSERT_EQ(picture.height, 22);
    std::filesystem::create_directories(tmp / "sys" / "Clients");
    std::filesystem::copy_file(QV_DEMO_ICON, tmp / "sys" / "Clients" / "quorvppc.info",
                               std::filesystem::copy_options::overwrite_existing);
    LibHandle<IconIFace> icon(IExec, "icon.library", 53);
    struct DiskObject* d = icon->GetDiskObject("SYS:Clients/quorvppc");
    ASSERT_TRUE(d);
    auto* render = d->do_GadgetRender;
    auto* select = d->do_SelectRender;
    ASSERT_TRUE(render && select);
    EXPECT_EQ(render->Width, 48);
    EXPECT_EQ(render->Height, 22);
    EXPECT_EQ(render->Depth, 2);
    // The image's pens, as the planes give them.
    auto pen = [](const struct Image* im, int x, int y) {
        const int words = (im->Width + 15) / 16;
        int p = 0;
        for (int plane = 0; plane < im->Depth; ++plane)
            p |= ((im->ImageData[(plane * im->Height + y) * words + x / 16] >> (15 - x % 16)) & 1) << plane;
        return p;
    };
    int wrongRender = 0, wrongSelect = 0;
    std::set<int> pens;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 48; ++x) {
            const int want = picture.pens[static_cast<std::size_t>(y) * 48 + x];
            wrongRender += pen(render, x, y) != want;
            wrongSelect += pen(select, x, y) != (want ^ 3);
            pens.insert(want);
        }
    EXPECT_EQ(wrongRender, 0) << "the image is the picture";
    EXPECT_EQ(wrongSelect, 0) << "the selected image its complement";
    icon->FreeDiskObject(d);
    EXPECT_EQ(pens.size(), 4u) << "drawn in all four pens";
    // No plain box: rows inside it differ from one another and within themselves.
    std::set<std::vector<uint8>> rows;
    int changes = 0;
    for (int y = 1; y < 21; ++y) {
        const auto row = picture.pens.begin() + y * 48;
        rows.insert(std::vector<uint8>(row, row + 48));
        for (int x = 1; x < 48; ++x)
            changes += row[x] != row[x - 1];
    }
    EXPECT_GE(rows.size(), 8u);
    EXPECT_GE(changes, 100);

    // As the app icon of a client started from it, on the screen.
    ASSERT_NO_FATAL_FAILURE(OpenFromIcon());
    EXPECT_FALSE(MainWindow()) << "HIDE among its tool types: the app icon alone";
    Draw();
    const qs::Spot* shown = screen.FindSpot(qs::SpotKind::AppIcon, "quorv");
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 48);
    int wrong = 0;
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 48; ++x)
            wrong += screen.At(shown->x + x, shown->y + y) !=
                     qs::kWorkbenchPens[picture.pens[static_cast<std::size_t>(y) * 48 + x]];
    EXPECT_EQ(wrong, 0) << "the app icon drawn as its picture";
#endif
}

/* The About requester: a window of its own over the main one, which it
 * makes inactive, its text and its button drawn raised. */
TEST_F(ScreenTest, AboutRequesterIsAWindowOfItsOwn)
{
    Build();
    ASSERT_TRUE(desk().PickMenu(kMain, 0, 6));
    auto served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    ASSERT_TRUE(desk().WaitForRequester(30000));
    Draw();
    auto main = MainWindow().value();
    const qs::Spot* button = screen.FindSpot(qs::SpotKind::ReqButton, "_Moo!");
    ASSERT_TRUE(button);
    Box b{button->x, button->y, button->width, button->height};
    EXPECT_EQ(screen.At(b.x + 2, b.y), qs::kWhite) << "raised: light above";
    EXPECT_EQ(screen.At(b.x + 2, b.y + b.h - 1), qs::kBlack) << "dark below";
    EXPECT_TRUE(Has(qs::kBlack, {b.x + 2, b.y + 2, b.w - 4, b.h - 4})) << "its text";
    // Nine lines of text above the button, within the main window's width.
    int lines = 0;
    for (int y = main.top; y < b.y; ++y)
        lines += Has(qs::kBlack, {b.x - 150, y, 300 + b.w, 1});
    EXPECT_GT(lines, 9 * 4);
    EXPECT_TRUE(Has(qs::kBlue, {b.x, main.top, b.w, b.y - main.top}))
        << "above its text its own title bar, the active window's, in the fill pen";
    const qs::Spot* bar = screen.FindSpot(qs::SpotKind::TitleBar, kMain);
    ASSERT_TRUE(bar);
    EXPECT_EQ(screen.At(bar->x + 1, main.top + 3), qs::kGrey) << "the main window is not the active one";
    ASSERT_TRUE(desk().AnswerRequester(0));
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

/* A gadget's text fits its gadget at every font the preferences name: the
 * font field shows the name whole while it fits, else cut with the mark, the
 * size after it always whole; nothing of it is drawn past the field, and the
 * groups' columns stay where they were. */
TEST_F(ScreenTest, GadgetTextsAreCutWithAMarkInsideTheirGadgets)
{
    Build();
    struct Case {
        const char* font;
        int size;
        const char* shown; // the field's text, or its end where it is cut
        bool cut;
    } cases[] = {
        {"topaz.font", 8, "topaz 8", false},
        {"DejaVu Sans Mono.font", 13, "... 13", true},
        {"DejaVu Sans Mono.font", 100, "... 100", true},
    };
    std::optional<int> hideLeft;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + std::string(" ") + std::to_string(c.size));
        if (std::string(c.font) != "topaz.font")
            PickConsoleFont(c.font, c.size);
        ASSERT_TRUE(desk().PickMenu(kMain, 3, 0));
        Serve();
        Draw();
        const auto prefs = desk().FindWindow(kPrefs).value();
        const host::GadgetView* field = nullptr;
        for (const host::GadgetView& g : prefs.gadgets)
            if (g.kind == host::GadgetKind::GetFont)
                field = &g;
        ASSERT_TRUE(field);
        const Box box = OnScreen(prefs, field->box);
        // The field: right of the label, left of its button of 18 pixels.
        const qs::Spot* text = nullptr;
        for (const qs::Spot& sp : screen.spots())
            if (sp.kind == qs::SpotKind::GadgetText && sp.y >= box.y && sp.y < box.y + box.h && sp.x > box.x + 8 &&
                sp.x < box.x + box.w)
                text = &sp;
        ASSERT_TRUE(text) << "the field's text drawn";
        const std::string shown = text->text;
        if (c.cut) {
            ASSERT_GE(shown.size(), std::strlen(c.shown));
            EXPECT_EQ(shown.substr(shown.size() - std::strlen(c.shown)), c.shown) << shown;
            EXPECT_EQ(shown.find("DejaVu"), 0u) << "the name's start: " << shown;
        } else {
            EXPECT_EQ(shown, c.shown);
        }
        const int fieldEnd = box.x + box.w - 18;
        EXPECT_LE(text->x + text->width, fieldEnd - 2) << "inside the field";
        const int after = text->x + text->width;
        EXPECT_EQ(Count(qs::kBlack, {after, box.y + 2, fieldEnd - 1 - after, box.h - 4}), 0)
            << "no ink past the text, inside the field";
        EXPECT_GT(Count(qs::kBlack, {text->x, box.y + 2, text->width, box.h - 4}), 8 * static_cast<int>(shown.size()))
            << "the text is drawn";
        // The Hide group stays where it was.
        for (const host::GroupView& g : prefs.groups)
            if (g.title == "Hide") {
                if (!hideLeft)
                    hideLeft = g.box.left;
                EXPECT_EQ(g.box.left, *hideLeft) << "the Hide column stays";
            }
        ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Cancel"));
        Serve();
        ASSERT_FALSE(desk().FindWindow(kPrefs));
    }
}

/* A disabled gadget is ghosted: a pattern of dots over its face, which an
 * enabled one beside it has none of. Built by a program of its own, as the
 * library builds its windows. */
TEST_F(ScreenTest, DisabledGadgetIsGhosted)
{
    LibHandle<IntuitionIFace> in(IExec, "intuition.library", 36);
    LibHandle<ClassIFace> window(IExec, "window.class", 0), layout(IExec, "gadgets/layout.gadget", 0),
        button(IExec, "gadgets/button.gadget", 0);
    ASSERT_TRUE(in.iface && window.iface && layout.iface && button.iface);
    struct MsgPort* port = IExec->CreateMsgPort();
    ASSERT_NE(port, nullptr);
    auto* off = in.iface->NewObject(button.iface->GetClass(), nullptr, GA_Text, "_Off", GA_Disabled, TRUE, TAG_END);
    auto* on = in.iface->NewObject(button.iface->GetClass(), nullptr, GA_Text, "_On", TAG_END);
    auto* root = in.iface->NewObject(layout.iface->GetClass(), nullptr, LAYOUT_AddChild, off, LAYOUT_AddChild, on,
                                     TAG_END);
    auto* win = in.iface->NewObject(window.iface->GetClass(), nullptr, WA_Title, "Ghosts", WINDOW_SharedPort, port,
                                    WINDOW_Layout, root, WA_InnerWidth, 200, WA_InnerHeight, 30, TAG_END);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(in.iface->IDoMethod(win, WM_OPEN), 0u);
    Draw();
    auto w = desk().FindWindow("Ghosts").value();
    ASSERT_EQ(w.gadgets.size(), 2u);
    for (const host::GadgetView& g : w.gadgets) {
        SCOPED_TRACE(g.text);
        // The face beside the text, inside the bevel.
        Box face = OnScreen(w, g.box);
        face = {face.x + 2, face.y + 2, 6, face.h - 4};
        EXPECT_EQ(Has(qs::kBlack, face), g.disabled);
        EXPECT_EQ(Has(qs::kGrey, face), true) << "dots, not a fill";
    }
    EXPECT_TRUE(w.gadgets[0].disabled);
    in.iface->DisposeObject(win);
    IExec->DeleteMsgPort(port);
}

/* The picture is the screen at its pixel size. */
TEST_F(ScreenTest, PictureIsTheScreenAtItsSize)
{
    desk().SetScreen({"topaz.font", 8, 640, 480, "Workbench Screen"});
    Build();
    std::string path = (tmp / "screen.png").string(), why;
    ASSERT_TRUE(qs::WriteScreenPicture(desk(), path, &why)) << why;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 640);
    EXPECT_EQ(cairo_image_surface_get_height(png), 480);
    cairo_surface_destroy(png);
    EXPECT_FALSE(qs::WriteScreenPicture(desk(), (tmp / "no" / "such" / "dir.png").string(), &why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
}

} // namespace
