/* run68k as a person runs it from a shell: a 68K program's argument line,
 * Input and Output on its standard streams, its return code as the exit
 * status, and what stops it said on standard error with where. The program
 * is tests/m68k/process.c. */
#include <gtest/gtest.h>

#if defined(QV_RUN68K) && defined(QV_M68K_DIR) && defined(QV_HAVE_UNICORN)
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1; // the exit status, or -1 when it did not exit
    std::string out, err;
};

/* Everything readable on fd until its end; false when that takes longer than
 * a generous deadline (a deadlock guard). */
bool ReadAll(int fd, std::string* text)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return true;
        text->append(buf, static_cast<std::size_t>(n));
    }
}

class Run68KTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("run68k-test-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "here.txt") << "here\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    /* run68k process.68k args in dir, with input on its standard input; the
     * pipe is left open until it has ended when keepOpen, as a terminal is. */
    Ran Run(std::vector<std::string> args, const std::string& input = {}, bool keepOpen = false)
    {
        args.insert(args.begin(), std::string(QV_M68K_DIR) + "/process.68k");
        return RunWith(std::move(args), input, keepOpen);
    }
    /* run68k with these arguments (options, the file, its arguments) in dir. */
    Ran RunWith(std::vector<std::string> args, const std::string& input = {}, bool keepOpen = false)
    {
        args.insert(args.begin(), QV_RUN68K);
        int in[2], out[2], err[2];
        if (pipe(in) || pipe(out) || pipe(err))
            return {};
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        Ran r;
        if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            ADD_FAILURE() << "input not written";
        if (!keepOpen)
            close(in[1]);
        const bool ended = ReadAll(out[0], &r.out) && ReadAll(err[0], &r.err);
        if (!ended) {
            ADD_FAILURE() << "run68k did not end: " << r.out;
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (keepOpen)
            close(in[1]);
        close(out[0]);
        close(err[0]);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    fs::path dir;
};

/* The line read is there before its input ends: Input reads what the
 * terminal has, as the platform's console gives a line. */
TEST_F(Run68KTest, AProgramPrintsItsArgumentsAndReadsALineFromInput)
{
    const Ran r = Run({"echo", "one", "two words", "a\"b", ""}, "typed line\n", true);
    EXPECT_EQ(r.out, "args [echo one \"two words\" \"a*\"b\" \"\"]\nread [typed line]\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // Its current directory is the shell's.
    const Ran f = Run({"fields"});
    EXPECT_NE(f.out.find("\ncurrent dir yes, set yes, here.txt yes\n"), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("\narguments [fields\\n]\n"), std::string::npos) << f.out;
}

TEST_F(Run68KTest, TheReturnCodeIsTheExitStatus)
{
    for (int code : {0, 5, 17, 20})
        EXPECT_EQ(Run({"exit", std::to_string(code)}).status, code);
}

/* Each stop named, with the program's PC (in a call: where it was called
 * from), and a failing status. */
TEST_F(Run68KTest, AFaultOrAMissingEntryIsReportedWithWhereAndFails)
{
    const struct {
        const char* args;
        const char* says;
    } kCases[] = {
        {"missing", "stopped: dos.library has no entry -240 for 68K programs (address 0x"},
        {"crash", "stopped: bus error: read of 4 bytes at 0x00F00000, PC 0x"},
        {"badformat", "stopped: RawDoFmt: the string of a %s at 0x00F00000 is not in 68K memory"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const Ran r = Run({c.args});
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("PC 0x"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("went on"), std::string::npos) << "stopped at the call";
        EXPECT_EQ(r.status, 20);
    }
    EXPECT_NE(Run({"missing"}).err.find(", in the call from PC 0x"), std::string::npos);
}

/* A file that is no program is refused in one line with a failing status,
 * whatever it is: a read of a directory throws, and one of a pipe never ends. */
TEST_F(Run68KTest, WhatIsNoProgramFileIsRefusedInOneLine)
{
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::ofstream(dir / "text") << "no hunks here\n";
    const struct {
        fs::path file;
        const char* says;
    } kCases[] = {
        {dir, "a directory, not a program file"},
        {"/", "a directory, not a program file"},
        {dir / "pipe", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir / "absent", "no such file"},
        {dir / "text", "cannot run"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file.string());
        const Ran r = RunWith({c.file.string()});
        EXPECT_EQ(r.status, 20);
        EXPECT_EQ(r.err.rfind("run68k: cannot run " + c.file.string() + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
#endif

#if defined(QV_RUN68K) && defined(QV_M68K_DIR) && defined(QV_HAVE_UNICORN)
namespace {

/* A 68K disk library (tests/m68k/testlib.c) from a directory --libs adds to
 * LIBS:, and from the libs directory of the directory run68k runs in; with
 * neither, none. */
TEST_F(Run68KTest, LibsAddsADirectoryToLibsBesideTheCurrentDirectorysLibs)
{
    const std::string program = std::string(QV_M68K_DIR) + "/execbase.68k";
    const std::string library = std::string(QV_M68K_DIR) + "/qvtestplain.library";
    fs::create_directories(dir / "elsewhere");
    fs::copy_file(library, dir / "elsewhere" / "qvtestplain.library");
    const std::string opened = "[qvtestplain.library] version 2.7 [qvtestplain.library 2.7 (4.1.2027)] flags 4, listed yes";
    const Ran none = RunWith({program, "use", "qvtestplain.library"});
    EXPECT_EQ(none.out, "listed before no, too new yes\nnot opened\n");
    EXPECT_EQ(none.status, 5);
    for (const auto& args : {std::vector<std::string>{"--libs", (dir / "elsewhere").string()},
                             std::vector<std::string>{"--libs", (dir / "nothing").string(), "--libs",
                                                      (dir / "elsewhere").string()}}) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {program, "use", "qvtestplain.library"});
        const Ran r = RunWith(all);
        EXPECT_NE(r.out.find("\n" + opened + "\n"), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.find("\nRemLibrary closed: a segment list yes, listed no\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 0) << r.err;
    }
    fs::create_directories(dir / "libs");
    fs::copy_file(library, dir / "libs" / "qvtestplain.library");
    const Ran here = RunWith({program, "use", "qvtestplain.library"});
    EXPECT_NE(here.out.find("\n" + opened + "\n"), std::string::npos) << here.out << here.err;
    EXPECT_EQ(RunWith({"--libs"}).status, 10) << "--libs without a file is a usage error";
}

} // namespace
#endif
