/* Exec as 68K programs find it: SysBase at address 4 laid out as the
 * platform's ExecBase (tests/m68k/execbase.c reads it and says what it
 * found), the host's libraries on its LibList, libraries 68K code makes, 68K
 * disk libraries from LIBS: (tests/m68k/testlib.c, auto-init and not), and
 * the real programs of the platform's compilers where ../shared has them. */
#include "SystemFixture.h"

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>
#include <system/host.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct ExecBase68KTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        // Again, with a directory of its own added to LIBS: (as --libs adds one).
        host::SystemConfig cfg = sys->config();
        cfg.moreLibsDirs = {tmp / "more"};
        fs::create_directories(tmp / "more");
        fs::create_directories(tmp / "work" / "libs");
        sys.reset();
        sys = std::make_unique<host::System>(cfg);
        sys->SetAssign("T", "RAM:T");
        sys->faults().CountCalls(true);
        IExec = sys->IExec();
        sys->AdoptThread("test");
        Rebaseline();
        machine = std::make_unique<emul::Machine>(*sys);
    }
    void TearDown() override
    {
        machine.reset();
        std::error_code ec;
        if (!oldCwd.empty())
            fs::current_path(oldCwd, ec);
        SystemTest::TearDown();
    }
    /* The program run to its end; what it wrote to Output, line by line. */
    std::vector<std::string> Run(const fs::path& file, const std::string& args, emul::Exit68K* exit = nullptr,
                                 bool faultExpected = false)
    {
        emul::Program68K p;
        p.file = file;
        p.args = args;
        const fs::path out = tmp / "output";
        p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        {
            auto task = machine->Start(file.filename().string(), p);
            const emul::Exit68K& e = task->Wait();
            if (!faultExpected) {
                EXPECT_FALSE(e.faulted) << e.report;
            }
            if (exit)
                *exit = e;
        }
        ::close(p.output);
        std::vector<std::string> lines;
        std::ifstream o(out);
        for (std::string l; std::getline(o, l);)
            lines.push_back(l);
        return lines;
    }
    static fs::path Program(const std::string& name) { return fs::path(QV_M68K_DIR) / name; }
    /* Runs in tmp/work from now on, whose "libs" is LIBS: too. */
    void WorkInTmp()
    {
        oldCwd = fs::current_path();
        fs::current_path(tmp / "work");
    }
    std::unique_ptr<emul::Machine> machine;
    fs::path oldCwd;
};

constexpr const char* kLevels[] = {".O0", "", ".Os"};

TEST_F(ExecBase68KTest, SysBaseAt4IsAnExecBaseOfThePlatformsLayoutWithTheHostsLibrariesListed)
{
    // A library opened natively is on LibList too, with its 68K view.
    // Loaded once before the counts are taken: it stays loaded.
    machine.reset();
    IExec->CloseLibrary(IExec->OpenLibrary("quorvgui.library", 0));
    Rebaseline();
    machine = std::make_unique<emul::Machine>(*sys);
    struct Library* gui = IExec->OpenLibrary("quorvgui.library", 0);
    ASSERT_NE(gui, nullptr);
    std::string listed = "LibList: exec.library";
    {
        host::Forbidden f(sys->priv().forbid);
        for (struct Node* n = sys->priv().libList.lh_Head; n->ln_Succ; n = n->ln_Succ)
            if (sys->priv().libs.at(reinterpret_cast<struct Library*>(n)).viewMemory)
                listed += std::string(" ") + n->ln_Name;
    }
    EXPECT_NE(listed.find("dos.library"), std::string::npos);
    EXPECT_NE(listed.find("quorvgui.library"), std::string::npos);
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run(Program(std::string("execbase") + level + ".68k"), "base"),
                  (std::vector<std::string>{
                      "at 0 0, at 4 SysBase yes",
                      "ThisTask is FindTask(0) yes",
                      "[exec.library] type 9, version 53, revision 1 is SoftVer yes, negsize 906, possize 632",
                      // Debian's Unicorn emulates the 68881 with its 68020 (the program runs an FMOVE to see).
                      "AttnFlags 68020 yes, 68881/68882 yes, the FPU works yes",
                      "TDNestCnt -1, in Forbid 0, nested 1, after -1",
                      "IDNestCnt -1, in Disable 0, after -1",
                      "lists well formed yes, exec first on LibList yes",
                      listed,
                      "every node a named library yes",
                      "dos.library is the one listed yes, version 53, open count +1 yes, [dos 53.1 (host)]",
                      "closed: open count back yes",
                      "exec.library is SysBase yes, open count +1 yes",
                      "closed: open count back yes",
                      "VBlank 50, power 50, E clock 709379",
                  }));
    }
    IExec->CloseLibrary(gui);
}

