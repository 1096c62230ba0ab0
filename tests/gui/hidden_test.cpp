/* The hidden window: brought back by two ways at once, and left by a client
 * while Workbench's messages for it are still waiting. */
#include "GuiFixture.h"

namespace {

struct HiddenTest : TwoClientsTest {
    void SetUp() override
    {
        TwoClientsTest::SetUp();
        mask = c68k->Open(GUI_CPU_68K);
        ASSERT_NE(mask, 0u);
    }
    void Hide()
    {
        ASSERT_TRUE(desk().SendARexx("QUORV.1", "HIDE", false));
        c68k->HandleMsgs(mask);
        ASSERT_FALSE(MainWindow());
        ASSERT_EQ(desk().ToolsMenuItems().size(), 1u);
    }
    uint32 mask = 0;
};

TEST_F(HiddenTest, ToolsItemAfterARexxShowKeepsOneVisualInfo)
{
    Hide();
    // Both queued before the client looks: one shows the window, the
    // other then finds it already shown.
    ASSERT_TRUE(desk().PickToolsItem(desk().ToolsMenuItems().front()));
    ASSERT_TRUE(desk().SendARexx("QUORV.1", "SHOW", false));
    c68k->HandleMsgs(mask);
    ASSERT_TRUE(MainWindow());
    EXPECT_EQ(sys->counts().Get("VisualInfo"), 1);
    EXPECT_TRUE(desk().ToolsMenuItems().empty());
    EXPECT_EQ(c68k->Close(), 0u);
}

TEST_F(HiddenTest, ClosingFreesWorkbenchMessagesNotYetHandled)
{
    Hide();
    ASSERT_TRUE(desk().PickToolsItem(desk().ToolsMenuItems().front()));
    ASSERT_EQ(desk().AppIcons().size(), 1u);
    ASSERT_TRUE(desk().OpenAppIcon(desk().AppIcons().front().title));
    // The fixture finds every block of the shared arena back.
    EXPECT_EQ(c68k->Close(), 0u);
}

} // namespace
