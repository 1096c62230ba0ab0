/* Attaching, building, handing over and tearing down the GUI, driven by client
 * tasks and observed on the desktop. */
#include "GuiFixture.h"
#include "IconWriter.h"

#include <interfaces/dos.h>
#include <workbench/startup.h>

#include <exec/ports.h>
#include <system/host.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <link.h>

namespace {

using host::WindowView;

// Counts the signals in a mask. An attached client gets three, one for each port.
int Bits(uint32 m) { return __builtin_popcount(m); }

// Two client tasks without a GUI yet; each test decides which opens first and so becomes the
// owner, and which attaches as the guest.
struct LifecycleTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        // Each client holds the library open; the baseline includes that.
        a = std::make_unique<ClientTask>(*sys, "client A");
        b = std::make_unique<ClientTask>(*sys, "client B");
    }
    void TearDown() override
    {
        // The clients must go before the base fixture is torn down, as each one still holds the
        // library open.
        a.reset();
        b.reset();
        GuiTest::TearDown();
    }
    std::unique_ptr<ClientTask> a, b;
    // Looked up by name on each call, so nullptr means that the port is gone and not that an old
    // pointer was kept.
    struct MsgPort* ARexxPort() { return IExec->FindPort("QUORV.1"); }
    // Menu 1 belongs to the 68K client and 2 to the PPC client; 0 and 3 are enabled whoever is
    // attached. The reference points into w, which must outlive it.
    const host::MenuView& Menu(const WindowView& w, size_t i) { return w.menus.at(i); }
};

TEST_F(LifecycleTest, FirstOpenBuildsTheWindowAndOwnsItsPorts)
{
    uint32 mask = a->Open(GUI_CPU_68K, nullptr, "quorv 68K client 5.1");
    ASSERT_NE(mask, 0u);
    EXPECT_EQ(Bits(mask), 3) << "window, app and ARexx port";
    struct MsgPort* rexx = ARexxPort();
    ASSERT_NE(rexx, nullptr);
    EXPECT_EQ(rexx->mp_SigTask, a->task());
    // A message at the port sets this bit in the client's task. It must be part of the mask, or a
    // client waiting on the mask would sleep through the message.
    EXPECT_TRUE(mask & (1UL << rexx->mp_SigBit));
    EXPECT_EQ(a->SigAlloc() & mask, mask) << "the bits are the client's own";

    auto w = MainWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->innerWidth, 535);
    EXPECT_EQ(w->innerHeight, 160);
    EXPECT_EQ(w->position, 2);
    EXPECT_EQ(w->screenTitle, "quorv 68K client 5.1");
    EXPECT_EQ(desk().ScreenTitleBar(), "quorv 68K client 5.1") << "the window is active";
    ASSERT_EQ(w->panes.size(), 1u);
    EXPECT_EQ(w->panes[0].columnTitle, "M68K");
    EXPECT_TRUE(w->panes[0].titlesShown);
    ASSERT_EQ(w->menus.size(), 4u);
    EXPECT_TRUE(Menu(*w, 0).enabled);
    EXPECT_TRUE(Menu(*w, 1).enabled) << "the 68K client is attached";
    EXPECT_FALSE(Menu(*w, 2).enabled);
    EXPECT_TRUE(Menu(*w, 3).enabled);

    EXPECT_EQ(a->Close(), 0u);
    EXPECT_FALSE(MainWindow());
    EXPECT_EQ(ARexxPort(), nullptr);
}

TEST_F(LifecycleTest, WindowIsCentredUnderTheMouseAndScreenTitleCutTo59)
{
    desk().SetMouse(300, 200);
    std::string longName(80, 'x');
    // Changing letters let the comparison notice a title cut at the wrong end, which 80 equal ones
    // would hide.
    for (int i = 0; i < 80; ++i)
        longName[i] = static_cast<char>('a' + i % 26);
    ASSERT_NE(b->Open(GUI_CPU_PPC, nullptr, longName.c_str()), 0u);
    auto w = MainWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->screenTitle, longName.substr(0, 59));
    // The side borders add 8 to the inner width: 535 + 8 = 543, half of which is 271, so left
    // should be about 300 - 271 = 29. The halving may round, hence the tolerance of 1.
    int outerW = w->innerWidth + 8, cx = w->left + outerW / 2;
    EXPECT_NEAR(cx, 300, 1);
    EXPECT_EQ(w->panes.at(0).columnTitle, "PowerPC");
    EXPECT_FALSE(Menu(*w, 1).enabled);
    EXPECT_TRUE(Menu(*w, 2).enabled);
    EXPECT_EQ(b->Close(), 0u);
}

