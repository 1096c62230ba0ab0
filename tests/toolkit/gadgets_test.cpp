/* Settings windows: layout groups with frames, labels and weights, and the
 * gadgets in them, as the desktop shows them and as the person uses them; the
 * font requester a getfont gadget shows. Built through the interfaces as a
 * program builds them, on the test's own task, which owns the window's port. */
#include "GuiFixture.h"

#include <classes/window.h>
#include <gadgets/button.h>
#include <gadgets/checkbox.h>
#include <gadgets/chooser.h>
#include <gadgets/getfont.h>
#include <gadgets/integer.h>
#include <gadgets/layout.h>
#include <images/label.h>
#include <interfaces/classes.h>
#include <interfaces/intuition.h>

#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Result = std::pair<std::uintptr_t, uint16>; // WM_HANDLEINPUT's result and code
using Results = std::vector<Result>;

// These tests build trees of layout groups and gadgets through the class interfaces, open them in
// windows on one shared message port, and act on them through desk() as a person would. Results
// are checked from both sides: what the desktop shows, from FindWindow, and what the program gets,
// from Drain's input messages and GetAttr. The fixture opens the classes before a test body runs
// and records the windows that Open makes, so that TearDown can dispose of them while the port and
// the classes still exist. A window takes its layout tree with it, so a test that disposes of one
// early must also take it off that record.
struct GadgetsTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        in.emplace(IExec, "intuition.library", 36);
        // New indexes libs by Kind, so these names must stay in the order of that enum: a class
        // added to one needs the same place in the other.
        for (const char* name : {"window.class", "gadgets/layout.gadget", "gadgets/button.gadget",
                                 "gadgets/checkbox.gadget", "gadgets/integer.gadget", "gadgets/chooser.gadget",
                                 "gadgets/getfont.gadget", "images/label.image"}) {
            libs.emplace_back(IExec, name, 0);
            // A fatal failure here ends SetUp, but TearDown still runs; it copes because windows
            // is then empty, port is null and the optional handles may be reset unset.
            ASSERT_NE(libs.back().iface, nullptr) << name;
        }
        // The list browser has an interface type of its own, for allocating and freeing rows, so
        // it cannot sit in libs with the plain class interfaces.
        lb.emplace(IExec, "gadgets/listbrowser.gadget", 0);
        ASSERT_TRUE(in->iface && lb->iface);
        IIntuition = in->iface;
        port = IExec->CreateMsgPort();
        ASSERT_NE(port, nullptr);
    }
    // Undoes SetUp in reverse. The windows go first because they use the port and are instances of
    // the open classes; Intuition closes after the class libraries, and the base fixture goes
    // last.
    void TearDown() override
    {
        for (struct Object* w : windows)
            IIntuition->DisposeObject(w);
        if (port)
            IExec->DeleteMsgPort(port);
        lb.reset();
        libs.clear();
        in.reset();
        GuiTest::TearDown();
    }

    // The values are indexes into libs, in the order SetUp opens the classes.
    enum Kind { WindowClass, Layout, Button, CheckBox, Integer, Chooser, GetFont, Label };
    // Makes an object of the class at libs[k] from a tag list, adding TAG_END itself, so callers
    // leave it out. A failure is recorded but does not stop the test, and null is returned.
    template <class... A> struct Object* New(Kind k, A... tags)
    {
        struct Object* o = IIntuition->NewObject(libs[k].iface->GetClass(), nullptr, tags..., TAG_END);
        EXPECT_NE(o, nullptr);
        return o;
    }
    // The label is meant to be given to a layout with CHILD_Label, which takes ownership; the
    // caller then has nothing to dispose of.
    struct Object* LabelOf(const char* text) { return New(Label, LABEL_Text, text); }
    // Makes an empty framed group. Its children are added afterwards with SetAttrs, where a CHILD_
    // tag applies to the LAYOUT_AddChild before it.
    struct Object* Group(const char* title, uint32 orientation)
    {
        return New(Layout, LAYOUT_Orientation, orientation, LAYOUT_Label, title, LAYOUT_BevelStyle, BVS_GROUP,
                   LAYOUT_SpaceOuter, TRUE, LAYOUT_SpaceInner, TRUE);
    }
    /* An open window on the test's port, showing root. */
    template <class... A> struct Object* Open(const char* title, struct Object* root, A... tags)
    {
        // The caller's tags come last, after the port and the root layout. From here the window
        // object owns the root, so disposing of the window disposes of the whole tree.
        struct Object* w = New(WindowClass, WA_Title, title, WINDOW_SharedPort, port, WINDOW_Layout, root, tags...);
        if (w) {
            // Recorded before WM_OPEN, so that a window that fails to open is still disposed of.
            // The caller gets the object back in that case too, with the failure noted by the
            // EXPECT.
            windows.push_back(w);
            EXPECT_NE(IIntuition->IDoMethod(w, WM_OPEN), 0u);
        }
        return w;
    }
    struct Window* WindowOf(struct Object* w)
    {
        // Null to begin with, so the result is null rather than garbage if GetAttr stores nothing.
        struct Window* win = nullptr;
        IIntuition->GetAttr(WINDOW_Window, w, &win);
        return win;
    }
    // Takes the window's input until WM_HANDLEINPUT answers WMHI_LASTMSG, and returns the events
    // in the order they came. It leaves nothing waiting, so the next call sees just what happened
    // since.
    Results Drain(struct Object* w)
    {
        Results out;
        for (;;) {
            // Set afresh for each message to a value that no test expects, so a handler that
            // leaves the code unwritten shows up as a mismatch.
            uint16 code = 0xABCD;
            std::uintptr_t r = IIntuition->IDoMethod(w, WM_HANDLEINPUT, &code);
            if (r == WMHI_LASTMSG)
                return out;
            out.push_back({r, code});
        }
    }
    /* A number as the program reads it: uint32 storage, whatever the sign. */
    int32 Number(uint32 attr, struct Object* o)
    {
        // A filler that no expected value equals, so an attribute that is not written is noticed.
        // The cast at the end brings back the sign: 0xFFFFFFFB is read as -5.
        uint32 v = 0xDEADBEEF;
        EXPECT_EQ(IIntuition->GetAttr(attr, o, &v), 1u);
        return static_cast<int32>(v);
    }
    // Reads the system's counter of live objects of one class, by which a test can tell whether an
    // object has been disposed of. Compare it with an earlier reading rather than with a fixed
    // number.
    long Count(const char* cls) { return sys->counts().Get(std::string("Object:") + cls); }

    std::optional<LibHandle<IntuitionIFace>> in;
    std::deque<LibHandle<ClassIFace>> libs; // never moved: each closes its library as it goes
    std::optional<LibHandle<ListBrowserIFace>> lb;
    // Borrowed from the handle in, and valid just as long as that handle is open.
    IntuitionIFace* IIntuition = nullptr;
    // Shared by all windows of a test, so a message left undrained from one would still be queued
    // while another is used.
    struct MsgPort* port = nullptr;
    // The windows TearDown will dispose of. A test that disposes of one itself must remove it
    // here, or it would be disposed of twice.
    std::vector<struct Object*> windows;
};

