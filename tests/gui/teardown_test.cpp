/* What the library keeps of a GUI once the last client has closed it: its
 * record is read from the loaded module and compared with the record it had
 * before the first GuiOpen. A pointer left in it names something freed or
 * closed (a window, an object, a port, a library), which the next GuiOpen or
 * a late message would use. */
#include "GuiFixture.h"
#include "IconWriter.h"

#include "../../clients/GuiState.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <interfaces/dos.h>
#include <iterator>
#include <link.h>

namespace {

/* The address of a symbol of the loaded module, from the module file's own
 * symbol table: the library exports nothing but its start, so dlsym cannot
 * find its record. nullptr when the module is not loaded or has no such
 * symbol. */
void* ModuleSymbol(const std::filesystem::path& file, const char* name)
{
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
            if (std::strcmp(names + syms[k].st_name, name) == 0 && syms[k].st_shndx != SHN_UNDEF)
                return reinterpret_cast<void*>(loadBase + syms[k].st_value);
    }
    return nullptr;
}

/* What of the record names something the GUI made, opened or was given,
 * each with its name: none of it may outlive the GUI. Settings and numbers
 * kept for the next GUI (the preferences, the font's name, the masks, a
 * slot's signal numbers) are not among them. */
std::vector<std::pair<std::string, const void*>> References(const GuiState& g)
{
    std::vector<std::pair<std::string, const void*>> r = {
        {"slot68K.task", g.slot68K.task}, {"slotPPC.task", g.slotPPC.task},
        {"owner", g.owner}, {"guest", g.guest},
        {"layoutObj", g.layoutObj}, {"pane68K", g.pane68K}, {"panePPC", g.panePPC},
        {"winObj", g.winObj}, {"window", g.window}, {"menuStrip", g.menuStrip}, {"visualInfo", g.visualInfo},
        {"arexxObj", g.arexxObj}, {"appMenuItem", g.appMenuItem}, {"appMsgHook.h_Data", g.appMsgHook.h_Data},
        {"icon", g.icon}, {"winPort", g.winPort}, {"appPort", g.appPort}, {"arexxPort", g.arexxPort},
        {"prefsWinObj", g.prefsWinObj}, {"prefsWindow", g.prefsWindow},
    };
    for (int i = 0; i < GID_COUNT; ++i)
        r.emplace_back("prefsGadgets[" + std::to_string(i) + "]", g.prefsGadgets[i]);
    for (int i = 0; i < CLASSLIB_COUNT; ++i) {
        r.emplace_back("classLibs[" + std::to_string(i) + "].base", g.classLibs[i].base);
        r.emplace_back("classLibs[" + std::to_string(i) + "].iface", g.classLibs[i].iface);
    }
    // A console list is as fresh when it was never made as when it is empty;
    // a node left on it was freed with its pane.
    auto list = [&](const char* name, const ConsoleList& l) {
        bool empty = (!l.lines.lh_Head && !l.lines.lh_TailPred) ||
                     (l.lines.lh_Head == reinterpret_cast<const struct Node*>(&l.lines.lh_Tail) &&
                      l.lines.lh_TailPred == reinterpret_cast<const struct Node*>(&l.lines.lh_Head));
        r.emplace_back(std::string(name) + ".lines", empty ? nullptr : l.lines.lh_Head);
    };
    list("list68K", g.list68K);
    list("listPPC", g.listPPC);
    r.emplace_back("openClients", reinterpret_cast<const void*>(std::uintptr_t{g.openClients}));
    return r;
}

std::vector<std::string> Differences(const GuiState& before, const GuiState& after)
{
    auto a = References(before), b = References(after);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].second != b[i].second)
            out.push_back(a[i].first);
    return out;
}

struct TeardownTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        owner = std::make_unique<ClientTask>(*sys, "PPC client");
        guest = std::make_unique<ClientTask>(*sys, "68K client");
        record = static_cast<const GuiState*>(
            ModuleSymbol(std::filesystem::path(QV_LIBS_DIR) / "quorvgui.library", "gui"));
        ASSERT_NE(record, nullptr) << "the library's record in the loaded module";
        std::memcpy(&fresh, record, sizeof fresh);
    }
    void TearDown() override
    {
        owner.reset();
        guest.reset();
        GuiTest::TearDown();
    }
    void Serve(ClientTask& c, uint32 mask)
    {
        c.Run([&] { return c.IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }
    std::unique_ptr<ClientTask> owner, guest;
    const GuiState* record = nullptr;
    GuiState fresh{};
};

// Everything the GUI had while it lived: both panes with lines, the
// preferences window, the window hidden and shown again, a hand-over.
TEST_F(TeardownTest, TheRecordAfterTheLastCloseIsTheFreshOne)
{
    uint32 mask = owner->Open(GUI_CPU_PPC, nullptr, "PPC client 3.0");
    ASSERT_NE(mask, 0u);
    uint32 guestMask = guest->Open(GUI_CPU_68K);
    ASSERT_NE(guestMask, 0u);
    owner->ConsoleOut(GUI_CPU_PPC, "a line");
    guest->ConsoleOut(GUI_CPU_68K, "another line");
    ASSERT_TRUE(desk().PickMenu("Quorvia client", 3, 0)); // Preferences...
    Serve(*owner, mask);
    ASSERT_TRUE(desk().FindWindow("GUI Preferences"));
    ASSERT_TRUE(desk().ClickIconifyGadget("Quorvia client"));
    Serve(*owner, mask);
    ASSERT_FALSE(desk().FindWindow("Quorvia client")) << "hidden";
    ASSERT_TRUE(desk().OpenAppIcon(desk().AppIcons().at(0).title));
    Serve(*owner, mask);
    ASSERT_TRUE(desk().FindWindow("Quorvia client")) << "shown again";
    EXPECT_NE(Differences(fresh, *record), std::vector<std::string>{}) << "the record is the one read";
    owner->Close(); // the guest takes over
    guest->ConsoleOut(GUI_CPU_68K, "still here");
    guest->Close();
    ASSERT_FALSE(desk().FindWindow("Quorvia client"));
    EXPECT_EQ(Differences(fresh, *record), std::vector<std::string>{});
}

// Started from an icon that starts it hidden and torn down while hidden: the
// icon, the app icon and the Tools-menu item are up at the end.
TEST_F(TeardownTest, TheRecordAfterTheLastCloseOfAHiddenGuiIsTheFreshOne)
{
    qvtest::IconParts hide;
    hide.toolTypes = {"HIDE"};
    qvtest::WriteIcon(tmp / "sys" / "Clients" / "quorvppc.info", hide);
    LibHandle<DOSIFace> dos(IExec, "dos.library", 36);
    BPTR drawer = dos->Lock("SYS:Clients", ACCESS_READ);
    ASSERT_NE(drawer, 0u);
    char name[] = "quorvppc";
    struct WBArg arg = {drawer, name};
    ASSERT_NE(owner->Open(GUI_CPU_PPC, &arg, "PPC client 3.0"), 0u);
    ASSERT_FALSE(desk().FindWindow("Quorvia client")) << "started hidden";
    ASSERT_EQ(desk().AppIcons().size(), 1u);
    ASSERT_EQ(desk().ToolsMenuItems().size(), 1u);
    owner->Close();
    dos->UnLock(drawer);
    EXPECT_EQ(desk().AppIcons().size(), 0u);
    EXPECT_EQ(Differences(fresh, *record), std::vector<std::string>{});
}

} // namespace
