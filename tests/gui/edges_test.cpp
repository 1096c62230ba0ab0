/* Edges of the GUI's paths that the other tests pass by: what a failed show
 * leaves for the teardown, and more of the same kind. */
#include "GuiFixture.h"

namespace {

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

} // namespace
