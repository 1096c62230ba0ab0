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
#include <sys/stat.h>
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
    /* quorvdesk with these arguments and, when given, this script; its
     * configuration (work, SYS:) is the test's own, never the user's. */
    DeskRun Desk(const std::string& args, const std::string& script = {})
    {
        std::string cmd = std::string(QV_QUORVDESK) + " --config " + (dir / "config").string() + " --env " +
                          (dir / "env").string() + " --envarc " + (dir / "envarc").string() + " " + args;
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
          "still attached: detached by the host, its last line \"about to fault\")", "hello ended (exit 0)"}},
        {"a 68K client alone that writes a line, then to where there is no memory",
         "--clients 68k --client68k " QV_M68K_FAULT " --args68k write", "wait end\nquit\n",
         {"fault.68k ended (stopped: 68K task \"fault.68k\" stopped: bus error: write of 4 bytes at 0x00F00000",
          "its last line \"about to fault\")"}},
        {"a 68K program of one's own gets the argument line it is given",
         "--clients 68k --client68k " QV_M68K_CONTRACT
         " --args68k 'args from the front end'",
         "wait pane 1 \"args [args from the front end]\"\nsnapshot\nmenu \"Project\" \"Quit\"\nwait end\nquit\n",
         {"args [args from the front end]", "contract.68k ended (exit 0)"}},
        // A 68K disk library from a directory --libs adds to LIBS: (the
        // program returns 5 when it cannot open it).
        {"a 68K program opens a 68K library from --libs",
         "--clients 68k --client68k " QV_M68K_DIR "/execbase.68k --args68k 'use qvtestplain.library' --libs " QV_M68K_DIR,
         "wait end\nquit\n",
         {"execbase.68k ended (exit 0)"}},
        {"without it, none",
         "--clients 68k --client68k " QV_M68K_DIR "/execbase.68k --args68k 'use qvtestplain.library'",
         "wait end\nquit\n",
         {"execbase.68k ended (exit 5)"}},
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
        // What ended, as shown, is logged too.
        const std::string log = Slurp(dir / "config" / "quorvdesk.log");
        for (const std::string& s : c.shown) {
            if (s.find(" ended (") != std::string::npos || s.find("its last line") != std::string::npos) {
                EXPECT_NE(log.find(s), std::string::npos) << "the log lacks \"" << s << "\":\n" << log;
            }
        }
    }
}

/* Quit (a script's end here, as q and Ctrl-C) reaches a client that obeys
 * only the library's quit and one that obeys only Ctrl-C, owner or guest;
 * one that obeys neither is named. */
