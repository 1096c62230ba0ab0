/* The library's two interfaces as the system and a client ask for them: each
 * by its name at version 1, none at a version it does not have. */
#include "SystemFixture.h"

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

} // namespace