/* What the desktop shows of a gadget, less its state. */
struct Shown {
    host::GadgetKind kind;
    int id;
    // The text is the gadget's own GA_Text, or the text of its CHILD_Label if it was given one.
    // The group is the title of the nearest framed group around it, empty if there is none.
    std::string text, group;
    bool reportsRelease;
    // Compares all the fields, which lets a test compare whole vectors of these at once.
    bool operator==(const Shown&) const = default;
    // Found by the test framework when a comparison fails, so that the message shows the fields
    // instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& o, const Shown& s)
    {
        return o << "{" << static_cast<int>(s.kind) << " " << s.id << " '" << s.text << "' in '" << s.group << "'"
                 << (s.reportsRelease ? " reports" : "") << "}";
    }
};

struct Grouping {
    std::string title;
    bool vertical, framed;
    // The root layout has depth 0 and a layout inside another is one deeper. A weight is 100
    // unless the parent's CHILD_ tags gave another.
    int depth, weightedWidth, weightedHeight;
    bool operator==(const Grouping&) const = default;
    friend std::ostream& operator<<(std::ostream& o, const Grouping& g)
    {
        return o << "{'" << g.title << "' " << (g.vertical ? "vertical" : "horizontal") << (g.framed ? " framed" : "")
                 << " depth " << g.depth << " weights " << g.weightedWidth << "/" << g.weightedHeight << "}";
    }
};