TEST_F(OwnClientsTest, QuitStopsAClientThatObeysOnlyTheQuitOrOnlyTheBreakAndNamesOneThatObeysNeither)
{
    const std::string clients = QV_TEST_CLIENTS;
    struct Case {
        const char* what;
        std::string args;
        int status;
        std::vector<std::string> out, err, notErr;
        std::string script = "wait pane 1 \"\"\nwait pane 2 \"\"\nquit\n";
    } cases[] = {
        {"the native client obeys only Ctrl-C", "--client " + clients + "/breakonly", 0,
         {"breakonly ended (exit 0)", "68K demo client ended (exit 0)"}, {}, {"does not stop"}},
#ifdef QV_EXAMPLE_68K
        {"the native owner obeys only the quit, the 68K guest only Ctrl-C",
         "--client " + clients + "/quitonly --client68k " QV_M68K_DIR "/breakonly68k.68k", 0,
         {"quitonly ended (exit 0)", "breakonly68k.68k ended (exit 0)"}, {}, {"does not stop"}},
        {"the 68K owner obeys only Ctrl-C, the native guest only the quit",
         "--clients 68k,ppc --client " + clients + "/quitonly --client68k " QV_M68K_DIR "/breakonly68k.68k", 0,
         {"quitonly ended (exit 0)", "breakonly68k.68k ended (exit 0)"}, {}, {"does not stop"}},
#endif
        {"the native client obeys neither", "--client " + clients + "/deaf", 1, {},
         {"quorvdesk: deaf does not stop\n"}, {"68K demo client does not stop"}},
        // Quit at once: the guest, started last, is still on its way to its
        // loop; it gets the quit all the same, not only a Ctrl-C.
        {"quit right after the start, the native guest obeys only the quit",
         "--clients 68k,ppc --client " + clients + "/quitonly", 0,
         {"quitonly ended (exit 0)", "68K demo client ended (exit 0)"}, {}, {"does not stop"}, "quit\n"},
#ifdef QV_EXAMPLE_68K
        // A 68K one is stopped on its CPU, and named with where it was.
        {"the 68K client obeys neither", "--client68k " QV_M68K_DIR "/deaf68k.68k", 1, {},
         {"quorvdesk: deaf68k.68k does not stop: 68K task \"deaf68k.68k\" stopped: stopped by the host",
          "in the call from PC 0x", "to exec.library Wait (-318)", "; in hunk 0 + 0x", " (Ignore + 0x"},
         {"PPC demo client does not stop"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeskRun r = Desk(c.args, c.script);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& s : c.out)
            EXPECT_NE(r.out.find(s), std::string::npos) << "lacks \"" << s << "\":\n" << r.out << r.err;
        for (const std::string& s : c.err)
            EXPECT_NE(r.err.find(s), std::string::npos) << "lacks \"" << s << "\":\n" << r.err;
        for (const std::string& s : c.notErr)
            EXPECT_EQ(r.err.find(s), std::string::npos) << r.err;
    }
}

/* A program that forgets GuiClose, as the owner: the desktop says what the
 * host did and the report names it; the 68K demo client, its guest, takes
 * the window over and answers its menu, ARexx and Esc. */
TEST_F(OwnClientsTest, AProgramThatEndsAttachedIsDetachedAndNamedAndTheOtherClientGoesOn)
{
    DeskRun r = Desk("--client " + std::string(QV_TEST_CLIENTS) + "/leaver",
                     "wait pane 1 \"leaver attached\"\nwait pane 2 \"68K demo client\"\n"
                     // Its pane goes: the 68K client's is the first.
                     "menu \"PPC Client\" \"Restart\"\nwait pane 1 \"primes\"\n"
                     "menu \"68K Client\" \"Pause\"\nwait last 1 \"paused\"\n"
                     // Resumed, it counts on below that line at once.
                     "rexx UNPAUSE\nwait pane 1 \"resumed\"\nkey esc\nwait end\nquit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* s : {"leaver ended (exit 0, still attached: detached by the host, its last line \"leaver attached\")",
                          "ARexx UNPAUSE: RC 0", "68K demo client ended (exit 0)"})
        EXPECT_NE(r.out.find(s), std::string::npos) << "lacks \"" << s << "\":\n" << r.out << r.err;
    EXPECT_NE(r.err.find("client \"leaver\" ended still attached to the GUI: the host detached it"), std::string::npos)
        << r.err;
}

/* A client that never waits, polling its signals instead, does not stall a
 * script: each action ends once it has dealt with it (the snapshot right
 * after a pick shows what it did), and the quit at once reaches it. */
TEST_F(OwnClientsTest, AClientThatPollsInsteadOfWaitingDoesNotStallAScript)
{
    const std::string poller = " --client " + std::string(QV_TEST_CLIENTS) + "/poller";
    for (const char* clients : {"--clients ppc", "--clients ppc,68k"}) {
        SCOPED_TRACE(clients);
        DeskRun r = Desk(clients + poller, "wait pane 1 \"poller attached\"\n"
                                           "menu \"PPC Client\" \"Pause\"\nsnapshot\n"
                                           "rexx UNPAUSE\nwait last 1 \"resumed\"\n"
                                           "key alt-p\nsnapshot\nquit\n");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("does not come back"), std::string::npos) << r.err;
        const std::size_t first = r.out.find("--- snapshot 1"), second = r.out.find("--- snapshot 2");
        ASSERT_NE(second, std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.substr(first, second - first).find("paused"), std::string::npos) << r.out;
        EXPECT_NE(r.out.substr(second).find("paused"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("poller ended (exit 0)"), std::string::npos) << r.out;
    }
    // A native client's argument line: its entry point's line and length.
    DeskRun r = Desk("--clients ppc --args 'two words' " + poller, "wait pane 1 \"poller attached\"\nsnapshot\nquit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("poller attached, args [two words] of 9"), std::string::npos) << r.out;
    r = Desk("--clients ppc" + poller, "wait pane 1 \"poller attached\"\nsnapshot\nquit\n");
    EXPECT_NE(r.out.find("poller attached, args [] of 0"), std::string::npos) << r.out;
}

/* Without a terminal and a script the tour plays, fitted to a person's own
 * program: it waits for no demo client's text from it. */
TEST_F(OwnClientsTest, TheTourFitsAPersonsOwnProgram)
{
    const std::string cases[] = {
        "--clients ppc --client " + kNative,
        "--client " + kNative,
#ifdef QV_EXAMPLE_68K
        "--clients 68k,ppc --client68k " QV_EXAMPLE_68K,
#endif
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        DeskRun r = Desk(args);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("--- snapshot 2"), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.out.find("> rexx EXPLODE"), std::string::npos) << r.out << r.err;
    }
}

TEST_F(OwnClientsTest, AFileThatIsNoClientProgramOfItsKindIsOneLineAndStatusTwo)
{
    std::ofstream(dir / "notes.txt") << "not a program\n";
    const std::string pipe = (dir / "pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::string args;
        std::string says;
    } cases[] = {
        {"--client " + (dir / "missing").string(), "no such file"},
        {"--client68k " + (dir / "missing").string(), "no such file"},
        {"--client " + dir.string(), "--client " + dir.string() + ": a directory, not a file"},
        {"--client68k " + dir.string(), "--client68k " + dir.string() + ": a directory, not a file"},
        {"--client " + pipe, "--client " + pipe + ": not a regular file"},
        {"--client68k /dev/null", "--client68k /dev/null: not a regular file"},
        // Every other file it reads from the person: a directory or what is
        // no regular file refused in one line, never an abort.
        {"--icon " + dir.string(), "--icon " + dir.string() + ": a directory, not a file"},
        {"--icon " + pipe, "--icon " + pipe + ": not a regular file"},
        {"--rexx " + dir.string(), "--rexx " + dir.string() + ": a directory, not a file"},
        {"--rexx /dev/null", "--rexx /dev/null: not a regular file"},
        {"--script " + dir.string(), "--script " + dir.string() + ": a directory, not a file"},
        {"--script /", "--script /: a directory, not a file"},
        {"--script " + (dir / "missing").string(), "--script " + (dir / "missing").string() + ": no such file"},
        {"--client " + (dir / "notes.txt").string(), "not a program file of this system"},
        {"--client " QV_LIBS_DIR "/quorvgui.library", "a library, not a program"},
        {"--client", "needs a value"},
#ifdef QV_EXAMPLE_68K
        {"--client " QV_EXAMPLE_68K, "a 68K program: start it as the 68K client"},
        {"--client68k " + kNative, "a native program: start it as the native client"},
        {"--client68k " + (dir / "notes.txt").string(), "not a 68K program"},
        {"--args68k 'work elsewhere'", "give it with --client68k FILE"},
        {"--args 'work elsewhere'", "give it with --client FILE"},
        {"--client68k " QV_EXAMPLE_68K " --args68k", "needs a value"},
        {"--client " QV_EXAMPLE_68K_ELF, "built for m68k"},
        {"--client68k " QV_EXAMPLE_68K_ELF, "not a 68K program (no hunk file)"},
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

/* A client's misuse and what it leaves behind reach its author on standard
 * error in script mode, by its name; --strict stops it at its first misuse
 * (a native client at its next Wait, a 68K one when that call returns) while
 * the other client goes on. */
TEST_F(OwnClientsTest, TheAuthorIsToldOfAMisuseAndTheLeftoversAndStrictStopsTheClient)
{
    const std::string misuse =
        "sloppy: quorvgui.library: GuiConsoleOut by a task that is not attached (after its GuiClose?)\n";
    const std::string sloppy = " --client " QV_SLOPPY_NATIVE;
    DeskRun r = Desk(sloppy, "wait pane 1 \"sloppy is here\"\nwait pane 2 \"primes\"\nquit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("sloppy ended (exit 0)"), std::string::npos) << r.out;
    for (const std::string& line : {misuse, std::string("sloppy: left behind: 1 signal, 1 library open (utility.library)\n"),
                                    "sloppy: misuses: " + misuse.substr(8)})
        EXPECT_NE(r.err.find(line), std::string::npos) << "lacks " << line << r.err;
    EXPECT_EQ(r.err.find("stopped at its first misuse"), std::string::npos) << r.err;

    r = Desk("--strict" + sloppy, "wait pane 1 \"sloppy is here\"\nwait pane 2 \"primes\"\nquit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find(misuse + "sloppy: stopped at its first misuse\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("sloppy ended (exit 20)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("68K demo client ended (exit 0)"), std::string::npos) << r.out;

#ifdef QV_M68K_MISUSE
    // A 68K client is stopped by its runner when the call of its misuse returns.
    r = Desk("--strict --client68k " QV_M68K_MISUSE, "wait pane 1 \"primes\"\nquit\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("68K task \"misuse.68k\" stopped: stopped at its first misuse: quorvgui.library: "
                         "GuiConsoleOut by a task that is not attached"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("misuse is here"), std::string::npos) << r.out;
    // The host's detaching on its behalf is none of its misuses.
    EXPECT_EQ(r.err.find("GuiClose by a task"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("PPC demo client ended (exit 0)"), std::string::npos) << r.out;
#endif
}

#else
TEST(OwnClientsTest, NeedsTheFrontEndAndTheExamples) { GTEST_SKIP() << "quorvdesk or the examples are not built"; }
#endif

} // namespace
