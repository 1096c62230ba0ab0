/* workbench.library: app icons and Tools-menu items on the desktop, and their
 * use by the person arriving as AppMessages on the program's port. */
#include "SystemFixture.h"

#include <desktop/Desktop.h>
#include <interfaces/workbench.h>
#include <system/Arena.h>

#include <functional>
#include <optional>

namespace {

using host::Desktop;

// Tests add and remove entries through workbench.library's interface, then check the outcome from
// the other side, on the Desktop object of the same system. Entries are added with the fixture's
// one port as their destination, so using an entry through desk() can be followed by GetMsg on
// that port. The base fixture has to be set up before the library handle and port are made, and
// torn down after both are gone.
struct WorkbenchTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        wb.emplace(IExec, "workbench.library", 53);
        ASSERT_NE(wb->iface, nullptr);
        IWorkbench = wb->iface;
        port = IExec->CreateMsgPort();
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override
    {
        // The port is null when SetUp stopped at an earlier assertion, or when a test deleted the
        // port itself and cleared the pointer.
        if (port)
            IExec->DeleteMsgPort(port);
        wb.reset();
        SystemTest::TearDown();
    }
    Desktop& desk() { return Desktop::Of(*sys); }
    // Reduces the icons to plain pairs so that a whole list, order included, can be compared in
    // one expectation.
    std::vector<std::pair<std::string, uint32>> Icons()
    {
        std::vector<std::pair<std::string, uint32>> v;
        for (const auto& i : desk().AppIcons())
            v.emplace_back(i.title, i.id);
        return v;
    }
    using Items = std::vector<std::string>;

    // Optional because the handle can be built only once the base SetUp has run; emplace does it
    // then, and reset ends it before the base TearDown.
    std::optional<LibHandle<WorkbenchIFace>> wb;
    WorkbenchIFace* IWorkbench = nullptr;
    struct MsgPort* port = nullptr;
};

TEST_F(WorkbenchTest, ItemsAndIconsShowOnTheDesktopUntilRemoved)
{
    char text[] = "Alpha";
    struct AppMenuItem* alpha = IWorkbench->AddAppMenuItemA(1, 11, text, port, nullptr);
    struct AppMenuItem* beta = IWorkbench->AddAppMenuItemA(2, 22, "Beta", port, nullptr);
    struct AppIcon* disk = IWorkbench->AddAppIconA(3, 33, "Disk", port, 0, nullptr, nullptr);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(disk, nullptr);
    text[0] = 'X'; // the desktop keeps its own copy
    // Had the caller's pointer been kept, the first entry would now read "Xlpha".
    EXPECT_EQ(desk().ToolsMenuItems(), (Items{"Alpha", "Beta"}));
    EXPECT_EQ(Icons(), (std::vector<std::pair<std::string, uint32>>{{"Disk", 3}}));

    // A handle of the other kind, or one already removed, is unknown, and
    // using it a misuse; NULL is no handle and no misuse.
    EXPECT_FALSE(IWorkbench->RemoveAppMenuItem(reinterpret_cast<struct AppMenuItem*>(disk)));
    EXPECT_FALSE(IWorkbench->RemoveAppIcon(reinterpret_cast<struct AppIcon*>(alpha)));
    EXPECT_FALSE(IWorkbench->RemoveAppIcon(nullptr));
    EXPECT_FALSE(IWorkbench->RemoveAppMenuItem(nullptr));
    EXPECT_TRUE(IWorkbench->RemoveAppMenuItem(alpha));
    EXPECT_FALSE(IWorkbench->RemoveAppMenuItem(alpha));
    // Five removals failed but only three are reported: the two with swapped kinds and the second
    // removal of alpha. Comparing the whole list also shows that the two NULL calls left no
    // report.
    EXPECT_EQ(sys->misuses().Take(), (std::vector<std::string>{
                                         "RemoveAppMenuItem of an item that is not (or no longer) there",
                                         "RemoveAppIcon of an icon that is not (or no longer) there",
                                         "RemoveAppMenuItem of an item that is not (or no longer) there"}));
    EXPECT_EQ(desk().ToolsMenuItems(), Items{"Beta"});
    EXPECT_EQ(Icons().size(), 1u);

    EXPECT_TRUE(IWorkbench->RemoveAppMenuItem(beta));
    EXPECT_TRUE(IWorkbench->RemoveAppIcon(disk));
    EXPECT_TRUE(desk().ToolsMenuItems().empty());
    EXPECT_TRUE(desk().AppIcons().empty());
}

