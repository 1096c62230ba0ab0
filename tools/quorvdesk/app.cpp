/* The front end's options, the App that runs the system and its clients, signals and the capture of standard error. */
#include "app.h"
#include "remote.h"

#ifdef QV_HAVE_CAIRO
#include <fonts.h>
#include <screen.h>
#endif

#include <curses.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <sstream>
#include <sys/file.h>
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

/* Why the file named cannot be read for an option, in a few words, or
 * nothing when it can. Any readable file but a directory does where it is
 * read once from start to end (a pipe, /dev/null); otherwise it must be a
 * regular file. Not opened here: a pipe's open waits for its writer. */
std::string FileProblem(const fs::path& p, bool regularOnly)
{
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    if (!fs::exists(st))
        return "no such file";
    if (fs::is_directory(st))
        return "a directory, not a file";
    if (regularOnly && !fs::is_regular_file(st))
        return "not a regular file";
    if (access(p.c_str(), R_OK) != 0)
        return std::string("unreadable (") + std::strerror(errno) + ")";
    return {};
}

const char* CpuKey(uint32 cpu) { return cpu == GUI_CPU_68K ? "68k" : "ppc"; }

/* Whether curses owns the terminal: nothing may write to it then but the UI. */
std::atomic<bool> terminalInUse{false};

} // namespace

namespace {

/* What ParseOptions builds up while it reads the options one by one. */
struct Parsing {
    Options* opt;
    bool* help;
    std::string* error;
    bool envarcNamed = false, workNamed = false;

