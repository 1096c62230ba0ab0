/*
 * Runs each library client on a task of its own and feeds it work through a locked queue. The
 * constructor starts the task and waits until it has tried to open the library; later calls post a
 * closure that the task takes in order. Destruction lets queued jobs finish before the task drops
 * its interface and closes the library.
 */
#include "GuiFixture.h"
#include "PrefsRecord.h"

#include <fstream>

namespace {
// One pointer per host thread, set by the client's task at its start, so that FindTask in a job
// answers for that client.
thread_local ExecIFace* tlsExec = nullptr;
}

struct Task* ClientTask::host_FindTask() { return tlsExec->FindTask(nullptr); }

ClientTask::ClientTask(host::System& sys, std::string name) : sys_(sys), name_(std::move(name))
{
    std::promise<struct Task*> started;
    auto ready = started.get_future();
    thread_ = sys.StartTask(name_, [this, &started] {
        ExecIFace* IExec = sys_.IExec();
        tlsExec = IExec;
        base = IExec->OpenLibrary("quorvgui.library", 1);
        if (base)
            IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(base, "main", 1, nullptr));
        // The constructor waits for this value, so base and IGui are settled, or left null, before
        // the test can read them.
        started.set_value(IExec->FindTask(nullptr));
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [&] { return quit_ || !jobs_.empty(); });
                // Quitting alone does not end the loop: jobs posted before destruction still run,
                // and their futures become ready.
                if (jobs_.empty())
                    break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Runs without the mutex held, so other threads can post while a job blocks.
            job();
        }
        if (IGui)
            IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
        if (base)
            IExec->CloseLibrary(base);
    });
    task_ = ready.get();
}

ClientTask::~ClientTask()
{
    {
        std::lock_guard<std::mutex> g(m_);
        quit_ = true;
    }
    cv_.notify_all();
    thread_->Join();
}

void ClientTask::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> g(m_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_all();
}

std::future<void> ClientTask::Start(std::function<void()> fn)
{
    // A packaged_task can only be moved, while std::function needs a target it can copy, hence the
    // shared pointer.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(fn));
    auto f = task->get_future();
    Post([task] { (*task)(); });
    return f;
}

uint32 ClientTask::Open(uint32 cpu, struct WBArg* wbArg, const char* name)
{
    return Run([&] { return IGui->GuiOpen(cpu, nullptr, wbArg, name); });
}

uint32 ClientTask::Close()
{
    return Run([&] { return IGui->GuiClose(nullptr); });
}

uint32 ClientTask::HandleMsgs(uint32 signals)
{
    return Run([&] { return IGui->GuiHandleMsgs(signals); });
}

void ClientTask::ConsoleOut(uint32 cpu, const char* text, int32 overwrite)
{
    Run([&] {
        IGui->GuiConsoleOut(cpu, text, overwrite);
        return 0;
    });
}

void GuiTest::TearDown()
{
    // Answers to ARexx commands sent without waiting are collected by the next
    // send, even one that finds no port.
    desk().SendARexx("NO SUCH PORT", "collect", false);
    if (struct Library* lib = sys->FindLibrary("quorvgui.library"))
        IExec->RemLibrary(lib);
    SystemTest::TearDown();
}

void GuiTest::WritePrefs(uint16 left, uint16 top, uint16 width, uint16 height, uint16 position, uint16 maxLines,
                         uint32 flags, const std::string& font, uint16 fontSize)
{
    std::ofstream(tmp / "env" / "quorvgui_ra.prefs", std::ios::binary)
        << PrefsRecord(left, top, width, height, position, maxLines, flags, font, fontSize);
}
