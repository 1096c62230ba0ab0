/* Edges of the GUI's paths that the other tests pass by: what a failed show
 * leaves for the teardown, and what a failed build leaves in the library's
 * record. */
#include "GuiFixture.h"
#include "IconWriter.h"

#include "../../clients/GuiState.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <interfaces/dos.h>
#include <iterator>
#include <link.h>

namespace {

/* The library's record in the loaded module, found in the module file's own
 * symbol table (it exports nothing but its start); nullptr when not loaded. */
const GuiState* LibraryRecord()
{
    std::filesystem::path file = std::filesystem::path(QV_LIBS_DIR) / "quorvgui.library";
    void* h = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!h)
        return nullptr;
    struct link_map* lm = nullptr;
    dlinfo(h, RTLD_DI_LINKMAP, &lm);
    ElfW(Addr) loadBase = lm ? lm->l_addr : 0;
    dlclose(h); // the system's own load keeps it where it is
    std::ifstream in(file, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.size() < sizeof(ElfW(Ehdr)))
        return nullptr;
    auto* eh = reinterpret_cast<const ElfW(Ehdr)*>(image.data());
    auto* sh = reinterpret_cast<const ElfW(Shdr)*>(image.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_SYMTAB)
            continue;
        auto* syms = reinterpret_cast<const ElfW(Sym)*>(image.data() + sh[i].sh_offset);
        const char* names = image.data() + sh[sh[i].sh_link].sh_offset;
        for (std::size_t k = 0; k < sh[i].sh_size / sizeof(ElfW(Sym)); ++k)
            if (std::strcmp(names + syms[k].st_name, "gui") == 0 && syms[k].st_shndx != SHN_UNDEF)
                return reinterpret_cast<const GuiState*>(loadBase + syms[k].st_value);
    }
    return nullptr;
}

/* The names of the record's handles that are set: after a failed build, each
 * would name something it freed or closed. */
std::vector<std::string> HandlesLeft(const GuiState& g)
{
    std::pair<const char*, const void*> handles[] = {
        {"owner", g.owner},         {"guest", g.guest},           {"layoutObj", g.layoutObj},
        {"pane68K", g.pane68K},     {"panePPC", g.panePPC},       {"winObj", g.winObj},
        {"window", g.window},       {"menuStrip", g.menuStrip},   {"visualInfo", g.visualInfo},
        {"arexxObj", g.arexxObj},   {"appMenuItem", g.appMenuItem}, {"icon", g.icon},
        {"winPort", g.winPort},     {"appPort", g.appPort},       {"arexxPort", g.arexxPort},
        {"prefsWinObj", g.prefsWinObj}, {"prefsWindow", g.prefsWindow},
    };
    std::vector<std::string> out;
    for (auto [name, p] : handles)
        if (p)
            out.push_back(name);
    for (int i = 0; i < CLASSLIB_COUNT; ++i)
        if (g.classLibs[i].base || g.classLibs[i].iface)
            out.push_back("classLibs[" + std::to_string(i) + "]");
    return out;
}

constexpr const char* kWin = "Quorvia client";

struct EdgesTest : OwnerTest {
    void Rexx(const char* command)
    {
        ASSERT_TRUE(desk().SendARexx("QUORV.1", command, false));
        Serve();
    }
};

/* A show that fails at any step leaves nothing that the teardown of the
 * still hidden GUI frees a second time. */
TEST_F(EdgesTest, AShowThatFailedLeavesNothingForTheTeardownToFreeTwice)
{
    for (const char* step : {"LockPubScreen", "GetVisualInfo", "WM_OPEN"}) {
        SCOPED_TRACE(step);
        Rexx("HIDE");
        ASSERT_FALSE(MainWindow());
        sys->faults().FailNth(step, 1);
        Rexx("SHOW");
        sys->faults().Clear(step);
        ASSERT_FALSE(MainWindow());
        EXPECT_EQ(owner->Close(), 0u);
        EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{});
        EXPECT_TRUE(desk().ToolsMenuItems().empty());
        mask = owner->Open(GUI_CPU_PPC);
        ASSERT_NE(mask, 0u);
        EXPECT_TRUE(MainWindow());
    }
}

