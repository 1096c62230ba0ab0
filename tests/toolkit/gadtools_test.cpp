/* gadtools.library as programs use it: a menu strip built from a NewMenu table,
 * found and switched through Intuition, shown on the desktop, laid out, freed;
 * bad tables and foreign pointers refused. Driven as a client. */
#include "SystemFixture.h"

#include <classes/window.h>
#include <desktop/Desktop.h>
#include <interfaces/gadtools.h>
#include <interfaces/intuition.h>

#include <cstring>
#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The braces make the compiler refuse a value that would narrow. The pointer is only a tag: it is
// stored as user data and compared with another UD value, never followed.
#define UD(n) reinterpret_cast<APTR>(std::intptr_t{n})
#define TOGGLE (CHECKIT | MENUTOGGLE)

/* A strip like a real program's, with a sub-menu and a disabled item besides. */
const struct NewMenu kMenus[] = {
    {NM_TITLE, "Project", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Pause All", "P", TOGGLE, 0, UD(1)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Quit", "Q", 0, 0, UD(4)},
    {NM_TITLE, "68K Client", nullptr, NM_MENUDISABLED, 0, nullptr},
    {NM_ITEM, "Pause", nullptr, TOGGLE, 0, UD(6)},
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},
    {NM_ITEM, "Restart", nullptr, 0, 0, UD(7)},
    {NM_ITEM, "Flush", nullptr, NM_ITEMDISABLED, 0, UD(13)},
    {NM_TITLE, "Settings", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Preferences...", "S", 0, 0, UD(26)},
    {NM_ITEM, "Sort", nullptr, 0, 0, UD(30)},
    {NM_SUB, "By Name", nullptr, CHECKIT | CHECKED, 2, UD(31)},
    {NM_SUB, "By Size", nullptr, CHECKIT, 1, UD(32)},
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// The fixture opens both libraries and holds a lock on a public screen for the length of a test.
// Tests own the strips and visual infos they make and free them themselves.
struct GadToolsTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        gt.emplace(IExec, "gadtools.library", 36);
        in.emplace(IExec, "intuition.library", 36);
        // A fatal assertion here ends SetUp and keeps the test body from running, but TearDown
        // still runs, so it must cope with a half-built fixture.
        ASSERT_NE(gt->iface, nullptr);
        ASSERT_NE(in->iface, nullptr);
        IGadTools = gt->iface;
        IIntuition = in->iface;
        // A null name asks for the default public screen. The lock is given back in TearDown.
        screen = IIntuition->LockPubScreen(nullptr);
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override
    {
        // The screen is still null when SetUp stopped early. Unlocking goes through IIntuition, so
        // it has to come before the handle behind that pointer is reset.
        if (screen)
            IIntuition->UnlockPubScreen(nullptr, screen);
        in.reset();
        gt.reset();
        SystemTest::TearDown();
    }

    /* Builds the strip of a table from a copy whose labels are scribbled over
     * at once, so that every check also shows the strip kept labels of its own. */
    struct Menu* Create(const struct NewMenu* table)
    {
        // Both containers last only for this call. The table copy points into the strings, and a
        // deque keeps its elements in place as it grows; in a vector, short strings would move and
        // leave the copied entries with stale pointers.
        std::vector<struct NewMenu> copy;
        std::deque<std::string> labels;
        // The end entry is copied too before the loop stops, so a table must finish with NM_END or
        // the walk runs past it.
        for (const struct NewMenu* nm = table;; ++nm) {
            copy.push_back(*nm);
            // The pointer is taken by reference, so the copied entry itself is redirected to the
            // private string while the caller's table stays untouched.
            auto keep = [&](CONST_STRPTR& s) {
                // NM_BARLABEL is a special pointer value and not text, so it must be compared by
                // address and passed on as it is; making a string from it would read an invalid
                // address.
                if (s && s != NM_BARLABEL)
                    s = labels.emplace_back(s).c_str();
            };
            keep(copy.back().nm_Label);
            keep(copy.back().nm_CommKey);
            if (nm->nm_Type == NM_END)
                break;
        }
        struct Menu* strip = IGadTools->CreateMenusA(copy.data(), nullptr);
        // Writing the same number of characters reuses each string's buffer, so a borrowed pointer
        // would now read "####" where the table said "Quit".
        for (std::string& s : labels)
            s.assign(s.size(), '#');
        // The caller owns the strip and hands it back with FreeMenus. It may be null, so tests
        // assert on it first.
        return strip;
    }

    // Optional, because the handles can only be made in SetUp. The raw interface pointers below
    // are borrowed from them and are good only until the resets in TearDown.
    std::optional<LibHandle<GadToolsIFace>> gt;
    std::optional<LibHandle<IntuitionIFace>> in;
    GadToolsIFace* IGadTools = nullptr;
    IntuitionIFace* IIntuition = nullptr;
    struct Screen* screen = nullptr;
};

