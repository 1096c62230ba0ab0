/* A person's own client programs started by the front end: the example
 * clients of examples/ run from a script, alone, together and from an icon,
 * and files that are no client program of the kind asked for refused with one
 * line and status 2. */
#include "IconWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

#if defined(QV_QUORVDESK) && defined(QV_EXAMPLE_NATIVE)

struct DeskRun {
    int status = -1;
    std::string out, err;
};

struct OwnClientsTest : ::testing::Test {
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("quorvdesk-own-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    static std::string Slurp(const fs::path& p)
    {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /* quorvdesk with these arguments and, when given, this script. */
    DeskRun Desk(const std::string& args, const std::string& script = {})
    {
        // A configuration of its own: the default one is the person's.
        std::string cmd = std::string(QV_QUORVDESK) + " --config " + (dir / "config").string() + " --env " +
                          (dir / "env").string() + " " + args;
        if (!script.empty()) {
            std::ofstream(dir / "play") << script;
            cmd += " --script " + (dir / "play").string();
        }
        cmd += " >" + (dir / "out").string() + " 2>" + (dir / "err").string() + " </dev/null";
        DeskRun r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Slurp(dir / "out");
        r.err = Slurp(dir / "err");
        return r;
    }
    fs::path dir;
};

const std::string kNative = QV_EXAMPLE_NATIVE;

/* Each example obeys its own menu's Restart and Pause and the Quit for both;
 * what ended is reported with its exit code. */
TEST_F(OwnClientsTest, TheExampleClientsRunFromTheFrontEndAloneTogetherAndFromAnIcon)
{
    qvtest::WriteIcon(dir / "Drawer" / "hello.info", qvtest::IconParts{});
    const std::string icon = " --icon " + (dir / "Drawer" / "hello.info").string();
    struct Case {
        const char* what;
        std::string args;
        std::string script;
        std::vector<std::string> shown;
    } cases[] = {
        {"the native example beside the 68K demo client", "--client " + kNative,
         "wait pane 1 \"started from a Shell\"\nwait pane 2 \"primes\"\n"
         "menu \"PPC Client\" \"Restart\"\nwait last 1 \"unit 1: flags 0x001\"\n"
         "menu \"PPC Client\" \"Pause\"\nwait last 1 \"paused\"\n"
         "menu \"PPC Client\" \"Pause\"\nwait last 1 \"resumed\"\nsnapshot\nquit\n",
         {"hello from native code", "hello ended (exit 0)", "68K demo client ended (exit 0)"}},
#ifdef QV_EXAMPLE_68K
        {"the 68K example instead of the demo clients", "--clients 68k --client68k " QV_EXAMPLE_68K,
         "wait pane 1 \"started from a Shell\"\n"
         "menu \"68K Client\" \"Restart\"\nwait last 1 \"unit 1: flags 0x001\"\n"
         "menu \"68K Client\" \"Pause\"\nwait last 1 \"paused\"\nsnapshot\nquit\n",
         {"hello from 68K code", "hello68k.68k ended (exit 0)"}},
        {"both examples, the native one from its icon, told to quit by the menu",
         "--client " + kNative + " --client68k " QV_EXAMPLE_68K + icon,
         "wait pane 1 \"started from its icon\"\nwait pane 2 \"started from a Shell\"\n"
         "menu \"68K Client\" \"Restart\"\nwait last 2 \"unit 1: flags 0x001\"\nsnapshot\n"
         "menu \"Project\" \"Quit\"\nwait end\nquit\n",
         {"hello from native code", "hello from 68K code", "hello ended (exit 0)", "hello68k.68k ended (exit 0)"}},
        {"a 68K client that faults, beside the native example",
         "--client " + kNative + " --client68k " QV_M68K_FAULT,
         // It may fault before or after the native client's pick: only the end
         // of both is waited for.
         "wait pane 1 \"started from a Shell\"\n"
         "menu \"PPC Client\" \"Restart\"\nwait last 1 \"unit 1: flags 0x001\"\n"
         "menu \"Project\" \"Quit\"\nwait end\nquit\n",
         {"fault.68k ended (stopped: 68K task \"fault.68k\" stopped: bus error: read of 4 bytes at 0x00F00000",
          "hello ended (exit 0)"}},
        {"both examples, the 68K one first and from its icon",
         "--clients 68k,ppc --client " + kNative + " --client68k " QV_EXAMPLE_68K + icon,
         "wait pane 1 \"started from its icon\"\nwait pane 2 \"started from a Shell\"\nsnapshot\nquit\n",
         {"hello from 68K code", "hello from native code"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeskRun r = Desk(c.args, c.script);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const std::string& s : c.shown)
            EXPECT_NE(r.out.find(s), std::string::npos) << "lacks \"" << s << "\":\n" << r.out << r.err;
    }
}

TEST_F(OwnClientsTest, AFileThatIsNoClientProgramOfItsKindIsOneLineAndStatusTwo)
{
    std::ofstream(dir / "notes.txt") << "not a program\n";
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {"--client " + (dir / "missing").string(), "no such file"},
        {"--client68k " + (dir / "missing").string(), "no such file"},
        {"--client " + dir.string(), "not a file"},
        {"--client " + (dir / "notes.txt").string(), "not a program file of this system"},
        {"--client " QV_LIBS_DIR "/quorvgui.library", "a library, not a program"},
        {"--client", "needs a value"},
#ifdef QV_EXAMPLE_68K
        {"--client " QV_EXAMPLE_68K, "a 68K program: start it as the 68K client"},
        {"--client68k " + kNative, "a native program: start it as the native client"},
        {"--client68k " + (dir / "notes.txt").string(), "not a 68K program"},
        {"--client " QV_EXAMPLE_68K_ELF, "built for m68k"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        DeskRun r = Desk(c.args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

#else
TEST(OwnClientsTest, NeedsTheFrontEndAndTheExamples) { GTEST_SKIP() << "quorvdesk or the examples are not built"; }
#endif

} // namespace