    bool Fail(std::string why)
    {
        *error = std::move(why);
        return false;
    }
};

/* Where one of the directories or files stands for the options given, shown
 * under its option in the usage text. */
using Shown = fs::path (*)(const Options&);

/* One option: its name, the word its value is shown as (none for a switch),
 * what it does (the lines of the usage text after its name), what it shows as
 * "now", a note under that, and what reading it does. Parsing and the usage text both come from
 * this one table, so that they cannot disagree. */
struct OptionSpec {
    const char* name;
    const char* value;
    const char* help;
    Shown now;
    const char* note;
    bool (*take)(Parsing& p, const char* name, const std::string& value);
};

/* --icon, --rexx and --script: a file that can be read, kept absolute. */
bool TakeReadable(Parsing& p, const char* name, const std::string& v, bool regularOnly, fs::path* into)
{
    if (std::string why = FileProblem(v, regularOnly); !why.empty())
        return p.Fail(std::string(name) + " " + v + ": " + why);
    *into = fs::absolute(v);
    return true;
}

/* The directory options: a name that is not empty, kept absolute. */
bool TakeDir(Parsing& p, const char* name, const std::string& v, fs::path* into)
{
    if (v.empty())
        return p.Fail(std::string(name) + " needs a directory");
    *into = fs::absolute(v);
    return true;
}

/* --screen: WIDTHxHEIGHT in pixels, no smaller than the platform's smallest
 * screen (320x200) and no larger than its coordinates reach. */
bool TakeScreenSize(Parsing& p, const std::string& v)
{
    constexpr int kMinWidth = 320, kMinHeight = 200, kMax = 16384;
    const std::size_t x = v.find('x');
    auto number = [](const std::string& s, int* n) {
        if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        *n = std::stoi(s);
        return true;
    };
    int w = 0, h = 0;
    if (x == std::string::npos || !number(v.substr(0, x), &w) || !number(v.substr(x + 1), &h))
        return p.Fail("--screen wants the size as WIDTHxHEIGHT in pixels, such as 800x600: " + v);
    if (w < kMinWidth || h < kMinHeight)
        return p.Fail("--screen " + v + " is too small: the screen is at least " + std::to_string(kMinWidth) + "x" +
                      std::to_string(kMinHeight));
    if (w > kMax || h > kMax)
        return p.Fail("--screen " + v + " is too large: at most " + std::to_string(kMax) + " pixels a side");
    p.opt->screenWidth = w;
    p.opt->screenHeight = h;
    return true;
}

/* --client and --client68k: a program of that kind. */
bool TakeProgram(Parsing& p, const char* name, uint32 cpu, const std::string& v, fs::path* into)
{
    if (std::string why = demo::ProgramProblem(cpu, v); !why.empty())
        return p.Fail(std::string(name) + " " + v + ": " + why);
    *into = fs::absolute(v);
    return true;
}

const OptionSpec kOptions[] = {
    {"--clients", "LIST", "which clients to start, in order: 68k,ppc (default ppc,68k)", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string& v) {
         p.opt->clients.clear();
         std::stringstream list(v);
         std::string item;
         while (std::getline(list, item, ',')) {
             uint32 cpu = item == "68k" || item == "68K" ? GUI_CPU_68K : item == "ppc" || item == "PPC" ? GUI_CPU_PPC : 0;
             if (!cpu || std::find(p.opt->clients.begin(), p.opt->clients.end(), cpu) != p.opt->clients.end())
                 return p.Fail("--clients takes 68k and ppc, each at most once: " + v);
             p.opt->clients.push_back(cpu);
         }
         if (p.opt->clients.empty())
             return p.Fail("--clients needs at least one client");
         return true;
     }},
    {"--client", "FILE", "your own native client program (a loadable module), in place of\nthe PPC demo client", nullptr, nullptr,
     [](Parsing& p, const char* name, const std::string& v) {
         return TakeProgram(p, name, GUI_CPU_PPC, v, &p.opt->programNative);
     }},
    {"--client68k", "FILE", "your own 68K client program, in place of the 68K demo client", nullptr, nullptr,
     [](Parsing& p, const char* name, const std::string& v) {
         return TakeProgram(p, name, GUI_CPU_68K, v, &p.opt->program68K);
     }},
    {"--args68k", "LINE", "the argument line that program's Main gets (default: none)", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string& v) {
         p.opt->args68K = v;
         return true;
     }},
    {"--args", "LINE", "the argument line your native client's entry point gets, with its\nlength (default: none)",
     nullptr, nullptr,
     [](Parsing& p, const char*, const std::string& v) {
         p.opt->argsNative = v;
         return true;
     }},
    {"--icon", "FILE", "the first client starts from Workbench with this icon (.info)", nullptr, nullptr,
     [](Parsing& p, const char* name, const std::string& v) {
         if (!TakeReadable(p, name, v, true, &p.opt->icon))
             return false;
         if (p.opt->icon.extension() != ".info")
             return p.Fail("--icon wants an icon file ending in .info: " + v);
         return true;
     }},
    {"--config", "DIR", "one directory for envarc, work and SYS: (default ~/.config/quorvgui)",
     [](const Options& o) { return o.configDir; }, nullptr,
     [](Parsing& p, const char* name, const std::string& v) { return TakeDir(p, name, v, &p.opt->configDir); }},
    {"--envarc", "DIR", "ENVARC:, the settings Save keeps (default CONFIG/envarc)",
     [](const Options& o) { return o.envarcDir; }, nullptr,
     [](Parsing& p, const char* name, const std::string& v) {
         p.envarcNamed = true;
         return TakeDir(p, name, v, &p.opt->envarcDir);
     }},
    {"--work", "DIR",
     "the clients' work units, WORK:ppc and WORK:68k (default CONFIG/work)",
     [](const Options& o) { return o.workDir; },
     "Only one desktop at a time works in one work directory: give a\n"
     "second desktop its own with --config DIR or --work DIR.",
     [](Parsing& p, const char* name, const std::string& v) {
         p.workNamed = true;
         return TakeDir(p, name, v, &p.opt->workDir);
     }},
    {"--env", "DIR",
     "ENV:, the settings in use, kept in DIR from run to run (default:\n"
     "ENV: in RAM:, filled from ENVARC: at the start, as at boot)",
     nullptr, nullptr, [](Parsing& p, const char* name, const std::string& v) { return TakeDir(p, name, v, &p.opt->envDir); }},
    {"--libs", "DIR",
     "a directory added to LIBS:, where loadable libraries are found: the\n"
     "project's libraries, then each DIR given, in order (68K programs also\n"
     "find 68K libraries in the current directory's libs, before these)",
     [](const Options& o) { return o.moreLibsDirs.empty() ? o.libsDir : o.moreLibsDirs.back(); }, nullptr,
     [](Parsing& p, const char* name, const std::string& v) {
         fs::path dir;
         if (!TakeDir(p, name, v, &dir))
             return false;
         p.opt->moreLibsDirs.push_back(dir);
         return true;
     }},
    {"--log", "FILE",
     "the log of panes, commands, answers and reports (default\n"
     "CONFIG/quorvdesk.log; past 1 MiB the older part is FILE.1; key l shows it)",
     [](const Options& o) { return o.logFile.empty() ? o.configDir / "quorvdesk.log" : o.logFile; }, nullptr,
     [](Parsing& p, const char*, const std::string& v) {
         if (v.empty() || fs::is_directory(v))
             return p.Fail("--log needs a file");
         p.opt->logFile = fs::absolute(v);
         return true;
     }},
    {"--rexx", "FILE", "a REXX script to run once the clients are up (key x runs one too)", nullptr, nullptr,
     [](Parsing& p, const char* name, const std::string& v) { return TakeReadable(p, name, v, true, &p.opt->rexx); }},
    {"--script", "FILE", "play a list of actions without a terminal, printing snapshots\n(any readable file: a pipe too)", nullptr, nullptr,
     [](Parsing& p, const char* name, const std::string& v) { return TakeReadable(p, name, v, false, &p.opt->script); }},
    {"--display", "WHERE",
     "window: the screen in a window of its own; terminal: in the\n"
     "terminal; none: neither, for a desktop watched by --vnc (default: a\n"
     "window where there is a display, else the terminal)",
     nullptr, nullptr,
     [](Parsing& p, const char* name, const std::string& v) {
         if (v != "window" && v != "terminal" && v != "none")
             return p.Fail(std::string(name) + " takes window, terminal or none: " + v);
         p.opt->display = v == "window" ? Options::Display::Window
                          : v == "none" ? Options::Display::None
                                        : Options::Display::Terminal;
         return true;
     }},
    {"--vnc", "[ADDR:]PORT",
     "serve the screen to VNC viewers on PORT of ADDR (default 127.0.0.1;\n"
     "another address needs --vnc-password-file)",
     nullptr, nullptr,
     [](Parsing& p, const char*, const std::string& v) {
         p.opt->vnc.listen = v;
         return true;
     }},
    {"--vnc-password-file", "FILE", "the viewers' password: FILE's first line (only you may read FILE)", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string& v) {
         p.opt->vnc.passwordFile = fs::absolute(v);
         return true;
     }},
    {"--vnc-view-only", nullptr, "the viewers watch and cannot drive", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string&) {
         p.opt->vnc.viewOnly = true;
         return true;
     }},
    {"--vnc-web", nullptr, "a browser page on the same port: http://ADDR:PORT/vnc.html (noVNC)", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string&) {
         p.opt->vnc.web = true;
         return true;
     }},
    {"--vnc-cert", "FILE", "TLS for the browser's connection: the certificate (PEM)", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string& v) {
         p.opt->vnc.cert = fs::absolute(v);
         return true;
     }},
    {"--vnc-key", "FILE", "and its private key (PEM)", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string& v) {
         p.opt->vnc.key = fs::absolute(v);
         return true;
     }},
    {"--scale", "N", "the window shows each of the screen's pixels N by N (1 to 8, default 1)", nullptr, nullptr,
     [](Parsing& p, const char* name, const std::string& v) {
         if (v.size() != 1 || v[0] < '1' || v[0] > '8')
             return p.Fail(std::string(name) + " takes a whole number from 1 to 8: " + v);
         p.opt->scale = v[0] - '0';
         return true;
     }},
    {"--screen", "WxH", "the screen's size in pixels (default 800x600, at least 320x200)", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string& v) { return TakeScreenSize(p, v); }},
    {"--strict", nullptr,
     "stop a client at its first misuse, as at a fault (each misuse\n"
     "and what a client leaves behind are reported all the same)",
     nullptr, nullptr,
     [](Parsing& p, const char*, const std::string&) {
         p.opt->strict = true;
         return true;
     }},
    {"--help", nullptr, "this text", nullptr, nullptr,
     [](Parsing& p, const char*, const std::string&) {
         *p.help = true;
         return true;
     }},
};