long Count(host::System& sys, const char* what) { return sys.counts().Get(what); }

/* A menu as a person sees it on the desktop, one line per title and item. */
std::vector<std::string> Lines(const std::vector<host::MenuView>& menus)
{
    // Only titles and their direct items are walked, so a sub-menu leaves no trace here: "Sort"
    // gives one plain line and "By Name" none.
    std::vector<std::string> out;
    for (const auto& m : menus) {
        out.push_back(m.title + (m.enabled ? "" : " (off)"));
        for (const auto& i : m.items) {
            std::string line = "  " + (i.bar ? std::string("---") : i.label);
            if (!i.key.empty())
                line += " [" + i.key + "]";
            // The check box appears only for checkable items, after the key, so an unchecked
            // "Pause All" with key P reads "  Pause All [P] [ ]".
            if (i.checkable)
                line += i.checked ? " [x]" : " [ ]";
            if (!i.enabled)
                line += " (off)";
            out.push_back(line);
        }
    }
    return out;
}

TEST_F(GadToolsTest, TheStripShowsOnTheDesktopAsTheTableDescribesIt)
{
    struct Menu* strip = Create(kMenus);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(Count(*sys, "MenuStrips"), 1);
    struct Object* win = IIntuition->NewObject(nullptr, "window.class", WA_Title, "Menus", WINDOW_MenuStrip, strip,
                                               TAG_END);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(IIntuition->IDoMethod(win, WM_OPEN), 0u);

    auto view = host::Desktop::Of(*sys).FindWindow("Menus");
    ASSERT_TRUE(view.has_value());
    EXPECT_TRUE(view->hasMenus);
    // The bars are expected to show as off although their table entries set no disabled flag.
    // "Pause" is not marked off inside the disabled "68K Client", since a title's state is
    // separate from its items'.
    std::vector<std::string> expected = {
        "Project",
        "  Pause All [P] [ ]",
        "  --- (off)",
        "  Quit [Q]",
        "68K Client (off)",
        "  Pause [ ]",
        "  --- (off)",
        "  Restart",
        "  Flush (off)",
        "Settings",
        "  Preferences... [S]",
        "  Sort",
    };
    EXPECT_EQ(Lines(view->menus), expected);

    // The window was given the strip's address, so it goes first; freeing the strip before it
    // would leave the window with a stale pointer.
    IIntuition->DisposeObject(win);
    IGadTools->FreeMenus(strip);
    EXPECT_EQ(Count(*sys, "MenuStrips"), 0);
}