/* Two programs at once, each on its engine: each finds itself in ThisTask
 * all along, and its own Forbid count. */
TEST_F(ExecBase68KTest, ThisTaskIsEachTasksOwnWhileTheyRunAtOnce)
{
    const fs::path out[2] = {tmp / "a", tmp / "b"};
    std::unique_ptr<emul::Task68K> tasks[2];
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        emul::Program68K p;
        p.file = Program("execbase.68k");
        p.args = "thistask";
        fds[i] = ::open(out[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        p.output = fds[i];
        tasks[i] = machine->Start(i ? "second" : "first", p);
    }
    for (int i = 0; i < 2; ++i) {
        const emul::Exit68K& e = tasks[i]->Wait();
        EXPECT_FALSE(e.faulted) << e.report;
        tasks[i].reset();
        ::close(fds[i]);
        std::ifstream in(out[i]);
        std::string l;
        std::getline(in, l);
        EXPECT_EQ(l, std::string("ThisTask [") + (i ? "second" : "first") + "] all along yes, in Forbid 0 all along yes");
    }
}

TEST_F(ExecBase68KTest, AWriteToAddress0Or4IsAWriteToReadOnlyMemory)
{
    for (const auto& [mode, address] : {std::pair<const char*, uint32>{"write0", 0}, {"write4", 4}}) {
        SCOPED_TRACE(mode);
        emul::Exit68K e;
        Run(Program("execbase.68k"), mode, &e, true);
        ASSERT_TRUE(e.faulted);
        EXPECT_EQ(e.fault.address, address);
        EXPECT_NE(e.report.find("write to read-only memory of 4 bytes at " + host::Hex68K(address)), std::string::npos)
            << e.report;
    }
}

/* A function run on a stack of the program's own, as the start-ups of the
 * platform's compilers swap to the stack they want, at each optimisation. */
TEST_F(ExecBase68KTest, StackSwapTradesTheTasksStackAndSwapsBack)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run(Program(std::string("execbase") + level + ".68k"), "swap"),
                  (std::vector<std::string>{
                      "on it: tc_SPLower yes, tc_SPUpper yes, A7 on it yes",
                      "the struct holds the old stack: yes yes, stk_Pointer in it yes",
                      "deep 12345",
                      "back: 77, tc_SPLower yes, tc_SPUpper yes, the struct the new stack again yes yes yes",
                  }));
    }
    // The host's bounds follow: on the new stack, the one left is not the
    // program's to have the host write into.
    emul::Exit68K e;
    Run(Program("execbase.68k"), "swapwrite", &e, true);
    ASSERT_TRUE(e.faulted);
    EXPECT_NE(e.report.find("DateStamp: date (D1) of 12 bytes at "), std::string::npos) << e.report;
    EXPECT_NE(e.report.find("is not memory 68K code may write"), std::string::npos) << e.report;
    Run(Program("execbase.68k"), "swapbad", &e, true);
    ASSERT_TRUE(e.faulted);
    EXPECT_NE(e.report.find("StackSwap to the stack "), std::string::npos) << e.report;
    EXPECT_NE(e.report.find("which is no stack of the program's memory holding stk_Pointer"), std::string::npos)
        << e.report;
    EXPECT_NE(e.report.find("exec.library StackSwap (-732)"), std::string::npos) << e.report;
    // What the stopped programs held (their stacks' blocks) is not this test's business.
    sys->misuses().Take();
    machine.reset();
    Rebaseline();
}

/* Exec's jump table is as long as the platform's: an entry the host does not
 * give, up to the last, is refused by its offset. */