/* The name with its value word, and where the text of an option begins. */
constexpr std::size_t kHelpColumn = 18;

} // namespace

std::string UsageText(const Options& opt)
{
    const std::string indent(kHelpColumn, ' ');
    std::string text = "usage: quorvdesk [options]\n"
                       "  The desktop with quorvgui.library's window and two demo clients, in a\n"
                       "  window where there is a display, else in the terminal.\n";
    for (const OptionSpec& o : kOptions) {
        std::string head = "  " + std::string(o.name) + (o.value ? std::string(" ") + o.value : "");
        // A name too long to leave two spaces before the text stands on its own line.
        text += head.size() + 2 <= kHelpColumn ? head + std::string(kHelpColumn - head.size(), ' ') : head + "\n" + indent;
        auto lines = [&](const char* s) {
            for (; *s; ++s)
                text += *s == '\n' ? "\n" + indent : std::string(1, *s);
        };
        lines(o.help);
        if (o.now)
            text += "\n" + indent + "now " + o.now(opt).string();
        if (o.note)
            text += "\n" + indent, lines(o.note);
        text += "\n";
    }
    text += "  Without a terminal and without --script, a short tour is played.\n"
            "The actions of a --script FILE, one a line (# begins a remark):\n" +
            ScriptActionsText();
    return text;
}

