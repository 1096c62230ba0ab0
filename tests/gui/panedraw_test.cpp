/* Panes drawn while their clients fill them: a line's detach and attach take
 * no lock, so what the desktop shows at any moment must still be whole lines
 * of the list as it was, and the last line must be announced and shown. */
#include "GuiFixture.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kWin = "Quorvia client";

struct PaneDrawTest : TwoClientsTest {
    /* Lines "<prefix> n", n from 1 to count, from the client's task. */
    static std::future<void> Fill(ClientTask& c, uint32 cpu, const std::string& prefix, int count)
    {
        return c.Start([&c, cpu, prefix, count] {
            for (int n = 1; n <= count; ++n)
                c.IGui->GuiConsoleOut(cpu, (prefix + " " + std::to_string(n)).c_str(), 0);
        });
    }
    /* The number of a row "<prefix> n", or -1 for anything else. */
    static long NumberOf(const std::string& row, const std::string& prefix)
    {
        if (row.compare(0, prefix.size() + 1, prefix + " ") != 0)
            return -1;
        char* end = nullptr;
        long n = std::strtol(row.c_str() + prefix.size() + 1, &end, 10);
        return *end == '\0' ? n : -1;
    }
};

/* Both panes filling at full speed with a short limit (the oldest node freed
 * with each line) while the desktop is drawn again and again: every view
 * shows consecutive lines of its own client, never a freed or half-linked
 * node (the address checker's build finds those), and at the end each pane
 * shows its last line with the view at the end. */
TEST_F(PaneDrawTest, ViewsDrawnWhileBothPanesFillShowWholeListsAndEndAtTheLastLine)
{
    WritePrefs(0, 0, 535, 160, 2, 5, 0x1E, "topaz.font");
    ASSERT_NE(c68k->Open(GUI_CPU_68K), 0u);
    ASSERT_NE(cppc->Open(GUI_CPU_PPC), 0u);
    constexpr int kLines = 4000;
    auto a = Fill(*c68k, GUI_CPU_68K, "m68k", kLines);
    auto b = Fill(*cppc, GUI_CPU_PPC, "ppc", kLines);
    const std::string prefixes[] = {"m68k", "ppc"};
    int views = 0, withRows = 0;
    auto done = [&] {
        return a.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
               b.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    while (!done()) {
        auto w = MainWindow();
        ASSERT_TRUE(w.has_value());
        ++views;
        for (size_t i = 0; i < w->panes.size() && i < 2; ++i) {
            const host::PaneView& p = w->panes[i];
            EXPECT_LE(p.rows.size(), 5u);
            long last = 0;
            for (const std::string& row : p.rows) {
                const long n = NumberOf(row, prefixes[i]);
                ASSERT_GT(n, 0) << "pane " << i << " shows \"" << row << "\"";
                if (last != 0) {
                    ASSERT_EQ(n, last + 1) << "pane " << i << ": rows not of one list";
                }
                last = n;
            }
            withRows += !p.rows.empty();
        }
    }
    a.get();
    b.get();
    EXPECT_GT(views, 0);
    auto w = MainWindow();
    ASSERT_TRUE(w.has_value());
    ASSERT_EQ(w->panes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const host::PaneView& p = w->panes[i];
        ASSERT_FALSE(p.rows.empty());
        EXPECT_EQ(p.rows.back(), prefixes[i] + " " + std::to_string(kLines));
        EXPECT_EQ(p.total, 5u);
        EXPECT_EQ(p.top + p.visible >= p.total, true) << "the view followed the end";
    }
    cppc->Close();
    c68k->Close();
}

/* A shown line is announced (those who draw the desktop wake for it); the
 * rows that fit, kept from the last layout, follow a window sized while the
 * lines come: after the last line the view shows as many rows as the new box
 * holds, at the end. */
TEST_F(PaneDrawTest, EachShownLineIsAnnouncedAndTheRowsFollowASizedWindow)
{
    WritePrefs(0, 0, 535, 160, 2, 200, 0x1E, "topaz.font");
    ASSERT_NE(cppc->Open(GUI_CPU_PPC), 0u);
    for (int n = 1; n <= 50; ++n) {
        const unsigned long seen = desk().Changes();
        cppc->ConsoleOut(GUI_CPU_PPC, ("ppc " + std::to_string(n)).c_str());
        ASSERT_NE(desk().Changes(), seen) << "line " << n << " was not announced";
    }
    const host::PaneView before = MainWindow().value().panes.at(0);
    ASSERT_GT(before.visible, 4u);
    struct Size {
        int width, height;
    } const sizes[] = {{535, 100}, {535, 300}, {400, 60}};
    int n = 50;
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.height);
        auto lines = Fill(*cppc, GUI_CPU_PPC, "more", 300);
        ASSERT_TRUE(desk().SizeWindow(kWin, s.width, s.height));
        lines.get();
        cppc->ConsoleOut(GUI_CPU_PPC, ("ppc " + std::to_string(++n)).c_str());
        const host::WindowView w = MainWindow().value();
        const host::PaneView& p = w.panes.at(0);
        const int rowsInBox = (p.box.height - 4 - (p.titlesShown ? p.rowHeight : 0)) / p.rowHeight;
        EXPECT_EQ(p.visible, static_cast<uint32>(std::max(rowsInBox, 0)));
        EXPECT_EQ(p.rows.size(), std::min<size_t>(p.visible, p.total));
        EXPECT_EQ(p.top + p.visible, p.total) << "at the end";
        ASSERT_FALSE(p.rows.empty());
        EXPECT_EQ(p.rows.back(), "ppc " + std::to_string(n));
    }
    cppc->Close();
}

} // namespace