// Builds a settings window four layouts deep, then overwrites the caller's strings, adds a child
// late and offers one twice, and only then looks at the desktop. The expected lists therefore
// cover copying, ownership and refusal as well as order.
TEST_F(GadgetsTest, AWindowShowsItsGroupsAndGadgetsInLayoutOrder)
{
    // A writable array, because the test changes the name after the window is open to show that
    // the gadget kept a copy.
    char fontName[32] = "topaz.font";
    struct TextAttr ta = {fontName, 8, FS_NORMAL, FPF_ROMFONT};
    struct Object* font = New(GetFont, GA_ID, 1, GA_RelVerify, TRUE, GETFONT_TextAttr, &ta);
    // No GA_ID and no GA_RelVerify: the gadget is expected to show id 0 and not to report.
    struct Object* lines = New(Integer, INTEGER_Number, 200, INTEGER_Minimum, 0, INTEGER_Maximum, 9999,
                               INTEGER_MaxChars, 5);
    struct Object* cpu = New(CheckBox, GA_Text, "Show _CPU Titles", GA_Selected, TRUE);
    struct Object* icon = New(CheckBox, GA_ID, 4, GA_RelVerify, TRUE, GA_Text, "Show _Icon");
    CONST_STRPTR choices[] = {"Custom", "Centre", "Mouse", nullptr};
    struct Object* position = New(Chooser, CHOOSER_LabelArray, choices, CHOOSER_Selected, 1);
    struct Object* save = New(Button, GA_ID, 13, GA_RelVerify, TRUE, GA_Text, "_Save");
    struct Object* cancel = New(Button, GA_ID, 15, GA_RelVerify, TRUE, GA_Text, "_Cancel");

    // A titled group without a frame does not count as the gadget's group.
    struct Object* numbers = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_Label, "Numbers",
                                 LAYOUT_AddChild, lines, CHILD_Label, LabelOf("_Max. Lines"));
    struct Object* console = Group("Console", LAYOUT_ORIENT_VERT);
    IIntuition->SetAttrs(console, LAYOUT_AddChild, font, CHILD_Label, LabelOf("_Font"), LAYOUT_AddChild, numbers,
                         LAYOUT_AddChild, cpu, TAG_END);
    struct Object* hide = Group("Hide", LAYOUT_ORIENT_VERT);
    IIntuition->SetAttrs(hide, LAYOUT_AddChild, icon, TAG_END);
    // The weight of 70 follows hide and so belongs to it alone; console keeps 100.
    struct Object* top = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ, LAYOUT_AddChild, console,
                             LAYOUT_AddChild, hide, CHILD_WeightedWidth, 70);
    struct Object* window = Group("Window", LAYOUT_ORIENT_HORIZ);
    IIntuition->SetAttrs(window, LAYOUT_AddChild, position, CHILD_Label, LabelOf("Initial _Position"), TAG_END);
    struct Object* buttons = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ, LAYOUT_AddChild, save,
                                 CHILD_WeightedWidth, 0, LAYOUT_AddChild, cancel, CHILD_WeightedWidth, 0);
    // The last tag gives the row of buttons a height weight of 0, which appears below as weights
    // 100/0. The zero width weights given earlier belong to the two buttons inside that row, not
    // to the row.
    struct Object* root = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_AddChild, top,
                              LAYOUT_AddChild, window, LAYOUT_AddChild, buttons, CHILD_WeightedHeight, 0);
    ASSERT_NE(Open("Settings", root, WA_InnerWidth, 400, WA_InnerHeight, 300), nullptr);

    // The program's strings and font are its own again at once.
    std::strcpy(fontName, "other.font");
    choices[0] = "Changed";

    // The layout owns the labels, which go only with their children. A child
    // already placed is refused, and what follows it applies to nothing: the
    // label handed over with it goes at once.
    const long labels = Count("label.image");
    struct Object* owned = LabelOf("_Help");
    struct Object* help = New(Layout, LAYOUT_AddChild, New(CheckBox, GA_ID, 9), CHILD_Label, owned);
    // The refused buttons layout keeps its height weight of 0: the 50 after it must not reach
    // either that group or help, the child placed just before.
    IIntuition->SetAttrs(root, LAYOUT_AddChild, help, LAYOUT_AddChild, buttons, CHILD_WeightedHeight, 50,
                         CHILD_Label, LabelOf("Stray"), TAG_END);
    // A label that a layout owns outlives this call. Two labels were made since the count was
    // taken; the stray one has gone and this one must remain, hence the count plus one.
    IIntuition->DisposeObject(owned);
    EXPECT_EQ(Count("label.image"), labels + 1);

    auto v = desk().FindWindow("Settings");
    ASSERT_TRUE(v.has_value());
    std::vector<Grouping> groups;
    for (const host::GroupView& g : v->groups)
        groups.push_back({g.title, g.vertical, g.framed, g.depth, g.weightedWidth, g.weightedHeight});
    // A group comes before the groups inside it, and siblings come in the order they were added.
    // The last entry is the layout added after opening; it was given no orientation and shows as
    // horizontal.
    EXPECT_EQ(groups, (std::vector<Grouping>{
                          {"", true, false, 0, 100, 100},
                          {"", false, false, 1, 100, 100},
                          {"Console", true, true, 2, 100, 100},
                          {"Numbers", true, false, 3, 100, 100},
                          {"Hide", true, true, 2, 70, 100},
                          {"Window", false, true, 1, 100, 100},
                          {"", false, false, 1, 100, 0},
                          {"", false, false, 1, 100, 100},
                      }));
    std::vector<Shown> shown;
    for (const host::GadgetView& g : v->gadgets)
        shown.push_back({g.kind, g.id, g.text, g.group, g.reportsRelease});
    // The number field sits in "Numbers", which has a title but no frame, so it is listed under
    // "Console". Save and Cancel have no framed group around them and show an empty one.
    EXPECT_EQ(shown, (std::vector<Shown>{
                         {host::GadgetKind::GetFont, 1, "_Font", "Console", true},
                         {host::GadgetKind::Integer, 0, "_Max. Lines", "Console", false},
                         {host::GadgetKind::CheckBox, 0, "Show _CPU Titles", "Console", false},
                         {host::GadgetKind::CheckBox, 4, "Show _Icon", "Hide", true},
                         {host::GadgetKind::Chooser, 0, "Initial _Position", "Window", false},
                         {host::GadgetKind::Button, 13, "_Save", "", true},
                         {host::GadgetKind::Button, 15, "_Cancel", "", true},
                         {host::GadgetKind::CheckBox, 9, "_Help", "", false},
                     }));
    // Fatal, because the checks below index the gadgets by position.
    ASSERT_EQ(v->gadgets.size(), 8u);
    EXPECT_EQ(v->gadgets[0].fontName, "topaz.font");
    EXPECT_EQ(v->gadgets[0].fontSize, 8);
    EXPECT_EQ(v->gadgets[1].number, 200);
    EXPECT_EQ(v->gadgets[1].maximum, 9999);
    EXPECT_EQ(v->gadgets[1].maxChars, 5);
    EXPECT_TRUE(v->gadgets[2].selected);
    EXPECT_FALSE(v->gadgets[3].selected);
    EXPECT_EQ(v->gadgets[4].choices, (std::vector<std::string>{"Custom", "Centre", "Mouse"}));
    EXPECT_EQ(v->gadgets[4].choice, 1);

}