TEST_F(LifecycleTest, PlacementFromThePreferencesFile)
{
    // Position 0 takes left and top from the file. Position 1 centres the window on the 800 wide
    // screen: 300 inner plus 8 of border is 308, and (800 - 308) / 2 = 246. A top of -1 means that
    // it is not checked.
    struct Case {
        uint16 position;
        int left, top;
    } cases[] = {{0, 37, 21}, {1, (800 - 308) / 2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        WritePrefs(37, 21, 300, 120, c.position, 200, 0x1E, "topaz.font");
        ASSERT_NE(a->Open(GUI_CPU_68K), 0u);
        auto w = MainWindow();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->innerWidth, 300);
        EXPECT_EQ(w->innerHeight, 120);
        EXPECT_EQ(w->left, c.left);
        if (c.top >= 0) {
            EXPECT_EQ(w->top, c.top);
        }
        EXPECT_EQ(a->Close(), 0u);
    }
}

TEST_F(LifecycleTest, BadIdsAndTakenIdsAreRefusedAndChangeNothing)
{
    // 0x80000001 is 1 but for its highest bit, so it would get through a check that looked at the
    // low bits only.
    for (uint32 id : {0u, 3u, 0x80000001u})
        EXPECT_EQ(a->Open(id), 0u) << "no GUI, id " << id;
    EXPECT_FALSE(MainWindow());
    uint32 mask = a->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    // Taken with A's GUI up, so the comparison below shows that a refused Open keeps no object,
    // port or other counted resource.
    auto before = sys->counts().Take();
    for (uint32 id : {0u, 3u})
        EXPECT_EQ(b->Open(id), 0u);
    EXPECT_EQ(b->Open(GUI_CPU_68K), 0u) << "the id is taken";
    EXPECT_EQ(sys->counts().Take(), before);
    ASSERT_NE(b->Open(GUI_CPU_PPC), 0u);
    ClientTask c(*sys, "third");
    EXPECT_EQ(c.Open(GUI_CPU_68K), 0u);
    EXPECT_EQ(c.Open(GUI_CPU_PPC), 0u);
    EXPECT_EQ(c.Close(), 0u) << "not attached";
    EXPECT_EQ(b->Close(), 1u);
    // Close gives the number of clients still attached, but also 0 to a caller that is not
    // attached itself. Here A still has the GUI, so 0 alone does not prove that the GUI is gone.
    EXPECT_EQ(b->Close(), 0u) << "a second close";
    EXPECT_EQ(a->Close(), 0u);
    EXPECT_EQ(a->Close(), 0u);
}

TEST_F(LifecycleTest, GuestGetsItsOwnSignalsAndAPaneBelow)
{
    uint32 ownerMask = a->Open(GUI_CPU_PPC);
    uint32 before = b->SigAlloc();
    uint32 guestMask = b->Open(GUI_CPU_68K);
    ASSERT_NE(guestMask, 0u);
    EXPECT_EQ(Bits(guestMask), 3);
    // Exactly the bits of the mask are new in the guest's task; any further signal left allocated
    // would fail this.
    EXPECT_EQ(b->SigAlloc(), before | guestMask);
    auto w = MainWindow();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->panes.size(), 2u);
    EXPECT_EQ(w->panes[0].columnTitle, "PowerPC");
    EXPECT_EQ(w->panes[1].columnTitle, "M68K") << "the guest's pane goes below";
    EXPECT_TRUE(Menu(*w, 1).enabled);
    EXPECT_TRUE(Menu(*w, 2).enabled);

    EXPECT_EQ(b->Close(), 1u);
    EXPECT_EQ(b->SigAlloc(), before) << "the guest's bits are freed";
    w = MainWindow();
    ASSERT_EQ(w->panes.size(), 1u);
    EXPECT_EQ(w->panes[0].columnTitle, "PowerPC");
    EXPECT_FALSE(Menu(*w, 1).enabled);
    EXPECT_EQ(ARexxPort()->mp_SigTask, a->task()) << "the owner's mask is unchanged";
    EXPECT_TRUE(ownerMask & (1UL << ARexxPort()->mp_SigBit));
    EXPECT_EQ(a->Close(), 0u);
}

