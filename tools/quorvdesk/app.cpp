#include "app.h"

#include <curses.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qd {

namespace {

fs::path ConfigDir()
{
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return fs::path(x) / "quorvgui";
    if (const char* h = std::getenv("HOME"); h && *h)
        return fs::path(h) / ".config" / "quorvgui";
    return fs::temp_directory_path() / "quorvgui";
}

bool Readable(const fs::path& p)
{
    std::error_code ec;
    if (!fs::is_regular_file(p, ec))
        return false;
    std::ifstream f(p);
    return f.good();
}

const char* CpuKey(uint32 cpu) { return cpu == GUI_CPU_68K ? "68k" : "ppc"; }

} // namespace

const char* UsageText()
{
    return "usage: quorvdesk [options]\n"
           "  The desktop with quorvgui.library's window and two demo clients, in the terminal.\n"
           "  --clients LIST  which clients to start, in order: 68k,ppc (default ppc,68k)\n"
           "  --client FILE   your own native client program (a loadable module), in place of\n"
           "                  the PPC demo client\n"
           "  --client68k FILE\n"
           "                  your own 68K client program, in place of the 68K demo client\n"
           "  --icon FILE     the first client starts from Workbench with this icon (.info)\n"
           "  --env DIR       the directory behind ENV:    (default ~/.config/quorvgui/env)\n"
           "  --envarc DIR    the directory behind ENVARC: (default ~/.config/quorvgui/envarc)\n"
           "  --libs DIR      where loadable libraries are found (LIBS:)\n"
           "  --rexx FILE     a REXX script to run once the clients are up (key x runs one too)\n"
           "  --script FILE   play a list of actions without a terminal, printing snapshots\n"
           "  --help          this text\n"
           "  Without a terminal and without --script, a short tour is played.\n";
}

bool ParseOptions(int argc, char** argv, Options* opt, bool* help, std::string* error)
{
    *help = false;
    fs::path config = ConfigDir();
    opt->envDir = config / "env";
    opt->envarcDir = config / "envarc";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](fs::path* into) {
            if (i + 1 >= argc) {
                *error = a + " needs a value";
                return false;
            }
            *into = argv[++i];
            return true;
        };
        fs::path v;
        if (a == "--help" || a == "-h") {
            *help = true;
            return true;
        } else if (a == "--clients") {
            if (!value(&v))
                return false;
            opt->clients.clear();
            std::stringstream list(v.string());
            std::string item;
            while (std::getline(list, item, ',')) {
                uint32 cpu = item == "68k" || item == "68K" ? GUI_CPU_68K : item == "ppc" || item == "PPC" ? GUI_CPU_PPC : 0;
                if (!cpu || std::find(opt->clients.begin(), opt->clients.end(), cpu) != opt->clients.end()) {
                    *error = "--clients takes 68k and ppc, each at most once: " + v.string();
                    return false;
                }
                opt->clients.push_back(cpu);
            }
            if (opt->clients.empty()) {
                *error = "--clients needs at least one client";
                return false;
            }
        } else if (a == "--icon" || a == "--rexx" || a == "--script") {
            if (!value(&v))
                return false;
            if (!Readable(v)) {
                *error = "cannot read " + v.string();
                return false;
            }
            if (a == "--icon" && v.extension() != ".info") {
                *error = "--icon wants an icon file ending in .info: " + v.string();
                return false;
            }
            (a == "--icon" ? opt->icon : a == "--rexx" ? opt->rexx : opt->script) = fs::absolute(v);
        } else if (a == "--client68k" || a == "--client") {
            if (!value(&v))
                return false;
            const uint32 cpu = a == "--client68k" ? GUI_CPU_68K : GUI_CPU_PPC;
            if (std::string why = demo::ProgramProblem(cpu, v); !why.empty()) {
                *error = a + " " + v.string() + ": " + why;
                return false;
            }
            (cpu == GUI_CPU_68K ? opt->program68K : opt->programNative) = fs::absolute(v);
        } else if (a == "--env") {
            if (!value(&opt->envDir))
                return false;
        } else if (a == "--envarc") {
            if (!value(&opt->envarcDir))
                return false;
        } else if (a == "--libs") {
            if (!value(&opt->libsDir))
                return false;
        } else {
            *error = "unknown option " + a + " (--help lists them)";
            return false;
        }
    }
    // A program of one's own runs whether or not --clients names its kind.
    for (uint32 cpu : {GUI_CPU_68K, GUI_CPU_PPC})
        if (!(cpu == GUI_CPU_68K ? opt->program68K : opt->programNative).empty() &&
            std::find(opt->clients.begin(), opt->clients.end(), cpu) == opt->clients.end())
            opt->clients.push_back(cpu);
    return true;
}