TEST_F(GadgetsTest, WeightsShareTheLengthOfALayout)
{
    // Panes of 30 rows in a 208-pixel window: a row is 10 pixels of topaz 8, a
    // pane's frame 4; a child of weight 0 is one row of the font in a 6-pixel frame.
    std::vector<struct List> lists(3);
    // With 30 rows a list is longer than any pane here can show, since 208 pixels hold at most 20,
    // so the number of visible rows measures the height a pane was given.
    for (struct List& l : lists) {
        IExec->NewList(&l);
        for (int k = 0; k < 30; ++k)
            IExec->AddTail(&l, lb->iface->AllocListBrowserNode(1, LBNCA_Text, "row", TAG_END));
    }
    // The panes read the rows from these lists, so a list must outlive the pane that shows it and
    // is shown by one pane at a time.
    auto pane = [&](int n) {
        return IIntuition->NewObject(lb->iface->GetClass(), nullptr, LISTBROWSER_Labels, &lists[n], TAG_END);
    };
    // Visible rows are the pane's height less 4, divided by 10 and rounded down. In the second
    // case the 194 pixels shared 1:3 come to about 48 and 145, leaving 44 and 141 inside the
    // frames: 4 rows and 14.
    struct Case {
        const char* what;
        // A function rather than an object, so that a tree is built just when its case runs and
        // the cases can use the same lists in turn.
        std::function<struct Object*()> root;
        std::vector<std::size_t> rows;
    } const cases[] = {
        {"equal weights share equally",
         [&] {
             // Each pane gets 104 of the 208 pixels; less its frame of 4 that is 100, or 10 rows.
             return New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_AddChild, pane(0), LAYOUT_AddChild,
                        pane(1));
         },
         {10, 10}},
        {"by weight, after a child of weight 0",
         [&] {
             // 14 pixels for the button, 194 shared 1:3.
             return New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_AddChild, pane(0), LAYOUT_AddChild,
                        pane(1), CHILD_WeightedHeight, 300, LAYOUT_AddChild, New(Button, GA_Text, "_Go"),
                        CHILD_WeightedHeight, 0);
         },
         {4, 14}},
        {"a pane of weight 0 keeps one row",
         [&] {
             // The first pane takes 14 pixels, one row and its frame. The other two share 194,
             // which is 97 each and 93 inside the frame: 9 rows.
             return New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_AddChild, pane(0),
                        CHILD_WeightedHeight, 0, LAYOUT_AddChild, pane(1), LAYOUT_AddChild, pane(2));
         },
         {1, 9, 9}},
        {"a frame with its title takes from the space inside",
         [&] {
             // The title takes 8 pixels and the group's frame 2 above and 2 below, leaving 196 for
             // the pane. Less its own frame that is 192, or 19 rows.
             struct Object* framed = New(Layout, LAYOUT_Label, "Panes", LAYOUT_BevelStyle, BVS_GROUP,
                                         LAYOUT_AddChild, pane(0));
             return New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_AddChild, framed);
         },
         {19}},
        {"a child whose share is below its smallest size keeps that size",
         [&] {
             // Twelve buttons need 168 pixels of the 208: the pane has 40.
             struct Object* buttons = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT);
             // Twelve buttons at 14 pixels make 168, more than the equal share of 104, so the
             // group keeps 168. The 40 left for the pane are 36 inside its frame: 3 rows.
             for (int k = 0; k < 12; ++k)
                 IIntuition->SetAttrs(buttons, LAYOUT_AddChild, New(Button, GA_Text, "_Go"), TAG_END);
             return New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_AddChild, pane(0), LAYOUT_AddChild,
                        buttons);
         },
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Object* w = Open("Panes", c.root(), WA_InnerWidth, 300, WA_InnerHeight, 208);
        ASSERT_NE(w, nullptr);
        auto v = desk().FindWindow("Panes");
        ASSERT_TRUE(v.has_value());
        std::vector<std::size_t> rows;
        for (const host::PaneView& p : v->panes)
            rows.push_back(p.rows.size());
        EXPECT_EQ(rows, c.rows);
        // The window must go before the next case, which opens another with the same title for
        // FindWindow to find and attaches the same lists again.
        IIntuition->DisposeObject(w);
        windows.pop_back();
    }
    // The rows belong to the test, not to the panes, and are freed once the windows that showed
    // them are gone.
    for (struct List& l : lists)
        lb->iface->FreeListBrowserList(&l);
}

/* A row whose children all have weight 0 (Save, Use, Cancel) keeps each at
 * its smallest width and spreads them over the row: the first at its start,
 * the last at its end, the gaps between them even. One alone stays at the
 * start; one child of weight beside them takes the room as before. */