TEST_F(LifecycleTest, GuestWithOnlyTwoFreeSignalsIsRefusedAndFreesThem)
{
    ASSERT_NE(a->Open(GUI_CPU_68K), 0u);
    // Leave the guest's task two free signals.
    std::vector<int8> taken = b->Run([&] {
        // AllocSignal works on the calling task, so this has to run in B. A task has 16 signals of
        // its own to give out: after 14 are taken, 2 are left, one short of the three a guest
        // needs.
        std::vector<int8> t;
        for (int i = 0; i < 14; ++i)
            t.push_back(IExec->AllocSignal(-1));
        return t;
    });
    uint32 before = b->SigAlloc();
    EXPECT_EQ(b->Open(GUI_CPU_PPC), 0u);
    // The two signals that could be had must be given back when the third cannot.
    EXPECT_EQ(b->SigAlloc(), before);
    EXPECT_EQ(MainWindow()->panes.size(), 1u);
    b->Run([&] {
        for (int8 s : taken)
            IExec->FreeSignal(s);
        return 0;
    });
    EXPECT_NE(b->Open(GUI_CPU_PPC), 0u) << "with signals free it attaches";
    EXPECT_EQ(b->Close(), 1u);
    EXPECT_EQ(a->Close(), 0u);
}

TEST_F(LifecycleTest, OwnerLeavingHandsThePortsToTheGuest)
{
    uint32 ownerMask = a->Open(GUI_CPU_PPC, nullptr, "ppc builder");
    uint32 guestMask = b->Open(GUI_CPU_68K);
    ASSERT_NE(ownerMask, 0u);
    ASSERT_NE(guestMask, 0u);
    // Taken while A is attached, so it includes the owner's bits; after Close exactly those should
    // be missing.
    uint32 ownerBefore = a->SigAlloc();
    auto objectsBefore = sys->counts().Get("Object:window.class");

    EXPECT_EQ(a->Close(), 1u);
    EXPECT_EQ(a->SigAlloc(), ownerBefore & ~ownerMask) << "the ports' old bits are freed";
    struct MsgPort* rexx = ARexxPort();
    ASSERT_NE(rexx, nullptr);
    EXPECT_EQ(rexx->mp_SigTask, b->task());
    // The hand-over runs in the leaving owner's task, which cannot allocate signals for another
    // one. The guest's bits, allocated when it attached, are what the ports can switch to, and the
    // mask it was given stays good.
    EXPECT_TRUE(guestMask & (1UL << rexx->mp_SigBit)) << "the guest's bits now serve the ports";
    auto w = MainWindow();
    ASSERT_TRUE(w) << "nothing is rebuilt";
    EXPECT_EQ(sys->counts().Get("Object:window.class"), objectsBefore);
    EXPECT_EQ(w->screenTitle, "ppc builder") << "the screen title stays the builder's";
    ASSERT_EQ(w->panes.size(), 1u);
    // The guest's pane, until now the lower one, has moved up to index 0.
    EXPECT_EQ(w->panes[0].columnTitle, "M68K");
    EXPECT_FALSE(Menu(*w, 2).enabled) << "the departed client's menu";
    EXPECT_TRUE(Menu(*w, 1).enabled);

    // A client with the departed id attaches again, below.
    ClientTask c(*sys, "new PPC");
    ASSERT_NE(c.Open(GUI_CPU_PPC), 0u);
    w = MainWindow();
    ASSERT_EQ(w->panes.size(), 2u);
    EXPECT_EQ(w->panes[1].columnTitle, "PowerPC");
    EXPECT_EQ(c.Close(), 1u);
    EXPECT_EQ(b->Close(), 0u);
    EXPECT_FALSE(MainWindow());
}

