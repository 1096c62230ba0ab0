/* The window's layout as it changes while the window is shown: a pane comes
 * with the second client and goes with a client that leaves, the column
 * titles go. The toolkit
 * keeps each gadget where its last layout put it, as the platform's does, so
 * a change the library does not have laid out again shows on the screen as
 * panes in their old places (a new one in none), or as many rows as fitted
 * before. Each case draws the screen
 * after the change and then once more after the window is laid out afresh (a
 * person lets go of the size gadget where it was): the two must be the same
 * pixels, each pane drawn inside the box the fresh layout gives it. */
#include "GuiFixture.h"

#include <screen.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kMain = "Quorvia client";
constexpr const char* kPrefs = "GUI Preferences";

struct Drawn {
    std::vector<uint32_t> pixels; // row by row
    std::vector<qs::Spot> scrollers;
    int width = 0;
};

struct Case;

struct LayoutChangeTest : GuiTest, ::testing::WithParamInterface<const Case*> {
    void SetUp() override
    {
        GuiTest::SetUp();
        ppc = std::make_unique<ClientTask>(*sys, "PPC client");
        m68k = std::make_unique<ClientTask>(*sys, "68K client");
    }
    void TearDown() override
    {
        if (m68kOpen)
            m68k->Close();
        if (ppcOpen)
            ppc->Close();
        ppc.reset();
        m68k.reset();
        GuiTest::TearDown();
    }
    void Open(bool ppcClient, int lines = 1)
    {
        ClientTask& c = ppcClient ? *ppc : *m68k;
        uint32 mask = c.Open(ppcClient ? GUI_CPU_PPC : GUI_CPU_68K, nullptr, ppcClient ? "PPC 1.0" : "68K 1.0");
        ASSERT_NE(mask, 0u);
        (ppcClient ? ppcOpen : m68kOpen) = true;
        (ppcClient ? ppcMask : m68kMask) = mask;
        for (int i = 0; i < lines; ++i)
            c.ConsoleOut(ppcClient ? GUI_CPU_PPC : GUI_CPU_68K, ppcClient ? "a PowerPC line" : "a 68K line");
    }
    /* The PPC client, owner, handles what came, as its loop does. */
    void Serve()
    {
        ppc->Run([&] { return ppc->IGui->GuiHandleMsgs(sys->IExec()->Wait(ppcMask)); });
    }
    /* A person clicks a gadget of the preferences; the owner serves the
     * gadgets that report their release. */
    void Press(std::string_view label)
    {
        const std::optional<host::WindowView> prefs = desk().FindWindow(kPrefs);
        ASSERT_TRUE(prefs.has_value());
        bool reports = false;
        for (const host::GadgetView& g : prefs->gadgets)
            if (g.text == label)
                reports = g.reportsRelease;
        ASSERT_TRUE(desk().ClickGadget(kPrefs, label)) << label;
        if (reports)
            Serve();
    }
    void Leave(bool ppcClient)
    {
        (ppcClient ? *ppc : *m68k).Close();
        (ppcClient ? ppcOpen : m68kOpen) = false;
    }
    Drawn Draw()
    {
        Drawn d;
        std::string why;
        EXPECT_TRUE(screen.Draw(desk(), {}, &why)) << why;
        d.width = screen.width();
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                d.pixels.push_back(screen.At(x, y));
        for (const qs::Spot& s : screen.spots())
            if (s.kind == qs::SpotKind::Scroller)
                d.scrollers.push_back(s);
        return d;
    }

    std::unique_ptr<ClientTask> ppc, m68k;
    bool ppcOpen = false, m68kOpen = false;
    uint32 ppcMask = 0, m68kMask = 0;
    qs::PixelScreen screen;
};

struct Case {
    const char* name;
    std::function<void(LayoutChangeTest&)> before; // the clients there first
    std::function<void(LayoutChangeTest&)> change; // while the window shows
    std::size_t panes;                             // after the change
    bool moves;                                    // the change moves a pane's edge
};