TEST_F(GadgetsTest, ChildrenOfWeightZeroAloneAreSpreadOverTheirRow)
{
    struct Case {
        const char* what;
        std::vector<const char*> texts;
        bool weighted; // a checkbox of the default weight after the buttons
    } const cases[] = {
        {"three buttons", {"_Save", "_Use", "_Cancel"}, false},
        {"two buttons", {"_Save", "_Cancel"}, false},
        {"one button", {"_Save"}, false},
        {"buttons beside a weighted child", {"_Save", "_Use"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Object* row = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ, LAYOUT_SpaceInner, TRUE);
        // The weight of 0 has to be given with each button, since it applies to the child just
        // added.
        for (const char* t : c.texts)
            IIntuition->SetAttrs(row, LAYOUT_AddChild, New(Button, GA_Text, t), CHILD_WeightedWidth, 0, TAG_END);
        if (c.weighted)
            IIntuition->SetAttrs(row, LAYOUT_AddChild, New(CheckBox, GA_Text, "_Box"), TAG_END);
        struct Object* w = Open("Row", row, WA_InnerWidth, 400, WA_InnerHeight, 40);
        ASSERT_NE(w, nullptr);
        const auto v = desk().FindWindow("Row").value();
        const std::size_t n = c.texts.size();
        ASSERT_EQ(v.gadgets.size(), n + (c.weighted ? 1 : 0));
        // Gadget boxes are measured from the window's outer edge, so the row begins after the left
        // border, not at 0.
        const int start = v.borderLeft, end = v.borderLeft + v.innerWidth;
        std::vector<int> gaps;
        for (std::size_t i = 0; i < n; ++i) {
            const host::GadgetView& g = v.gadgets[i];
            // The underscore marks the shortcut key and takes no room, hence the character less.
            // "_Save" is 4 characters of 8 pixels plus 8 for the button's own edges: 40.
            EXPECT_EQ(g.box.width, (static_cast<int>(std::strlen(c.texts[i])) - 1) * 8 + 8) << "its smallest width";
            if (i > 0)
                gaps.push_back(g.box.left - (v.gadgets[i - 1].box.left + v.gadgets[i - 1].box.width));
        }
        if (c.weighted) {
            const host::GadgetView& box = v.gadgets.back();
            // The margin on the right must equal the one on the left, so no room is left over once
            // the checkbox has been stretched.
            EXPECT_EQ(box.box.left + box.box.width, end - (v.gadgets[0].box.left - start))
                << "the weighted child takes the rest";
            for (int gap : gaps)
                EXPECT_LE(gap, 8) << "no spreading beside it";
        } else if (n == 1) {
            EXPECT_LE(v.gadgets[0].box.left - start, 8) << "alone, at the start";
        } else {
            const host::GadgetView& last = v.gadgets[n - 1];
            EXPECT_EQ(end - (last.box.left + last.box.width), v.gadgets[0].box.left - start) << "the last at the end";
            // One pixel of difference is allowed, for room that does not divide evenly among the
            // gaps.
            for (int gap : gaps)
                EXPECT_LE(std::abs(gap - gaps[0]), 1) << "even gaps";
            // The three buttons are 40, 32 and 56 pixels wide, which leaves 272 of the 400 for two
            // gaps: about 136 each before any margin, far above ordinary spacing.
            EXPECT_GT(gaps[0], 100) << "spread over the row";
        }
        IIntuition->DisposeObject(w);
        windows.pop_back();
    }
}

/* A window asked to be smaller than its layout opens at the layout's smallest
 * size, so that every gadget has its room: a framed group's title and frame,
 * and each child at its smallest. */
TEST_F(GadgetsTest, WindowOpensNoSmallerThanItsLayout)
{
    // This framed group is the window's root layout itself, so its title and frame count directly
    // towards the window's smallest size.
    struct Object* group = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_Label, "Group",
                               LAYOUT_BevelStyle, BVS_GROUP);
    for (const char* text : {"_Go", "_Longest one", "_Stop"})
        IIntuition->SetAttrs(group, LAYOUT_AddChild, New(Button, GA_Text, text), TAG_END);
    IIntuition->SetAttrs(group, LAYOUT_AddChild, New(CheckBox, GA_Text, "_Box"), TAG_END);
    ASSERT_NE(Open("Small", group, WA_InnerWidth, 10, WA_InnerHeight, 10), nullptr);
    auto v = desk().FindWindow("Small").value();
    // "Longest one": 11 characters of 8 pixels in a frame of 2 each side, in
    // the group's frame; four rows of 14 under the title's 8 and the frames.
    EXPECT_EQ(v.innerWidth, 11 * 8 + 8 + 4);
    // That is 68 pixels: 56 for the rows, 8 for the title and 4 for the frame.
    EXPECT_EQ(v.innerHeight, 4 * 14 + 8 + 2 + 2);
    EXPECT_GE(v.gadgets.back().box.width, 3 * 8 + 8 + 26) << "a checkbox has room for its box and its text";
    for (const host::GadgetView& g : v.gadgets) {
        SCOPED_TRACE(g.text);
        EXPECT_EQ(g.box.height, 14);
        EXPECT_LE(g.box.left + g.box.width, v.borderLeft + v.innerWidth);
        EXPECT_LE(g.box.top + g.box.height, v.borderTop + v.innerHeight);
    }

    // A chooser beside its label has room for its longest choice and its glyph.
    CONST_STRPTR choices[] = {"Short", "A much longer one", nullptr};
    struct Object* chooser = New(Layout, LAYOUT_AddChild, New(Chooser, CHOOSER_LabelArray, choices), CHILD_Label,
                                 LabelOf("_Pick"));
    ASSERT_NE(Open("Chooser", chooser, WA_InnerWidth, 10, WA_InnerHeight, 10), nullptr);
    auto c = desk().FindWindow("Chooser").value();
    ASSERT_EQ(c.gadgets.size(), 1u);
    // The box covers the label as well as the chooser: 40 for "Pick" and its margin, 136 for the
    // 17 characters of the longest choice, 18 for the glyph and 4 more, 198 in all.
    EXPECT_EQ(c.gadgets[0].box.width, 4 * 8 + 8 + 17 * 8 + 18 + 4) << "label, longest choice, glyph";
}