TEST_F(LifecycleTest, LastCloseLeavesNothingAndTheNextOpenBuildsAnew)
{
    // The baseline has both clients holding the library open but no GUI, so it can be compared
    // after each last Close.
    auto before = sys->counts().Take();
    ASSERT_NE(a->Open(GUI_CPU_68K), 0u);
    ASSERT_NE(b->Open(GUI_CPU_PPC), 0u);
    EXPECT_EQ(b->Close(), 1u);
    EXPECT_EQ(a->Close(), 0u);
    EXPECT_EQ(sys->counts().Take(), before);
    // The former guest now builds the GUI itself, so its pane is the first.
    EXPECT_NE(b->Open(GUI_CPU_PPC), 0u);
    EXPECT_EQ(MainWindow()->panes.at(0).columnTitle, "PowerPC");
    EXPECT_EQ(b->Close(), 0u);
    EXPECT_EQ(sys->counts().Take(), before);
}

TEST_F(LifecycleTest, HiddenStartByPreferencesShowsIconAndToolsItem)
{
    // Bit 0x01 starts the GUI hidden. The 0x1E part includes 0x04 for the icon and 0x08 for the
    // Tools item, so both are expected.
    WritePrefs(0, 0, 535, 160, 2, 200, 0x1E | 0x01, "topaz.font");
    ASSERT_NE(a->Open(GUI_CPU_68K), 0u);
    EXPECT_FALSE(MainWindow());
    auto icons = desk().AppIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].title, "quorv");
    EXPECT_EQ(desk().ToolsMenuItems(), std::vector<std::string>{"Quorvia client"});
    // A guest attaches and leaves while hidden.
    ASSERT_NE(b->Open(GUI_CPU_PPC), 0u);
    EXPECT_EQ(b->Close(), 1u);
    EXPECT_EQ(a->Close(), 0u);
    EXPECT_TRUE(desk().AppIcons().empty());
    EXPECT_TRUE(desk().ToolsMenuItems().empty());
}