/* A build that fails at any step clears every handle it had set. */
TEST_F(GuiTest, ABuildThatFailsAtAnyStepLeavesNoHandleInTheRecord)
{
    auto client = std::make_unique<ClientTask>(*sys, "client");
    const char* kinds[] = {"OpenLibrary", "GetInterface", "LockPubScreen", "GetVisualInfo", "CreateMsgPort",
                           "AllocSignal", "NewObject:arexx.class", "NewObject:listbrowser.gadget",
                           "NewObject:layout.gadget", "NewObject:window.class", "WM_OPEN"};
    ASSERT_NE(client->Open(GUI_CPU_68K), 0u) << "loads the library";
    EXPECT_EQ(client->Close(), 0u);
    const GuiState* record = LibraryRecord();
    ASSERT_NE(record, nullptr);
    for (uint32 cpu : {GUI_CPU_68K, GUI_CPU_PPC}) {
        for (const char* kind : kinds) {
            sys->faults().Reset();
            sys->faults().CountCalls(true);
            ASSERT_NE(client->Open(cpu), 0u);
            unsigned long calls = sys->faults().Calls(kind);
            EXPECT_GT(calls, 0u) << kind << " is never called by a build";
            EXPECT_EQ(client->Close(), 0u);
            for (unsigned long k = 1; k <= calls; ++k) {
                SCOPED_TRACE(std::string(kind) + " #" + std::to_string(k) + " for client " + std::to_string(cpu));
                sys->faults().Reset();
                sys->faults().FailNth(kind, k);
                ASSERT_EQ(client->Open(cpu), 0u);
                EXPECT_EQ(HandlesLeft(*record), std::vector<std::string>{});
            }
        }
    }
    sys->faults().Reset();
    client.reset();
}

/* A preferences window that cannot be made (its object or its root layout)
 * leaves no gadget named in the record: they went with the pieces made. */
TEST_F(EdgesTest, APreferencesWindowThatCannotBeMadeLeavesNoGadgetNamed)
{
    const GuiState* record = LibraryRecord();
    ASSERT_NE(record, nullptr);
    struct Case {
        const char* kind;
        unsigned long n;
    } cases[] = {{"NewObject:window.class", 1}, {"NewObject:layout.gadget", 6}}; // the window, its root
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " #" + std::to_string(c.n));
        auto start = sys->counts().Take();
        sys->faults().Reset();
        sys->faults().FailNth(c.kind, c.n);
        ASSERT_TRUE(desk().PickMenuItem(kWin, "Settings", "Preferences..."));
        Serve();
        sys->faults().Reset();
        EXPECT_FALSE(desk().FindWindow("GUI Preferences"));
        EXPECT_EQ(sys->counts().Take(), start);
        for (int i = 0; i < GID_COUNT; ++i)
            EXPECT_EQ(record->prefsGadgets[i], nullptr) << "gadget " << i;
    }
}

/* Commands handed over to a new owner that left before it fetched them are
 * not for the owner of the next GUI. */
TEST_F(GuiTest, CommandsLeftAtAHandOverDoNotReachTheNextGui)
{
    auto ppc = std::make_unique<ClientTask>(*sys, "PPC client");
    auto m68k = std::make_unique<ClientTask>(*sys, "68K client");
    uint32 mask = ppc->Open(GUI_CPU_PPC);
    ASSERT_NE(mask, 0u);
    ASSERT_NE(m68k->Open(GUI_CPU_68K), 0u);
    ASSERT_TRUE(desk().PickMenuItem(kWin, "68K Client", "Restart"));
    EXPECT_EQ(ppc->Run([&] { return ppc->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); }), 0u);
    EXPECT_EQ(ppc->Close(), 1u) << "the 68K client takes over, its Restart not yet fetched";
    EXPECT_EQ(m68k->Close(), 0u);

    mask = ppc->Open(GUI_CPU_PPC);
    ASSERT_NE(mask, 0u);
    ASSERT_TRUE(desk().SendARexx("QUORV.1", "SHOW", false)); // wakes it with nothing to do
    EXPECT_EQ(ppc->Run([&] { return ppc->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); }), 0u);
    EXPECT_EQ(ppc->Close(), 0u);
}

/* Each build starts from the defaults again: what a file gave an earlier GUI
 * is gone with the file. */
