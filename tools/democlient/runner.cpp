/* Starting the demo clients (native or 68K) on a system, and what they leave. */
#include "runner.h"

#include <exec/tasks.h>
#include <quorvgui/quorvgui.h>
#include <system/host.h>

#include <desktop/Desktop.h>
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

/* A program that returned, or was stopped, still attached to the GUI is
 * detached on its behalf (the library knows its clients by their tasks), so
 * that the other client owns the window at once, and its author is told.
 * Attached is read off the task's signals: GuiClose frees every signal that
 * GuiOpen allocated, and nothing else, so a GuiClose that frees some had a
 * client to detach. Only a library already loaded can have clients: none is
 * loaded for a program that never opened it. The words for the ending
 * ("still attached: detached by the host"), empty when there was nothing to
 * do. None of it counts as the program's doing. */
std::string DetachOnItsBehalf(host::System& sys, const std::string& who)
{
    if (!sys.FindLibrary("quorvgui.library"))
        return {};
    host::SystemWork onItsBehalf;
    ExecIFace* exec = sys.IExec();
    struct Library* base = exec->OpenLibrary("quorvgui.library", 1);
    if (!base)
        return {};
    std::string left;
    if (auto* gui = reinterpret_cast<struct GuiIFace*>(exec->GetInterface(base, "main", 1, NULL))) {
        struct Task* me = exec->FindTask(NULL);
        const uint32 before = me->tc_SigAlloc;
        gui->GuiClose(NULL);
        if (before & ~me->tc_SigAlloc) {
            left = "still attached: detached by the host";
            sys.reports().Say(who, "client \"" + who +
                                       "\" ended still attached to the GUI: the host detached it (call GuiClose "
                                       "before the program ends)");
        }
        exec->DropInterface(reinterpret_cast<struct Interface*>(gui));
    }
    exec->CloseLibrary(base);
    return left;
}

/* The last line of the client's pane (the one of its id), as UTF-8, or empty
 * when no pane of it shows. Its pane goes when the host detaches it, at once,
 * before the front end may have drawn (or logged) what it wrote last: the
 * line a faulting client wrote just before its fault. So the ending names it.
 * The pane is scrolled to its end to read it: it is about to go. */
std::string LastLine(host::System& sys, uint32 cpu)
{
    static const char kWindow[] = "Quorvia client";
    host::Desktop& desk = host::Desktop::Of(sys);
    std::optional<host::WindowView> w = desk.FindWindow(kWindow);
    const char* column = cpu == GUI_CPU_68K ? "M68K" : "PowerPC";
    for (std::size_t i = 0; w && i < w->panes.size(); ++i) {
        if (w->panes[i].columnTitle != column)
            continue;
        desk.ScrollPaneToEnd(kWindow, i);
        w = desk.FindWindow(kWindow);
        if (!w || i >= w->panes.size() || w->panes[i].rows.empty())
            return {};
        const std::string& row = w->panes[i].rows.back();
        std::string out;
        for (std::size_t k = 0; k < row.size() && k < 200; ++k) {
            const unsigned char c = static_cast<unsigned char>(row[k]);
            if (c < 0x80) {
                out += static_cast<char>(c < 0x20 || c == 0x7F ? ' ' : c);
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return row.size() > 200 ? out + "..." : out;
    }
    return {};
}

/* What the host does when a client program has ended, on the program's own
 * task before the task goes: it detaches it if it is still attached, then
 * tells its author what else it left behind. */
std::string AfterProgram(host::System& sys, const std::string& who, uint32 cpu)
{
    const std::string last = LastLine(sys, cpu);
    std::string left = DetachOnItsBehalf(sys, who);
    if (!left.empty() && !last.empty())
        left += ", its last line \"" + last + "\"";
    sys.TaskEnded(sys.IExec()->FindTask(NULL));
    return left;
}

/* "exit 0", and what the host did after it. */
std::string EndingText(std::string how, const std::string& left)
{
    return left.empty() ? how : how + ", " + left;
}

/* A native program on a task of that name: run gives its exit code. */
class NativeClient : public RunningClient {
public:
    NativeClient(host::System& sys, uint32 cpu, std::string name, std::function<int32()> run)
        : cpu_(cpu), exec_(sys.IExec())
    {
        task_ = sys.StartTask(name, [this, &sys, name, run = std::move(run)] {
            try {
                code_ = run();
            } catch (const host::TaskStopped&) {
                code_ = 20; // stopped at its first misuse (strict), as a failed command ends
            }
            left_ = AfterProgram(sys, name, cpu_);
            done_ = true;
        });
    }
    ~NativeClient() override { task_->Join(); }
    bool Done() const override { return done_; }
    void Break() override { exec_->Signal(task_->task(), SIGBREAKF_CTRL_C); }
    std::string Ending() const override { return EndingText("exit " + std::to_string(code_), left_); }
    uint32 cpu() const override { return cpu_; }
    struct Task* task() const override { return task_->task(); }

private:
    uint32 cpu_;
    ExecIFace* exec_ = nullptr;
    std::atomic<bool> done_{false};
    std::atomic<int32> code_{0};
    std::string left_; // written before done_, read after it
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
    /* The demo program gets its tick's length and its work directory;
     * another program the argument line it was given. */
    Client68K(host::System& sys, const ClientSettings& s, const std::filesystem::path& program, bool demo,
              const std::string& args = {})
        : machine_(sys), exec_(sys.IExec())
    {
        emul::Program68K p;
        p.file = program;
        p.args = demo ? std::to_string(s.tickMs) + " " + s.workDir : args;
        p.wbDrawer = s.wbDrawer;
        p.wbName = s.wbName;
        std::string name = demo ? "68K demo client" : program.filename().string();
        p.atEnd = [this, &sys, name] { left_ = AfterProgram(sys, name, GUI_CPU_68K); };
        task_ = machine_.Start(name, p);
    }
    ~Client68K() override
    {
        task_.reset(); // every 68K task goes before its machine
    }
    bool Done() const override { return task_->Done(); }
    void Break() override { exec_->Signal(task_->task(), SIGBREAKF_CTRL_C); }
    std::string Stop() override
    {
        task_->Break();
        return task_->Wait().report;
    }
    std::string Ending() const override
    {
        const emul::Exit68K& e = task_->Wait();
        return EndingText(e.faulted ? "stopped: " + e.report : "exit " + std::to_string(e.code), left_);
    }
    uint32 cpu() const override { return GUI_CPU_68K; }
    struct Task* task() const override { return task_->task(); }

private:
    emul::Machine machine_;
    ExecIFace* exec_;
    std::unique_ptr<emul::Task68K> task_;
    std::string left_; // written on the task before it is done
};

} // namespace
#endif

std::unique_ptr<RunningClient> StartProgram(host::System& sys, uint32 cpu, const std::filesystem::path& file,
                                            const ClientSettings& settings, const std::string& args)
{
#ifdef QV_HAVE_UNICORN
    if (cpu == GUI_CPU_68K)
        return std::make_unique<Client68K>(sys, settings, file, false, args);
#endif
    // A native program file, started as a command with the line as its arguments.
    return std::make_unique<NativeClient>(sys, cpu, file.filename().string(), [&sys, file, settings, args] {
        return RunFromWorkbench(sys.IExec(), settings,
                                [&](struct WBArg* wbArg) { return sys.RunCommand(file, args, wbArg); });
    });
}

std::string ProgramProblem(uint32 cpu, const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return "no such file";
    if (std::filesystem::is_directory(file, ec))
        return "a directory, not a file";
    if (!std::filesystem::is_regular_file(file, ec))
        return "not a regular file";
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
