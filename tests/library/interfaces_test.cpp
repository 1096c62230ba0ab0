/* The library's two interfaces as the system and a client ask for them: each
 * by its name at version 1, none at a version it does not have; and the base
 * after the last close, which names none of the system libraries it held. */
#include "SystemFixture.h"

#include "../../library/GuiLibrary.h"

namespace {

TEST_F(SystemTest, BothInterfacesAreThereAtVersionOneAndNoHigher)
{
    struct Library* lib = IExec->OpenLibrary("quorvgui.library", 1);
    ASSERT_NE(lib, nullptr);
    for (const char* name : {"__library", "main"}) {
        SCOPED_TRACE(name);
        struct Interface* one = IExec->GetInterface(lib, name, 1, nullptr);
        EXPECT_NE(one, nullptr);
        if (one)
            IExec->DropInterface(one);
        EXPECT_EQ(IExec->GetInterface(lib, name, 2, nullptr), nullptr);
    }
    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
}

TEST_F(SystemTest, AfterTheLastCloseTheBaseNamesNoSystemLibrary)
{
    struct Library* lib = IExec->OpenLibrary("quorvgui.library", 1);
    ASSERT_NE(lib, nullptr);
    auto* base = reinterpret_cast<struct GuiLibrary*>(lib);
    EXPECT_TRUE(base->dosBase && base->gfxBase && base->intuitionBase && base->utilityBase);
    IExec->CloseLibrary(lib);
    EXPECT_EQ(base->dosBase, nullptr);
    EXPECT_EQ(base->gfxBase, nullptr);
    EXPECT_EQ(base->intuitionBase, nullptr);
    EXPECT_EQ(base->utilityBase, nullptr);
    IExec->RemLibrary(lib);
}

} // namespace
