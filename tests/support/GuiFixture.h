#ifndef TESTS_GUI_FIXTURE_H
#define TESTS_GUI_FIXTURE_H
/*
 * Clients of quorvgui.library in tests: each client is a task of its own that
 * opens the library and its main interface, and runs what the test asks of it
 * on its own task (GuiOpen and friends must come from the client's task).
 */
#include "SystemFixture.h"

#include <condition_variable>
#include <deque>
#include <desktop/Desktop.h>
#include <functional>
#include <future>
#include <quorvgui/quorvgui.h>

class ClientTask {
public:
    ClientTask(host::System& sys, std::string name);
    ~ClientTask();

    /* Runs fn on the client's task and gives its result; fails the test if the
     * client does not answer within a generous bound (a deadlock guard). */
    template <class F> auto Run(F fn) -> decltype(fn())
    {
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto result = task->get_future();
        Post([task] { (*task)(); });
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << name_ << " did not answer";
            std::abort();
        }
        return result.get();
    }
    /* Starts fn on the client's task without waiting for it. */
    std::future<void> Start(std::function<void()> fn);

    uint32 Open(uint32 cpu, struct WBArg* wbArg = nullptr, const char* name = "test client 1.0");
    uint32 Close();
    uint32 HandleMsgs(uint32 signals);
    void ConsoleOut(uint32 cpu, const char* text, int32 overwrite = 0);

    struct Task* task() const { return task_; }
    uint32 SigAlloc() { return Run([] { return host_FindTask()->tc_SigAlloc; }); }
    struct GuiIFace* IGui = nullptr;
    struct Library* base = nullptr;

private:
    static struct Task* host_FindTask();
    void Post(std::function<void()> job);
    host::System& sys_;
    std::string name_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool quit_ = false;
    struct Task* task_ = nullptr;
    std::unique_ptr<host::System::TaskThread> thread_;
};

/* Clients made in SetUp and gone before the counts are checked; the library,
 * which stays loaded after its last close, is expunged first. */
class GuiTest : public SystemTest {
public:
    void TearDown() override;
    host::Desktop& desk() { return host::Desktop::Of(*sys); }
    std::optional<host::WindowView> MainWindow() { return desk().FindWindow("Quorvia client"); }
    /* Writes ENV:quorvgui_ra.prefs as this system writes it. */
    void WritePrefs(uint16 left, uint16 top, uint16 width, uint16 height, uint16 position, uint16 maxLines,
                    uint32 flags, const std::string& font, uint16 fontSize = 8);
};

/* The PPC client has the GUI open, as its owner, from SetUp on; Serve has
 * it handle what came, as its loop would, and gives the command flags. */
class OwnerTest : public GuiTest {
public:
    void SetUp() override
    {
        GuiTest::SetUp();
        owner = std::make_unique<ClientTask>(*sys, "PPC client");
        mask = owner->Open(GUI_CPU_PPC, nullptr, "PPC client 3.0");
        ASSERT_NE(mask, 0u);
    }
    void TearDown() override
    {
        if (owner)
            owner->Close();
        owner.reset();
        GuiTest::TearDown();
    }
    uint32 Serve()
    {
        return owner->Run([&] { return owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }
    std::unique_ptr<ClientTask> owner;
    uint32 mask = 0;
};

/* The two clients of the library, each on its own task. */
class TwoClientsTest : public GuiTest {
public:
    void SetUp() override
    {
        GuiTest::SetUp();
        c68k = std::make_unique<ClientTask>(*sys, "68K client");
        cppc = std::make_unique<ClientTask>(*sys, "PPC client");
    }
    void TearDown() override
    {
        c68k.reset();
        cppc.reset();
        GuiTest::TearDown();
    }
    std::unique_ptr<ClientTask> c68k, cppc;
};

#endif