TEST_F(GadToolsTest, ItemAddressFindsEachItemWithItsUserDataAndFlags)
{
    struct Menu* strip = Create(kMenus);
    ASSERT_NE(strip, nullptr);
    // Flags may hold other bits besides these, so the comparison is masked to those that follow
    // from the table.
    const uint16 kShown = ITEMTEXT | ITEMENABLED | COMMSEQ | CHECKIT | MENUTOGGLE | CHECKED;
    struct Case {
        // Menu, item and sub-item are packed from the low bits up in 5, 6 and 5 bits, counted from
        // 0. "By Size" is (2, 1, 1): 2 + 32 + 2048 = 2082.
        uint16 number;
        const char* label; // nullptr for a bar
        char key;
        uint16 flags;      // of those in kShown
        std::intptr_t userData;
        // One bit for each neighbour in the same list: "By Name" has 2, bit 1, which is "By Size",
        // and "By Size" has 1, bit 0, which is "By Name".
        int32 exclude;
    } cases[] = {
        {FULLMENUNUM(0, 0, NOSUB), "Pause All", 'P', ITEMTEXT | ITEMENABLED | COMMSEQ | TOGGLE, 1, 0},
        {FULLMENUNUM(0, 1, NOSUB), nullptr, 0, 0, 0, 0}, // bars are counted
        {FULLMENUNUM(0, 2, NOSUB), "Quit", 'Q', ITEMTEXT | ITEMENABLED | COMMSEQ, 4, 0},
        {FULLMENUNUM(1, 0, NOSUB), "Pause", 0, ITEMTEXT | ITEMENABLED | TOGGLE, 6, 0},
        {FULLMENUNUM(1, 3, NOSUB), "Flush", 0, ITEMTEXT, 13, 0},
        {FULLMENUNUM(2, 1, NOSUB), "Sort", 0, ITEMTEXT | ITEMENABLED, 30, 0},
        {FULLMENUNUM(2, 1, 0), "By Name", 0, ITEMTEXT | ITEMENABLED | CHECKIT | CHECKED, 31, 2},
        {FULLMENUNUM(2, 1, 1), "By Size", 0, ITEMTEXT | ITEMENABLED | CHECKIT, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        struct MenuItem* item = IIntuition->ItemAddress(strip, c.number);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Flags & kShown, c.flags);
        // The user data lies directly behind the MenuItem structure, so this macro is only valid
        // on items that gadtools made.
        EXPECT_EQ(GTMENUITEM_USERDATA(item), UD(c.userData));
        EXPECT_EQ(item->MutualExclude, c.exclude);
        // MENUNULL ends a chain of selected items, so a fresh item must not appear to lead on to
        // another.
        EXPECT_EQ(item->NextSelect, MENUNULL);
        if (c.key) {
            EXPECT_EQ(item->Command, c.key);
        }
        // A bar's ItemFill is not an IntuiText, so the cast is made only for cases with a label.
        if (c.label) {
            auto* text = static_cast<struct IntuiText*>(item->ItemFill);
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text->IText, c.label);
        }
    }
    // Past the last item, menu or sub-item, sub-items of an item without, a
    // whole menu, no menu at all.
    for (int n : {FULLMENUNUM(0, 3, NOSUB), FULLMENUNUM(3, 0, NOSUB), FULLMENUNUM(2, 1, 2), FULLMENUNUM(1, 0, 0),
                     FULLMENUNUM(0, NOITEM, NOSUB), MENUNULL})
        EXPECT_EQ(IIntuition->ItemAddress(strip, static_cast<uint16>(n)), nullptr) << n;
    EXPECT_EQ(IIntuition->ItemAddress(nullptr, FULLMENUNUM(0, 0, NOSUB)), nullptr);
    IGadTools->FreeMenus(strip);
}

