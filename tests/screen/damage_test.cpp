/* The pixel screen kept between Draws: each Draw repaints only what changed
 * since the last one, and says where. Checked against a screen drawn whole
 * from the same views, pixel for pixel, after each of a run of changes, and
 * by where the damage of one console line lies. */
#include "GuiFixture.h"

#include <damage.h>
#include <screen.h>

#include <sstream>

namespace {

constexpr const char* kMain = "Quorvia client";
constexpr const char* kPrefs = "GUI Preferences";

bool Within(const qs::Rect& inner, const qs::Rect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(const std::vector<qs::Rect>& rects)
{
    std::ostringstream out;
    for (const qs::Rect& r : rects)
        out << " [" << r.x << "," << r.y << " " << r.width << "x" << r.height << "]";
    return out.str();
}

struct DamageTest : OwnerTest {
    void Lines(int from, int to)
    {
        owner->Run([&] {
            for (int n = from; n <= to; ++n)
                owner->IGui->GuiConsoleOut(GUI_CPU_PPC, ("line " + std::to_string(n)).c_str(), 0);
            return 0;
        });
    }
    void Draw(qs::Held held = {})
    {
        std::string why;
        ASSERT_TRUE(screen.Draw(desk(), held, &why)) << why;
    }
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                out.push_back(screen.At(x, y));
        return out;
    }
    /* Draws incrementally, then the same views on a screen of its own, and
     * says where the two differ, or where a pixel changed outside the
     * damage: empty when neither. */
    std::string DrawAndCompare(const std::string& step, qs::Held held = {})
    {
        std::string why;
        const std::vector<uint32_t> before = Pixels();
        const int oldWidth = screen.width(), oldHeight = screen.height();
        if (!screen.Draw(desk(), held, &why))
            return step + ": " + why;
        if (screen.width() == oldWidth && screen.height() == oldHeight) {
            const std::vector<uint32_t> after = Pixels();
            int outside = 0;
            for (std::size_t i = 0; i < after.size(); ++i) {
                const int x = static_cast<int>(i) % oldWidth, y = static_cast<int>(i) / oldWidth;
                bool in = false;
                for (const qs::Rect& r : screen.damage())
                    in = in || Within({x, y, 1, 1}, r);
                outside += after[i] != before[i] && !in;
            }
            if (outside > 0)
                return step + ": " + std::to_string(outside) + " pixels changed outside the damage" +
                       Describe(screen.damage());
        }
        qs::PixelScreen whole;
        if (!whole.Draw(desk(), held, &why))
            return step + ": " + why;
        if (whole.width() != screen.width() || whole.height() != screen.height())
            return step + ": sizes differ";
        int wrong = 0, fx = -1, fy = -1;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                if (whole.At(x, y) != screen.At(x, y) && wrong++ == 0)
                    fx = x, fy = y;
        if (wrong == 0)
            return {};
        return step + ": " + std::to_string(wrong) + " pixels differ, the first at " + std::to_string(fx) + "," +
               std::to_string(fy) + "; damage" + Describe(screen.damage());
    }
    qs::Rect PaneBox(std::size_t pane = 0)
    {
        auto w = MainWindow().value();
        const host::PaneView& p = w.panes.at(pane);
        return {w.left + p.box.left, w.top + p.box.top, p.box.width, p.box.height};
    }

    qs::PixelScreen screen;
};

/* A run of changes of every kind the screen shows, each drawn on the kept
 * surface: after each, it is what a screen drawn whole shows, and the
 * change was drawn (damage), not skipped. */
TEST_F(DamageTest, KeptSurfaceEqualsAWholeDrawAfterEachChange)
{
    std::vector<std::string> faults;
    auto step = [&](const std::string& what, const std::function<void()>& change, qs::Held held = {}) {
        change();
        std::string fault = DrawAndCompare(what, held);
        if (!fault.empty())
            faults.push_back(fault);
        if (screen.damage().empty())
            faults.push_back(what + ": nothing redrawn");
    };
    step("first draw", [] {});
    step("a console line", [&] { Lines(1, 1); });
    step("the pane filled past its rows", [&] { Lines(2, 59); });
    step("scrolled to the top", [&] { ASSERT_TRUE(desk().ScrollPane(kMain, 0, 0)); });
    step("scrolled to the middle", [&] { ASSERT_TRUE(desk().ScrollPane(kMain, 0, 25)); });
    step("a line added while scrolled back", [&] { Lines(60, 60); });
    step("a menu opened", [] {}, {0, -1});
    step("an item under the pointer", [] {}, {0, 2});
    step("the next menu", [] {}, {2, 1});
    step("a line under the open menu", [&] {
        ASSERT_TRUE(desk().ScrollPaneToEnd(kMain, 0));
        Lines(61, 61);
    }, {2, 1});
    step("the menu closed", [] {});
    step("the window made smaller", [&] { ASSERT_TRUE(desk().SizeWindow(kMain, 400, 120)); });
    step("the window moved", [&] { ASSERT_TRUE(desk().MoveWindow(kMain, 120, 70)); });
    step("the window moved onto the screen's bar", [&] { ASSERT_TRUE(desk().MoveWindow(kMain, 10, 0)); });
    step("the preferences opened", [&] {
        ASSERT_TRUE(desk().PickMenu(kMain, 3, 0));
        Serve();
    });
    step("the preferences moved over the main window", [&] { ASSERT_TRUE(desk().MoveWindow(kPrefs, 40, 30)); });
    step("a line under the preferences", [&] { Lines(62, 63); });
    step("the main window raised", [&] { ASSERT_TRUE(desk().ClickDepthGadget(kMain)); });
    step("the main window made active", [&] { ASSERT_TRUE(desk().ClickIntoWindow(kMain)); });
    step("the preferences closed", [&] {
        ASSERT_TRUE(desk().ClickCloseGadget(kPrefs));
        Serve();
    });
    std::future<void> served;
    step("the About requester", [&] {
        ASSERT_TRUE(desk().PickMenu(kMain, 0, 6));
        served = owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
        ASSERT_TRUE(desk().WaitForRequester(30000));
    });
    step("the About requester answered", [&] {
        ASSERT_TRUE(desk().AnswerRequester(0));
        ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    });
    step("iconified: the app icon", [&] {
        ASSERT_TRUE(desk().ClickIconifyGadget(kMain));
        Serve();
        ASSERT_FALSE(desk().AppIcons().empty());
        ASSERT_FALSE(MainWindow());
    });
    step("opened again from the app icon", [&] {
        ASSERT_TRUE(desk().OpenAppIcon("quorv"));
        Serve();
        ASSERT_TRUE(MainWindow());
        ASSERT_TRUE(desk().AppIcons().empty());
    });
    step("a line after the window came back", [&] { Lines(64, 64); });
    // Ghosting alone changes: the 68K client's menu, held, is disabled until that client comes.
    step("the 68K client's menu held", [] {}, {1, -1});
    std::unique_ptr<ClientTask> other = std::make_unique<ClientTask>(*sys, "68K client");
    step("the 68K client came", [&] {
        ASSERT_FALSE(MainWindow().value().menus.at(1).enabled);
        ASSERT_NE(other->Open(GUI_CPU_68K, nullptr, "68K client 1.0"), 0u);
        ASSERT_TRUE(MainWindow().value().menus.at(1).enabled);
    }, {1, -1});
    other->Close();
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

/* A line added to a shown pane redraws that pane and nothing else: only the
 * new row while the pane has room, its rows and scroller once they move. */
TEST_F(DamageTest, ConsoleLineDamagesOnlyItsPane)
{
    Lines(1, 3);
    Draw();
    ASSERT_EQ(screen.damage().size(), 1u);
    EXPECT_EQ(screen.damage()[0].width, screen.width()) << "the first Draw paints the whole surface";
    EXPECT_EQ(screen.damage()[0].height, screen.height());

    Lines(4, 4);
    Draw();
    auto w = MainWindow().value();
    const host::PaneView& p = w.panes.at(0);
    ASSERT_LT(p.total, p.visible) << "room for more rows";
    // The fourth row's cells: below the column titles and three rows.
    const int rowTop = w.top + p.box.top + 2 + (p.titlesShown ? p.rowHeight : 0) + 3 * p.rowHeight;
    const qs::Rect row{w.left + p.box.left, rowTop, p.box.width - qs::kScrollerWidth, p.rowHeight};
    ASSERT_EQ(screen.damage().size(), 1u) << Describe(screen.damage());
    EXPECT_TRUE(Within(screen.damage()[0], row)) << "only the new row:" << Describe(screen.damage());

    Lines(5, 80); // past the pane's rows: each line moves them all
    Draw();
    Lines(81, 81);
    Draw();
    ASSERT_FALSE(screen.damage().empty());
    long area = 0;
    for (const qs::Rect& r : screen.damage()) {
        EXPECT_TRUE(Within(r, PaneBox())) << "within the pane:" << Describe(screen.damage());
        area += long(r.width) * r.height;
    }
    EXPECT_LT(area, long(PaneBox().width) * PaneBox().height) << "not even the whole pane: its frame stays";
}

/* A line added to a full pane moves every row up by one: the rows that stay
 * in view are copied to their new places, and only the row that came in (and
 * the scroller) is painted; what is shown is what a whole Draw shows. A row
 * is moved by its whole note, its text included: one written over in place
 * is not taken for the row below it moved up. */
TEST_F(DamageTest, RowsMovedByALineAreCopiedNotRepainted)
{
    Lines(1, 80);
    Draw();
    for (int next = 81; next < 84; ++next) {
        SCOPED_TRACE(next);
        Lines(next, next);
        Draw();
        auto w = MainWindow().value();
        const host::PaneView& p = w.panes.at(0);
        ASSERT_GE(p.total, p.visible + 1) << "the pane is full";
        ASSERT_GE(p.rows.size(), 2u);
        // The rows above the last, which were all in view before, one lower.
        const int firstRow = w.top + p.box.top + 2 + (p.titlesShown ? p.rowHeight : 0);
        const qs::Rect moved{w.left + p.box.left + 2, firstRow, p.box.width - 4 - qs::kScrollerWidth,
                             static_cast<int>(p.rows.size() - 1) * p.rowHeight};
        long painted = 0;
        for (const qs::Rect& r : screen.repainted()) {
            const int top = std::max(r.y, moved.y), bottom = std::min(r.y + r.height, moved.y + moved.height);
            const int left = std::max(r.x, moved.x), right = std::min(r.x + r.width, moved.x + moved.width);
            if (bottom > top && right > left)
                painted += long(bottom - top) * (right - left);
        }
        EXPECT_EQ(painted, 0) << "the rows that moved were copied, not painted: repainted"
                              << Describe(screen.repainted()) << ", damage" << Describe(screen.damage());
        bool copied = false;
        for (const qs::Rect& r : screen.damage())
            copied = copied || Within(moved, r);
        EXPECT_TRUE(copied) << "their pixels changed: the damage holds them" << Describe(screen.damage());
        EXPECT_EQ(DrawAndCompare("after the copy"), "");
    }
    // The last row written over with a text of its length: every row's box is
    // the one below's, but only their texts tell that nothing moved.
    owner->ConsoleOut(GUI_CPU_PPC, "LINE 83", 1);
    EXPECT_EQ(DrawAndCompare("the last row written over"), "");
    EXPECT_EQ(MainWindow().value().panes.at(0).rows.back(), "LINE 83");
}

/* Nothing changed, nothing drawn; Invalidate and a new size draw it all. */
TEST_F(DamageTest, NoChangeNoDamage)
{
    // A pane full of one line, as if each row were the one below it.
    for (int n = 0; n < 40; ++n)
        owner->ConsoleOut(GUI_CPU_PPC, "the same");
    Draw();
    Draw();
    EXPECT_TRUE(screen.damage().empty()) << Describe(screen.damage());
    Draw({0, 1});
    ASSERT_FALSE(screen.damage().empty()) << "the menu";
    Draw({0, 1});
    EXPECT_TRUE(screen.damage().empty()) << "the same menu held" << Describe(screen.damage());

    screen.Invalidate();
    Draw({0, 1});
    ASSERT_EQ(screen.damage().size(), 1u);
    EXPECT_EQ(long(screen.damage()[0].width) * screen.damage()[0].height, long(screen.width()) * screen.height());
    Draw({0, 1});
    EXPECT_TRUE(screen.damage().empty());

    desk().SetScreen({"topaz.font", 8, 640, 480, "Workbench Screen"});
    Draw({0, 1});
    ASSERT_EQ(screen.width(), 640);
    ASSERT_EQ(screen.damage().size(), 1u);
    EXPECT_EQ(screen.damage()[0].width, 640);
    EXPECT_EQ(screen.damage()[0].height, 480);
}


/* The damage engine on draw lists made by hand: a pane whose rows are what
 * a scene gives them, over its ground, on a 200x200 surface. */
struct PaneList {
    int pitch = 10;
    std::vector<qs::Command> rows; // one command a row, at the row's top
    qs::Command::Op op = qs::Command::Op::Text;
    qs::DrawList Make() const
    {
        qs::DrawList l;
        const qs::Rect band{10, 20, 100, pitch * static_cast<int>(rows.size())};
        l.Enter('s', 0);
        l.Enter('p', 0);
        l.Add({qs::Command::Op::Fill, qs::kGrey, {8, 18, 104, band.height + 4}, 0, 0, {}});
        for (std::size_t j = 0; j < rows.size(); ++j) {
            l.Enter('r', j);
            qs::Command c = rows[j];
            c.box.y = band.y + static_cast<int>(j) * pitch;
            l.Add(c);
            l.Leave();
        }
        l.SetBand({band, pitch, rows.size()});
        l.Leave();
        l.Leave();
        return l;
    }
};

qs::Command Row(const std::string& text, int face = 1, qs::Command::Op op = qs::Command::Op::Text)
{
    if (op != qs::Command::Op::Text)
        return {op, qs::kBlack, {12, 0, 8 * static_cast<int>(text.size()), 8}, 0, 0, {}};
    return {op, qs::kBlack, {12, 0, 8 * static_cast<int>(text.size()), 8}, 8, face, text};
}

/* What each change of a pane's rows costs: which rows are painted, and
 * whether the rest are moved (by how much) or left as they are. */
TEST(DamageEngine, RowsChangedMovedOrKept)
{
    using Op = qs::Command::Op;
    struct Case {
        const char* what;
        PaneList then, now;
        std::vector<int> moves;    // each move's dy
        std::vector<int> repaints; // the rows whose boxes are painted, in order
    };
    const std::vector<Case> cases = {
        {"nothing changed", {10, {Row("a"), Row("b"), Row("c")}}, {10, {Row("a"), Row("b"), Row("c")}}, {}, {}},
        {"a line added: up by a row", {10, {Row("a"), Row("b"), Row("c")}}, {10, {Row("b"), Row("c"), Row("d")}},
         {-10}, {2}},
        {"scrolled back: down by a row", {10, {Row("b"), Row("c"), Row("d")}}, {10, {Row("a"), Row("b"), Row("c")}},
         {10}, {0}},
        {"the last row written over", {10, {Row("a"), Row("b"), Row("c")}}, {10, {Row("a"), Row("b"), Row("x")}}, {},
         {2}},
        {"a row's face changed", {10, {Row("a"), Row("b"), Row("c")}}, {10, {Row("a"), Row("b", 2), Row("c")}}, {},
         {1}},
        // A ghost's checkerboard is the surface's own: moved by an odd pitch
        // its pixels are not the ones it had, so it is painted again.
        {"ghosts up by an odd pitch", {9, {Row("a", 0, Op::Ghost), Row("bb", 0, Op::Ghost), Row("c", 0, Op::Ghost)}},
         {9, {Row("bb", 0, Op::Ghost), Row("c", 0, Op::Ghost), Row("dd", 0, Op::Ghost)}}, {}, {0, 1, 2}},
        {"ghosts up by an even pitch", {10, {Row("a", 0, Op::Ghost), Row("bb", 0, Op::Ghost), Row("c", 0, Op::Ghost)}},
         {10, {Row("bb", 0, Op::Ghost), Row("c", 0, Op::Ghost), Row("dd", 0, Op::Ghost)}}, {-10}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qs::DrawList then = c.then.Make(), now = c.now.Make();
        const qs::Damage d = qs::Compare(now.elements(), then.elements(), 200, 200);
        std::vector<int> moves;
        for (const qs::Move& m : d.moves)
            moves.push_back(m.dy);
        EXPECT_EQ(moves, c.moves);
        // Each row's box, then or now, painted or not.
        std::vector<int> painted;
        for (std::size_t j = 0; j < c.now.rows.size(); ++j) {
            const int y = 20 + static_cast<int>(j) * c.now.pitch;
            bool hit = false;
            for (const qs::Rect& r : d.repaint)
                hit = hit || qs::Meet(r, {12, y, 8, 8});
            if (hit)
                painted.push_back(static_cast<int>(j));
        }
        EXPECT_EQ(painted, c.repaints) << Describe(d.repaint);
    }
}

} // namespace