TEST_F(LifecycleTest, HiddenStartOptionsCombine)
{
    // One way back at a time, then none. With 0x01 alone neither the icon nor the Tools item
    // appears, yet Open still succeeds.
    struct Case {
        uint32 flags;
        size_t icons, items;
    } cases[] = {{0x01 | 0x04, 1, 0}, {0x01 | 0x08, 0, 1}, {0x01, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        WritePrefs(0, 0, 535, 160, 2, 200, c.flags, "topaz.font");
        ASSERT_NE(a->Open(GUI_CPU_68K), 0u);
        EXPECT_FALSE(MainWindow());
        EXPECT_EQ(desk().AppIcons().size(), c.icons);
        EXPECT_EQ(desk().ToolsMenuItems().size(), c.items);
        EXPECT_EQ(a->Close(), 0u);
    }
}

TEST_F(LifecycleTest, HideToolTypeStartsHiddenOnlyForTheGuiItBuilds)
{
    qvtest::IconParts hide;
    // The tool type counts in lower case and when it is not the first.
    hide.toolTypes = {"DONOTWAIT", "hide"};
    qvtest::WriteIcon(tmp / "sys" / "Clients" / "quorv68k.info", hide);
    qvtest::IconParts plain;
    // Begins with HIDE but is another tool type, so a comparison of the first four letters would
    // wrongly hide the window.
    plain.toolTypes = {"HIDEAWAY=1"};
    qvtest::WriteIcon(tmp / "sys" / "Clients" / "quorvppc.info", plain);
    LibHandle<DOSIFace> dos(IExec, "dos.library", 36);
    BPTR drawer = dos->Lock("SYS:Clients", ACCESS_READ);
    ASSERT_NE(drawer, 0u);
    char hideName[] = "quorv68k", plainName[] = "quorvppc";
    // As Workbench passes them: a lock on the drawer and the name without ".info". The lock has to
    // last until the last Open that uses it, so it is released at the end of the test.
    struct WBArg withHide = {drawer, hideName}, withoutHide = {drawer, plainName};

    // No preferences file is written, so only the tool type can be what hides this one.
    ASSERT_NE(a->Open(GUI_CPU_68K, &withHide), 0u);
    EXPECT_FALSE(MainWindow()) << "HIDE starts it hidden";
    EXPECT_EQ(desk().AppIcons().size(), 1u);
    EXPECT_EQ(a->Close(), 0u);

    struct Case {
        struct WBArg* arg;
        const char* what;
    } shown[] = {{nullptr, "started from a Shell"}, {&withoutHide, "icon without HIDE"}};
    // Both come after a GUI that was hidden by its icon, so they also show that the hiding does
    // not carry over to the next one.
    for (const Case& c : shown) {
        ASSERT_NE(a->Open(GUI_CPU_68K, c.arg), 0u);
        EXPECT_TRUE(MainWindow()) << c.what;
        EXPECT_EQ(a->Close(), 0u);
    }
    dos->UnLock(drawer);
}

TEST_F(LifecycleTest, NoScreenFailsTheBuildAndAScreenLetsItSucceed)
{
    desk().RemoveScreen();
    // The same client tries again below once there is a screen, so the failed build must not leave
    // it attached or its id taken.
    EXPECT_EQ(a->Open(GUI_CPU_68K), 0u);
    host::ScreenSetup setup;
    setup.fontName = "helvetica.font";
    setup.fontSize = 13;
    desk().SetScreen(setup);
    ASSERT_NE(a->Open(GUI_CPU_68K), 0u);
    auto w = MainWindow();
    EXPECT_EQ(w->panes.at(0).fontName, "helvetica.font") << "the screen's font by default";
    EXPECT_EQ(w->panes.at(0).fontSize, 13);
    EXPECT_EQ(a->Close(), 0u);
}

/* The module's own variables (its interface handles, the GUI's record, the
 * rest of its data) between the end of what the loader makes read-only and
 * the end of its data: after the library is used and its last client has
 * closed it, they hold what they held when the file was just loaded. Read
 * with the module mapped and not yet unloaded; "" when alike, else the
 * offsets that differ. */
struct ModuleData {
    std::string path;
    std::uintptr_t base = 0;
    // Offsets rather than addresses, so a reported difference can be looked up in the module
    // file's symbol table.
    std::vector<std::pair<std::uintptr_t, std::vector<uint8>>> spans; // at offset from base: bytes
};

/* Every byte, the padding between the module's variables included, which
 * AddressSanitizer would take for overflows (and a copy it intercepts). */
__attribute__((no_sanitize_address)) std::vector<uint8> Bytes(const uint8* p, std::size_t n)
{
    std::vector<uint8> out(n);
    // Read through volatile, so that the compiler cannot turn the loop into a call of memcpy.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<const volatile uint8*>(p)[i];
    return out;
}

ModuleData ReadModuleData(const std::string& path)
{
    ModuleData d;
    d.path = path;
    // The callback is passed as a plain function and can capture nothing, so the result reaches it
    // through the data pointer. Returning 0 goes on to the next loaded object, 1 stops at the one
    // found.
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, std::size_t, void* data) {
            auto* d = static_cast<ModuleData*>(data);
            // The path must be spelled exactly as the module was loaded. Without a match the spans
            // stay empty, which the callers treat as a failure.
            if (!info->dlpi_name || d->path != info->dlpi_name)
                return 0;
            d->base = info->dlpi_addr;
            // Stays 0 when the module has no such part; its writable segments are then taken from
            // their start.
            std::uintptr_t relroEnd = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_GNU_RELRO)
                    relroEnd = info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_W))
                    continue;
                // The size in memory also covers the zeroed variables that take no room in the
                // file. For a segment from 0x3000 to 0x5000 whose read-only part ends at 0x4000,
                // the span is 0x4000 to 0x5000; one that lies wholly in that part is passed over.
                std::uintptr_t from = std::max<std::uintptr_t>(ph.p_vaddr, relroEnd), to = ph.p_vaddr + ph.p_memsz;
                if (from >= to)
                    continue;
                const uint8* p = reinterpret_cast<const uint8*>(info->dlpi_addr + from);
                d->spans.emplace_back(from, Bytes(p, to - from));
            }
            return 1;
        },
        &d);
    return d;
}