bool ParseOptions(int argc, char** argv, Options* opt, bool* help, std::string* error)
{
    *help = false;
    opt->configDir = ConfigDir();
    Parsing p{opt, help, error};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const std::string name = a == "-h" ? "--help" : a;
        const OptionSpec* o = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionSpec& s) { return name == s.name; });
        if (o == std::end(kOptions))
            return p.Fail("unknown option " + a + " (--help lists them)");
        std::string value;
        if (o->value) {
            if (i + 1 >= argc)
                return p.Fail(a + " needs a value");
            value = argv[++i];
        }
        if (!o->take(p, o->name, value))
            return false;
    }
    // The demo client's argument line is its work directory: not to be replaced.
    if (!opt->args68K.empty() && opt->program68K.empty())
        return p.Fail("--args68k is the argument line of a program of your own: give it with --client68k FILE");
    if (!opt->argsNative.empty() && opt->programNative.empty())
        return p.Fail("--args is the argument line of a program of your own: give it with --client FILE");
    // A program of one's own runs whether or not --clients names its kind.
    for (uint32 cpu : {GUI_CPU_68K, GUI_CPU_PPC})
        if (!(cpu == GUI_CPU_68K ? opt->program68K : opt->programNative).empty() &&
            std::find(opt->clients.begin(), opt->clients.end(), cpu) == opt->clients.end())
            opt->clients.push_back(cpu);
    const Options::Vnc& vnc = opt->vnc;
    if (vnc.listen.empty() && (!vnc.passwordFile.empty() || vnc.viewOnly || vnc.web || !vnc.cert.empty() || !vnc.key.empty()))
        return p.Fail("the --vnc-... options go with --vnc [ADDR:]PORT");
    if (!CheckRemoteOptions(*opt, error))
        return false;
    if (!p.envarcNamed)
        opt->envarcDir = opt->configDir / "envarc";
    if (!p.workNamed)
        opt->workDir = opt->configDir / "work";
    return true;
}

bool HoldWorkDir(const fs::path& dir, std::string* error)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Held by the open directory itself, so that nothing is left behind and
    // the hold ends with the process however it ends.
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot use " + dir.string() + " for the clients' work (" + std::strerror(errno) +
                 "): name another with --work DIR or --config DIR";
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *error = dir.string() + " is in use by another desktop: give this one its own with --config DIR or --work DIR";
        close(fd);
        return false;
    }
    return true; // the descriptor stays open for the rest of the run
}

std::filesystem::path PictureFile(const App& app) { return NewFile(app, "pictures", "screen", ".png"); }

std::filesystem::path NewFile(const App& app, const std::string& folder, const std::string& name, const std::string& ext)
{
    namespace fs = std::filesystem;
    fs::path dir = app.options().configDir / folder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path file = dir / (name + "-" + std::string(stamp) + ext);
    for (int n = 2; fs::exists(file, ec); ++n)
        file = dir / (name + "-" + std::string(stamp) + "-" + std::to_string(n) + ext);
    return file;
}

// ---- The application -------------------------------------------------------