// ---- The application -------------------------------------------------------

App::App(const Options& opt) : opt_(opt)
{
    host::SystemConfig cfg;
    cfg.libsDir = opt.libsDir;
    cfg.envDir = opt.envDir;
    cfg.envarcDir = opt.envarcDir;
    // SYS: is the configuration directory; the clients keep their work there.
    cfg.sysDir = fs::absolute(opt.envDir).parent_path();
    std::error_code ec;
    for (const fs::path& d : {cfg.envDir, cfg.envarcDir, cfg.sysDir / "work" / "ppc", cfg.sysDir / "work" / "68k"})
        fs::create_directories(d, ec);
    sys_ = std::make_unique<host::System>(cfg);
    sys_->AdoptThread("quorvdesk");
    desk_ = &host::Desktop::Of(*sys_);

    Ui::Hooks hooks;
    hooks.arexx = [this](const std::string& w) { SendARexxLater(w); };
    hooks.rexxFile = [this](const std::string& f) { RunRexxLater(f); };
    hooks.quit = [this] { RequestQuit(); };
    ui_ = std::make_unique<Ui>(*desk_, hooks, opt.rexx.string());
    rexx_ = std::make_unique<RexxHost>([this](const std::string& c) { return SendARexx(c); },
                                       [this](const std::string& line) { ui_->Message("REXX: " + line); });
    rexx_->WaitReady();
    cmdThread_ = std::thread([this] {
        std::unique_lock<std::mutex> g(cmdMutex_);
        for (;;) {
            cmdCv_.wait(g, [&] { return cmdStop_ || !commands_.empty(); });
            if (cmdStop_)
                return;
            std::string word = commands_.front();
            commands_.pop_front();
            g.unlock();
            std::optional<int32> rc = SendARexx(word);
            ui_->Message("ARexx " + word + ": " + (rc ? "RC " + std::to_string(*rc) : std::string("no answer")));
            g.lock();
        }
    });
}

App::~App()
{
    {
        std::lock_guard<std::mutex> g(cmdMutex_);
        cmdStop_ = true;
    }
    cmdCv_.notify_all();
    cmdThread_.join();
    StopClients();
    rexx_.reset();
    clients_.clear();
    // The library stays loaded after its last close; take it out before the system goes.
    if (struct Library* lib = sys_->FindLibrary("quorvgui.library"))
        sys_->IExec()->RemLibrary(lib);
    ui_.reset();
    sys_.reset();
}

