#include "runner.h"

#include <exec/tasks.h>
#include <quorvgui/quorvgui.h>

#include <filesystem>

#ifdef QV_HAVE_UNICORN
#include <emul/m68k.h>
#endif

namespace demo {

namespace {

class NativeClient : public RunningClient {
public:
    NativeClient(host::System& sys, const ClientSettings& s) : cpu_(s.cpu), exec_(sys.IExec())
    {
        task_ = sys.StartTask(std::string(CpuName(s.cpu)) + " demo client", [this, &sys, s] {
            code_ = RunClient(sys.IExec(), s);
            done_ = true;
        });
    }
    ~NativeClient() override { task_->Join(); }
    bool Done() const override { return done_; }
    void Break() override { exec_->Signal(task_->task(), SIGBREAKF_CTRL_C); }
    std::string Ending() const override { return "exit " + std::to_string(code_); }
    uint32 cpu() const override { return cpu_; }

private:
    uint32 cpu_;
    ExecIFace* exec_ = nullptr;
    std::atomic<bool> done_{false};
    std::atomic<int32> code_{0};
    std::unique_ptr<host::System::TaskThread> task_;
};

} // namespace

std::unique_ptr<RunningClient> StartNative(host::System& sys, const ClientSettings& settings)
{
    return std::make_unique<NativeClient>(sys, settings);
}

/* ---- Where the 68K demo program comes in ----
 * With the 68K CPU built and a 68K demo program (democlient.68k, among the 68K
 * programs) there, it runs on a 68K task of its own with the work directory as
 * its argument line. Otherwise the native client code runs as the 68K client
 * (client id 1) and says so. */
#ifdef QV_HAVE_UNICORN
namespace {

class Client68K : public RunningClient {
public:
    Client68K(host::System& sys, const ClientSettings& s, const std::filesystem::path& program)
        : machine_(sys), exec_(sys.IExec())
    {
        emul::Program68K p;
        p.file = program;
        p.args = s.workDir;
        p.wbDrawer = s.wbDrawer;
        p.wbName = s.wbName;
        task_ = machine_.Start("68K demo client", p);
        // The 68K exec has no timer: the program counts a slice on each Ctrl-F.
        ticker_ = std::make_unique<Ticker>(exec_, task_->task(), SIGBREAKF_CTRL_F, s.tickMs);
    }
    ~Client68K() override
    {
        ticker_.reset();
        task_.reset(); // every 68K task goes before its machine
    }
    bool Done() const override
    {
        if (!task_->Done())
            return false;
        // A program stopped by a fault did not detach: the host does it on its behalf.
        if (!cleaned_ && task_->Wait().faulted)
            task_->Run([this] {
                struct Library* base = exec_->OpenLibrary("quorvgui.library", 1);
                if (!base)
                    return;
                auto* gui = reinterpret_cast<struct GuiIFace*>(exec_->GetInterface(base, "main", 1, NULL));
                if (gui) {
                    gui->GuiClose(NULL);
                    exec_->DropInterface(reinterpret_cast<struct Interface*>(gui));
                }
                exec_->CloseLibrary(base);
            });
        cleaned_ = true;
        return true;
    }
    void Break() override { exec_->Signal(task_->task(), SIGBREAKF_CTRL_C); }
    std::string Ending() const override
    {
        const emul::Exit68K& e = task_->Wait();
        return e.faulted ? "stopped: " + e.report : "exit " + std::to_string(e.code);
    }
    uint32 cpu() const override { return GUI_CPU_68K; }

private:
    emul::Machine machine_;
    ExecIFace* exec_;
    std::unique_ptr<emul::Task68K> task_;
    std::unique_ptr<Ticker> ticker_;
    mutable bool cleaned_ = false;
};

} // namespace
#endif

std::unique_ptr<RunningClient> Start68K(host::System& sys, ClientSettings settings, std::string* note)
{
    settings.cpu = GUI_CPU_68K;
#ifdef QV_HAVE_UNICORN
    std::filesystem::path program = std::filesystem::path(QV_M68K_DIR) / "democlient.68k";
    std::error_code ec;
    if (std::filesystem::is_regular_file(program, ec))
        return std::make_unique<Client68K>(sys, settings, program);
    settings.note = "68K demo program not built: the native demo client runs as the 68K client";
#else
    settings.note = "68K emulation not built: the native demo client runs as the 68K client";
#endif
    if (note)
        *note = settings.note;
    return StartNative(sys, settings);
}

} // namespace demo