const Case kCases[] = {
    {"the 68K client comes as guest", [](LayoutChangeTest& t) { t.Open(true); },
     [](LayoutChangeTest& t) { t.Open(false); }, 2, true},
    {"the PPC client comes as guest", [](LayoutChangeTest& t) { t.Open(false); },
     [](LayoutChangeTest& t) { t.Open(true); }, 2, true},
    {"the guest leaves",
     [](LayoutChangeTest& t) {
         t.Open(true);
         t.Open(false);
     },
     [](LayoutChangeTest& t) { t.Leave(false); }, 1, true},
    {"the owner leaves and the guest takes over",
     [](LayoutChangeTest& t) {
         t.Open(true);
         t.Open(false);
     },
     [](LayoutChangeTest& t) { t.Leave(true); }, 1, true},
    // The panes keep their boxes; more rows fit in each, which the scroller shows.
    {"the column titles are turned off",
     [](LayoutChangeTest& t) {
         t.Open(true, 60);
         t.Open(false, 60);
     },
     [](LayoutChangeTest& t) {
         ASSERT_TRUE(t.desk().PickMenuItem(kMain, "Settings", "Preferences..."));
         t.Serve();
         t.Press("Show _CPU Tit_les");
         t.Press("_Use");
         ASSERT_FALSE(t.MainWindow().value().panes.at(0).titlesShown);
     },
     2, false},
};

TEST_P(LayoutChangeTest, PanesLieWhereTheLayoutPutsThem)
{
    const Case& c = *GetParam();
    {
        c.before(*this);
        const host::WindowView first = MainWindow().value();
        ASSERT_FALSE(first.panes.empty());
        c.change(*this);
        const Drawn changed = Draw();

        // Laid out afresh at the same size: where the layout puts each pane now.
        auto shown = MainWindow().value();
        ASSERT_TRUE(desk().SizeWindow(kMain, shown.innerWidth, shown.innerHeight));
        const host::WindowView fresh = MainWindow().value();
        ASSERT_EQ(fresh.panes.size(), c.panes);
        if (c.moves) {
            EXPECT_NE(fresh.panes[0].box.height, first.panes[0].box.height) << "the change moved the first pane's edge";
        }
        ASSERT_EQ(changed.scrollers.size(), c.panes) << "a scroller for each pane";
        for (std::size_t i = 0; i < c.panes; ++i) {
            SCOPED_TRACE("pane " + std::to_string(i));
            const host::ViewBox& b = fresh.panes[i].box;
            const int left = fresh.left + b.left, top = fresh.top + b.top;
            const qs::Spot& s = changed.scrollers[i];
            EXPECT_GE(s.x, left);
            EXPECT_GE(s.y, top);
            EXPECT_LE(s.x + s.width, left + b.width) << "the scroller inside the pane's box";
            EXPECT_LE(s.y + s.height, top + b.height);
            EXPECT_GE(s.y + s.height + 2 * qs::kArrowHeight, top + b.height - 4) << "down to its arrows at the foot";
        }
        const Drawn again = Draw();
        ASSERT_EQ(again.pixels.size(), changed.pixels.size());
        int differ = 0, firstX = -1, firstY = -1;
        for (std::size_t i = 0; i < changed.pixels.size(); ++i)
            if (changed.pixels[i] != again.pixels[i] && differ++ == 0) {
                firstX = static_cast<int>(i) % changed.width;
                firstY = static_cast<int>(i) / changed.width;
            }
        EXPECT_EQ(differ, 0) << "pixels other than those of the fresh layout, the first at " << firstX << ","
                             << firstY;
    }
}

void PrintTo(const Case* c, std::ostream* os) { *os << '"' << c->name << '"'; }

std::vector<const Case*> AllCases()
{
    std::vector<const Case*> all;
    for (const Case& c : kCases)
        all.push_back(&c);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Changes, LayoutChangeTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<const Case*>& info) {
                             std::string name;
                             bool start = true;
                             for (const char* p = info.param->name; *p; ++p) {
                                 const auto ch = static_cast<unsigned char>(*p);
                                 if (std::isalnum(ch))
                                     name += static_cast<char>(start ? std::toupper(ch) : ch);
                                 start = !std::isalnum(ch);
                             }
                             return name;
                         });

} // namespace