App::App(const Options& opt) : opt_(opt)
{
    std::error_code ec;
    log_ = std::make_unique<Log>(opt.logFile.empty() ? opt.configDir / "quorvdesk.log" : opt.logFile);
    log_->Write("desktop", "started, configuration " + opt.configDir.string() + ", work " + opt.workDir.string());
    host::SystemConfig cfg;
    cfg.libsDir = opt.libsDir;
    cfg.moreLibsDirs = opt.moreLibsDirs;
    cfg.checks = true; // client authors here want the misuse report
    cfg.envarcDir = opt.envarcDir;
    cfg.sysDir = opt.configDir;
    for (const fs::path& d : {cfg.sysDir, cfg.envarcDir, opt.workDir / "ppc", opt.workDir / "68k"})
        fs::create_directories(d, ec);
    // ENV: in RAM: unless --env names a directory: filled from ENVARC: at the
    // start, as the platform's startup does, so "Use" lasts until the desktop
    // ends and "Save" beyond. T: in RAM: too, as on the platform.
    if (!opt.envDir.empty()) {
        cfg.envDir = opt.envDir;
        fs::create_directories(cfg.envDir, ec);
    } else {
        cfg.envDir = "RAM:Env";
        cfg.envFromEnvarc = true;
    }
    sys_ = std::make_unique<host::System>(cfg);
    sys_->SetAssign("T", "RAM:T");
    sys_->SetStrict(opt.strict);
    sys_->SetAssign("WORK", opt.workDir);
    sys_->AdoptThread("quorvdesk");
    desk_ = &host::Desktop::Of(*sys_);
    // Every line a client writes reaches the log, whatever its pane shows.
    desk_->KeepListLines(true);
    // The screen of the size asked for; the pointer rests in its top-left
    // corner, so that a window placed under it opens there.
    host::ScreenSetup screen;
    screen.width = opt.screenWidth;
    screen.height = opt.screenHeight;
    desk_->SetScreen(screen);
    desk_->SetMouse(0, 0);
    qs::OfferInstalledFonts(*desk_);

    Ui::Hooks hooks;
    hooks.arexx = [this](const std::string& w) { SendARexxLater(w); };
    hooks.rexxFile = [this](const std::string& f) { RunRexxLater(f); };
    hooks.quit = [this] { RequestQuit(); };
    hooks.stopRexx = [this] {
        if (!rexx_->StopRunning())
            ui_->Message("no REXX script is running");
    };
    hooks.newFile = [this](const std::string& name) { return NewFile(*this, "saved", name, ".txt").string(); };
    ui_ = std::make_unique<Ui>(*desk_, hooks, opt.rexx.string());
    ui_->SetLog(log_.get());
    ui_->SetLineNames([this](const struct Task* task) {
        for (const auto& c : clients_)
            if (c->task() == task)
                return std::string("pane ") + (c->cpu() == GUI_CPU_68K ? "M68K" : "PowerPC");
        return std::string("pane"); // a task of no client's
    });
    if (!log_->problem().empty())
        ui_->Message(log_->problem(), false);
    // What the host has to tell a person: in the log, and on the screen while
    // curses has it (a line written past it would wreck it), else on stderr.
    sys_->reports().SetSink([this](const std::string&, const std::string& text) {
        log_->Write("report", text);
        if (terminalInUse)
            ui_->Message(text, false);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    });
    rexx_ = std::make_unique<RexxHost>([this](const std::string& host, const std::string& c) { return SendToHost(host, c); },
                                       [this](const std::string& line) {
                                           log_->Write("rexx", line);
                                           ui_->Message("REXX: " + line, false);
                                       });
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
            std::string answer = rc ? "RC " + std::to_string(*rc) : std::string("no answer");
            log_->Write("command", "ARexx prompt: \"" + word + "\" to " + kRexxPort + ": " + answer);
            ui_->Message("ARexx " + word + ": " + answer, false);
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
    sys_->reports().SetSink(nullptr);
    ui_.reset();
    sys_.reset();
    log_->Write("desktop", "ended");
}