TEST_F(ExecBase68KTest, EveryEntryOfThePlatformsExecIsASlotOfTheTable)
{
    for (const char* offset : {"726", "792", "828", "906"}) {
        SCOPED_TRACE(offset);
        emul::Exit68K e;
        Run(Program("execbase.68k"), std::string("call ") + offset, &e, true);
        ASSERT_TRUE(e.faulted);
        EXPECT_NE(e.report.find(std::string("exec.library has no entry -") + offset + " for 68K programs"),
                  std::string::npos)
            << e.report;
    }
}

TEST_F(ExecBase68KTest, InitStructFillsMemoryAsItsTableSays)
{
    EXPECT_EQ(Run(Program("execbase.68k"), "initstruct"),
              (std::vector<std::string>{"memory 11 22 33 44 55 66 ab ab ab 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                                        "00 0a 0b 0c 0d 00 00 77 00 01 02 03 04 00 00 00 00"}));
}

/* MakeLibrary, AddLibrary, OpenLibrary of a library the program made (its
 * Open and Expunge run on the CPU), SetFunction of it, of exec and of a host
 * library, and code the host wrote run once CacheClearE and CacheClearU drop
 * what the CPU translated. */
TEST_F(ExecBase68KTest, AProgramsOwnLibraryIsMadeAddedOpenedPatchedAndRemoved)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run(Program(std::string("execbase") + level + ".68k"), "make"),
                  (std::vector<std::string>{
                      "made: [own.library] type 9 version 5 negsize 32 possize 40, entry -30 is Twice yes, base "
                      "begins a page yes",
                      "added and opened yes, too new yes, open count 1, Twice(7) 14",
                      "SetFunction gave Twice yes, Thrice(7) 21, changed flag cleared by the sum yes",
                      "RemLibrary 0, expunged 1, open count 0, listed no",
                      "FindTask patched 1234, back yes",
                      "Output patched 5678, back yes",
                      "code 1, written by the host 1, after CacheClearE 2, after CacheClearU 3",
                  }));
    }
    EXPECT_TRUE(sys->misuses().Take().empty());
    // A jump table changed behind SumLibrary's back is the platform's checksum alert.
    EXPECT_EQ(Run(Program("execbase.68k"), "badsum"), (std::vector<std::string>{"summed"}));
    const std::vector<std::string> misuses = sys->misuses().Take();
    ASSERT_EQ(misuses.size(), 1u);
    EXPECT_NE(misuses[0].find("library checksum failure: the jump table of own.library"), std::string::npos)
        << misuses[0];
}

/* A program that writes its own code runs what it wrote once it has cleared
 * the caches: written by its own stores, by CopyMem and then flushed with
 * CacheClearE over the whole address space, copied onto its stack (which lies
 * apart from the memory clients get), and changed beside a routine that a
 * CacheClearE of the changed bytes leaves as it was. */
TEST_F(ExecBase68KTest, AProgramThatWritesItsOwnCodeRunsItOnceItHasClearedTheCaches)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run(Program(std::string("selfcode") + level + ".68k"), ""),
                  (std::vector<std::string>{"stores: 1 then 2", "copied: 1 then 2", "stack: 1 then 2",
                                            "range: 1 and 5, then 2 and 5"}));
    }
    EXPECT_TRUE(sys->misuses().Take().empty());
}

/* The project's own disk library, as the platform builds one with and
 * without RTF_AUTOINIT, from the current directory's libs and from a
 * directory added to LIBS:: started once, its open count kept by its own
 * Open and Close, expunged at the last close once RemLibrary asked, its file
 * then unloaded (TearDown checks the segment count), and loaded afresh. */
