/* What a window shows of its gadgets as a program changes them: a change that
 * wants a redraw shows once the program has it drawn; a font is taken as it
 * was given; a list browser's nodes have the columns its ColumnInfo names.
 * Built through the interfaces as a program builds them, on the test's own
 * task. */
#include "GuiFixture.h"

#include <classes/window.h>
#include <gadgets/layout.h>
#include <gadgets/listbrowser.h>
#include <interfaces/classes.h>
#include <interfaces/intuition.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct DrawingTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        in.emplace(IExec, "intuition.library", 36);
        win.emplace(IExec, "window.class", 0);
        layout.emplace(IExec, "gadgets/layout.gadget", 0);
        lb.emplace(IExec, "gadgets/listbrowser.gadget", 0);
        ASSERT_TRUE(in->iface && win->iface && layout->iface && lb->iface);
        IIntuition = in->iface;
        port = IExec->CreateMsgPort();
        ASSERT_NE(port, nullptr);
        IExec->NewList(&lines);
        for (const char* text : {"one", "two", "three"})
            IExec->AddTail(&lines, lb->iface->AllocListBrowserNode(1, LBNCA_Text, text, TAG_END));
    }
    void TearDown() override
    {
        if (window)
            IIntuition->DisposeObject(window);
        lb->iface->FreeListBrowserList(&lines);
        if (port)
            IExec->DeleteMsgPort(port);
        lb.reset();
        layout.reset();
        win.reset();
        in.reset();
        GuiTest::TearDown();
    }
    /* An open window "Drawn" holding one pane made with tags, in a layout. */
    template <class... A> void Open(A... tags)
    {
        pane = IIntuition->NewObject(lb->iface->GetClass(), nullptr, tags..., TAG_END);
        ASSERT_NE(pane, nullptr);
        root = IIntuition->NewObject(layout->iface->GetClass(), nullptr, LAYOUT_Orientation, LAYOUT_ORIENT_VERT,
                                     LAYOUT_AddChild, pane, TAG_END);
        window = IIntuition->NewObject(win->iface->GetClass(), nullptr, WA_Title, "Drawn", WA_SizeGadget, TRUE,
                                       WINDOW_SharedPort, port, WINDOW_Layout, root, TAG_END);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(IIntuition->IDoMethod(window, WM_OPEN), 0u);
        IIntuition->GetAttr(WINDOW_Window, window, &shown);
    }
    bool OutOfDate() { return desk().FindWindow("Drawn")->outOfDate; }

    std::optional<LibHandle<IntuitionIFace>> in;
    std::optional<LibHandle<ClassIFace>> win;
    std::optional<LibHandle<LayoutIFace>> layout;
    std::optional<LibHandle<ListBrowserIFace>> lb;
    IntuitionIFace* IIntuition = nullptr;
    struct MsgPort* port = nullptr;
    struct List lines;
    struct Object *pane = nullptr, *root = nullptr, *window = nullptr;
    struct Window* shown = nullptr;
};

/* A set that answers "redraw me" leaves the window showing the old look until
 * the program has the gadget drawn; a layout rethought without refresh waits
 * likewise, and a window sized by the person is drawn whole. */
TEST_F(DrawingTest, AChangeShowsOnceTheProgramHasItDrawn)
{
    Open();
    EXPECT_FALSE(OutOfDate()) << "a window opens drawn";
    ASSERT_NE(IIntuition->SetGadgetAttrs(pane, shown, nullptr, LISTBROWSER_Labels, &lines, TAG_END), 0u);
    EXPECT_TRUE(OutOfDate());
    layout->iface->RethinkLayout(pane, shown, nullptr, TRUE);
    EXPECT_FALSE(OutOfDate());

    IIntuition->SetGadgetAttrs(pane, shown, nullptr, LISTBROWSER_Top, 1, TAG_END);
    layout->iface->RethinkLayout(pane, shown, nullptr, FALSE);
    EXPECT_TRUE(OutOfDate()) << "a rethink without refresh draws nothing";
    layout->iface->RethinkLayout(root, shown, nullptr, TRUE);
    EXPECT_FALSE(OutOfDate()) << "the layout's refresh draws all it holds";

    layout->iface->RethinkLayout(root, shown, nullptr, FALSE);
    EXPECT_TRUE(OutOfDate());
    auto w = desk().FindWindow("Drawn");
    ASSERT_TRUE(desk().SizeWindow("Drawn", w->innerWidth + 10, w->innerHeight + 10));
    EXPECT_FALSE(OutOfDate()) << "a sized window is drawn whole";

    // Without its window the set draws nothing and owes nothing.
    IIntuition->SetGadgetAttrs(pane, nullptr, nullptr, LISTBROWSER_Top, 0, TAG_END);
    EXPECT_FALSE(OutOfDate());
}

/* A font is taken as it was when given: the caller's TextAttr changed later
 * shows only once it is given again. */
TEST_F(DrawingTest, AFontIsTakenAsItWasGiven)
{
    char name[] = "courier.font";
    struct TextAttr font = {name, 13, 0, 0};
    Open(GA_TextAttr, &font, LISTBROWSER_Labels, &lines);
    std::strcpy(name, "topaz.font");
    font.ta_YSize = 9;
    auto before = desk().FindWindow("Drawn")->panes.at(0);
    EXPECT_EQ(before.fontName, "courier.font");
    EXPECT_EQ(before.fontSize, 13);
    IIntuition->SetGadgetAttrs(pane, shown, nullptr, GA_TextAttr, &font, TAG_END);
    layout->iface->RethinkLayout(pane, shown, nullptr, TRUE);
    auto after = desk().FindWindow("Drawn")->panes.at(0);
    EXPECT_EQ(after.fontName, "topaz.font");
    EXPECT_EQ(after.fontSize, 9);
}

/* Nodes shown with a ColumnInfo of more columns than they have, or with a
 * ColumnInfo that has no end, are the program's fault. */
TEST_F(DrawingTest, NodesHaveTheColumnsTheirColumnInfoNames)
{
    static const struct ColumnInfo one[] = {{100, "Only", 0}, {-1, nullptr, 0}};
    Open(LISTBROWSER_ColumnInfo, one, LISTBROWSER_Labels, &lines);
    EXPECT_EQ(desk().FindWindow("Drawn")->panes.at(0).rows.size(), 3u);
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{});

    static const struct ColumnInfo two[] = {{100, "First", 0}, {0, nullptr, 0}, {-1, nullptr, 0}};
    IIntuition->SetGadgetAttrs(pane, shown, nullptr, LISTBROWSER_ColumnInfo, two, TAG_END);
    layout->iface->RethinkLayout(pane, shown, nullptr, TRUE);
    desk().FindWindow("Drawn");
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{
                                         "listbrowser.gadget: a node of 1 column(s) shown with a ColumnInfo of 2"});

    std::vector<struct ColumnInfo> endless(80, {10, nullptr, 0});
    IIntuition->SetGadgetAttrs(pane, nullptr, nullptr, LISTBROWSER_ColumnInfo, endless.data(), TAG_END);
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{
                                         "listbrowser.gadget: a ColumnInfo without its end (a width of -1)"});
    IIntuition->SetGadgetAttrs(pane, nullptr, nullptr, LISTBROWSER_ColumnInfo, one, TAG_END);
}

} // namespace