bool App::Start()
{
    ExecIFace* IExec = sys_->IExec();
    for (std::size_t i = 0; i < opt_.clients.size(); ++i) {
        uint32 cpu = opt_.clients[i];
        demo::ClientSettings s;
        s.cpu = cpu;
        s.name = cpu == GUI_CPU_68K ? "Quorvia 68K demo client 1.0" : "Quorvia PPC demo client 1.0";
        s.workDir = std::string("WORK:") + CpuKey(cpu);
        if (i == 0 && !opt_.icon.empty()) {
            // As Workbench starts a program from its icon: a lock on the drawer
            // and the icon's name.
            sys_->SetAssign("ICONS", opt_.icon.parent_path());
            s.wbDrawer = "ICONS:";
            s.wbName = opt_.icon.stem().string();
        }
        // Said here with the host's path and the way out; the client itself
        // knows only its DOS name.
        const fs::path work = opt_.workDir / CpuKey(cpu);
        const fs::path probe = work / ".quorvdesk-probe";
        std::error_code ec;
        bool writable = std::ofstream(probe).good();
        fs::remove(probe, ec);
        if (!writable)
            ui_->Message("cannot write to " + work.string() + ": the " + demo::CpuName(cpu) +
                         " client can keep no work; name another directory with --work DIR or --config DIR");
        std::string note;
        const fs::path& own = cpu == GUI_CPU_68K ? opt_.program68K : opt_.programNative;
        if (!own.empty())
            clients_.push_back(demo::StartProgram(*sys_, cpu, own, s, cpu == GUI_CPU_68K ? opt_.args68K : opt_.argsNative));
        else
            clients_.push_back(cpu == GUI_CPU_68K ? demo::Start68K(*sys_, s, &note) : demo::StartNative(*sys_, s));
        labels_.push_back(own.empty() ? std::string(demo::CpuName(cpu)) + " demo client" : own.filename().string());
        log_->Write("client", labels_.back() + " started" + (own.empty() ? std::string() : " (" + own.string() + ")") +
                                  (s.wbName.empty() ? "" : " from its icon " + opt_.icon.string()));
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
    ui_->NoteLines(); // a client's last lines come before its end
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (!reported_[i] && clients_[i]->Done()) {
            reported_[i] = true;
            std::string text = labels_[i] + " ended (" + clients_[i]->Ending() + ")";
            log_->Write("client", text);
            ui_->Message(text, false);
        }
}

void App::StopClients()
{
    // However they were told (q, Ctrl-Q, a script's quit, the close gadget),
    // each client's end is logged and said.
    StopAll();
    ReportEndings();
}

void App::StopAll()
{
    // Waits for the clients to end, answering what blocks them: a client held
    // by a requester sees nothing until it is answered.
    auto stopWithin = [this](std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!ClientsDone() && std::chrono::steady_clock::now() < end) {
            if (desk_->Requester())
                desk_->AnswerRequester(0);
            if (desk_->FontRequester())
                desk_->AnswerFontRequester(std::nullopt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ClientsDone();
    };
    if (ClientsDone())
        return;
    // The quit reaches only the clients attached by then: one just started
    // (a guest still loading) is let come to its loop first, its first look
    // for its signals (a Wait, or a poll), bounded by the same wait as the
    // quit's.
    auto inLoop = [this] {
        for (const auto& c : clients_) {
            if (c->Done() || sys_->TaskSleeps(c->task()))
                continue;
            const host::System::Looks looks = sys_->LooksOf(c->task());
            if (looks.waits <= 0 && looks.polls <= 0)
                return false;
        }
        return true;
    };
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         !inLoop() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // As a person quits: the library's own quit first, which reaches both
    // clients whether the window is shown or hidden (ARexx QUIT, not the
    // menu, which a hidden window has not got); not waited for, as an owner
    // that handles nothing would hold it. Then Ctrl-C to those still running.
    desk_->SendARexx(kRexxPort, "QUIT", false);
    if (stopWithin(std::chrono::seconds(2)))
        return;
    for (auto& c : clients_)
        if (!c->Done())
            c->Break();
    if (stopWithin(std::chrono::seconds(10)))
        return;
    ReportEndings(); // those that did end
    // Named, and where the host can stop it, stopped, with where it was.
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (!clients_[i]->Done()) {
            const std::string where = clients_[i]->Stop();
            sys_->reports().Say(labels_[i],
                                "quorvdesk: " + labels_[i] + " does not stop" + (where.empty() ? "" : ": " + where));
        }
    std::_Exit(1);
}

std::optional<int32> App::SendARexx(const std::string& word, int timeoutMs)
{
    return desk_->SendARexx(kRexxPort, word, true, timeoutMs);
}

RexxHost::Answer App::SendToHost(const std::string& host, const std::string& command)
{
    // QUORV, the scripts' default host, is the library's port.
    std::string port = host == "QUORV" ? std::string(kRexxPort) : host;
    bool there;
    {
        ExecIFace* IExec = sys_->IExec();
        IExec->Forbid();
        there = IExec->FindPort(port.c_str()) != nullptr;
        IExec->Permit();
    }
    if (!there)
        return {RexxHost::Answer::NoHost, 0};
    std::optional<int32> rc = desk_->SendARexx(port, command, true, 10000);
    std::string script = rexx_->Running();
    log_->Write("command", "REXX " + script.substr(script.find_last_of('/') + 1) + ": \"" + command + "\" to " + port +
                               ": " + (rc ? "RC " + std::to_string(*rc) : std::string("no answer")));
    return rc ? RexxHost::Answer{RexxHost::Answer::Rc, *rc} : RexxHost::Answer{};
}

void App::SendARexxLater(const std::string& word)
{
    std::lock_guard<std::mutex> g(cmdMutex_);
    commands_.push_back(word);
    cmdCv_.notify_all();
}

void App::RunRexxLater(const std::string& file)
{
    std::string running = rexx_->Running();
    auto name = [](const std::string& f) { return f.substr(f.find_last_of('/') + 1); };
    ui_->Message("REXX " + file + (running.empty() ? ": running" : ": queued after " + name(running) + " (Ctrl-X stops it)"));
    rexx_->Run(file, [this](const RexxHost::Outcome& out) { ui_->Message(out.summary); });
}

bool App::WritePicture(const std::string& path, std::string* why)
{
#ifdef QV_HAVE_CAIRO
    auto [menu, item] = ui_->HeldMenu();
    std::vector<std::string> notes;
    bool written = qs::WriteScreenPicture(*desk_, path, why, qs::Held{menu, item}, &notes);
    for (const std::string& note : notes)
        ui_->Message(note);
    return written;
#else
    *why = "pictures are not built in (no cairo or no fonts-amiga was found): " + path + " not drawn";
    return false;
#endif
}

// ---- Signals ---------------------------------------------------------------

namespace {

std::atomic<App*> signalledApp{nullptr};
struct sigaction previous[NSIG];
const int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void OnQuitSignal(int)
{
    if (App* app = signalledApp.load()) {
        app->RequestQuit();
        app->desk().ChangedInSignal(); // wakes the terminal's loop, whichever thread took the signal
    }
}

/* A crash anywhere (a client's task included): the terminal is put back before
 * whatever handled the signal before us reports it. */
/*
 * While curses has the terminal, standard error is a file of its own: a line
 * written there by anything that does not know of the screen (a host fault
 * about to abort the process) would wreck it. What was written is put out on
 * the real standard error once the terminal is given back, a crash's too;
 * only calls safe in a signal handler are made for that.
 */
int realStderr = -1;
int heldStderr = -1;

void HoldStderr()
{
    std::fflush(stderr);
    char name[] = "/tmp/quorvdesk-stderr-XXXXXX";
    int held = mkstemp(name);
    if (held < 0)
        return;
    unlink(name);
    int real = dup(STDERR_FILENO);
    if (real < 0 || dup2(held, STDERR_FILENO) < 0) {
        close(held);
        if (real >= 0)
            close(real);
        return;
    }
    realStderr = real;
    heldStderr = held;
}

void ReleaseStderr()
{
    if (heldStderr < 0)
        return;
    std::fflush(stderr);
    dup2(realStderr, STDERR_FILENO);
    char buf[4096];
    lseek(heldStderr, 0, SEEK_SET);
    for (ssize_t n; (n = read(heldStderr, buf, sizeof buf)) > 0;)
        if (write(STDERR_FILENO, buf, static_cast<std::size_t>(n)) < 0)
            break;
    close(heldStderr);
    close(realStderr);
    heldStderr = realStderr = -1;
}

void OnCrashSignal(int sig)
{
    if (terminalInUse.exchange(false)) {
        endwin();
        ReleaseStderr();
    }
    sigaction(sig, &previous[sig], nullptr);
    raise(sig);
}

void RestoreAtExit()
{
    if (terminalInUse.exchange(false)) {
        endwin();
        ReleaseStderr();
    }
}

} // namespace

void TerminalInUse(bool inUse)
{
    if (inUse && !terminalInUse)
        HoldStderr();
    else if (!inUse && terminalInUse)
        ReleaseStderr();
    terminalInUse = inUse;
}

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