TEST_F(GadToolsTest, OnMenuAndOffMenuSwitchAWholeMenuOrOneItem)
{
    struct Menu* strip = Create(kMenus);
    ASSERT_NE(strip, nullptr);
    // A zeroed structure that is never opened; the strip is the only thing the calls below are
    // given through it.
    struct Window w{};
    w.MenuStrip = strip;
    // Follows NextMenu m times without a null check, so m must be 0 to 2 for this strip.
    auto menuOn = [&](int m) {
        struct Menu* menu = strip;
        for (int k = 0; k < m; ++k)
            menu = menu->NextMenu;
        return (menu->Flags & MENUENABLED) != 0;
    };
    // The result of ItemAddress is used unchecked, so the number must name an existing item.
    auto itemOn = [&](uint16 n) { return (IIntuition->ItemAddress(strip, n)->Flags & ITEMENABLED) != 0; };
    const uint16 pauseAll = FULLMENUNUM(0, 0, NOSUB), quit = FULLMENUNUM(0, 2, NOSUB),
                 flush = FULLMENUNUM(1, 3, NOSUB), bySize = FULLMENUNUM(2, 1, 1);

    // NOITEM in the item field makes the number mean the whole menu. Menu 1 starts disabled in the
    // table, so this is a real change of state.
    IIntuition->OnMenu(&w, FULLMENUNUM(1, NOITEM, NOSUB));
    EXPECT_TRUE(menuOn(1));
    EXPECT_FALSE(itemOn(flush)) << "a menu's items keep their own state";
    IIntuition->OffMenu(&w, FULLMENUNUM(0, NOITEM, NOSUB));
    EXPECT_FALSE(menuOn(0));
    EXPECT_TRUE(itemOn(quit));
    EXPECT_TRUE(menuOn(2));

    IIntuition->OffMenu(&w, quit);
    EXPECT_FALSE(itemOn(quit));
    EXPECT_TRUE(itemOn(pauseAll)) << "only the item named";
    IIntuition->OnMenu(&w, flush);
    EXPECT_TRUE(itemOn(flush));
    // The same at sub-item level: neither the neighbour "By Name" nor the parent "Sort" may change
    // with it.
    IIntuition->OffMenu(&w, bySize);
    EXPECT_FALSE(itemOn(bySize));
    EXPECT_TRUE(itemOn(FULLMENUNUM(2, 1, 0)));
    EXPECT_TRUE(itemOn(FULLMENUNUM(2, 1, NOSUB)));
    IGadTools->FreeMenus(strip);
}

/* Tables built in code, for the limits; the entries are made by End, so that
 * a Table may be copied before. */
struct Table {
    // An entry owns its label, because a label may come from a temporary string, as in Many.
    struct Entry {
        uint8 type;
        std::optional<std::string> label; // none for NULL
        bool bar;
        std::intptr_t userData;
    };
    std::vector<Entry> entries;
    std::vector<struct NewMenu> built;
    Table& Add(uint8 type, const char* label, std::intptr_t userData = 0)
    {
        // Compared by address before any string is made, since NM_BARLABEL cannot be read as text;
        // the bar is remembered as a flag instead.
        bool bar = label == NM_BARLABEL;
        entries.push_back({type, label && !bar ? std::optional<std::string>(label) : std::nullopt, bar, userData});
        return *this;
    }
    // Labels are the type and a running number, and user data counts from 1000, so the last of 63
    // items carries 1062 and can be told from the others.
    Table& Many(uint8 type, int n)
    {
        for (int k = 0; k < n; ++k)
            Add(type, (std::to_string(type) + "." + std::to_string(k)).c_str(), 1000 + k);
        return *this;
    }
    const struct NewMenu* End()
    {
        // The built entries point into the strings of this very Table, so the result holds only
        // until the Table is changed, moved or destroyed. Clearing first lets End be called again.
        built.clear();
        for (const Entry& e : entries)
            built.push_back({e.type, e.bar ? NM_BARLABEL : e.label ? e.label->c_str() : nullptr, nullptr, 0, 0,
                             UD(e.userData)});
        built.push_back({NM_END, nullptr, nullptr, 0, 0, nullptr});
        return built.data();
    }
};