TEST_F(ExecBase68KTest, A68KDiskLibraryIsStartedFromLibsAndItsOwnCodeKeepsItsCountAndExpunges)
{
    WorkInTmp();
    for (const char* lib : {"qvtestauto.library", "qvtestplain.library"})
        for (const fs::path& dir : {tmp / "work" / "libs", tmp / "more"}) {
            SCOPED_TRACE(std::string(lib) + " in " + dir.string());
            fs::copy_file(Program(lib), dir / lib, fs::copy_options::overwrite_existing);
            const std::string name = lib;
            const long segments = sys->counts().Get(host::Res::Segments);
            EXPECT_EQ(Run(Program("execbase.68k"), "use " + name),
                      (std::vector<std::string>{
                          "listed before no, too new yes",
                          "[" + name + "] version 2.7 [" + name + " 2.7 (4.1.2027)] flags 4, listed yes",
                          "Add(21, 23) 44, inits 1, open count 1",
                          "again the same yes, open count 2, opens 2",
                          "RemLibrary while open 0, open count 1, delayed yes, listed yes",
                          "closed: listed no",
                          "opened again: inits 1, opens 1, open count 1",
                          "RemLibrary closed: a segment list yes, listed no",
                          "left open: yes",
                      }));
            EXPECT_EQ(sys->counts().Get(host::Res::Segments), segments + 1)
                << "each load that expunged was unloaded; the last stays, closed for the program";
            // Closed for the program at its end; still loaded, the next finds it listed.
            const auto again = Run(Program("execbase.68k"), "use " + name);
            ASSERT_FALSE(again.empty());
            EXPECT_EQ(again[0], "listed before yes, too new yes");
            fs::remove(dir / lib);
            machine.reset(); // it unloads what it still has
            machine = std::make_unique<emul::Machine>(*sys);
        }
    emul::Exit68K e;
    EXPECT_EQ(Run(Program("execbase.68k"), "use nothere.library", &e),
              (std::vector<std::string>{"listed before no, too new yes", "not opened"}));
    EXPECT_EQ(e.code, 5);
}

// ---- the platform's compilers' programs ----------------------------------------------

const fs::path kFixtures = QV_HUNK_FIXTURES;

/* Each program as the fixtures' README says it behaves, with the library
 * testnix.library (gcc and libnix) in LIBS:, built by each compiler with and
 * without debug information. */
TEST_F(ExecBase68KTest, TheCompilersProgramsRunAsTheirReadmeSays)
{
    if (!fs::exists(kFixtures / "bin"))
        GTEST_SKIP() << "no fixtures at " << kFixtures;
    std::vector<std::string> vprintf;
    {
        std::ifstream in(kFixtures / "vprintf.txt");
        for (std::string l; std::getline(in, l);)
            vprintf.push_back(l);
    }
    const struct {
        const char* program;
        std::vector<std::string> output;
        int code;
        bool library = true; // testnix.library in LIBS:
    } kPrograms[] = {
        // PutStr, then WriteChars of the whole array, its NUL too.
        {"dos_stdout", {"Hello, world!?", "Hello, world!?", std::string(1, '\0')}, 0},
        {"vprintf", vprintf, 0},
        {"lib_testnix", {"Ok."}, 0},
        {"lib_testnix", {"Lib 'testnix.library' not found!"}, 2, false},
    };
    // The gcc-built library's own Expunge takes it off LibList and hands back
    // its file, which is unloaded.
    for (const char* libs : {"libs-gcc", "libs-gcc-dbg"}) {
        SCOPED_TRACE(libs);
        fs::copy_file(kFixtures / "bin" / libs / "testnix.library", tmp / "more" / "testnix.library",
                      fs::copy_options::overwrite_existing);
        const long segments = sys->counts().Get(host::Res::Segments);
        EXPECT_EQ(Run(Program("execbase.68k"), "exp testnix.library"),
                  (std::vector<std::string>{"open count 1, RemLibrary: a segment list yes, listed no"}));
        EXPECT_EQ(sys->counts().Get(host::Res::Segments), segments);
    }
    for (const char* compiler : {"gcc", "sc", "vc"})
        for (const char* debug : {"", "_dbg"})
            for (const auto& p : kPrograms) {
                const std::string name = std::string(p.program) + "_" + compiler + debug;
                SCOPED_TRACE(name);
                // A fresh machine: testnix.library loaded for one program stays loaded.
                machine.reset();
                machine = std::make_unique<emul::Machine>(*sys);
                fs::remove(tmp / "more" / "testnix.library");
                if (p.library)
                    fs::copy_file(kFixtures / "bin" / (std::string("libs-gcc") + (*debug ? "-dbg" : "")) /
                                      "testnix.library",
                                  tmp / "more" / "testnix.library");
                emul::Exit68K e;
                const auto lines = Run(kFixtures / "bin" / name, "", &e);
                EXPECT_EQ(lines, p.output);
                EXPECT_EQ(e.code, p.code);
                EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{});
            }
}

} // namespace
#endif