// The cases run in order on one window and each starts from the states the one before left, so
// moving or removing one changes what the later ones must expect.
TEST_F(GadgetsTest, ClicksToggleCheckboxesAndPressButtonsReportingOnlyWhatReportsRelease)
{
    struct Object* reports = New(CheckBox, GA_ID, 4, GA_RelVerify, TRUE, GA_Text, "_Reports", GA_Selected, TRUE);
    struct Object* silent = New(CheckBox, GA_ID, 5);
    struct Object* disabled = New(CheckBox, GA_ID, 6, GA_RelVerify, TRUE, GA_Text, "_Disabled", GA_Disabled, TRUE);
    struct Object* save = New(Button, GA_ID, 13, GA_RelVerify, TRUE, GA_Text, "_Save");
    struct Object* quiet = New(Button, GA_ID, 14, GA_Text, "_Quiet");
    struct Object* root = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT, LAYOUT_AddChild, reports,
                              LAYOUT_AddChild, silent, CHILD_Label, LabelOf("_Silent"), LAYOUT_AddChild, disabled,
                              LAYOUT_AddChild, save, LAYOUT_AddChild, quiet);
    struct Object* w = Open("Clicks", root);
    ASSERT_NE(w, nullptr);
    auto states = [&] {
        std::vector<int32> s;
        for (struct Object* box : {reports, silent, disabled})
            s.push_back(Number(GA_Selected, box));
        return s;
    };
    // Makes a function that clicks later, when its case runs. It holds the text pointer by value
    // because the parameter is gone by then. The text must match with its underscore: "Save" finds
    // nothing.
    auto click = [&](const char* text) { return [this, text] { return desk().ClickGadget("Clicks", text); }; };
    struct Case {
        const char* what;
        std::function<bool()> act;
        // What act must return. The cases that expect a refusal after changing something negate
        // the click's answer themselves, so true there means that the click was refused.
        bool done;
        // An event is WMHI_GADGETUP with the gadget's id in the low bits. The code is the new
        // state for a checkbox, 1 or 0, and 0 for a button.
        Results results;
        std::vector<int32> states; // reports, silent, disabled, as the program reads them after
    } const cases[] = {
        {"a checkbox that reports goes off", click("_Reports"), true, {{WMHI_GADGETUP | 4, 0}}, {0, 0, 0}},
        {"and on again", click("_Reports"), true, {{WMHI_GADGETUP | 4, 1}}, {1, 0, 0}},
        {"one found by its label, silent", click("_Silent"), true, {}, {1, 1, 0}},
        {"a disabled one refuses", click("_Disabled"), false, {}, {1, 1, 0}},
        {"a button that reports", click("_Save"), true, {{WMHI_GADGETUP | 13, 0}}, {1, 1, 0}},
        {"a silent button", click("_Quiet"), true, {}, {1, 1, 0}},
        {"no such gadget", click("Save"), false, {}, {1, 1, 0}},
        {"no such window", [&] { return desk().ClickGadget("Nothing", "_Save"); }, false, {}, {1, 1, 0}},
        {"the program disables one",
         [&] {
             // Disabling keeps the checkbox's state: it stays on, and the refused click does not
             // turn it off.
             IIntuition->SetGadgetAttrs(reports, WindowOf(w), nullptr, GA_Disabled, TRUE, TAG_END);
             return !desk().ClickGadget("Clicks", "_Reports");
         },
         true, {}, {1, 1, 0}},
        {"and enables another",
         [&] {
             IIntuition->SetGadgetAttrs(disabled, WindowOf(w), nullptr, GA_Disabled, FALSE, TAG_END);
             return desk().ClickGadget("Clicks", "_Disabled");
         },
         true, {{WMHI_GADGETUP | 6, 1}}, {1, 1, 1}},
        {"a busy window refuses",
         [&] {
             IIntuition->SetAttrs(w, WA_BusyPointer, TRUE, TAG_END);
             bool refused = !desk().ClickGadget("Clicks", "_Save");
             // The busy state is lifted again before returning, or the clicks after this case
             // would be refused too.
             IIntuition->SetAttrs(w, WA_BusyPointer, FALSE, TAG_END);
             return refused;
         },
         true, {}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.act(), c.done);
        // This also empties the port, so that the next case compares just its own events.
        EXPECT_EQ(Drain(w), c.results);
        EXPECT_EQ(states(), c.states);
        auto v = desk().FindWindow("Clicks");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->gadgets[0].selected, c.states[0] != 0) << "the desktop shows it too";
    }

    // The message names the gadget, by which the window class finds its id.
    ASSERT_TRUE(desk().ClickGadget("Clicks", "_Save"));
    // The message is looked at while still queued, so task switching is held off to keep the list
    // from changing meanwhile. It is not removed, and the Drain below still receives it. The
    // successful click on a reporting button is what guarantees there is a head to read.
    IExec->Forbid();
    auto* im = reinterpret_cast<struct IntuiMessage*>(port->mp_MsgList.lh_Head);
    EXPECT_EQ(im->Class, IDCMP_GADGETUP);
    EXPECT_EQ(im->IAddress, save);
    IExec->Permit();
    EXPECT_EQ(Drain(w), (Results{{WMHI_GADGETUP | 13, 0}}));

    // The program's own changes tell it whether there is anything to redraw.
    EXPECT_NE(IIntuition->SetGadgetAttrs(silent, WindowOf(w), nullptr, GA_Selected, FALSE, TAG_END), 0u);
    EXPECT_EQ(IIntuition->SetGadgetAttrs(silent, WindowOf(w), nullptr, GA_Selected, FALSE, TAG_END), 0u);
    EXPECT_TRUE(Drain(w).empty()) << "and are not reported";
}

