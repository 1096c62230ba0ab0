/* A library call that returns still holding the GUI's semaphore leaves the
 * other client waiting for ever at its next call. The host watches each call
 * of the library's interfaces and records such a return as a misuse. */
#include "GuiFixture.h"

#include "../../library/GuiLibrary.h"

namespace {

struct LibraryCallTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        client = std::make_unique<ClientTask>(*sys, "PPC client");
        ASSERT_NE(client->Open(GUI_CPU_PPC), 0u);
    }
    void TearDown() override
    {
        client->Close();
        client.reset();
        GuiTest::TearDown();
    }
    struct SignalSemaphore* GuiSemaphore()
    {
        return &reinterpret_cast<struct GuiLibrary*>(client->base)->guiSemaphore;
    }
    std::unique_ptr<ClientTask> client;
};

TEST_F(LibraryCallTest, ACallThatReturnsHoldingTheGuiSemaphoreIsAMisuse)
{
    // The fault planted in the library's path: while GuiConsoleOut holds the
    // semaphore, it is taken once more, so its own release leaves it held.
    client->ConsoleOut(GUI_CPU_PPC, "clean");
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{}) << "a call that gives it back";
    sys->faults().OnNth("AllocListBrowserNode", 1, [&] { IExec->ObtainSemaphore(GuiSemaphore()); });
    client->ConsoleOut(GUI_CPU_PPC, "kept");
    EXPECT_EQ(sys->misuses().Take(),
              std::vector<std::string>{
                  "quorvgui.library returned from slot 7 of its \"main\" interface holding a semaphore it took"});
    client->Run([&] {
        IExec->ReleaseSemaphore(GuiSemaphore());
        return 0;
    });
    client->ConsoleOut(GUI_CPU_PPC, "clean again");
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{});
}

} // namespace
