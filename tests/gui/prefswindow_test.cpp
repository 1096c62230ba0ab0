/* The preferences window, used as a person uses it: opened from the menu,
 * its gadgets checked, typed into and pressed, the font requester answered. */
#include "GuiFixture.h"

#include <fstream>
#include <iterator>

namespace {

// Each test drives the preferences window through a simulated desktop, then judges the outcome
// from the window views, the main window's panes and the settings files in the env and envarc
// directories. The fixture holds two clients: the owner, whose task serves the GUI's messages, and
// a second one that joins as guest where a test needs two panes. A click or menu pick only queues
// work; it takes effect once a client passes its signals to GuiHandleMsgs, so action and serving
// must alternate. An action that ends in a requester has to be served in the background, so that
// the test stays free to answer it.
constexpr const char* kMain = "Quorvia client";
constexpr const char* kPrefs = "GUI Preferences";

/* The settings file as this system writes it, read back by field. */
struct StoredPrefs {
    bool present = false;
    std::vector<uint8> bytes;
    // Big-endian whatever the host: bytes 0x01 0x41 give 321. at() throws std::out_of_range when
    // the file is missing or too short, so a getter never reads past the bytes.
    uint16 Word(size_t off) const { return static_cast<uint16>(bytes.at(off) << 8 | bytes.at(off + 1)); }
    // The cast comes before the shift so that the top flag bit, 0x80000000, lands in an unsigned
    // value.
    uint32 Long(size_t off) const { return uint32(Word(off)) << 16 | Word(off + 2); }
    uint16 fontSize() const { return Word(8); }
    uint8 fontStyle() const { return bytes.at(10); }
    uint16 left() const { return Word(12); }
    uint16 top() const { return Word(14); }
    uint16 width() const { return Word(16); }
    uint16 height() const { return Word(18); }
    uint16 position() const { return Word(20); }
    uint16 maxLines() const { return Word(22); }
    // Bits as the tests below pin them: 0x01 Hidden on Startup, 0x02 CPU titles, 0x04 Show Icon,
    // 0x08 Tools Menu, 0x10 Snapshot.
    uint32 flags() const { return Long(24); }
    // The name starts after the 32 record bytes and its length byte, and is read up to its closing
    // zero; the length byte itself is not consulted here.
    std::string font() const { return std::string(reinterpret_cast<const char*>(&bytes.at(33))); }
};

struct PrefsWindowTest : GuiTest {
    void SetUp() override
    {
        // The base comes first because both clients are built on the sys it provides.
        GuiTest::SetUp();
        owner = std::make_unique<ClientTask>(*sys, "PPC client");
        other = std::make_unique<ClientTask>(*sys, "68K client");
    }
    void TearDown() override
    {
        // Both clients go before the base tears down the system they were built on.
        owner.reset();
        other.reset();
        GuiTest::TearDown();
    }
    void Build(bool withGuest = false)
    {
        // Open gives the signal mask the owner has to wait on; zero means it failed.
        mask = owner->Open(GUI_CPU_PPC, nullptr, "PPC client 3.0");
        ASSERT_NE(mask, 0u);
        if (withGuest) {
            ASSERT_NE(other->Open(GUI_CPU_68K), 0u);
        }
    }
    /* The owner handles whatever arrived, as its loop does. */
    void Serve()
    {
        // Signals belong to a task, so the Wait has to run in the owner's task, not the test's. It
        // blocks until something in the mask arrives: call this only after an action that sends
        // the GUI a message.
        owner->Run([&] { return owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }
    std::future<void> ServeLater()
    {
        // The same handling without waiting for its end: the caller gets a future and can
        // meanwhile answer a requester that holds the handler.
        return owner->Start([&] { owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }
    void OpenPrefs()
    {
        // Only the pick itself is asserted, not that a window appeared, since the failure test
        // below uses this helper too.
        ASSERT_TRUE(desk().PickMenuItem(kMain, "Settings", "Preferences..."));
        Serve();
    }
    // A view of the window as it is at this moment, empty when it is not open. Ask again after
    // each action; an older view does not follow the window.
    std::optional<host::WindowView> Prefs() { return desk().FindWindow(kPrefs); }
    // The reference points into the view passed in, so that view must outlive it. With a temporary
    // such as *Prefs() it is good only until the end of the full expression.
    const host::GadgetView& Gadget(const host::WindowView& w, std::string_view text)
    {
        for (const auto& g : w.gadgets)
            if (g.text == text)
                return g;
        ADD_FAILURE() << "no gadget " << text;
        // Static because a reference to it is returned; the test is already marked failed, and the
        // caller can go on without a null check.
        static host::GadgetView none;
        return none;
    }
    bool Checked(std::string_view text) { return Gadget(*Prefs(), text).selected; }
    /* Clicks a gadget; the owner serves it when the gadget reports its
     * release (the others only change their state). */
    void Press(std::string_view text)
    {
        // Decides whether to serve at all: for a gadget that does not report, no message would
        // come and the Wait in Serve would not return. Read before the click, while the window is
        // certainly still there.
        bool reports = Gadget(*Prefs(), text).reportsRelease;
        ASSERT_TRUE(desk().ClickGadget(kPrefs, text)) << text;
        if (reports)
            Serve();
    }
    /* Picks a font in the requester that the font button opens. */
    void PickFont(std::optional<std::pair<std::string, int>> font, uint8 style = 0)
    {
        ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Font"));
        // The handler stays inside the requester until it is answered, so it runs in the
        // background while this thread waits for the requester, answers it and then sees the
        // handler finish.
        auto served = ServeLater();
        ASSERT_TRUE(desk().WaitForFontRequester(30000));
        ASSERT_TRUE(desk().AnswerFontRequester(font, style));
        ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    StoredPrefs Stored(const char* dir)
    {
        StoredPrefs p;
        // dir is "env" or "envarc", the host directories behind ENV: and ENVARC:. A missing file
        // is not an error here; it gives present == false and no bytes.
        std::ifstream in(tmp / dir / "quorvgui_ra.prefs", std::ios::binary);
        if (!in)
            return p;
        p.present = true;
        p.bytes.assign(std::istreambuf_iterator<char>(in), {});
        return p;
    }
    std::unique_ptr<ClientTask> owner, other;
    uint32 mask = 0;
};

TEST_F(PrefsWindowTest, OpensCentredWithTheCurrentSettings)
{
    // The arguments are left, top, width, height, position, line limit, flags, font and height.
    // The flags come to 0x16: titles, icon and Snapshot on, Tools Menu and Hidden on Startup off,
    // which is what the table below expects.
    WritePrefs(0, 0, 535, 160, 1, 321, 0x1E & ~0x08, "courier.font", 13);
    Build();
    OpenPrefs();
    auto w = Prefs();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->position, 1) << "centred on the screen";
    EXPECT_EQ(w->screenTitle, "PPC client 3.0");
    EXPECT_TRUE(w->active);
    const auto& font = Gadget(*w, "_Font");
    EXPECT_EQ(font.kind, host::GadgetKind::GetFont);
    EXPECT_EQ(font.fontName, "courier.font");
    EXPECT_EQ(font.fontSize, 13);
    EXPECT_EQ(font.group, "Console");
    const auto& lines = Gadget(*w, "_Max. Lines");
    EXPECT_EQ(lines.number, 321);
    EXPECT_EQ(lines.maximum, 9999);
    // Five characters for a maximum of four digits, so 10000 can be typed; the range test below
    // shows it stored as 9999.
    EXPECT_EQ(lines.maxChars, 5);
    struct Box {
        const char* text;
        bool selected;
        const char* group;
        int id;
    } boxes[] = {{"Show _CPU Tit_les", true, "Console", 0}, {"Show _Icon", true, "Hide", 4},
                 {"_Tools Menu", false, "Hide", 5},         {"_Hidden on Startup", false, "Hide", 0},
                 {"S_napshot", true, "Window", 0}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.text);
        const auto& g = Gadget(*w, b.text);
        EXPECT_EQ(g.kind, host::GadgetKind::CheckBox);
        EXPECT_EQ(g.selected, b.selected);
        EXPECT_EQ(g.group, b.group);
        EXPECT_EQ(g.id, b.id);
        // The id also tells whether a release is reported. Of the check boxes only the two that
        // act on each other have one; the rest just hold their state until it is read.
        EXPECT_EQ(g.reportsRelease, b.id != 0);
    }
    const auto& pos = Gadget(*w, "Initial _Position");
    EXPECT_EQ(pos.choice, 1);
    EXPECT_EQ(pos.choices, (std::vector<std::string>{"Custom (Snapshot)", "Centre of screen", "Mouse relative"}));
    // These ids and the two above are what the handler can tell the gadgets apart by, so all of
    // them differ.
    for (auto [text, id] : {std::pair{"_Save", 13}, {"_Use", 14}, {"_Cancel", 15}})
        EXPECT_EQ(Gadget(*w, text).id, id);
    std::vector<std::string> framed;
    for (const auto& g : w->groups)
        if (g.framed)
            framed.push_back(g.title);
    EXPECT_EQ(framed, (std::vector<std::string>{"Console", "Hide", "Window"}));
    Press("_Cancel");
    owner->Close();
}

TEST_F(PrefsWindowTest, PickingItAgainRaisesTheSameWindow)
{
    Build();
    OpenPrefs();
    // Counted with both windows in existence: a second preferences object would raise it, even if
    // it were never opened.
    long objects = sys->counts().Get("Object:window.class");
    // The person goes back to the main window, raises it and picks the item again.
    ASSERT_TRUE(desk().ClickDepthGadget(kMain));
    ASSERT_TRUE(desk().ClickIntoWindow(kMain));
    // Windows() lists the front window first. The main window has to be in front and active
    // beforehand, or the checks after the pick would prove nothing.
    ASSERT_EQ(desk().Windows().front().title, kMain);
    ASSERT_TRUE(desk().Windows().front().active);
    ASSERT_TRUE(desk().PickMenuItem(kMain, "Settings", "Preferences..."));
    Serve();
    EXPECT_EQ(sys->counts().Get("Object:window.class"), objects);
    auto ws = desk().Windows();
    ASSERT_EQ(ws.size(), 2u);
    EXPECT_EQ(ws.front().title, kPrefs) << "brought to the front";
    EXPECT_TRUE(ws.front().active) << "and activated";
    EXPECT_FALSE(ws.back().active);
    Press("_Cancel");
    EXPECT_FALSE(Prefs());
    owner->Close();
}

TEST_F(PrefsWindowTest, UncheckingOneHideOptionWhileTheOtherIsOffChecksTheOther)
{
    // With no settings file both options start on. As (icon, tools) the presses below lead through
    // (off, on), (on, off), (on, on), (off, on), (on, off) and (off, on), so both off is never
    // reached.
    Build();
    OpenPrefs();
    Press("Show _Icon");
    EXPECT_FALSE(Checked("Show _Icon"));
    EXPECT_TRUE(Checked("_Tools Menu")) << "the other was on: nothing changes";
    Press("_Tools Menu");
    EXPECT_FALSE(Checked("_Tools Menu"));
    EXPECT_TRUE(Checked("Show _Icon")) << "both would be off: the other comes on";
    Press("_Tools Menu");
    EXPECT_TRUE(Checked("_Tools Menu"));
    EXPECT_TRUE(Checked("Show _Icon")) << "checking changes nothing else";
    Press("Show _Icon");
    EXPECT_FALSE(Checked("Show _Icon"));
    EXPECT_TRUE(Checked("_Tools Menu"));
    // And the other way round: the icon unchecked while the Tools item is off.
    Press("_Tools Menu");
    EXPECT_FALSE(Checked("_Tools Menu"));
    EXPECT_TRUE(Checked("Show _Icon"));
    Press("Show _Icon");
    EXPECT_FALSE(Checked("Show _Icon"));
    EXPECT_TRUE(Checked("_Tools Menu")) << "both would be off: the Tools item comes on";
    Press("_Cancel");
    owner->Close();
}

TEST_F(PrefsWindowTest, ARecordWithBothHideOptionsClearStaysClear)
{
    // 0x12 is titles and Snapshot, with neither 0x04 nor 0x08. The rule that one option stays on
    // acts when a box is unchecked, not when a record is loaded or used, so the pair must come
    // through as it is.
    WritePrefs(0, 0, 535, 160, 2, 200, 0x12, "topaz.font");
    Build();
    OpenPrefs();
    EXPECT_FALSE(Checked("Show _Icon"));
    EXPECT_FALSE(Checked("_Tools Menu"));
    Press("_Use");
    EXPECT_EQ(Stored("env").flags() & 0x0C, 0u);
    owner->Close();
}

TEST_F(PrefsWindowTest, CancelAndCloseGadgetKeepEverythingAfterAFontPick)
{
    Build();
    // Both ways of leaving run in the same GUI, so the second round also shows that the first left
    // nothing changed behind.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "close gadget" : "Cancel");
        OpenPrefs();
        PickFont(std::pair{"helvetica.font", 15});
        // The pick is held by the window's own gadget; the checks after closing show that neither
        // the files nor the panes had it.
        EXPECT_EQ(Gadget(*Prefs(), "_Font").fontName, "helvetica.font");
        if (way) {
            ASSERT_TRUE(desk().ClickCloseGadget(kPrefs));
            Serve();
        } else {
            Press("_Cancel");
        }
        EXPECT_FALSE(Prefs());
        EXPECT_FALSE(Stored("env").present);
        EXPECT_FALSE(Stored("envarc").present);
        EXPECT_EQ(MainWindow()->panes.at(0).fontName, "topaz.font");
    }
    // The record is untouched: the window starts from it again.
    OpenPrefs();
    EXPECT_EQ(Gadget(*Prefs(), "_Font").fontName, "topaz.font");
    Press("_Cancel");
    owner->Close();
}

TEST_F(PrefsWindowTest, SaveWritesEnvarcThenEnvAndUseOnlyEnv)
{
    Build();
    OpenPrefs();
    // Any value other than the default 200 will do; it shows in the bytes compared below.
    ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", "450"));
    // Switched on just before the press, so that the trace covers the writing of the files. rfind
    // with position 0 serves as a test for the start of the line.
    sys->EnableTrace(true);
    Press("_Save");
    // Each written whole beside the old one, then put in its place.
    std::vector<std::string> opens;
    for (const auto& e : sys->TakeTrace())
        if (e.rfind("Open ", 0) == 0 || e.rfind("Rename ", 0) == 0)
            opens.push_back(e);
    // The order matters as much as the names: ENVARC: is finished, rename included, before ENV: is
    // begun.
    EXPECT_EQ(opens, (std::vector<std::string>{"Open ENVARC:quorvgui_ra.prefs.new", "Rename ENVARC:quorvgui_ra.prefs",
                                               "Open ENV:quorvgui_ra.prefs.new", "Rename ENV:quorvgui_ra.prefs"}));
    StoredPrefs env = Stored("env"), envarc = Stored("envarc");
    EXPECT_EQ(env.bytes, envarc.bytes);
    auto main = MainWindow();
    ASSERT_TRUE(main);
    // This system's file: 32 record bytes, the name's length byte, name and zero.
    std::vector<uint8> expected = {0, 32, 0, 1, 0, 0, 0, 0, 0, 8, FS_NORMAL, FPF_DISKFONT}; // the screen's font
    auto put16 = [&](uint16 v) {
        expected.push_back(uint8(v >> 8));
        expected.push_back(uint8(v));
    };
    // left/top hold the window's place: Snapshot is on by default.
    put16(static_cast<uint16>(main->left));
    put16(static_cast<uint16>(main->top));
    put16(535);
    put16(160);
    put16(2);
    put16(450);
    // The flags as a big-endian long, 0x0000001E, then the last four of the 32 record bytes.
    for (uint8 b : {0, 0, 0, 0x1E, 0xFF, 0xFF, 0xFF, 0xE0})
        expected.push_back(b);
    // The length counts the closing zero: ten letters of "topaz.font" and one more. The whole file
    // is 32 + 1 + 10 + 1 = 44 bytes.
    expected.push_back(11);
    for (char c : std::string("topaz.font"))
        expected.push_back(uint8(c));
    expected.push_back(0);
    std::vector<uint8> got = env.bytes;
    for (int i = 4; i < 8; ++i)
        got.at(i) = 0; // meaningless in the file
    EXPECT_EQ(got, expected);

    // Save has just written this file. Removing it makes any write by Use visible as a file that
    // is there again.
    std::filesystem::remove(tmp / "envarc" / "quorvgui_ra.prefs");
    OpenPrefs();
    ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", "77"));
    sys->EnableTrace(true);
    Press("_Use");
    opens.clear();
    for (const auto& e : sys->TakeTrace())
        if (e.rfind("Open ", 0) == 0 || e.rfind("Rename ", 0) == 0)
            opens.push_back(e);
    EXPECT_EQ(opens, (std::vector<std::string>{"Open ENV:quorvgui_ra.prefs.new", "Rename ENV:quorvgui_ra.prefs"}));
    EXPECT_EQ(Stored("env").maxLines(), 77);
    EXPECT_FALSE(Stored("envarc").present);
    owner->Close();
}

TEST_F(PrefsWindowTest, UseThenCancelInOneBatchStillAppliesAndWrites)
{
    Build();
    OpenPrefs();
    ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", "12"));
    // Clicked directly instead of through Press, which would serve after the first click. Both
    // messages are waiting when the single Serve runs, and the Use that came first has to count
    // although a Cancel follows it.
    ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Use"));
    ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Cancel"));
    Serve();
    EXPECT_FALSE(Prefs());
    EXPECT_EQ(Stored("env").maxLines(), 12);
    owner->Close();
}

TEST_F(PrefsWindowTest, SnapshotStoresTheWindowBoxOnlyWhenChecked)
{
    // The record below asks for position 2, "Mouse relative". A mouse far from the corner keeps
    // the window's real place apart from the stored 3, 4, so the two outcomes can be told apart.
    desk().SetMouse(500, 400);
    // 0x1E without 0x10 is 0x0E: everything at its default but Snapshot.
    WritePrefs(3, 4, 535, 160, 2, 200, 0x1E & ~0x10, "topaz.font");
    Build();
    auto main = MainWindow();
    OpenPrefs();
    Press("_Use");
    EXPECT_EQ(Stored("env").left(), 3) << "Snapshot off: the stored box stays";
    EXPECT_EQ(Stored("env").top(), 4);
    OpenPrefs();
    // The box was off in the record, so this press turns it on.
    Press("S_napshot");
    Press("_Use");
    StoredPrefs p = Stored("env");
    EXPECT_EQ(p.left(), main->left);
    EXPECT_EQ(p.top(), main->top);
    // The stored size is the inner one, without the borders; left and top are those of the window
    // itself.
    EXPECT_EQ(p.width(), main->innerWidth);
    EXPECT_EQ(p.height(), main->innerHeight);
    EXPECT_TRUE(p.flags() & 0x10);
    owner->Close();
}

/* The person moves and sizes the main window; its panes show the rows that fit
 * at once, and Snapshot then keeps the box the person made. */
TEST_F(PrefsWindowTest, AMovedAndSizedWindowShowsMoreRowsAndSnapshotKeepsItsBox)
{
    // With a guest there are two panes, and both have to gain rows from the new height.
    Build(true);
    for (int i = 0; i < 30; ++i)
        owner->ConsoleOut(GUI_CPU_PPC, ("line " + std::to_string(i)).c_str());
    auto before = MainWindow();
    ASSERT_EQ(before->panes.size(), 2u);
    ASSERT_EQ(before->panes[0].total, 30u) << "the owner's pane on top";
    // Taken before the sizing, as the number to be exceeded.
    const uint32 rows = before->panes[0].visible;
    ASSERT_TRUE(desk().SizeWindow(kMain, before->innerWidth + 100, before->innerHeight + 80));
    ASSERT_TRUE(desk().MoveWindow(kMain, 40, 30));
    auto after = MainWindow();
    EXPECT_EQ(after->innerWidth, before->innerWidth + 100);
    EXPECT_EQ(after->innerHeight, before->innerHeight + 80);
    EXPECT_EQ(after->left, 40);
    EXPECT_EQ(after->top, 30);
    EXPECT_GT(after->panes[0].visible, rows) << "the panes show more rows";
    EXPECT_GT(after->panes[1].visible, before->panes[1].visible);
    // top is the index of the first visible line, so top plus visible equals the total exactly
    // when the last line is in view.
    EXPECT_EQ(after->panes[0].top + after->panes[0].visible, 30u) << "a view at the end stays at the end";
    ASSERT_FALSE(after->panes[0].rows.empty());
    EXPECT_EQ(after->panes[0].rows.back(), "line 29");

    // Kept on the screen (800x600): sized no larger than the screen leaves it
    // where it is and no smaller than its borders and a little, moved at its size.
    ASSERT_TRUE(desk().SizeWindow(kMain, 5000, 5000));
    auto large = MainWindow();
    EXPECT_EQ(large->left, 40);
    // The 8 is the width of both side borders. From left 40 the inner width is thus held to 800 -
    // 40 - 8 = 752.
    EXPECT_EQ(large->left + large->innerWidth + 8, 800);
    EXPECT_GT(large->innerHeight, after->innerHeight);
    ASSERT_TRUE(desk().SizeWindow(kMain, 1, 1));
    // Both directions are limited: -20 becomes 0, and at the smallest inner width of 40 the left
    // edge stops at 800 - 48 = 752.
    ASSERT_TRUE(desk().MoveWindow(kMain, 5000, -20));
    auto small = MainWindow();
    EXPECT_EQ(small->top, 0);
    EXPECT_EQ(small->innerWidth, 40);
    EXPECT_EQ(small->innerHeight, 40);
    EXPECT_EQ(small->left + small->innerWidth + 8, 800);
    // Moved first, while small, and sized after: 64 + 600 + 8 = 672 fits on the screen, so neither
    // step is cut and the stored box can be compared with plain numbers.
    ASSERT_TRUE(desk().MoveWindow(kMain, 64, 48));
    ASSERT_TRUE(desk().SizeWindow(kMain, 600, 300));

    OpenPrefs();
    Press("_Use");
    StoredPrefs p = Stored("env");
    EXPECT_EQ(p.left(), 64);
    EXPECT_EQ(p.top(), 48);
    EXPECT_EQ(p.width(), 600);
    EXPECT_EQ(p.height(), 300);
    other->Close();
    owner->Close();
}

TEST_F(PrefsWindowTest, ColumnTitlesAndFontChangeBothPanesAtOnce)
{
    Build(true);
    owner->ConsoleOut(GUI_CPU_PPC, "w");
    // The row count with titles shown, to which both later layouts are compared.
    uint32 rowsBefore = MainWindow()->panes.at(0).visible;
    OpenPrefs();
    Press("Show _CPU Tit_les");
    Press("_Use");
    auto w = MainWindow();
    for (const auto& p : w->panes)
        EXPECT_FALSE(p.titlesShown);
    // A line goes to each pane before the rows are counted again, so the count is that of panes
    // that have had output since the change.
    other->ConsoleOut(GUI_CPU_68K, "x");
    owner->ConsoleOut(GUI_CPU_PPC, "y");
    EXPECT_EQ(MainWindow()->panes.at(0).visible, rowsBefore + 1) << "laid out again without the title row";

    OpenPrefs();
    Press("Show _CPU Tit_les"); // and on again: both panes show them once more
    Press("_Use");
    auto on = MainWindow();
    for (const auto& p : on->panes)
        EXPECT_TRUE(p.titlesShown) << p.columnTitle;
    other->ConsoleOut(GUI_CPU_68K, "x2");
    owner->ConsoleOut(GUI_CPU_PPC, "y2");
    EXPECT_EQ(MainWindow()->panes.at(0).visible, rowsBefore) << "laid out again with the title row";

    OpenPrefs();
    // Name and height equal the font in use, so bold is the sole difference, and the stored style
    // has to stay 0.
    PickFont(std::pair{"topaz.font", 8}, FSF_BOLD); // only the style differs
    Press("_Use");
    EXPECT_EQ(Stored("env").fontStyle(), 0) << "the style is never taken";
    OpenPrefs();
    PickFont(std::pair{"courier.font", 11});
    Press("_Use");
    auto after = MainWindow();
    // The font is one setting for the whole window, so the guest's pane has to change with the
    // owner's.
    for (const auto& p : after->panes) {
        EXPECT_EQ(p.fontName, "courier.font");
        EXPECT_EQ(p.fontSize, 11);
    }
    EXPECT_EQ(Stored("env").font(), "courier.font");
    OpenPrefs();
    PickFont(std::pair{"diamond.font", 11}); // only the name differs, by one letter first
    Press("_Use");
    auto renamed = MainWindow();
    for (const auto& p : renamed->panes)
        EXPECT_EQ(p.fontName, "diamond.font");
    EXPECT_EQ(Stored("env").font(), "diamond.font");
    other->Close();
    owner->Close();
}

TEST_F(PrefsWindowTest, LoweredLimitTakesEffectWithTheNextLine)
{
    Build();
    for (int i = 0; i < 10; ++i)
        owner->ConsoleOut(GUI_CPU_PPC, ("line " + std::to_string(i)).c_str());
    OpenPrefs();
    // Well below the ten lines already there, which are within the old limit of 200.
    ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", "3"));
    Press("_Use");
    EXPECT_EQ(MainWindow()->panes.at(0).total, 10u) << "nothing removed at once";
    owner->ConsoleOut(GUI_CPU_PPC, "after");
    // Plain auto copies the pane; a reference would dangle, as the window view it came from is a
    // temporary.
    auto p = MainWindow()->panes.at(0);
    // One line added and one dropped leaves 10: the pane is not cut down to the new limit of 3.
    EXPECT_EQ(p.total, 10u) << "each line now drops the oldest";
    EXPECT_EQ(p.rows.back(), "after");
    owner->Close();
}

TEST_F(PrefsWindowTest, IntegerFieldHoldsItsRange)
{
    Build();
    struct Case {
        // The range is 0 to 9999: too large a number ends at the top, a negative one at zero,
        // neither wraps round in the 16-bit field.
        const char* typed;
        uint16 stored;
    } cases[] = {{"9999", 9999}, {"123456", 9999}, {"10000", 9999}, {"-7", 0}, {"42", 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        OpenPrefs();
        ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", c.typed));
        Press("_Use");
        EXPECT_EQ(Stored("env").maxLines(), c.stored);
    }
    owner->Close();
}

TEST_F(PrefsWindowTest, HidingClosesItWithoutApplying)
{
    Build();
    OpenPrefs();
    // A change not yet confirmed. Unchanged titles after the window is back show that hiding acted
    // like Cancel.
    Press("Show _CPU Tit_les");
    ASSERT_TRUE(desk().ClickIconifyGadget(kMain));
    Serve();
    EXPECT_FALSE(Prefs());
    EXPECT_FALSE(MainWindow());
    // Bringing the GUI back from its icon builds the main window from the record, which the
    // unchecked box never reached.
    ASSERT_TRUE(desk().OpenAppIcon("quorv"));
    Serve();
    EXPECT_TRUE(MainWindow()->panes.at(0).titlesShown);
    EXPECT_FALSE(Stored("env").present);
    owner->Close();
}

TEST_F(PrefsWindowTest, WindowThatCannotBeMadeOrOpened)
{
    Build();
    // Counts the objects before the preferences window exists, so each check below reads as this
    // number plus what the pick left behind.
    long before = sys->counts().Get("Object:window.class");
    // One failure, at the next creation; the pick after it meets no fault.
    sys->faults().FailNth("NewObject:window.class", 1);
    OpenPrefs();
    EXPECT_FALSE(Prefs());
    EXPECT_EQ(sys->counts().Get("Object:window.class"), before);
    OpenPrefs();
    ASSERT_TRUE(Prefs()) << "the next pick tries again";
    Press("_Cancel");

    // This time the object is made and only its opening fails, so an object without a window
    // remains.
    sys->faults().FailNth("WM_OPEN", 1);
    OpenPrefs();
    EXPECT_FALSE(Prefs());
    EXPECT_EQ(sys->counts().Get("Object:window.class"), before + 1) << "the object stays";
    OpenPrefs();
    EXPECT_FALSE(Prefs()) << "a later pick only brings the object to the front";
    EXPECT_EQ(sys->counts().Get("Object:window.class"), before + 1);
    ASSERT_TRUE(desk().PickMenuItem(kMain, "Project", "Hide"));
    Serve();
    EXPECT_EQ(sys->counts().Get("Object:window.class"), before) << "disposed of at the hide";
    owner->Close();
}

TEST_F(PrefsWindowTest, AFileThatCannotBeWrittenIsSkipped)
{
    Build();
    // Without its directory the ENVARC: file cannot be created, while ENV: is unaffected.
    std::filesystem::remove_all(tmp / "envarc");
    OpenPrefs();
    ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", "5"));
    // Not Press: the failed save puts up a requester, and a plain Serve would wait in it with
    // nobody left to answer.
    ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Save"));
    auto served = ServeLater();
    ASSERT_TRUE(desk().WaitForRequester(30000));
    auto req = desk().Requester();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->body, "The settings could not be saved to ENVARC:quorvgui_ra.prefs.\n"
                         "The settings saved there before are kept.");
    ASSERT_TRUE(desk().AnswerRequester(0));
    ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(Prefs());
    EXPECT_EQ(Stored("env").maxLines(), 5) << "ENV: is written all the same";
    std::filesystem::create_directories(tmp / "envarc");
    owner->Close();
}

/* A write that fails (a full disk) keeps each file as it was, and the user is
 * told; the next GUI starts with the settings saved before. */
TEST_F(PrefsWindowTest, AFailedWriteKeepsTheOldSettingsAndSaysSo)
{
    Build();
    OpenPrefs();
    ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", "321"));
    // Both files now hold 321. The copies taken next are the reference for what a failed write
    // must leave behind.
    Press("_Save");
    const StoredPrefs env = Stored("env"), envarc = Stored("envarc");
    ASSERT_EQ(env.maxLines(), 321);

    struct Case {
        const char* button;
        std::vector<const char*> faults; // each file's first write fails
        const char* says;
    } cases[] = {
        {"_Use", {"Write:ENV:quorvgui_ra.prefs.new"}, "ENV:quorvgui_ra.prefs"},
        {"_Save", {"Write:ENVARC:quorvgui_ra.prefs.new"}, "ENVARC:quorvgui_ra.prefs"},
        {"_Save", {"Write:ENVARC:quorvgui_ra.prefs.new", "Write:ENV:quorvgui_ra.prefs.new"},
         "ENVARC:quorvgui_ra.prefs and ENV:quorvgui_ra.prefs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        OpenPrefs();
        ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", "12"));
        // Faults are set after the typing and just before the click, so they meet the write of
        // this case.
        for (const char* f : c.faults)
            sys->faults().FailNth(f, 1);
        ASSERT_TRUE(desk().ClickGadget(kPrefs, c.button));
        auto served = ServeLater();
        ASSERT_TRUE(desk().WaitForRequester(30000));
        auto req = desk().Requester();
        ASSERT_TRUE(req);
        EXPECT_EQ(req->body, std::string("The settings could not be saved to ") + c.says +
                                 ".\nThe settings saved there before are kept.");
        EXPECT_EQ(req->buttons, std::vector<std::string>{"_OK"});
        ASSERT_TRUE(desk().AnswerRequester(0));
        ASSERT_EQ(served.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_FALSE(Prefs());
        // ENV: keeps its old bytes when its own write failed, as in the first and third case. In
        // the second only ENVARC: failed, so ENV: holds the new 12 and is put back below for the
        // third.
        if (c.faults.size() == 2 || std::string(c.button) == "_Use")
            EXPECT_EQ(Stored("env").bytes, env.bytes);
        else
            EXPECT_EQ(Stored("env").maxLines(), 12) << "ENV: is written all the same";
        // 321 in all three cases: Use does not touch ENVARC:, and both Saves fail there.
        EXPECT_EQ(Stored("envarc").bytes, envarc.bytes);
        // The half-written file beside the old one has to be removed on failure too.
        EXPECT_FALSE(std::filesystem::exists(tmp / "env" / "quorvgui_ra.prefs.new"));
        EXPECT_FALSE(std::filesystem::exists(tmp / "envarc" / "quorvgui_ra.prefs.new"));
        // Back to what both held before the next case.
        std::ofstream(tmp / "env" / "quorvgui_ra.prefs", std::ios::binary)
            .write(reinterpret_cast<const char*>(env.bytes.data()), std::streamsize(env.bytes.size()));
    }
    // A fresh GUI has to load from the files, not from what the last one still held in memory.
    owner->Close();
    Build();
    OpenPrefs();
    EXPECT_EQ(Gadget(*Prefs(), "_Max. Lines").number, 321) << "the next GUI reads the settings saved before";
    Press("_Cancel");
    owner->Close();
}

TEST_F(PrefsWindowTest, TheNextGuiReadsWhatUseWrote)
{
    Build();
    OpenPrefs();
    // Three settings of different kinds are moved off their defaults; two of them can be seen on
    // the next main window. The file in ENV: alone has to carry them.
    Press("S_napshot");
    Press("Show _CPU Tit_les");
    ASSERT_TRUE(desk().Choose(kPrefs, "Initial _Position", 1));
    Press("_Use");
    owner->Close();
    Build();
    auto w = MainWindow();
    EXPECT_EQ(w->position, 1);
    EXPECT_FALSE(w->panes.at(0).titlesShown);
    owner->Close();
}

/* Settings that take effect at the next build, or at the next hide. */
TEST_F(PrefsWindowTest, HiddenOnStartupAndShowIconTakeEffectLater)
{
    Build();
    OpenPrefs();
    // Together the two presses turn the default 0x1E into 0x1B: bit 0x01 set, bit 0x04 cleared.
    // Tools Menu stays on, so the hidden GUI keeps a way back.
    Press("_Hidden on Startup");
    Press("Show _Icon");
    Press("_Use");
    ASSERT_TRUE(MainWindow()) << "nothing hides at once";
    EXPECT_TRUE(Stored("env").flags() & 0x01);
    ASSERT_TRUE(desk().PickMenuItem(kMain, "Project", "Hide"));
    Serve();
    EXPECT_FALSE(MainWindow());
    EXPECT_TRUE(desk().AppIcons().empty()) << "Show Icon unchecked";
    EXPECT_EQ(desk().ToolsMenuItems(), std::vector<std::string>{kMain});
    // Zero means no client remains; with a guest still there Close gives 1, as in the hand-over
    // test.
    EXPECT_EQ(owner->Close(), 0u);

    Build();
    // Read from the ENV: file that Use wrote. The hidden start must follow the same icon and Tools
    // menu choices as a hide from the menu.
    EXPECT_FALSE(MainWindow()) << "the next build starts hidden";
    EXPECT_TRUE(desk().AppIcons().empty());
    EXPECT_EQ(desk().ToolsMenuItems(), std::vector<std::string>{kMain});
    EXPECT_EQ(owner->Close(), 0u);
}

/* A font of the same name in another height is a change, and taken. */
TEST_F(PrefsWindowTest, AFontPickOfOnlyAnotherHeightIsTaken)
{
    Build(true);
    OpenPrefs();
    // The default is topaz.font in height 8, so name and style are equal and the height alone
    // differs.
    PickFont(std::pair{"topaz.font", 11});
    Press("_Use");
    auto w = MainWindow();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->panes.size(), 2u);
    for (const auto& p : w->panes) {
        EXPECT_EQ(p.fontName, "topaz.font");
        EXPECT_EQ(p.fontSize, 11);
    }
    EXPECT_EQ(Stored("env").fontSize(), 11);
    EXPECT_EQ(Stored("env").font(), "topaz.font");
    other->Close();
    owner->Close();
}

/* Flag bits of a newer writer go through Use as they came. */
TEST_F(PrefsWindowTest, FlagBitsTheWindowDoesNotKnowAreKeptThroughUse)
{
    WritePrefs(0, 0, 535, 160, 2, 200, 0x1E | 0x100 | 0x80000000u, "topaz.font");
    Build();
    OpenPrefs();
    Press("Show _CPU Tit_les");
    Press("_Use");
    // 0x8000011E comes back as 0x8000011C: only the titles bit is cleared, and the two bits
    // without a gadget stay.
    EXPECT_EQ(Stored("env").flags(), (0x1Eu & ~0x02u) | 0x100u | 0x80000000u);
    owner->Close();
}

/* An open preferences window stays open when the owner leaves, and the new
 * owner serves it. */
TEST_F(PrefsWindowTest, AnOpenWindowIsServedByTheNewOwnerAfterAHandOver)
{
    Build();
    // The guest has a mask of its own. After the hand-over the window's messages have to arrive
    // there, no longer at the owner's.
    uint32 guestMask = other->Open(GUI_CPU_68K);
    ASSERT_NE(guestMask, 0u);
    OpenPrefs();
    // Typed but not yet used, so the number exists only in the gadget and has to survive the
    // change of owner.
    ASSERT_TRUE(desk().TypeNumber(kPrefs, "_Max. Lines", "33"));
    EXPECT_EQ(owner->Close(), 1u);
    ASSERT_TRUE(Prefs()) << "still open after the hand-over";
    ASSERT_TRUE(desk().ClickGadget(kPrefs, "_Use"));
    // Serve() would wait in the task of the client that has left; the new owner has to wait on its
    // own mask in its own task.
    other->Run([&] { return other->IGui->GuiHandleMsgs(sys->IExec()->Wait(guestMask)); });
    EXPECT_FALSE(Prefs());
    EXPECT_EQ(Stored("env").maxLines(), 33);
    EXPECT_EQ(other->Close(), 0u);
}

/* "Custom (Snapshot)" with the window's box stored opens the next GUI there,
 * wherever the mouse is then. */
TEST_F(PrefsWindowTest, CustomSnapshotOpensTheNextGuiAtTheStoredPlace)
{
    // The first GUI opens relative to the mouse, the default, which gives it a place to remember.
    desk().SetMouse(520, 380);
    Build();
    auto before = MainWindow();
    ASSERT_TRUE(before);
    OpenPrefs();
    // Only the position is changed; Snapshot is on by default and stores the box with the same
    // Use.
    ASSERT_TRUE(desk().Choose(kPrefs, "Initial _Position", 0));
    Press("_Use");
    EXPECT_EQ(Stored("env").position(), 0);
    owner->Close();

    // Far from the first place, so a window that still followed the mouse would open somewhere
    // else and fail the comparison.
    desk().SetMouse(90, 70);
    Build();
    auto after = MainWindow();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->position, 0);
    EXPECT_EQ(after->left, before->left);
    EXPECT_EQ(after->top, before->top);
    EXPECT_EQ(after->innerWidth, before->innerWidth);
    EXPECT_EQ(after->innerHeight, before->innerHeight);
    owner->Close();
}

} // namespace