TEST_F(GadgetsTest, TypedNumbersAndChoicesAreHeldToWhatTheGadgetsCanShow)
{
    // Values given before their range or their choices are held once all are in.
    struct Object* lines = New(Integer, GA_ID, 2, GA_RelVerify, TRUE, INTEGER_Number, 20000, INTEGER_Minimum, 0,
                               INTEGER_Maximum, 9999, INTEGER_MaxChars, 5);
    // No number is given, so it begins at 0, which lies inside -10 to 100 and stays.
    struct Object* offset = New(Integer, GA_ID, 3, GA_RelVerify, TRUE, INTEGER_Minimum, -10, INTEGER_Maximum, 100,
                                INTEGER_MaxChars, 3);
    CONST_STRPTR choices[] = {"Custom", "Centre", "Mouse", nullptr};
    // Choice 5 comes before the labels are known. Once the three are in, it is held to the last,
    // index 2.
    struct Object* place = New(Chooser, GA_ID, 7, GA_RelVerify, TRUE, CHOOSER_Selected, 5, CHOOSER_LabelArray,
                               choices);
    // Without a number it would begin at 0, below its minimum, so it is raised to 1. It has no
    // GA_RelVerify and must send nothing.
    struct Object* quiet = New(Integer, INTEGER_Minimum, 1, INTEGER_Maximum, 9);
    struct Object* root = New(Layout, LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
                              LAYOUT_AddChild, lines, CHILD_Label, LabelOf("_Max. Lines"),
                              LAYOUT_AddChild, offset, CHILD_Label, LabelOf("_Offset"),
                              LAYOUT_AddChild, place, CHILD_Label, LabelOf("_Position"),
                              LAYOUT_AddChild, quiet, CHILD_Label, LabelOf("_Quiet"));
    struct Object* w = Open("Numbers", root);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Number(INTEGER_Number, lines), 9999);
    EXPECT_EQ(Number(INTEGER_Number, offset), 0);
    EXPECT_EQ(Number(CHOOSER_Selected, place), 2);
    EXPECT_EQ(Number(INTEGER_Number, quiet), 1);

    // The label and the text are captured by value because the returned function runs in the loop
    // below, after these parameters are gone.
    auto type = [&](const char* label, const char* typed) {
        return [=, this] { return desk().TypeNumber("Numbers", label, typed); };
    };
    auto choose = [&](int n) { return [=, this] { return desk().Choose("Numbers", "_Position", n); }; };
    // Typed text is first cut to what the field takes, then held to the range. "00012345" in a
    // field of five is 00012, so 12; "1234" in a field of three is 123, held to 100. In "4x2" the
    // letter is dropped, leaving 42, which the later minimum of 50 raises without any event.
    struct Case {
        const char* what;
        std::function<bool()> act;
        struct Object* gadget;
        uint32 attr;
        int32 value;             // as the program reads it after
        // The event's code has 16 bits, so negative numbers arrive as their two's complement: -5
        // as 0xFFFB and -10 as 0xFFF6. Nothing here means that no event may come.
        std::optional<Result> sent;
    } const cases[] = {
        {"in range", type("_Max. Lines", "123"), lines, INTEGER_Number, 123, Result{WMHI_GADGETUP | 2, 123}},
        {"above the maximum", type("_Max. Lines", "12000"), lines, INTEGER_Number, 9999,
         Result{WMHI_GADGETUP | 2, 9999}},
        {"more than the field takes", type("_Max. Lines", "00012345"), lines, INTEGER_Number, 12,
         Result{WMHI_GADGETUP | 2, 12}},
        {"what is not a digit is refused", type("_Max. Lines", "4x2"), lines, INTEGER_Number, 42,
         Result{WMHI_GADGETUP | 2, 42}},
        {"negative", type("_Offset", "-5"), offset, INTEGER_Number, -5, Result{WMHI_GADGETUP | 3, 0xFFFB}},
        {"below the minimum", type("_Offset", "-50"), offset, INTEGER_Number, -10,
         Result{WMHI_GADGETUP | 3, 0xFFF6}},
        {"three characters at most", type("_Offset", "1234"), offset, INTEGER_Number, 100,
         Result{WMHI_GADGETUP | 3, 100}},
        {"empty is the minimum", type("_Offset", ""), offset, INTEGER_Number, -10, Result{WMHI_GADGETUP | 3, 0xFFF6}},
        {"a field that does not report", type("_Quiet", "7"), quiet, INTEGER_Number, 7, std::nullopt},
        {"a range the program narrows holds the number",
         [&] { return IIntuition->SetAttrs(lines, INTEGER_Minimum, 50, TAG_END) != 0; }, lines, INTEGER_Number, 50,
         std::nullopt},
        {"a choice", choose(1), place, CHOOSER_Selected, 1, Result{WMHI_GADGETUP | 7, 1}},
        {"past the last", choose(9), place, CHOOSER_Selected, 2, Result{WMHI_GADGETUP | 7, 2}},
        {"before the first", choose(-1), place, CHOOSER_Selected, 0, Result{WMHI_GADGETUP | 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.act());
        EXPECT_EQ(Number(c.attr, c.gadget), c.value);
        EXPECT_EQ(Drain(w), c.sent ? Results{*c.sent} : Results{});
    }
    auto v = desk().FindWindow("Numbers");
    ASSERT_TRUE(v.has_value());
    // The last typing in this field was the empty one, which gave the minimum of -10.
    EXPECT_EQ(v->gadgets[1].number, -10) << "the desktop shows it too";
    EXPECT_EQ(v->gadgets[2].choice, 0);

    // A gadget of the wrong kind is refused even though its label matches, and so is a label given
    // without its underscore. None of these calls may send an event, as the last line checks.
    EXPECT_FALSE(desk().TypeNumber("Numbers", "_Position", "1")) << "not a number field";
    EXPECT_FALSE(desk().Choose("Numbers", "_Offset", 1)) << "not a chooser";
    EXPECT_FALSE(desk().TypeNumber("Numbers", "Offset", "1")) << "no such label";
    EXPECT_TRUE(Drain(w).empty());
}

