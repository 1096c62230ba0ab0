#include "runner.h"

#include <exec/tasks.h>
#include <quorvgui/quorvgui.h>

#include <dos/dos.h>
#include <filesystem>
#include <functional>
#include <interfaces/dos.h>
#include <workbench/startup.h>

#ifdef QV_HAVE_UNICORN
#include <emul/m68k.h>
#endif

namespace demo {

namespace {

/* A native program on a task of that name: run gives its exit code. */
class NativeClient : public RunningClient {
public:
    NativeClient(host::System& sys, uint32 cpu, std::string name, std::function<int32()> run)
        : cpu_(cpu), exec_(sys.IExec())
    {
        task_ = sys.StartTask(std::move(name), [this, run = std::move(run)] {
            code_ = run();
            done_ = true;
        });
    }
    ~NativeClient() override { task_->Join(); }
    bool Done() const override { return done_; }
    void Break() override { exec_->Signal(task_->task(), SIGBREAKF_CTRL_C); }
    std::string Ending() const override { return "exit " + std::to_string(code_); }
    uint32 cpu() const override { return cpu_; }
    struct Task* task() const override { return task_->task(); }

private:
    uint32 cpu_;
    ExecIFace* exec_ = nullptr;
    std::atomic<bool> done_{false};
    std::atomic<int32> code_{0};
    std::unique_ptr<host::System::TaskThread> task_;
};

/* Runs fn with the WBArg that Workbench gives a program started from its icon
 * (a lock on the drawer, the icon's name), or with NULL when the settings give
 * no drawer or the drawer cannot be locked. */
int32 RunFromWorkbench(ExecIFace* exec, const ClientSettings& s, const std::function<int32(struct WBArg*)>& fn)
{
    if (s.wbDrawer.empty())
        return fn(NULL);
    struct Library* dosBase = exec->OpenLibrary("dos.library", 36);
    auto* idos = dosBase ? reinterpret_cast<DOSIFace*>(exec->GetInterface(dosBase, "main", 1, NULL)) : NULL;
    BPTR drawer = idos ? idos->Lock(s.wbDrawer.c_str(), ACCESS_READ) : 0;
    std::string name = s.wbName;
    struct WBArg arg = {drawer, name.data()};
    const int32 rc = fn(drawer ? &arg : NULL);
    if (drawer)
        idos->UnLock(drawer);
    if (idos)
        exec->DropInterface(reinterpret_cast<struct Interface*>(idos));
    if (dosBase)
        exec->CloseLibrary(dosBase);
    return rc;
}

} // namespace

std::unique_ptr<RunningClient> StartNative(host::System& sys, const ClientSettings& settings)
{
    return std::make_unique<NativeClient>(sys, settings.cpu, std::string(CpuName(settings.cpu)) + " demo client",
                                          [&sys, settings] { return RunClient(sys.IExec(), settings); });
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
    /* The demo program gets its work directory and a tick; another program
     * neither. */
    Client68K(host::System& sys, const ClientSettings& s, const std::filesystem::path& program, bool demo)
        : machine_(sys), exec_(sys.IExec())
    {
        emul::Program68K p;
        p.file = program;
        p.args = demo ? s.workDir : std::string();
        p.wbDrawer = s.wbDrawer;
        p.wbName = s.wbName;
        task_ = machine_.Start(demo ? "68K demo client" : program.filename().string(), p);
        // The 68K exec has no timer: the program counts a slice on each Ctrl-F.
        if (demo)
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
    struct Task* task() const override { return task_->task(); }

private:
    emul::Machine machine_;
    ExecIFace* exec_;
    std::unique_ptr<emul::Task68K> task_;
    std::unique_ptr<Ticker> ticker_;
    mutable bool cleaned_ = false;
};

} // namespace
#endif

std::unique_ptr<RunningClient> StartProgram(host::System& sys, uint32 cpu, const std::filesystem::path& file,
                                            const ClientSettings& settings)
{
#ifdef QV_HAVE_UNICORN
    if (cpu == GUI_CPU_68K)
        return std::make_unique<Client68K>(sys, settings, file, false);
#endif
    // A native program file, started as a command.
    return std::make_unique<NativeClient>(sys, cpu, file.filename().string(), [&sys, file, settings] {
        return RunFromWorkbench(sys.IExec(), settings,
                                [&](struct WBArg* wbArg) { return sys.RunCommand(file, {}, wbArg); });
    });
}

std::string ProgramProblem(uint32 cpu, const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return "no such file";
    if (!std::filesystem::is_regular_file(file, ec))
        return "not a file";
#ifdef QV_HAVE_UNICORN
    const bool is68K = emul::ProgramProblem(file).empty();
#else
    const bool is68K = false;
#endif
    if (cpu == GUI_CPU_68K) {
#ifndef QV_HAVE_UNICORN
        return "this build has no 68K emulation";
#else
        if (is68K)
            return {};
        if (host::System::CommandProblem(file).empty())
            return "a native program: start it as the native client";
        return "not a 68K program (" + emul::ProgramProblem(file) + ")";
#endif
    }
    if (is68K)
        return "a 68K program: start it as the 68K client";
    std::string why = host::System::CommandProblem(file);
    return why.empty() ? why : "not a native client program (" + why + ")";
}

std::unique_ptr<RunningClient> Start68K(host::System& sys, ClientSettings settings, std::string* note)
{
    settings.cpu = GUI_CPU_68K;
#ifdef QV_HAVE_UNICORN
    std::filesystem::path program = std::filesystem::path(QV_M68K_DIR) / "democlient.68k";
    std::error_code ec;
    if (std::filesystem::is_regular_file(program, ec))
        return std::make_unique<Client68K>(sys, settings, program, true);
    settings.note = "68K demo program not built: the native demo client runs as the 68K client";
#else
    settings.note = "68K emulation not built: the native demo client runs as the 68K client";
#endif
    if (note)
        *note = settings.note;
    return StartNative(sys, settings);
}

} // namespace demo