std::string Differences(const ModuleData& was, const ModuleData& now)
{
    // Two reads that both found nothing would otherwise compare as alike and let the test pass.
    if (was.spans.size() != now.spans.size() || was.spans.empty())
        return "the module's data is not found alike";
    std::string out;
    for (std::size_t s = 0; s < was.spans.size(); ++s) {
        const auto& [at, bytes] = was.spans[s];
        const auto& other = now.spans[s].second;
        // Eight bytes at a time, so a changed pointer is reported once and not for each of its
        // bytes. The last piece may be shorter: 20 bytes are compared as 8, 8 and 4.
        for (std::size_t i = 0; i < bytes.size() && i < other.size(); i += 8) {
            const std::size_t n = std::min<std::size_t>(8, bytes.size() - i);
            if (std::memcmp(&bytes[i], &other[i], n) != 0) {
                char hex[32];
                std::snprintf(hex, sizeof hex, " 0x%zx", static_cast<std::size_t>(at + i));
                out += hex;
            }
        }
    }
    return out;
}

// Based on GuiTest and not on LifecycleTest, whose two clients would have loaded the library
// before the test can look at it.
struct ReloadTest : GuiTest {};

TEST_F(ReloadTest, AfterTheLastCloseTheModulesVariablesAreAsAFreshLoadLeftThem)
{
    const std::string path = std::string(QV_LIBS_DIR) + "/quorvgui.library";
    ASSERT_EQ(sys->FindLibrary("quorvgui.library"), nullptr);
    BPTR seg = host::LoadSeg(*sys, path);
    ASSERT_NE(seg, 0u);
    // Must be read before InitResident, which sets up the library and with it the variables to be
    // compared.
    const ModuleData fresh = ReadModuleData(path);
    ASSERT_FALSE(fresh.spans.empty());
    const struct Resident* res = host::FindResident(seg);
    ASSERT_NE(res, nullptr);
    auto* lib = static_cast<struct Library*>(IExec->InitResident(const_cast<struct Resident*>(res), seg));
    ASSERT_NE(lib, nullptr);
    // A first open that fails half way (no utility.library).
    sys->faults().SetLibraryMissing("utility.library", true);
    // Whatever was opened before the missing library has to be given back and its handles cleared.
    // The library itself stays, as the clients below find the same one.
    EXPECT_EQ(IExec->OpenLibrary("quorvgui.library", 1), nullptr);
    sys->faults().SetLibraryMissing("utility.library", false);
    {
        // Used as clients use it: two attached, lines, a hand-over, the last
        // one leaving; then the library closed by both.
        ClientTask owner(*sys, "owner"), guest(*sys, "guest");
        // The clients got the library initialised above and not a second copy, whose variables
        // would not be the ones compared.
        ASSERT_EQ(owner.base, lib);
        ASSERT_NE(owner.Open(GUI_CPU_PPC, nullptr, "owner 1.0"), 0u);
        ASSERT_NE(guest.Open(GUI_CPU_68K, nullptr, "guest 1.0"), 0u);
        owner.ConsoleOut(GUI_CPU_PPC, "a line");
        guest.ConsoleOut(GUI_CPU_68K, "another");
        EXPECT_EQ(owner.Close(), 1u);
        guest.ConsoleOut(GUI_CPU_68K, "alone");
        EXPECT_EQ(guest.Close(), 0u);
        // Last, a GUI whose window cannot be made, its settings read first.
        WritePrefs(10, 20, 400, 150, 0, 77, 0x1E, "courier.font", 13);
        sys->faults().FailNth("WM_OPEN", 1);
        // The values in the file differ from the defaults, so settings left behind by the failed
        // build would show up in the comparison. There is no Close after it: the build has to
        // clean up after itself.
        EXPECT_EQ(owner.Open(GUI_CPU_PPC, nullptr, "owner 1.0"), 0u);
    }
    // Both clients have closed the library on leaving the block. With an opener left, the expunge
    // would only be put off.
    ASSERT_EQ(lib->lib_OpenCnt, 0);
    // Expunged as the system does, the file kept mapped to be looked at.
    struct LibraryManagerInterface* mgr = LibExtension(lib)->ILibrary;
    // Gives back the segment list once the library has removed itself; unloading that is left to
    // the caller.
    APTR expunged = mgr->LibExpunge();
    ASSERT_EQ(reinterpret_cast<BPTR>(expunged), seg);
    // Has to come before UnLoadSeg, after which the module's memory may no longer be read.
    EXPECT_EQ(Differences(fresh, ReadModuleData(path)), "");
    host::UnLoadSeg(*sys, seg);
}

} // namespace
