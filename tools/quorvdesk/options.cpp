/* The front end's options: the one table they are read from and their usage text, and the hold on the work directory. */
#include "app.h"
#include "remote.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
     "terminal (default: a window where there is a display, else the terminal);\n"
     "none: shown nowhere (but to --vnc viewers), until ARexx QUIT, a viewer\n"
     "or a signal ends it",
     nullptr, nullptr,
     [](Parsing& p, const char* name, const std::string& v) {
         using D = Options::Display;
         if (v != "window" && v != "terminal" && v != "none")
             return p.Fail(std::string(name) + " takes window, terminal or none: " + v);
         p.opt->display = v == "window" ? D::Window : v == "terminal" ? D::Terminal : D::None;
         return true;
     }},
    {"--vnc", "[ADDR:]PORT",
     "serve the screen to VNC viewers on PORT of ADDR (default 127.0.0.1;\n"
     "another address needs --vnc-password-file), beside the display or alone\n"
     "with --display none",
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

} // namespace qd