TEST_F(GadToolsTest, BadTablesGiveNoStripAndTheLimitsHold)
{
    struct Bad {
        const char* why;
        Table table;
    };
    std::vector<Bad> bad;
    bad.push_back({"empty", Table()});
    bad.push_back({"item before any title", Table().Add(NM_ITEM, "x").Add(NM_TITLE, "T")});
    bad.push_back({"sub-item right after a title", Table().Add(NM_TITLE, "T").Add(NM_SUB, "s")});
    bad.push_back({"sub-item of a bar", Table().Add(NM_TITLE, "T").Add(NM_ITEM, NM_BARLABEL).Add(NM_SUB, "s")});
    // "U" starts a new menu, so item "i" of the menu before must no longer count as the one a
    // sub-item belongs to.
    bad.push_back({"sub-item of the last menu's item",
                   Table().Add(NM_TITLE, "T").Add(NM_ITEM, "i").Add(NM_TITLE, "U").Add(NM_SUB, "s")});
    bad.push_back({"unknown entry type", Table().Add(NM_TITLE, "T").Add(9, "x")});
    bad.push_back({"item without a label", Table().Add(NM_TITLE, "T").Add(NM_ITEM, nullptr)});
    bad.push_back({"title without a label", Table().Add(NM_TITLE, nullptr)});
    bad.push_back({"bar as a title", Table().Add(NM_TITLE, NM_BARLABEL)});
    // An all-ones field means "none", which leaves 0 to 30 for menus and sub-items and 0 to 62 for
    // items. These three tables are each one entry too long for that.
    bad.push_back({"32 menus", Table().Many(NM_TITLE, 32)});
    bad.push_back({"64 items", Table().Add(NM_TITLE, "T").Many(NM_ITEM, 64)});
    bad.push_back({"32 sub-items", Table().Add(NM_TITLE, "T").Add(NM_ITEM, "i").Many(NM_SUB, 32)});
    for (Bad& b : bad) {
        SCOPED_TRACE(b.why);
        // End is called only now, when the tables have reached their final place in the vector, so
        // the label pointers stay valid during the call.
        EXPECT_EQ(IGadTools->CreateMenusA(b.table.End(), nullptr), nullptr);
    }
    EXPECT_EQ(IGadTools->CreateMenusA(nullptr, nullptr), nullptr);
    EXPECT_EQ(Count(*sys, "MenuStrips"), 0);

    // Up to the limits it works, and the last of each is where its number says.
    struct Good {
        const char* why;
        Table table;
        uint16 last;
    };
    std::vector<Good> good;
    // Thirty titles without items and then "T" as number 30, so the lookup has to step over empty
    // menus to reach the item.
    good.push_back({"31 menus", Table().Many(NM_TITLE, 30).Add(NM_TITLE, "T").Add(NM_ITEM, "i", 7),
                    FULLMENUNUM(30, 0, NOSUB)});
    good.push_back({"63 items", Table().Add(NM_TITLE, "T").Many(NM_ITEM, 63), FULLMENUNUM(0, 62, NOSUB)});
    good.push_back({"31 sub-items", Table().Add(NM_TITLE, "T").Add(NM_ITEM, "i").Many(NM_SUB, 31),
                    FULLMENUNUM(0, 0, 30)});
    good.push_back({"a menu with no items", Table().Add(NM_TITLE, "T").Add(NM_TITLE, "U").Add(NM_ITEM, "i", 7),
                    FULLMENUNUM(1, 0, NOSUB)});
    for (Good& g : good) {
        SCOPED_TRACE(g.why);
        struct Menu* strip = IGadTools->CreateMenusA(g.table.End(), nullptr);
        ASSERT_NE(strip, nullptr);
        struct MenuItem* last = IIntuition->ItemAddress(strip, g.last);
        ASSERT_NE(last, nullptr);
        // The entry added last must be the one found: user data 7, 1062, 1030 and 7 for the four
        // tables in turn.
        EXPECT_EQ(GTMENUITEM_USERDATA(last), UD(g.table.entries.back().userData));
        IGadTools->FreeMenus(strip);
    }
}

