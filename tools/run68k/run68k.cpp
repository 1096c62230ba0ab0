/*
 * run68k FILE [ARGS...]: a 68K hunk program run as a CLI program of the
 * platform, as its shell runs a command.
 *
 * The program gets the argument line the shell would pass (the ARGS joined
 * by blanks, one with a blank, a quote or nothing in it quoted, its quotes
 * and asterisks escaped with '*', and a newline at the end), the terminal as
 * Input and Output (standard input and output), this directory as its current
 * directory (SYS: too), a fresh ENV: and ENVARC: that go with the run, and
 * LIBS: the build's. Ctrl-C is its Ctrl-C break signal, as in a shell. Its
 * return code is the exit status (the low 8 bits, as the host keeps them).
 * What the host reports (a fault with its PC, a misuse, what the program left
 * behind) goes to standard error; a program that faults or cannot be loaded
 * ends the run with status 20, the platform's failure code.
 */
#include <system/System.h>

#ifdef QV_HAVE_UNICORN
#include <emul/m68k.h>
#include <exec/tasks.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kFail = 20;  // RETURN_FAIL
constexpr int kUsage = 10; // RETURN_ERROR

#ifdef QV_HAVE_UNICORN
/* One argument as the shell's command line holds it. */
std::string Quoted(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"*") == std::string::npos)
        return arg;
    std::string q = "\"";
    for (char c : arg) {
        if (c == '"' || c == '*')
            q += '*';
        q += c;
    }
    return q + "\"";
}

/* A directory of its own for ENV: and ENVARC:, removed at the end. */
struct TempDir {
    TempDir()
    {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        std::string name = ((ec ? fs::path("/tmp") : base) / "run68k-XXXXXX").string();
        if (mkdtemp(name.data()))
            path = name;
    }
    ~TempDir()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
    fs::path path;
};
#endif

} // namespace

int main(int argc, char** argv)
{
    // --libs DIR, before the file, as often as wanted: a directory added to LIBS:.
    std::vector<fs::path> moreLibs;
    int first = 1;
    while (first + 1 < argc && std::string(argv[first]) == "--libs") {
        moreLibs.push_back(fs::absolute(argv[first + 1]));
        first += 2;
    }
    if (argc <= first || std::string(argv[first]) == "--help" || std::string(argv[first]) == "--libs") {
        std::fprintf(stderr, "usage: run68k [--libs DIR]... FILE [ARGS...]\n"
                             "runs a 68K hunk program as a CLI program: the arguments as its line, the terminal\n"
                             "as Input and Output, its return code as the exit status; LIBS: is the project's\n"
                             "libraries, ./libs, and each DIR\n");
        return argc <= first || std::string(argv[first]) != "--help" ? kUsage : 0;
    }
#ifndef QV_HAVE_UNICORN
    std::fprintf(stderr, "run68k: this build has no 68K CPU (Unicorn was not found)\n");
    return kFail;
#else
    const std::string file = argv[first];
    std::error_code fileEc;
    const fs::file_status kind = fs::status(file, fileEc);
    // Said plainly before the loader's own reasons, which know only bytes.
    const char* notAProgram = !fs::exists(kind)            ? "no such file"
                              : fs::is_directory(kind)     ? "a directory, not a program file"
                              : !fs::is_regular_file(kind) ? "not a regular file"
                                                           : nullptr;
    if (notAProgram) {
        std::fprintf(stderr, "run68k: cannot run %s: %s\n", file.c_str(), notAProgram);
        return kFail;
    }
    if (std::string why = emul::ProgramProblem(file); !why.empty()) {
        std::fprintf(stderr, "run68k: cannot run %s: %s\n", file.c_str(), why.c_str());
        return kFail;
    }
    std::string line;
    for (int i = first + 1; i < argc; ++i)
        line += (i > first + 1 ? " " : "") + Quoted(argv[i]);

    TempDir temp;
    std::error_code ec;
    host::SystemConfig cfg;
    cfg.envDir = temp.path / "env";
    cfg.envarcDir = temp.path / "envarc";
    cfg.libsDir = QV_LIBS_DIR;
    cfg.moreLibsDirs = moreLibs;
    cfg.sysDir = fs::current_path(ec);
    if (temp.path.empty() || ec || !fs::create_directories(cfg.envDir, ec) || !fs::create_directories(cfg.envarcDir, ec)) {
        std::fprintf(stderr, "run68k: no temporary directory for ENV:\n");
        return kFail;
    }

    // Ctrl-C comes to a thread of ours as a signal, not to whichever thread.
    sigset_t breaks;
    sigemptyset(&breaks);
    sigaddset(&breaks, SIGINT);
    pthread_sigmask(SIG_BLOCK, &breaks, nullptr);

    int status = kFail;
    {
        host::System sys(cfg);
        sys.reports().SetSink([](const std::string&, const std::string& text) {
            std::fprintf(stderr, "run68k: %s\n", text.c_str());
        });
        emul::Machine machine(sys);
        emul::Program68K p;
        p.file = file;
        p.args = line;
        p.input = STDIN_FILENO;
        p.output = STDOUT_FILENO;
        p.currentDir = "SYS:";
        p.commandName = file;
        auto task = machine.Start(fs::path(file).filename().string(), p);
        // As long as it takes (a program may wait for its Input for hours).
        const timespec step = {0, 50 * 1000 * 1000};
        while (!task->Done())
            if (sigtimedwait(&breaks, nullptr, &step) == SIGINT)
                sys.IExec()->Signal(task->task(), SIGBREAKF_CTRL_C);
        const emul::Exit68K& e = task->Wait();
        status = e.faulted ? kFail : (e.code & 0xFF);
        task.reset(); // before its machine
    }
    std::fflush(stdout);
    return status;
#endif
}