bool App::Start()
{
    ExecIFace* IExec = sys_->IExec();
    for (std::size_t i = 0; i < opt_.clients.size(); ++i) {
        uint32 cpu = opt_.clients[i];
        demo::ClientSettings s;
        s.cpu = cpu;
        s.name = cpu == GUI_CPU_68K ? "Quorvia 68K demo client 1.0" : "Quorvia PPC demo client 1.0";
        s.workDir = std::string("SYS:work/") + CpuKey(cpu);
        if (i == 0 && !opt_.icon.empty()) {
            // As Workbench starts a program from its icon: a lock on the drawer
            // and the icon's name.
            sys_->SetAssign("ICONS", opt_.icon.parent_path());
            s.wbDrawer = "ICONS:";
            s.wbName = opt_.icon.stem().string();
        }
        std::string note;
        const fs::path& own = cpu == GUI_CPU_68K ? opt_.program68K : opt_.programNative;
        if (!own.empty())
            clients_.push_back(demo::StartProgram(*sys_, cpu, own, s));
        else
            clients_.push_back(cpu == GUI_CPU_68K ? demo::Start68K(*sys_, s, &note) : demo::StartNative(*sys_, s));
        labels_.push_back(own.empty() ? std::string(demo::CpuName(cpu)) + " demo client" : own.filename().string());
        reported_.push_back(false);
        if (!note.empty())
            ui_->Message(note);
        // The next client attaches as guest once this one has built the GUI.
        if (i + 1 < opt_.clients.size()) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!IExec->FindPort(kRexxPort) && !clients_.back()->Done() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (!opt_.rexx.empty())
        RunRexxLater(opt_.rexx.string());
    return !ClientsDone();
}

bool App::ClientsDone() const
{
    for (const auto& c : clients_)
        if (!c->Done())
            return false;
    return true;
}

void App::ReportEndings()
{
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (!reported_[i] && clients_[i]->Done()) {
            reported_[i] = true;
            ui_->Message(labels_[i] + " ended (" + clients_[i]->Ending() + ")");
        }
}

void App::StopClients()
{
    for (auto& c : clients_)
        if (!c->Done())
            c->Break();
    // A client held by a requester sees nothing until it is answered.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ClientsDone() && std::chrono::steady_clock::now() < end) {
        if (desk_->Requester())
            desk_->AnswerRequester(0);
        if (desk_->FontRequester())
            desk_->AnswerFontRequester(std::nullopt);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ClientsDone()) {
        std::fprintf(stderr, "quorvdesk: a client does not stop\n");
        std::_Exit(1);
    }
}

std::optional<int32> App::SendARexx(const std::string& word, int timeoutMs)
{
    return desk_->SendARexx(kRexxPort, word, true, timeoutMs);
}

void App::SendARexxLater(const std::string& word)
{
    std::lock_guard<std::mutex> g(cmdMutex_);
    commands_.push_back(word);
    cmdCv_.notify_all();
}

void App::RunRexxLater(const std::string& file)
{
    ui_->Message("REXX " + file + ": running");
    rexx_->Run(file, [this](const RexxHost::Outcome& out) { ui_->Message(out.summary); });
}

// ---- Signals ---------------------------------------------------------------

namespace {

std::atomic<App*> signalledApp{nullptr};
std::atomic<bool> terminalInUse{false};
struct sigaction previous[NSIG];
const int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void OnQuitSignal(int)
{
    if (App* app = signalledApp.load())
        app->RequestQuit();
}

/* A crash anywhere (a client's task included): the terminal is put back before
 * whatever handled the signal before us reports it. */
void OnCrashSignal(int sig)
{
    if (terminalInUse.exchange(false))
        endwin();
    sigaction(sig, &previous[sig], nullptr);
    raise(sig);
}

void RestoreAtExit()
{
    if (terminalInUse.exchange(false))
        endwin();
}

} // namespace

void TerminalInUse(bool inUse) { terminalInUse = inUse; }

void InstallSignalHandlers(App* app)
{
    signalledApp = app;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnQuitSignal;
    for (int s : kQuitSignals)
        sigaction(s, &sa, nullptr);
    static bool once = false;
    if (once)
        return;
    once = true;
    std::atexit(RestoreAtExit);
    sa.sa_handler = OnCrashSignal;
    sa.sa_flags = SA_NODEFER;
    for (int s : kCrashSignals)
        sigaction(s, &sa, &previous[s]);
}

} // namespace qd