// The request does not return until it is answered, so it runs on a second task while the test's
// own task plays the person, looking at the requester and answering it.
TEST_F(GadgetsTest, TheFontRequesterBlocksItsCallerUntilAnsweredAndCancelKeepsTheFont)
{
    char fontName[32] = "topaz.font";
    struct TextAttr ta = {fontName, 8, FSF_ITALIC, FPF_ROMFONT};
    struct Object* font = New(GetFont, GA_ID, 1, GA_RelVerify, TRUE, GETFONT_TextAttr, &ta, GETFONT_TitleText,
                              "Console Font");
    struct Object* root = New(Layout, LAYOUT_AddChild, font, CHILD_Label, LabelOf("_Font"));
    struct Object* w = Open("Fonts", root);
    ASSERT_NE(w, nullptr);
    struct Window* win = WindowOf(w);
    // From here the program's name differs from the gadget's, so a requester that read the
    // program's record would open with the wrong font.
    std::strcpy(fontName, "other.font");

    // The program learns of the click, and asks for a font from its own task.
    ASSERT_TRUE(desk().ClickGadget("Fonts", "_Font"));
    EXPECT_EQ(Drain(w), (Results{{WMHI_GADGETUP | 1, 0}}));
    struct TextAttr* shown = nullptr;
    ASSERT_EQ(IIntuition->GetAttr(GETFONT_TextAttr, font, &shown), 1u);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, &ta) << "the gadget's own";

    ClientTask program(*sys, "font chooser");
    struct Case {
        const char* what;
        // No value stands for Cancel; otherwise it is the font's name and size.
        std::optional<std::pair<std::string, int>> answer;
        // Handed over even with Cancel, where the underline must not reach the gadget: its style
        // stays bold from the case before.
        uint8 style;
        std::uintptr_t result;
        std::string name; // the gadget's font after
        int size;
        uint8 styleAfter;
    } const cases[] = {
        {"a font is chosen", std::make_pair(std::string("courier.font"), 13), FSF_BOLD, 1, "courier.font", 13,
         FSF_BOLD},
        {"Cancel keeps it", std::nullopt, FSF_UNDERLINED, 0, "courier.font", 13, FSF_BOLD},
        {"another", std::make_pair(std::string("helvetica.font"), 24), FS_NORMAL, 1, "helvetica.font", 24,
         FS_NORMAL},
    };
    // The font the next requester must open with: the one the gadget was created with, then
    // whatever the last case left in it.
    std::string before = "topaz.font";
    int beforeSize = 8;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Neither of the real outcomes, 1 for a choice and 0 for Cancel, so a result that was not
        // written shows. The other task writes it, and it may be read only after asked.get().
        std::uintptr_t result = 99;
        std::future<void> asked = program.Start([&] { result = IIntuition->IDoMethod(font, GFONT_REQUEST, win); });
        // The other task may not have got as far as the requester yet, so wait for it before
        // looking at its contents.
        ASSERT_TRUE(desk().WaitForFontRequester(30000));
        auto req = desk().FontRequester();
        ASSERT_TRUE(req.has_value());
        EXPECT_EQ(req->title, "Console Font");
        EXPECT_EQ(req->fontName, before);
        EXPECT_EQ(req->fontSize, beforeSize);
        EXPECT_EQ(req->windowTitle, "Fonts");

        // Meanwhile the desktop goes on: the caller holds none of it.
        auto v = desk().FindWindow("Fonts");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->gadgets[0].fontName, before);
        // This click is sent while the caller is still blocked. Its event stays queued and is
        // drained at the end of the case.
        EXPECT_TRUE(desk().ClickGadget("Fonts", "_Font"));
        // A wait of zero seconds just asks whether the call has returned.
        EXPECT_NE(asked.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "not answered yet";

        ASSERT_TRUE(desk().AnswerFontRequester(c.answer, c.style));
        // Waits until the request has returned on the other task; the result and the gadget's new
        // font are read after this.
        asked.get();
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(desk().FontRequester().has_value());
        EXPECT_FALSE(desk().AnswerFontRequester(std::nullopt)) << "answered once";

        struct TextAttr* now = nullptr;
        ASSERT_EQ(IIntuition->GetAttr(GETFONT_TextAttr, font, &now), 1u);
        // The gadget updates its record in place, so a pointer fetched before the request shows
        // the new font afterwards.
        EXPECT_EQ(now, shown) << "the same record, read after the call";
        EXPECT_STREQ(now->ta_Name, c.name.c_str());
        EXPECT_EQ(now->ta_YSize, c.size);
        EXPECT_EQ(now->ta_Style, c.styleAfter);
        EXPECT_EQ(now->ta_Flags, FPF_ROMFONT) << "flags kept";
        EXPECT_EQ(desk().FindWindow("Fonts")->gadgets[0].fontSize, c.size);
        EXPECT_EQ(Drain(w), (Results{{WMHI_GADGETUP | 1, 0}})) << "the click made meanwhile";
        before = c.name;
        beforeSize = c.size;
    }
    // The name is the one the test itself copied in, and the size is the original 8: two fonts
    // were chosen without either reaching the program's record.
    EXPECT_STREQ(ta.ta_Name, "other.font") << "the program's own font is not written";
    EXPECT_EQ(ta.ta_YSize, 8);
    EXPECT_FALSE(desk().AnswerFontRequester(std::make_pair(std::string("x.font"), 8))) << "none on screen";
}

} // namespace
