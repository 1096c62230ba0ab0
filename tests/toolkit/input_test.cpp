/* The person's input at the desktop, queued as messages on the programs' ports,
 * and the window class turning them into WM_HANDLEINPUT results; ARexx
 * commands from another program. Windows are built through the interfaces as a
 * program builds them, on the test's own task, which owns their port. */
#include "GuiFixture.h"

#include <devices/rawkeycodes.h>
#include <classes/arexx.h>
#include <classes/window.h>
#include <gadgets/layout.h>
#include <interfaces/classes.h>
#include <interfaces/gadtools.h>
#include <interfaces/intuition.h>
#include <interfaces/workbench.h>
#include <rexx/storage.h>
#include <system/Arena.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Result = std::pair<std::uintptr_t, uint16>; // WM_HANDLEINPUT's result and code
using Results = std::vector<Result>;

// CHECKIT lets an item carry a check mark. Adding MENUTOGGLE makes a second pick take the mark off
// again, while an item with CHECKIT alone stays checked when picked twice.
#define TOGGLE (CHECKIT | MENUTOGGLE)

// The template for the fixture's strip. Positions count from 0 and a bar takes one too, so Quit is
// 0/2 and not 0/1. The tests name items by position, so an entry inserted here shifts those after
// it. The exclusion field holds bit n for entry n of the same level: 2 is bit 1, By Size, and 1 is
// bit 0, By Name. By Name starts checked, which the first expected check marks rely on.
const struct NewMenu kMenus[] = {
    {NM_TITLE, "Project", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Pause", "P", TOGGLE, 0, nullptr},     // 0/0
    {NM_ITEM, NM_BARLABEL, nullptr, 0, 0, nullptr},  // 0/1
    {NM_ITEM, "Quit", "Q", 0, 0, nullptr},           // 0/2
    {NM_TITLE, "Client", nullptr, NM_MENUDISABLED, 0, nullptr},
    {NM_ITEM, "Restart", nullptr, 0, 0, nullptr},    // 1/0
    {NM_TITLE, "Settings", nullptr, 0, 0, nullptr},
    {NM_ITEM, "Flush", nullptr, NM_ITEMDISABLED, 0, nullptr}, // 2/0
    {NM_ITEM, "Sort", nullptr, 0, 0, nullptr},                // 2/1, with a sub-menu
    {NM_SUB, "By Name", nullptr, CHECKIT | CHECKED, 2, nullptr}, // 2/1/0, excludes By Size
    {NM_SUB, "By Size", nullptr, CHECKIT, 1, nullptr},           // 2/1/1, excludes By Name
    {NM_ITEM, "Verbose", nullptr, TOGGLE, 0, nullptr},           // 2/2
    {NM_END, nullptr, nullptr, 0, 0, nullptr},
};

// Packs a position into the number that menu messages carry: the menu in the low 5 bits, the item
// in the next 6, the sub-item in the top 5. N(2, 1, 0) is 2 + 32 + 0 = 34. Without a sub-item the
// top bits are all set, so N(0, 2) is 0xF800 + 64 = 0xF840.
constexpr uint16 N(int menu, int item, int sub = NOSUB) { return static_cast<uint16>(FULLMENUNUM(menu, item, sub)); }

// Holds the classes and libraries open for one test, together with one window port, one app port
// and one menu strip that the windows share. The handles are optionals so that they can open after
// the base fixture is set up and close before it is torn down, which plain members could not do.
struct InputTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        in.emplace(IExec, "intuition.library", 36);
        wc.emplace(IExec, "window.class", 0);
        gt.emplace(IExec, "gadtools.library", 36);
        wb.emplace(IExec, "workbench.library", 36);
        lo.emplace(IExec, "gadgets/layout.gadget", 0);
        lb.emplace(IExec, "gadgets/listbrowser.gadget", 0);
        rx.emplace(IExec, "arexx.class", 0);
        // A fatal failure here leaves the rest of SetUp undone, but TearDown still runs. That is
        // why the ports and the strip start out null and are tested before they are released.
        ASSERT_TRUE(in->iface && wc->iface && gt->iface && wb->iface && lo->iface && lb->iface && rx->iface);
        IIntuition = in->iface;
        port = IExec->CreateMsgPort();
        appPort = IExec->CreateMsgPort();
        ASSERT_NE(port, nullptr);
        ASSERT_NE(appPort, nullptr);
        strip = gt->iface->CreateMenusA(kMenus, nullptr);
        ASSERT_NE(strip, nullptr);
    }
    void TearDown() override
    {
        // Windows go first because they show the strip and receive on the ports. Freeing a strip
        // that an open window still shows is itself recorded as a misuse. Only then can the strip
        // and the ports go, and after them the interfaces through which all of it was released.
        for (struct Object* w : windows)
            IIntuition->DisposeObject(w);
        if (strip)
            gt->iface->FreeMenus(strip);
        for (struct MsgPort* p : {port, appPort})
            if (p)
                IExec->DeleteMsgPort(p);
        rx.reset();
        lb.reset();
        lo.reset();
        wb.reset();
        gt.reset();
        wc.reset();
        // Closed last of the handles, since IIntuition is borrowed from it and is of no use from
        // here on.
        in.reset();
        GuiTest::TearDown();
    }

    /* An open window on the shared port, with the strip and both gadgets
     * unless the tags say otherwise (later tags win). */
    template <class... A> struct Object* Window(const char* title, A... tags)
    {
        struct Object* w = IIntuition->NewObject(wc->iface->GetClass(), nullptr, WA_Title, title,
                                                 WINDOW_SharedPort, port, WINDOW_MenuStrip, strip, WA_CloseGadget,
                                                 TRUE, WINDOW_IconifyGadget, TRUE, tags..., TAG_END);
        EXPECT_NE(w, nullptr);
        if (w) {
            // Remembered before it is opened, so that TearDown also disposes of an object whose
            // WM_OPEN failed.
            windows.push_back(w);
            EXPECT_NE(IIntuition->IDoMethod(w, WM_OPEN), 0u);
        }
        return w;
    }
    struct Window* WindowOf(struct Object* w)
    {
        // Starts as null, so a GetAttr that stores nothing yields null and not a stray pointer.
        struct Window* win = nullptr;
        IIntuition->GetAttr(WINDOW_Window, w, &win);
        return win;
    }
    Result Handle(struct Object* w)
    {
        // A marker that no expected result uses. If the class reports an event without storing a
        // code, the marker survives and the comparison fails, so a close gadget's 0 has to be
        // really written. When no message is left the code means nothing, and it is replaced by 0
        // to let the result compare equal to (WMHI_LASTMSG, 0).
        uint16 code = 0xABCD;
        std::uintptr_t r = IIntuition->IDoMethod(w, WM_HANDLEINPUT, &code);
        return {r, r == WMHI_LASTMSG ? 0 : code};
    }
    Results Drain(struct Object* w)
    {
        Results out;
        // Calls Handle until the class says that nothing is left for this window. The closing
        // WMHI_LASTMSG is not put in the list, so an idle window gives an empty one.
        for (Result r = Handle(w); r.first != WMHI_LASTMSG; r = Handle(w))
            out.push_back(r);
        return out;
    }
    bool PortEmpty(struct MsgPort* p)
    {
        // Task switching is held off while the list header is read, since another task could be
        // adding or removing a message at that moment.
        IExec->Forbid();
        bool empty = IsListEmpty(&p->mp_MsgList);
        IExec->Permit();
        return empty;
    }
    // Turns a packed number into the item in the shared strip. The chain walks stop at MENUNULL
    // before asking, because the result is dereferenced without a check.
    struct MenuItem* Item(uint16 number) { return IIntuition->ItemAddress(strip, number); }
    /* Flags and NextSelect of every item and sub-item, for "nothing changed". */
    std::vector<uint32> StripState()
    {
        // Flattens the strip into numbers in a fixed walk: a menu's flags, then its items, each
        // followed by its sub-items. Two snapshots are equal only if every check mark, enabled
        // state and chain link is the same.
        std::vector<uint32> s;
        for (struct Menu* m = strip; m; m = m->NextMenu) {
            s.push_back(m->Flags);
            for (struct MenuItem* i = m->FirstItem; i; i = i->NextItem) {
                // Flags go in the upper 16 bits and the chain link in the lower 16, so neither can
                // hide a change in the other. Flags of 0x0053 with no next item (0xFFFF) become
                // 0x0053FFFF.
                s.push_back(uint32(i->Flags) << 16 | i->NextSelect);
                for (struct MenuItem* u = i->SubItem; u; u = u->NextItem)
                    s.push_back(uint32(u->Flags) << 16 | u->NextSelect);
            }
        }
        return s;
    }

    std::optional<LibHandle<IntuitionIFace>> in;
    std::optional<LibHandle<ClassIFace>> wc, rx;
    std::optional<LibHandle<GadToolsIFace>> gt;
    std::optional<LibHandle<WorkbenchIFace>> wb;
    std::optional<LibHandle<LayoutIFace>> lo;
    std::optional<LibHandle<ListBrowserIFace>> lb;
    IntuitionIFace* IIntuition = nullptr;
    // Created on the test's task, so its signal bit belongs to that task. Every window made by
    // Window() receives here unless its tags name another port.
    struct MsgPort* port = nullptr;
    struct MsgPort* appPort = nullptr;
    // One strip for all windows of a test, so a check mark set by a pick in one window is seen
    // through the others as well.
    struct Menu* strip = nullptr;
    // The objects TearDown has to dispose of. A test that disposes of its window itself must clear
    // this list, or the object would be disposed of twice.
    std::vector<struct Object*> windows;
};