TEST_F(GuiTest, EachBuildStartsFromTheDefaultsAgain)
{
    auto client = std::make_unique<ClientTask>(*sys, "client");
    WritePrefs(30, 50, 600, 200, 0, 77, 0x02, "courier.font", 13);
    ASSERT_NE(client->Open(GUI_CPU_PPC), 0u);
    auto w = MainWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->left, 30);
    EXPECT_EQ(w->innerWidth, 600);
    EXPECT_EQ(client->Close(), 0u);
    std::filesystem::remove(tmp / "env" / "quorvgui_ra.prefs");

    uint32 mask = client->Open(GUI_CPU_PPC);
    ASSERT_NE(mask, 0u);
    w = MainWindow();
    EXPECT_EQ(w->innerWidth, 535);
    EXPECT_EQ(w->innerHeight, 160);
    EXPECT_EQ(w->position, 2) << "under the mouse";
    EXPECT_EQ(w->panes.at(0).fontName, "topaz.font") << "the screen's";
    EXPECT_TRUE(w->panes.at(0).titlesShown);
    auto serve = [&] { client->Run([&] { return client->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); }); };
    ASSERT_TRUE(desk().PickMenuItem(kWin, "Settings", "Preferences..."));
    serve();
    auto prefs = desk().FindWindow("GUI Preferences");
    ASSERT_TRUE(prefs);
    for (const auto& g : prefs->gadgets) {
        SCOPED_TRACE(g.text);
        if (g.kind == host::GadgetKind::Integer) {
            EXPECT_EQ(g.number, 200);
        } else if (g.kind == host::GadgetKind::CheckBox) {
            EXPECT_EQ(g.selected, g.text != "_Hidden on Startup");
        }
    }
    // Placed by the settings, not the window's box: what Use stores is the default place.
    ASSERT_TRUE(desk().ClickGadget("GUI Preferences", "S_napshot"));
    ASSERT_TRUE(desk().Choose("GUI Preferences", "Initial _Position", 0));
    ASSERT_TRUE(desk().ClickGadget("GUI Preferences", "_Use"));
    serve();
    EXPECT_EQ(client->Close(), 0u);
    std::ifstream in(tmp / "env" / "quorvgui_ra.prefs", std::ios::binary);
    std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 24u);
    auto word = [&](std::size_t at) { return bytes[at] << 8 | bytes[at + 1]; };
    EXPECT_EQ(word(12), 0) << "left";
    EXPECT_EQ(word(14), 0) << "top";
    EXPECT_EQ(word(16), 535) << "width";
    EXPECT_EQ(word(18), 160) << "height";
    client.reset();
}

/* Reading the icon of a client started from Workbench leaves the client's
 * current directory as it was. */
TEST_F(GuiTest, ReadingTheClientsIconLeavesItsCurrentDirectory)
{
    qvtest::IconParts icon;
    icon.toolTypes = {"DONOTWAIT"};
    qvtest::WriteIcon(tmp / "sys" / "Clients" / "quorvppc.info", icon);
    LibHandle<DOSIFace> dos(IExec, "dos.library", 36);
    BPTR drawer = dos->Lock("SYS:Clients", ACCESS_READ);
    ASSERT_NE(drawer, 0u);
    char name[] = "quorvppc";
    struct WBArg arg = {drawer, name};
    auto client = std::make_unique<ClientTask>(*sys, "client");
    auto current = [&] {
        return client->Run([&] {
            BPTR d = dos->CurrentDir(0);
            dos->CurrentDir(d);
            return d;
        });
    };
    BPTR before = current();
    ASSERT_NE(client->Open(GUI_CPU_PPC, &arg), 0u);
    EXPECT_EQ(desk().AppIcons().size(), 0u) << "shown, the icon held for iconifying";
    EXPECT_EQ(current(), before);
    EXPECT_EQ(client->Close(), 0u);
    client.reset();
    dos->UnLock(drawer);
}

/* After a hand-over each of the three ports wakes the new owner on its own
 * bits, also when those differ from the old owner's. */
TEST_F(GuiTest, AfterAHandOverEachPortWakesTheNewOwner)
{
    auto ppc = std::make_unique<ClientTask>(*sys, "PPC client");
    auto m68k = std::make_unique<ClientTask>(*sys, "68K client");
    ASSERT_NE(ppc->Open(GUI_CPU_PPC), 0u);
    // The guest's bits are not the owner's: it holds signals of its own first.
    std::vector<int8> own = m68k->Run([&] {
        std::vector<int8> t;
        for (int i = 0; i < 4; ++i)
            t.push_back(sys->IExec()->AllocSignal(-1));
        return t;
    });
    uint32 mask = m68k->Open(GUI_CPU_68K);
    ASSERT_NE(mask, 0u);
    EXPECT_EQ(ppc->Close(), 1u) << "the 68K client takes over";
    auto woken = [&] {
        return WaitUntil([&] { return (m68k->Run([&] { return sys->IExec()->SetSignal(0, 0); }) & mask) != 0; });
    };
    auto serve = [&] { return m68k->Run([&] { return m68k->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); }); };
    ASSERT_TRUE(desk().PickMenuItem(kWin, "68K Client", "Restart"));
    EXPECT_TRUE(woken()) << "the window's port";
    EXPECT_EQ(serve(), uint32(CMD_RESTART));
    ASSERT_TRUE(desk().SendARexx("QUORV.1", "HIDE", false));
    EXPECT_TRUE(woken()) << "the ARexx port";
    serve();
    ASSERT_FALSE(MainWindow());
    ASSERT_TRUE(desk().PickToolsItem(kWin));
    EXPECT_TRUE(woken()) << "the app port";
    serve();
    EXPECT_TRUE(MainWindow());
    EXPECT_EQ(m68k->Close(), 0u);
    m68k->Run([&] {
        for (int8 s : own)
            sys->IExec()->FreeSignal(s);
        return 0;
    });
}

} // namespace