TEST_F(WorkbenchTest, UseArrivesAsAnAppMessageOnTheEntrysPort)
{
    struct AppMenuItem* item = IWorkbench->AddAppMenuItemA(7, 70, "Open GUI", port, nullptr);
    struct AppIcon* icon = IWorkbench->AddAppIconA(9, 90, "Program", port, 0, nullptr, nullptr);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(icon, nullptr);
    // The ID and user data differ in each row, such as 7 and 70, so a mix-up of the two fields
    // would fail.
    struct Case {
        std::function<bool()> act;
        uint16 type;
        uint32 id, userData;
    } const cases[] = {
        {[&] { return desk().PickToolsItem("Open GUI"); }, AMTYPE_APPMENUITEM, 7, 70},
        {[&] { return desk().OpenAppIcon("Program"); }, AMTYPE_APPICON, 9, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Clears the port's signal bit, so that finding it set after the act can be due only to
        // this message. The later SetSignal(0, 0) changes nothing and just returns the current
        // signals.
        IExec->SetSignal(0, 1UL << port->mp_SigBit);
        ASSERT_TRUE(c.act());
        EXPECT_TRUE(IExec->SetSignal(0, 0) & (1UL << port->mp_SigBit)) << "the port's task is woken";
        auto* am = reinterpret_cast<struct AppMessage*>(IExec->GetMsg(port));
        ASSERT_NE(am, nullptr);
        EXPECT_EQ(IExec->GetMsg(port), nullptr) << "one message";
        EXPECT_TRUE(sys->arena().Contains(am));
        EXPECT_EQ(am->am_Message.mn_ReplyPort, nullptr);
        EXPECT_EQ(am->am_Type, c.type);
        EXPECT_EQ(am->am_ID, c.id);
        EXPECT_EQ(am->am_UserData, c.userData);
        EXPECT_EQ(am->am_NumArgs, 0);
        EXPECT_EQ(am->am_ArgList, nullptr);
        // With no reply port there is nobody to send the message back to, so the receiver frees
        // it.
        IExec->FreeVec(am);
    }

    // Nothing of that name (or only one of the other kind): nothing is queued.
    EXPECT_FALSE(desk().PickToolsItem("Program"));
    EXPECT_FALSE(desk().OpenAppIcon("Open GUI"));
    // Names match by exact case. This has to run while "Open GUI" is still there, or it would fail
    // for want of the item.
    EXPECT_FALSE(desk().PickToolsItem("open gui"));
    EXPECT_TRUE(IWorkbench->RemoveAppMenuItem(item));
    EXPECT_FALSE(desk().PickToolsItem("Open GUI"));
    // The loop emptied the port, so this one check covers all the failed picks above.
    EXPECT_EQ(IExec->GetMsg(port), nullptr);

    // The program's port is gone while its icon stays: no message is left anywhere.
    IExec->DeleteMsgPort(port);
    // Keeps TearDown from deleting the port a second time.
    port = nullptr;
    EXPECT_FALSE(desk().OpenAppIcon("Program"));
    // Success here shows that the failed open did not drop the icon.
    EXPECT_TRUE(IWorkbench->RemoveAppIcon(icon));
}

TEST_F(WorkbenchTest, RefusalsAndFaultsAddNothing)
{
    struct Case {
        const char* what;
        const char* fault; // failing while the call is made, or none
        // Returns void* so that item and icon calls fit one table, and defers the call until the
        // row's fault is switched on.
        std::function<void*()> add;
    } const cases[] = {
        {"item without text", nullptr, [&] { return IWorkbench->AddAppMenuItemA(1, 0, nullptr, port, nullptr); }},
        {"item without port", nullptr, [&] { return IWorkbench->AddAppMenuItemA(1, 0, "X", nullptr, nullptr); }},
        {"item fault", "AddAppMenuItem", [&] { return IWorkbench->AddAppMenuItemA(1, 0, "X", port, nullptr); }},
        {"icon without text", nullptr, [&] { return IWorkbench->AddAppIconA(1, 0, nullptr, port, 0, nullptr, nullptr); }},
        {"icon without port", nullptr, [&] { return IWorkbench->AddAppIconA(1, 0, "X", nullptr, 0, nullptr, nullptr); }},
        {"icon fault", "AddAppIcon", [&] { return IWorkbench->AddAppIconA(1, 0, "X", port, 0, nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault rows pass a valid text and port, so their null result can come only from the
        // fault.
        if (c.fault)
            sys->faults().FailAlways(c.fault);
        EXPECT_EQ(c.add(), nullptr);
        if (c.fault)
            sys->faults().Clear(c.fault);
        // Both lists are checked after each row, so an entry left by a failed add is reported
        // under the row that caused it.
        EXPECT_TRUE(desk().ToolsMenuItems().empty());
        EXPECT_TRUE(desk().AppIcons().empty());
    }
}

} // namespace