TEST_F(GadToolsTest, VisualInfosAndStripsAreCountedFaultableAndCheckedWhenHandedBack)
{
    EXPECT_EQ(IGadTools->GetVisualInfoA(nullptr, nullptr), nullptr);
    sys->faults().FailNth("GetVisualInfo", 1);
    EXPECT_EQ(IGadTools->GetVisualInfoA(screen, nullptr), nullptr);
    APTR vi = IGadTools->GetVisualInfoA(screen, nullptr);
    ASSERT_NE(vi, nullptr);
    EXPECT_EQ(Count(*sys, "VisualInfo"), 1);

    sys->faults().FailNth("CreateMenus", 1);
    EXPECT_EQ(IGadTools->CreateMenusA(kMenus, nullptr), nullptr);
    EXPECT_EQ(Count(*sys, "MenuStrips"), 0);
    struct Menu* strip = IGadTools->CreateMenusA(kMenus, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(Count(*sys, "MenuStrips"), 1);

    // What is not ours is refused or ignored, never used.
    struct Menu foreign{};
    int notAVisualInfo = 0;
    EXPECT_FALSE(IGadTools->LayoutMenusA(nullptr, vi, nullptr));
    EXPECT_FALSE(IGadTools->LayoutMenusA(strip, nullptr, nullptr));
    EXPECT_FALSE(IGadTools->LayoutMenusA(&foreign, vi, nullptr));
    EXPECT_FALSE(IGadTools->LayoutMenusA(strip->NextMenu, vi, nullptr)) << "a strip is known by its first menu";
    EXPECT_FALSE(IGadTools->LayoutMenusA(strip, &notAVisualInfo, nullptr));
    IGadTools->FreeMenus(nullptr);
    IGadTools->FreeMenus(&foreign);
    IGadTools->FreeMenus(strip->NextMenu);
    IGadTools->FreeVisualInfo(nullptr);
    IGadTools->FreeVisualInfo(&notAVisualInfo);
    EXPECT_EQ(Count(*sys, "MenuStrips"), 1);
    EXPECT_EQ(Count(*sys, "VisualInfo"), 1);
    // Freeing what is not ours is the caller's fault, which the platform punishes.
    EXPECT_EQ(sys->misuses().Take(),
              (std::vector<std::string>{"gadtools.library: FreeMenus on what is not a strip, or one freed already",
                                        "gadtools.library: FreeMenus on what is not a strip, or one freed already",
                                        "gadtools.library: FreeVisualInfo on what is not a visual info, or one freed already"}));

    IGadTools->FreeMenus(strip);
    IGadTools->FreeMenus(strip); // a second free finds nothing, and is told
    IGadTools->FreeVisualInfo(vi);
    IGadTools->FreeVisualInfo(vi);
    EXPECT_EQ(Count(*sys, "MenuStrips"), 0);
    EXPECT_EQ(Count(*sys, "VisualInfo"), 0);
    EXPECT_EQ(sys->misuses().Take(),
              (std::vector<std::string>{"gadtools.library: FreeMenus on what is not a strip, or one freed already",
                                        "gadtools.library: FreeVisualInfo on what is not a visual info, or one freed already"}));
}

/* Every position and size of a strip, its texts' included, in one list. */
std::vector<int> Geometry(struct Menu* strip)
{
    // A title or a bar adds four numbers and a text item six, in strip order. For kMenus that
    // makes 74, so comparing two lists compares every position.
    std::vector<int> g;
    // A lambda cannot name itself, so it is handed in as self. The return type is written out
    // because it could not be deduced while the body already calls it.
    auto items = [&](struct MenuItem* first, auto& self) -> void {
        for (struct MenuItem* i = first; i; i = i->NextItem) {
            g.insert(g.end(), {i->LeftEdge, i->TopEdge, i->Width, i->Height});
            if (i->Flags & ITEMTEXT) {
                auto* t = static_cast<struct IntuiText*>(i->ItemFill);
                g.insert(g.end(), {t->LeftEdge, t->TopEdge});
            }
            // An item without a sub-menu passes null, and the loop then ends at once.
            self(i->SubItem, self);
        }
    };
    for (struct Menu* m = strip; m; m = m->NextMenu) {
        g.insert(g.end(), {m->LeftEdge, m->TopEdge, m->Width, m->Height});
        items(m->FirstItem, items);
    }
    return g;
}

/* Items of one column: stacked without gaps, all as wide, each text inside. */
void CheckColumn(struct MenuItem* first)
{
    for (struct MenuItem* i = first; i; i = i->NextItem) {
        SCOPED_TRACE(i->Flags & ITEMTEXT ? static_cast<struct IntuiText*>(i->ItemFill)->IText : "bar");
        EXPECT_GT(i->Height, 0);
        // Compared with the first item of the same column, so a sub-menu may be wider or narrower
        // than the menu it hangs from.
        EXPECT_EQ(i->Width, first->Width);
        if (i->NextItem) {
            EXPECT_EQ(i->NextItem->TopEdge, i->TopEdge + i->Height);
        }
        if (i->Flags & ITEMTEXT) {
            auto* t = static_cast<struct IntuiText*>(i->ItemFill);
            EXPECT_GE(i->Height, 8) << "room for the screen's font";
            // Reckons 8 pixels to a character: "Preferences..." has 14, so its left edge plus 112
            // must fit in the width.
            EXPECT_LE(t->LeftEdge + 8 * int(std::strlen(t->IText)), i->Width);
            if (i->Flags & CHECKIT) {
                EXPECT_GT(t->LeftEdge, 0) << "room for the check mark";
            }
        }
        if (i->SubItem) {
            EXPECT_GT(i->SubItem->LeftEdge, 0) << "a sub-menu opens beside its item";
            CheckColumn(i->SubItem);
        }
    }
}

TEST_F(GadToolsTest, LayoutPutsTitlesSideBySideAndItemsInColumns)
{
    APTR vi = IGadTools->GetVisualInfoA(screen, nullptr);
    ASSERT_NE(vi, nullptr);
    struct Menu* strip = Create(kMenus);
    ASSERT_NE(strip, nullptr);
    // The tag form needs TAG_END to close its list; the visual info must come from GetVisualInfoA
    // and stay alive for each layout call.
    EXPECT_TRUE(IGadTools->LayoutMenus(strip, vi, GTMN_NewLookMenus, TRUE, TAG_END));

    for (struct Menu* m = strip; m; m = m->NextMenu) {
        SCOPED_TRACE(m->MenuName);
        EXPECT_GE(m->Width, 8 * int(std::strlen(m->MenuName)));
        EXPECT_GT(m->Height, 0);
        EXPECT_EQ(m->TopEdge, strip->TopEdge);
        if (m->NextMenu) {
            // Titles may have a gap between them but may not overlap.
            EXPECT_GE(m->NextMenu->LeftEdge, m->LeftEdge + m->Width);
        }
        CheckColumn(m->FirstItem);
    }

    // The new look changes nothing here, and laying out again moves nothing.
    std::vector<int> withNewLook = Geometry(strip);
    EXPECT_TRUE(IGadTools->LayoutMenus(strip, vi, GTMN_NewLookMenus, FALSE, TAG_END));
    EXPECT_EQ(Geometry(strip), withNewLook);
    EXPECT_TRUE(IGadTools->LayoutMenusA(strip, vi, nullptr));
    EXPECT_EQ(Geometry(strip), withNewLook);

    IGadTools->FreeMenus(strip);
    IGadTools->FreeVisualInfo(vi);
}

} // namespace