TEST_F(InputTest, APickArrivesAsOneMessageWithItsChainAndCheckMarksAlreadySet)
{
    struct Object* w = Window("Menus");
    ASSERT_NE(w, nullptr);
    const uint16 pause = N(0, 0), quit = N(0, 2), byName = N(2, 1, 0), bySize = N(2, 1, 1), verbose = N(2, 2);
    // The cases run in order on one strip and each starts from the marks the last one left. By
    // Name is checked at first; Pause goes on and off; By Size then clears By Name and stays. The
    // picks of three turn on Pause and Verbose, the label pick turns Verbose off, and the last
    // pick turns it on again. Moving or adding a case changes what the later ones must expect.
    struct Case {
        const char* what;
        std::function<bool()> pick;
        std::vector<uint16> chain;   // the items reported, first to last
        std::vector<uint16> checked; // of Pause, By Name, By Size, Verbose, those checked after
    } const cases[] = {
        {"a toggle item goes on", [&] { return desk().PickMenu("Menus", 0, 0); }, {pause}, {pause, byName}},
        {"and off", [&] { return desk().PickMenu("Menus", 0, 0); }, {pause}, {byName}},
        {"a check item clears those it excludes", [&] { return desk().PickMenu("Menus", 2, 1, 1); }, {bySize},
         {bySize}},
        {"a check item picked again stays checked", [&] { return desk().PickMenu("Menus", 2, 1, 1); }, {bySize},
         {bySize}},
        {"several in one operation", [&] { return desk().PickMenus("Menus", {{0, 2}, {0, 0}, {2, 2}}); },
         {quit, pause, verbose}, {pause, bySize, verbose}},
        {"a chain is made anew each time", [&] { return desk().PickMenu("Menus", 0, 2); }, {quit},
         {pause, bySize, verbose}},
        {"by labels", [&] { return desk().PickMenuItem("Menus", "Settings", "Verbose"); }, {verbose},
         {pause, bySize}},
        {"several by labels",
         [&] { return desk().PickMenuItems("Menus", {{"Project", "Quit"}, {"Settings", "Verbose"}}); },
         {quit, verbose}, {pause, bySize, verbose}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the port's signal left by the pick before, so that the bit read after this pick
        // can only come from this pick. The later SetSignal(0, 0) reads the signals without
        // changing them.
        IExec->SetSignal(0, 1UL << port->mp_SigBit);
        ASSERT_TRUE(c.pick());
        EXPECT_TRUE(IExec->SetSignal(0, 0) & (1UL << port->mp_SigBit)) << "the port's task is woken";

        // What the program finds once it handles the message, as it walks it.
        Result r = Handle(w);
        // The result holds the event class above bit 15 and the first item's number below it, and
        // the code repeats that number. A pick of Quit gives WMHI_MENUPICK | 0xF840 with code
        // 0xF840, whatever follows it in the chain.
        EXPECT_EQ(r, Result(WMHI_MENUPICK | c.chain.front(), c.chain.front()));
        std::vector<uint16> chain;
        // Follows the chain as a program does: the number from the result, then each item's
        // NextSelect until MENUNULL. Quit, Pause and Verbose picked together are linked in that
        // order. The limit of 8 ends the walk if a faulty chain leads back into itself.
        for (uint16 n = static_cast<uint16>(r.first & WMHI_MENUMASK); n != MENUNULL && chain.size() < 8;
             n = Item(n)->NextSelect)
            chain.push_back(n);
        EXPECT_EQ(chain, c.chain);
        std::vector<uint16> checked;
        // Asked in one fixed order, the same as in the cases' lists, so the vectors can be
        // compared directly.
        for (uint16 n : {pause, byName, bySize, verbose})
            if (Item(n)->Flags & CHECKED)
                checked.push_back(n);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(Handle(w), Result(WMHI_LASTMSG, 0)) << "one message";
    }
    EXPECT_TRUE(desk().FindWindow("Menus")->menus[0].items[0].checked) << "the desktop shows it too";
}

TEST(MenuLabels, AnItemIsFoundByWhatAPersonReads)
{
    // Builds a menu view by hand, so this test needs no system or window. An empty label makes a
    // bar, which still takes a position.
    auto menu = [](const char* title, std::vector<const char*> labels) {
        host::MenuView m;
        m.title = title;
        for (const char* l : labels) {
            m.items.emplace_back();
            m.items.back().label = l;
            m.items.back().bar = !*l;
        }
        return m;
    };
    host::WindowView w;
    // The first menu has a bar at 0, Open at 1 and Save As at 2. The third has the same title as
    // the first once the mark is left out, which makes its Close unreachable by label.
    w.menus = {menu("_Project", {"", "_Open", "Save _As..."}), menu("Edit", {"Undo"}), menu("Project", {"Close"})};
    using At = std::optional<std::pair<int, int>>;
    struct Case {
        const char *menu, *item;
        At at;
    } const cases[] = {
        {"Project", "Open", At({0, 1})},      // the shortcut marks are not read
        {"_Project", "_Open", At({0, 1})},    // nor written
        {"Project", "Save As...", At({0, 2})},
        {"Edit", "Undo", At({1, 0})},
        {"Project", "", std::nullopt},       // a bar has no label to pick it by
        {"Project", "Undo", std::nullopt},   // another menu's item
        {"Project", "Close", std::nullopt},  // the first menu of a title is the one
        {"Nothing", "Open", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " / " + c.item);
        EXPECT_EQ(host::FindMenuItem(w, c.menu, c.item), c.at);
    }
}

TEST_F(InputTest, PicksThatCannotBeMadeChangeAndSendNothing)
{
    struct Object* w = Window("Menus");
    struct Object* bare = Window("Bare", WINDOW_MenuStrip, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(bare, nullptr);
    // Taken once, after both windows are open, and compared after every case, so a change made by
    // one refused pick cannot become the accepted state for the next.
    const std::vector<uint32> before = StripState();
    struct Case {
        const char* what;
        std::function<bool()> pick;
    } const cases[] = {
        {"disabled menu", [&] { return desk().PickMenu("Menus", 1, 0); }},
        {"disabled item", [&] { return desk().PickMenu("Menus", 2, 0); }},
        {"bar", [&] { return desk().PickMenu("Menus", 0, 1); }},
        {"past the last item", [&] { return desk().PickMenu("Menus", 0, 3); }},
        {"past the last menu", [&] { return desk().PickMenu("Menus", 3, 0); }},
        {"negative", [&] { return desk().PickMenu("Menus", -1, 0); }},
        {"an item whose sub-menu opens", [&] { return desk().PickMenu("Menus", 2, 1); }},
        {"a sub-item of an item without", [&] { return desk().PickMenu("Menus", 0, 0, 0); }},
        {"past the last sub-item", [&] { return desk().PickMenu("Menus", 2, 1, 2); }},
        {"no such window", [&] { return desk().PickMenu("Nothing", 0, 0); }},
        {"a window without menus", [&] { return desk().PickMenu("Bare", 0, 0); }},
        {"one bad item among good ones", [&] { return desk().PickMenus("Menus", {{0, 0}, {2, 2}, {2, 0}}); }},
        {"one item twice", [&] { return desk().PickMenus("Menus", {{2, 2}, {0, 0}, {2, 2}}); }},
        {"no items", [&] { return desk().PickMenus("Menus", {}); }},
        {"a label no item has", [&] { return desk().PickMenuItem("Menus", "Project", "Nothing"); }},
        {"a label of another menu", [&] { return desk().PickMenuItem("Menus", "Project", "Verbose"); }},
        {"a disabled item by label", [&] { return desk().PickMenuItem("Menus", "Settings", "Flush"); }},
        {"a label in a window without menus", [&] { return desk().PickMenuItem("Bare", "Project", "Quit"); }},
        {"one label naming nothing among good ones",
         [&] { return desk().PickMenuItems("Menus", {{"Project", "Quit"}, {"Project", "Nope"}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Picks of several items are all or nothing. With {0,0}, {2,2}, {2,0} the first two could
        // be made and would flip check marks, but Flush is disabled, so the whole request must be
        // turned down before any flag or link is written.
        EXPECT_FALSE(c.pick());
        EXPECT_EQ(StripState(), before) << "no check mark or chain touched";
        EXPECT_TRUE(PortEmpty(port));
    }
}

TEST_F(InputTest, KeysAndGadgetsArriveInTheirOrderAsTheirResults)
{
    struct Object* w = Window("Keys");
    ASSERT_NE(w, nullptr);
    struct Window* win = WindowOf(w);
    // Messages of classes the window class does not report are passed over.
    auto put = [&](uint32 cls, uint16 code) {
        // Zeroed memory leaves the reply port null, as in the desktop's own messages checked
        // below. Once it is put on the port the message is no longer the test's to free; the
        // window class frees it while handling input.
        auto* im = static_cast<struct IntuiMessage*>(IExec->AllocVec(sizeof(struct IntuiMessage), MEMF_CLEAR));
        im->Class = cls;
        im->Code = code;
        // On a shared port this field tells whose message it is, so it must hold the window being
        // tested.
        im->IDCMPWindow = win;
        IExec->PutMsg(port, &im->ExecMessage);
    };
    struct Case {
        const char* what;
        std::function<bool()> act;
        Result result;
    } const cases[] = {
        {"key down", [&] { return desk().KeyDown("Keys", RAWKEY_ESC); }, {WMHI_RAWKEY | RAWKEY_ESC, RAWKEY_ESC}},
        {"key up", [&] { return desk().KeyUp("Keys", RAWKEY_ESC); },
         {WMHI_RAWKEY | RAWKEY_ESC | IECODE_UP_PREFIX, RAWKEY_ESC | IECODE_UP_PREFIX}},
        {"close gadget", [&] { return desk().ClickCloseGadget("Keys"); }, {WMHI_CLOSEWINDOW, 0}},
        {"iconify gadget", [&] { return desk().ClickIconifyGadget("Keys"); }, {WMHI_ICONIFY, ICONIFY_CODE}},
        {"gadget up after a mouse move",
         [&] {
             // Two messages are queued but one result is expected: the mouse move must be skipped
             // inside the same WM_HANDLEINPUT call that returns the gadget up, not reported as an
             // event of its own.
             put(IDCMP_MOUSEMOVE, 0);
             put(IDCMP_GADGETUP, 7);
             return true;
         },
         {WMHI_GADGETUP | 7, 7}},
    };
    // Every case acts before anything is handled, so all the messages stand in the queue together
    // and the comparison covers their order as well as their content.
    Results expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.act());
        expected.push_back(c.result);
    }

    // Queued, not yet handled: the first is the desktop's, as described.
    IExec->Forbid();
    // The cast works because the list node is the first member of the message, and the message the
    // first member of the IntuiMessage, so all three have the same address.
    auto* first = reinterpret_cast<struct IntuiMessage*>(port->mp_MsgList.lh_Head);
    IExec->Permit();
    EXPECT_TRUE(sys->arena().Contains(first));
    EXPECT_EQ(first->Class, IDCMP_RAWKEY);
    EXPECT_EQ(first->IDCMPWindow, win);
    EXPECT_EQ(first->ExecMessage.mn_ReplyPort, nullptr);

    EXPECT_EQ(Drain(w), expected);
    EXPECT_TRUE(PortEmpty(port)) << "every message freed as it was handled";
    EXPECT_TRUE(desk().KeyDown("Keys", 0x20));
    // A program may pass null when it does not want the code. The result alone still holds the key
    // in its low bits.
    EXPECT_EQ(IIntuition->IDoMethod(w, WM_HANDLEINPUT, static_cast<uint16*>(nullptr)), WMHI_RAWKEY | 0x20)
        << "no code wanted";
}

TEST_F(InputTest, AWindowThatCannotTakeInputRefusesAllOfIt)
{
    struct Object* busy = Window("Busy");
    struct Object* shut = Window("Shut");
    Window("Plain", WA_CloseGadget, FALSE, WINDOW_IconifyGadget, FALSE);
    ASSERT_NE(busy, nullptr);
    ASSERT_NE(shut, nullptr);
    // A busy window stays open and keeps its port, but the desktop must turn its input away. The
    // other one exists only as a closed object, so the desktop has no open window of that title.
    IIntuition->SetAttrs(busy, WA_BusyPointer, TRUE, TAG_END);
    IIntuition->IDoMethod(shut, WM_CLOSE);
    using Act = std::function<bool(const char*)>;
    // Each action takes a title, so the same list serves both windows. The positions matter:
    // entries 4 and 5, the close and iconify gadgets, are used by index further down.
    const std::vector<std::pair<const char*, Act>> all = {
        {"pick", [&](const char* t) { return desk().PickMenu(t, 0, 2); }},
        {"picks", [&](const char* t) { return desk().PickMenus(t, {{0, 2}}); }},
        {"key down", [&](const char* t) { return desk().KeyDown(t, 0x20); }},
        {"key up", [&](const char* t) { return desk().KeyUp(t, 0x20); }},
        {"close gadget", [&](const char* t) { return desk().ClickCloseGadget(t); }},
        {"iconify gadget", [&](const char* t) { return desk().ClickIconifyGadget(t); }},
        {"scroll", [&](const char* t) { return desk().ScrollPane(t, 0, 0); }},
    };
    for (const char* title : {"Busy", "Shut"})
        for (const auto& [what, act] : all) {
            SCOPED_TRACE(std::string(title) + ": " + what);
            EXPECT_FALSE(act(title));
        }
    EXPECT_FALSE(all[4].second("Plain")) << "no close gadget to click";
    EXPECT_FALSE(all[5].second("Plain")) << "no iconify gadget to click";
    EXPECT_TRUE(PortEmpty(port));

    // Once the pointer is normal again a key gets through, and it is the only message found. What
    // was refused while busy was dropped and not kept for later.
    IIntuition->SetAttrs(busy, WA_BusyPointer, FALSE, TAG_END);
    EXPECT_TRUE(desk().KeyDown("Busy", 0x20));
    EXPECT_EQ(Drain(busy), (Results{{WMHI_RAWKEY | 0x20, 0x20}}));
}

TEST_F(InputTest, WindowsSharingAPortEachGetOnlyTheirOwnInOrder)
{
    struct Object* a = Window("A");
    struct Object* b = Window("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The two windows' messages are interleaved on purpose: A, B, A, B, A.
    ASSERT_TRUE(desk().KeyDown("A", 1));
    ASSERT_TRUE(desk().KeyDown("B", 2));
    ASSERT_TRUE(desk().KeyDown("A", 3));
    ASSERT_TRUE(desk().ClickCloseGadget("B"));
    ASSERT_TRUE(desk().KeyUp("A", 4));
    // B is drained first although A's message is at the head of the port. B has to reach past it
    // and leave it queued for A.
    EXPECT_EQ(Drain(b), (Results{{WMHI_RAWKEY | 2, 2}, {WMHI_CLOSEWINDOW, 0}}));
    // The last result is a key release: 4 with the up prefix 0x80 gives 0x84.
    EXPECT_EQ(Drain(a), (Results{{WMHI_RAWKEY | 1, 1}, {WMHI_RAWKEY | 3, 3}, {WMHI_RAWKEY | 0x84, 0x84}}));

    // A window that closes takes its own queued messages with it, and no more.
    ASSERT_TRUE(desk().KeyDown("A", 5));
    ASSERT_TRUE(desk().KeyDown("B", 6));
    ASSERT_TRUE(desk().KeyDown("A", 7));
    // Closing must take out keys 5 and 7 and leave key 6, which lies between them and belongs to
    // B.
    IIntuition->IDoMethod(a, WM_CLOSE);
    EXPECT_FALSE(desk().KeyDown("A", 8));
    EXPECT_EQ(Drain(a), Results{});
    EXPECT_EQ(Drain(b), (Results{{WMHI_RAWKEY | 6, 6}}));
    EXPECT_TRUE(PortEmpty(port));
}

/* What the app message hook was given. */
struct Seen {
    uint16 type;
    uint32 id, userData;
    struct Object* object;
    // Lets whole vectors of records be compared, so a missing, extra or misplaced message fails in
    // a single check.
    bool operator==(const Seen&) const = default;
};

TEST_F(InputTest, IconifiedTheWindowHearsItsAppIconAndHandsOtherAppMessagesToTheHook)
{
    std::vector<Seen> seen;
    struct Hook hook {};
    // The hook's entry is a plain function pointer and its lambda can capture nothing, so it finds
    // the list through h_Data.
    hook.h_Data = &seen;
    hook.h_Entry = [](struct Hook* h, APTR object, APTR message) -> uint32 {
        auto* am = static_cast<struct AppMessage*>(message);
        static_cast<std::vector<Seen>*>(h->h_Data)
            ->push_back({am->am_Type, am->am_ID, am->am_UserData, static_cast<struct Object*>(object)});
        return 0;
    };
    struct Object* w = Window("Iconic", WINDOW_AppPort, appPort, WINDOW_AppMsgHook, &hook, WINDOW_IconTitle,
                              "Iconic icon");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(desk().ClickIconifyGadget("Iconic"));
    // The click only reports that the person wants the window iconified. Nothing changes until the
    // program sends WM_ICONIFY.
    EXPECT_EQ(Handle(w), Result(WMHI_ICONIFY, ICONIFY_CODE));
    // The program answers by iconifying; the window is closed meanwhile.
    IIntuition->IDoMethod(w, WM_ICONIFY);
    EXPECT_FALSE(desk().KeyDown("Iconic", 0x20));

    struct AppMenuItem* tool = wb->iface->AddAppMenuItemA(5, 50, "Show Iconic", appPort, nullptr);
    struct AppIcon* other = wb->iface->AddAppIconA(6, 60, "Other", appPort, 0, nullptr, nullptr);
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(desk().PickToolsItem("Show Iconic"));
    ASSERT_TRUE(desk().OpenAppIcon("Other"));
    ASSERT_TRUE(desk().OpenAppIcon("Iconic icon"));
    // One call works through three queued app messages. The tool and the foreign icon are given to
    // the hook, and the call returns when it reaches the window's own icon.
    EXPECT_EQ(Handle(w).first, WMHI_UNICONIFY);
    EXPECT_EQ(seen, (std::vector<Seen>{{AMTYPE_APPMENUITEM, 5, 50, w}, {AMTYPE_APPICON, 6, 60, w}}))
        << "the others went to the hook first, in order";
    EXPECT_EQ(Handle(w), Result(WMHI_LASTMSG, 0));

    ASSERT_NE(IIntuition->IDoMethod(w, WM_OPEN), 0u);
    // Opening the window takes its own icon off the desktop, so just the one the test added is
    // left.
    ASSERT_EQ(desk().AppIcons().size(), 1u);
    EXPECT_EQ(desk().AppIcons()[0].title, "Other");
    EXPECT_TRUE(PortEmpty(appPort));
    // The test added these two, so it removes them while appPort, where they send their messages,
    // still exists.
    EXPECT_TRUE(wb->iface->RemoveAppMenuItem(tool));
    EXPECT_TRUE(wb->iface->RemoveAppIcon(other));
}

TEST_F(InputTest, ScrollingAPaneKeepsItsLastRowInView)
{
    // Two panes one above the other, each 104 pixels high: 10 rows of the
    // screen's 8-pixel font in a 2-pixel frame.
    struct List lists[2];
    // With 10 rows in view the last possible top row is 25 - 10 = 15 in the first pane and 12 - 10
    // = 2 in the second.
    const int counts[2] = {25, 12};
    struct Object* panes[2];
    for (int p = 0; p < 2; ++p) {
        IExec->NewList(&lists[p]);
        for (int k = 0; k < counts[p]; ++k) {
            std::string text = std::string(1, char('a' + p)) + std::to_string(k);
            // LBNCA_CopyText makes the node keep its own copy. The string here ends with each pass
            // of the loop and would leave the node pointing at freed text.
            struct Node* n =
                lb->iface->AllocListBrowserNode(1, LBNCA_CopyText, TRUE, LBNCA_Text, text.c_str(), TAG_END);
            ASSERT_NE(n, nullptr);
            IExec->AddTail(&lists[p], n);
        }
        panes[p] = IIntuition->NewObject(lb->iface->GetClass(), nullptr, LISTBROWSER_Labels, &lists[p], TAG_END);
        ASSERT_NE(panes[p], nullptr);
    }
    struct Object* layout = IIntuition->NewObject(lo->iface->GetClass(), nullptr, LAYOUT_Orientation,
                                                  LAYOUT_ORIENT_VERT, LAYOUT_AddChild, panes[0], LAYOUT_AddChild,
                                                  panes[1], TAG_END);
    ASSERT_NE(layout, nullptr);
    // The inner height of 208 is shared by the two panes, which gives each its 104 pixels.
    struct Object* w = Window("Panes", WINDOW_Layout, layout, WA_InnerWidth, 300, WA_InnerHeight, 208);
    ASSERT_NE(w, nullptr);

    struct Case {
        const char* what;
        std::function<bool()> scroll;
        // Each case states both panes, since scrolling one must leave the other where it was. Row
        // 1000 in the second pane ends at top 2, showing b2 to b11, while the first stays at 4.
        uint32 top0, top1;
        std::string first0, last0, first1, last1;
    } const cases[] = {
        {"to a row", [&] { return desk().ScrollPane("Panes", 0, 4); }, 4, 0, "a4", "a13", "b0", "b9"},
        {"past the end", [&] { return desk().ScrollPane("Panes", 1, 1000); }, 4, 2, "a4", "a13", "b2", "b11"},
        {"to the end", [&] { return desk().ScrollPaneToEnd("Panes", 0); }, 15, 2, "a15", "a24", "b2", "b11"},
        {"back to the top", [&] { return desk().ScrollPane("Panes", 1, 0); }, 15, 0, "a15", "a24", "b0", "b9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.scroll());
        // The view is fetched anew after each scroll, because it describes the window at the time
        // of the call.
        auto v = desk().FindWindow("Panes");
        ASSERT_TRUE(v.has_value());
        ASSERT_EQ(v->panes.size(), 2u);
        const auto& p0 = v->panes[0];
        const auto& p1 = v->panes[1];
        EXPECT_EQ(p0.top, c.top0);
        EXPECT_EQ(p1.top, c.top1);
        EXPECT_EQ(p0.visible, 10u);
        ASSERT_EQ(p0.rows.size(), 10u);
        ASSERT_EQ(p1.rows.size(), 10u);
        EXPECT_EQ(p0.rows.front(), c.first0);
        EXPECT_EQ(p0.rows.back(), c.last0);
        EXPECT_EQ(p1.rows.front(), c.first1);
        EXPECT_EQ(p1.rows.back(), c.last1);
    }
    EXPECT_FALSE(desk().ScrollPane("Panes", 2, 0)) << "no third pane";
    EXPECT_FALSE(desk().ScrollPaneToEnd("Menus", 0)) << "no such window";
    EXPECT_TRUE(PortEmpty(port)) << "the program is told nothing";

    // The window goes first, and the layout and panes with it, so that no pane is still attached
    // to the lists when their nodes are freed.
    IIntuition->DisposeObject(w);
    windows.clear();
    for (struct List& l : lists)
        lb->iface->FreeListBrowserList(&l);
}

/* What the real system punishes, sooner or later, is recorded the moment the
 * host sees it; the same steps done properly record nothing. */
TEST_F(InputTest, MisusesAreRecordedAndTheProperWayIsNot)
{
    struct List list;
    IExec->NewList(&list);
    auto node = [&](const char* text) {
        return lb->iface->AllocListBrowserNode(1, LBNCA_CopyText, TRUE, LBNCA_Text, text, TAG_END);
    };
    IExec->AddTail(&list, node("first"));
    struct Object* pane = IIntuition->NewObject(lb->iface->GetClass(), nullptr, TAG_END);
    struct Object* layout = IIntuition->NewObject(lo->iface->GetClass(), nullptr, LAYOUT_AddChild, pane, TAG_END);
    struct Object* w = Window("Strict", WINDOW_Layout, layout);
    ASSERT_NE(w, nullptr);
    struct Window* win = WindowOf(w);
    // Sets the pane's list. An address of all ones detaches it, which a program must do before
    // changing the list; a real address attaches it again.
    auto attach = [&](APTR labels) { IIntuition->SetGadgetAttrs(pane, win, nullptr, LISTBROWSER_Labels, labels, TAG_END); };
    // Looking at the window makes the desktop read the attached list and the strip, and that is
    // when a change made behind their backs is noticed.
    auto draw = [&] { return desk().FindWindow("Strict"); };
    attach(&list);

    struct Case {
        const char* what;
        // The proper way runs before the misuse, and both must end with the list attached and the
        // strip on the window, because the next step starts from there. The list's length carries
        // over too: 1 line at first, 3 after the first case, 1 after the second, none after the
        // third.
        std::function<void()> misuse, proper;
        const char* recorded; // a part of what is recorded
    } const cases[] = {
        {"a line added to an attached list",
         [&] { IExec->AddTail(&list, node("added")); draw(); },
         [&] { attach(reinterpret_cast<APTR>(~0UL)); IExec->AddTail(&list, node("added")); attach(&list); draw(); },
         "its list was changed while attached"},
        {"the oldest line dropped from an attached list, seen at the next attach",
         [&] { lb->iface->FreeListBrowserNode(IExec->RemHead(&list)); attach(&list); },
         [&] { attach(reinterpret_cast<APTR>(~0UL)); lb->iface->FreeListBrowserNode(IExec->RemHead(&list)); attach(&list); },
         "its list was changed while attached"},
        {"an attached list emptied, seen at the detach",
         [&] {
             // The proper run has just emptied the list, so a line is added while detached.
             // Otherwise there would be nothing to remove and no change to notice.
             attach(reinterpret_cast<APTR>(~0UL));
             IExec->AddTail(&list, node("to go"));
             attach(&list);
             lb->iface->FreeListBrowserList(&list);
             // Makes the header a valid empty list again after its nodes have been freed, before
             // the pane is detached and attached.
             IExec->NewList(&list);
             attach(reinterpret_cast<APTR>(~0UL));
             attach(&list);
         },
         [&] { attach(reinterpret_cast<APTR>(~0UL)); lb->iface->FreeListBrowserList(&list); IExec->NewList(&list); attach(&list); },
         "its list was changed while attached"},
        {"a check mark set while the window shows the strip",
         [&] { Item(N(0, 0))->Flags ^= CHECKED; draw(); },
         [&] { IIntuition->ClearMenuStrip(win); Item(N(0, 0))->Flags ^= CHECKED; IIntuition->ResetMenuStrip(win, strip); draw(); },
         "menu strip was changed while the window showed it"},
        {"a check mark set and the strip put back without taking it off first",
         [&] { Item(N(2, 2))->Flags ^= CHECKED; IIntuition->ResetMenuStrip(win, strip); },
         [&] { IIntuition->ClearMenuStrip(win); Item(N(2, 2))->Flags ^= CHECKED; IIntuition->ResetMenuStrip(win, strip); },
         "menu strip was changed while the window showed it"},
        {"an item enabled by hand while the window shows the strip, seen as the strip is taken off",
         [&] { Item(N(2, 0))->Flags ^= ITEMENABLED; IIntuition->ClearMenuStrip(win); IIntuition->ResetMenuStrip(win, strip); },
         [&] { IIntuition->OnMenu(win, N(2, 0)); IIntuition->OffMenu(win, N(2, 0)); draw(); },
         "menu strip was changed while the window showed it"},
        {"attributes set on a disposed object",
         [&] {
             // The stale pointer is the point of the case: the host must recognise that the object
             // is gone and record it. The proper counterpart passes null, which is allowed and
             // does nothing.
             struct Object* gone = IIntuition->NewObject(lb->iface->GetClass(), nullptr, TAG_END);
             IIntuition->DisposeObject(gone);
             IIntuition->SetGadgetAttrs(gone, win, nullptr, LISTBROWSER_Top, 0, TAG_END);
         },
         [&] { IIntuition->SetGadgetAttrs(nullptr, win, nullptr, LISTBROWSER_Top, 0, TAG_END); },
         "SetGadgetAttrs on an object that is not there"},
        {"an attribute asked of a disposed object",
         [&] {
             struct Object* gone = IIntuition->NewObject(lb->iface->GetClass(), nullptr, TAG_END);
             IIntuition->DisposeObject(gone);
             uint32 top = 0;
             EXPECT_EQ(IIntuition->GetAttr(LISTBROWSER_VPropTop, gone, &top), 0u);
         },
         [&] {
             uint32 top = 0;
             EXPECT_EQ(IIntuition->GetAttr(LISTBROWSER_VPropTop, nullptr, &top), 0u);
         },
         "GetAttr on an object that is not there"},
        {"a strip freed while a window shows it",
         [&] {
             // A second strip is used so that the fixture's own survives for the cases and
             // TearDown that follow. It is put back at the end.
             struct Menu* other = gt->iface->CreateMenusA(kMenus, nullptr);
             IIntuition->ClearMenuStrip(win);
             IIntuition->ResetMenuStrip(win, other);
             gt->iface->FreeMenus(other);
             EXPECT_FALSE(desk().FindWindow("Strict")->hasMenus) << "taken off, so that nothing reads it";
             IIntuition->ResetMenuStrip(win, strip);
         },
         [&] {
             struct Menu* other = gt->iface->CreateMenusA(kMenus, nullptr);
             IIntuition->ClearMenuStrip(win);
             IIntuition->ResetMenuStrip(win, other);
             IIntuition->ClearMenuStrip(win);
             gt->iface->FreeMenus(other);
             IIntuition->ResetMenuStrip(win, strip);
         },
         "FreeMenus on a strip that an open window shows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.proper();
        // Take also empties the record, so each check sees just what was recorded since the last
        // one.
        EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{});
        c.misuse();
        std::vector<std::string> recorded = sys->misuses().Take();
        // Exactly one entry: a misuse must not be reported again by the further steps of the same
        // case.
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_NE(recorded[0].find(c.recorded), std::string::npos) << recorded[0];
        // Seen once: the desktop goes on and does not record it again.
        draw();
        EXPECT_EQ(sys->misuses().Count(), 0u);
    }

    // Detached first, then disposed of, then freed, so that the cleanup is not itself a misuse.
    attach(reinterpret_cast<APTR>(~0UL));
    IIntuition->DisposeObject(w);
    windows.clear();
    lb->iface->FreeListBrowserList(&list);
}

/* The desktop shows whether the strip was laid out, and with a visual info
 * still held: one freed takes its layout with it. */
TEST_F(InputTest, MenusShowAsLaidOutWhileTheirVisualInfoIsHeld)
{
    struct Object* w = Window("Menus");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(desk().FindWindow("Menus")->menusLaidOut) << "never laid out";
    struct Screen* screen = IIntuition->LockPubScreen(nullptr);
    ASSERT_NE(screen, nullptr);
    APTR vi = gt->iface->GetVisualInfoA(screen, nullptr);
    ASSERT_NE(vi, nullptr);
    // Ties the strip's layout to this visual info.
    ASSERT_TRUE(gt->iface->LayoutMenus(strip, vi, GTMN_NewLookMenus, TRUE, TAG_END));
    EXPECT_TRUE(desk().FindWindow("Menus")->menusLaidOut);
    gt->iface->FreeVisualInfo(vi);
    EXPECT_FALSE(desk().FindWindow("Menus")->menusLaidOut) << "its visual info is gone";
    // A new visual info does not bring the old layout back. The strip has to be laid out again
    // before the desktop shows it as such.
    vi = gt->iface->GetVisualInfoA(screen, nullptr);
    ASSERT_TRUE(gt->iface->LayoutMenus(strip, vi, GTMN_NewLookMenus, TRUE, TAG_END));
    EXPECT_TRUE(desk().FindWindow("Menus")->menusLaidOut);
    gt->iface->FreeVisualInfo(vi);
    IIntuition->UnlockPubScreen(nullptr, screen);
}

// Runs its function when the scope is left, which includes the early return of a failed ASSERT.
struct Finally {
    std::function<void()> f;
    ~Finally() { f(); }
};

/* The ARexx host's one command, run on the host's task. */
std::string lastCommand;
void SetFive(struct ARexxCmd* cmd, struct RexxMsg* msg)
{
    // Copies the text, because the message goes back to its sender once the command is done.
    lastCommand = msg->rm_Args[0];
    // The value the sender receives as the command's return code.
    cmd->ac_RC = 5;
}

TEST_F(InputTest, ARexxCommandsAreAnsweredByTheHostAndEveryMessageIsCollected)
{
    // The entry with a null name ends the table. The table must outlive the ARexx object, which
    // reads it for each command; the object is disposed of by `stop`, before this array goes out
    // of scope.
    struct ARexxCmd commands[] = {
        {"SETFIVE", 1, SetFive, nullptr, 0, nullptr, 0, 0, nullptr},
        {nullptr, 0, nullptr, nullptr, 0, nullptr, 0, 0, nullptr},
    };
    ClientTask host(*sys, "ARexx host");
    struct Object* arexx = nullptr;
    uint32 mask = 0;
    // The object is made on the host's task because its signal bits belong to the task that
    // creates it. A mask obtained on the test's task could not wake the host.
    host.Run([&] {
        arexx = IIntuition->NewObject(rx->iface->GetClass(), nullptr, AREXX_HostName, "TESTHOST", AREXX_Commands,
                                      commands, TAG_END);
        if (arexx)
            IIntuition->GetAttr(AREXX_SigMask, arexx, &mask);
        return 0;
    });
    ASSERT_NE(arexx, nullptr);
    ASSERT_NE(mask, 0u);
    // Counted once the object exists, so its own port and memory are part of the baseline and any
    // surplus at the end comes from the sends.
    const long blocks = sys->counts().Get(host::Res::ArenaBlocks);
    const long ports = sys->counts().Get(host::Res::Ports);

    // Nobody serves yet: the wait ends without an answer, and the message
    // stays where it is until the host gets to it.
    EXPECT_EQ(desk().SendARexx("TESTHOST.1", "SETFIVE", true, 20), std::nullopt);

    std::future<void> serving = host.Start([&] {
        for (;;) {
            uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C);
            // One wake-up can bring both signals. Events are handled before the stop is looked at,
            // so commands that have already arrived are still answered.
            if (got & mask)
                IIntuition->IDoMethod(arexx, AM_HANDLEEVENT);
            if (got & SIGBREAKF_CTRL_C)
                return;
        }
    });
    // However the test ends, the host stops and goes on its own task.
    Finally stop{[&] {
        IExec->Signal(host.task(), SIGBREAKF_CTRL_C);
        // The loop must have ended before the next Run, since both use the host's task. The time
        // limit turns a hang at this point into a reported failure.
        EXPECT_EQ(serving.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        host.Run([&] {
            IIntuition->DisposeObject(arexx);
            return 0;
        });
    }};

    struct Case {
        // The host finds the command in spite of a leading space and lower case. An unknown
        // command is answered with 10 and does not reach SetFive.
        const char* command;
        std::optional<int32> rc;
    } const cases[] = {
        {"SETFIVE", 5},
        {" setfive", 5},
        {"NOSUCHCOMMAND", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(desk().SendARexx("TESTHOST.1", c.command), c.rc);
    }
    EXPECT_EQ(lastCommand, " setfive") << "the host had the command as sent";
    EXPECT_EQ(desk().SendARexx("NOHOST.1", "SETFIVE"), std::nullopt);
    EXPECT_EQ(desk().SendARexx("NOHOST.1", "SETFIVE", false), std::nullopt);

    // Sent without waiting: answered later, freed by a later send. The host
    // answers in order, so once the waited one is answered so are they.
    EXPECT_EQ(desk().SendARexx("TESTHOST.1", "SETFIVE", false), std::optional<int32>(0));
    EXPECT_EQ(desk().SendARexx("TESTHOST.1", "SETFIVE", false), std::optional<int32>(0));
    EXPECT_EQ(desk().SendARexx("TESTHOST.1", "SETFIVE"), std::optional<int32>(5));
    // There is no such port, so nothing is delivered, but the call gives the sender the occasion
    // to free the messages answered since. The counts below can then match the baseline, including
    // the first send that timed out.
    EXPECT_EQ(desk().SendARexx("NOHOST.1", ""), std::nullopt);
    EXPECT_EQ(sys->counts().Get(host::Res::ArenaBlocks), blocks) << "every message and its text freed";
    EXPECT_EQ(sys->counts().Get(host::Res::Ports), ports) << "every reply port deleted";
}

} // namespace
