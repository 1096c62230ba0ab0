/* dos.library as CLI programs use it (tests/m68k/args.c, dirs.c, shell.c):
 * arguments through ReadArgs from the line the shell left on Input, buffered
 * reads, directories and their entries, names, error texts, dates, patterns,
 * and programs run by other programs with their own arguments, return codes
 * and stacks. Each program says what it got, a line a fact. */
#include "SystemFixture.h"

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>
#include <system/host.h>
#include <interfaces/dos.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

// Each test gets a new tree under SYS: and a machine of its own, but the runs within one test
// share both, so whatever a program changes is there for the next run. The listings expected below
// name the entries and sizes made here: a file added to sys, dir or sub changes them.
struct Dos68KTest : SystemTest {
    void SetUp() override
    {
        // The base goes first: the lines below use its sys and tmp.
        SystemTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
        const auto dir = tmp / "sys" / "dir";
        // One call makes dir, sub and deeper. deeper stays empty, so a walk of the tree enters and
        // leaves it with nothing in between.
        std::filesystem::create_directories(dir / "sub" / "deeper");
        // The stream is a temporary, closed at the end of the statement, so the bytes are written
        // before a program can read them. The lengths count: 5 bytes here, then 6 for inner.txt
        // and 2 for b.txt, are the sizes the programs report.
        std::ofstream(dir / "here.txt") << "here\n";
        std::ofstream(dir / "sub" / "inner.txt") << "inner\n";
        std::ofstream(dir / "sub" / "b.txt") << "b\n";
        // The commands others run, in C:.
        const auto bin = tmp / "sys" / "bin";
        std::filesystem::create_directories(bin);
        // The first entry spells out std::pair, which gives the bare braces after it a type to
        // become. args.68k is stored as copy because that program chooses what to do by its
        // command name. copy_file throws if the target is there already, so a failed setup stops
        // the test.
        for (auto [file, name] : {std::pair{"process.68k", "process"}, {"args.68k", "copy"}, {"loop.68k", "loop"}})
            std::filesystem::copy_file(std::filesystem::path(QV_M68K_DIR) / file, bin / name);
        // With C: on this directory a bare "process" or "copy" on a command line is found, though
        // the current directory SYS:dir has no such file.
        sys->SetAssign("C", bin);
    }
    void TearDown() override
    {
        // The machine was built on *sys, so it is released before the base takes its system down.
        machine.reset();
        SystemTest::TearDown();
    }
    /* The program run to its end as the command name with the argument line
     * and input as its Input; what it wrote to Output, line by line. */
    Lines Run(const std::string& file, const std::string& command, const std::string& args,
              const std::string& input = {}, emul::Exit68K* exit = nullptr)
    {
        // The program file and the command name are separate: args.68k run as "copy", "opts" or
        // "help" behaves as a different command each time.
        emul::Program68K p;
        p.file = std::filesystem::path(QV_M68K_DIR) / file;
        p.args = args;
        p.commandName = command;
        p.currentDir = "SYS:dir";
        // Both files lie in tmp, beside sys and not in it, so they do not turn up when a program
        // lists SYS:.
        const std::filesystem::path in = tmp / "input", out = tmp / "output";
        std::ofstream(in) << input;
        // Input is a plain file: a program that reads past the given text gets the end of the file
        // at once and does not block, which an empty input relies on.
        p.input = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
        // O_TRUNC drops what the run before wrote, so the lines returned are from this run alone.
        p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        {
            // The inner block ends the task before the descriptors it was given are closed below.
            auto task = machine->Start(command, p);
            const emul::Exit68K& e = task->Wait();
            // The result belongs to the task and is copied out before the task goes. A caller that
            // passes exit has to look at faulted itself; without it a fault fails the test here,
            // with the machine's report as the message.
            if (exit)
                *exit = e;
            else
                EXPECT_FALSE(e.faulted) << e.report;
        }
        ::close(p.input);
        ::close(p.output);
        // getline drops the line ends and also returns a last line that has none, so output that
        // stops after a prompt still counts as a line.
        Lines lines;
        std::ifstream o(out);
        for (std::string l; std::getline(o, l);)
            lines.push_back(l);
        return lines;
    }
    std::unique_ptr<emul::Machine> machine;
};

// The part of a program's file name between its base and ".68k": ".O0" with "args" gives
// args.O0.68k, and the empty one gives args.68k.
struct Level {
    const char* suffix;
};
// The tests that loop over these hold each build of a program to the same lines, so a difference
// between builds shows as a failure with the suffix in its trace.
constexpr Level kLevels[] = {{".O0"}, {""}, {".Os"}};

TEST_F(Dos68KTest, ReadArgsParsesTheLineOnInputByEachKindOfTemplateItem)
{
    // One command line, the single line it must print and its return code. copy returns how many
    // words went to FROM, so "a b c" gives 2 with c taken for TO, and "BUF=7 x y" gives 1. nums
    // returns how many numbers it read: "1 -2 30" gives 3 and the sum 29. A line ReadArgs refuses
    // gives 10.
    struct Case {
        const char* command;
        const char* args;
        const char* says;
        int32 code;
    } cases[] = {
        // /M and /A: the last word goes to TO when nothing else would.
        {"copy", "a b c", "FROM [a] [b] TO [c] QUIET no BUF -1", 2},
        {"copy", "a b TO c QUIET BUFFER 16", "FROM [a] [b] TO [c] QUIET yes BUF 16", 2},
        {"copy", "\"with space\" to=dest quiet", "FROM [with space] TO [dest] QUIET yes BUF -1", 1},
        {"copy", "BUF=7 x y", "FROM [x] TO [y] QUIET no BUF 7", 1},
        {"copy", "FROM a b TO c", "FROM [a] [b] TO [c] QUIET no BUF -1", 2},
        {"copy", "a", "args: required argument missing", 10},
        {"copy", "", "args: required argument missing", 10},
        {"copy", "a b BUF", "args: value after keyword missing", 10},
        {"copy", "a b BUF x", "args: bad number", 10},
        // /N, /S, /K, /T and /F; what is not given stays as the program set it.
        {"opts", "n 3 FORCE MODE fast VERBOSE the rest  of it",
         "NAME [n] COUNT 3 FORCE -1 MODE [fast] VERBOSE 0 REST [the rest  of it]", 0},
        {"opts", "n", "NAME [n] COUNT -1 FORCE 0 MODE [default] VERBOSE -1 REST [-]", 0},
        {"opts", "n 1 2 MODE m", "NAME [n] COUNT 1 FORCE 0 MODE [default] VERBOSE -1 REST [2 MODE m]", 0},
        {"opts", "\"a*\"b\" -5", "NAME [a\"b] COUNT -5 FORCE 0 MODE [default] VERBOSE -1 REST [-]", 0},
        {"opts", "n MODE", "args: value after keyword missing", 10},
        {"opts", "n \"open", "args: unmatched quotes", 10},
        {"opts", "COUNT 2", "args: required argument missing", 10},
        {"nums", "1 -2 30", "3 values, sum 29", 3},
        {"nums", "", "0 values, sum 0", 0},
        {"nums", "1 x", "args: bad number", 10},
        {"help", "a b", "args: wrong number of arguments", 10},
    };
    for (const Level& level : kLevels)
        for (const Case& c : cases) {
            // Names the command, its arguments and the build in a failure, as the same check runs
            // for each pair of them.
            SCOPED_TRACE(std::string(c.command) + " " + c.args + level.suffix);
            emul::Exit68K e;
            // Compared as a whole list, so a second line of output fails as much as a wrong first
            // one.
            EXPECT_EQ(Run(std::string("args") + level.suffix + ".68k", c.command, c.args, {}, &e), Lines{c.says});
            // Run leaves the fault check to its caller when it is given an Exit68K.
            EXPECT_FALSE(e.faulted) << e.report;
            EXPECT_EQ(e.code, c.code);
        }
    // A line of 5000 characters is refused with an error text of its own, neither cut short nor
    // passed on. No Exit68K is given, so Run also checks that the program did not fault.
    EXPECT_EQ(Run("args.68k", "help", std::string(5000, 'x')), Lines{"args: argument line invalid or too long"});
}

/* "?" shows the template and reads the line from Input, as the shell's
 * commands do; a second "?" shows the extended help first. */
TEST_F(Dos68KTest, AQuestionMarkPromptsWithTheTemplateAndTakesTheNextLine)
{
    // The answer comes from a file and nothing echoes its line end, so the greeting follows the
    // prompt "NAME/A: " on the same line of output.
    EXPECT_EQ(Run("args.68k", "help", "?", "world\n"), Lines{"NAME/A: hello [world]"});
    // Blanks around the question mark do not matter. The first "?" prompts with the template, the
    // "?" read as the answer brings the help text and a second prompt, and "there" is then taken
    // as NAME.
    EXPECT_EQ(Run("args.68k", "help", " ? ", "?\nthere\n"),
              (Lines{"NAME/A: NAME: the name to greet", "NAME/A: hello [there]"}));
    // The end of the input in place of an answer counts as an empty line, so the /A item is
    // reported missing and the program does not wait.
    EXPECT_EQ(Run("args.68k", "help", "?", ""), (Lines{"NAME/A: args: required argument missing"}));
}

// The argument line sits in Input's buffer ahead of the descriptor's own data. A program that does
// not use ReadArgs therefore meets its arguments on its first read.
TEST_F(Dos68KTest, TheArgumentLineIsReadFromInputBeforeWhatTheTerminalGives)
{
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.suffix);
        // The program prints a line end as "|". After "x  y" and "typed" the input still holds
        // "more" without a line end: FGetC takes m, UnGetC puts it back, it is read again, and
        // FRead gets the remaining "ore". Only then do FGetC and FGets report the end with -1 and
        // NULL.
        EXPECT_EQ(Run(std::string("args") + level.suffix + ".68k", "line", "x  y", "typed\nmore"),
                  (Lines{"FGets buffer [x  y|]", "then buffer [typed|]",
                         "FGetC m UnGetC m then 0, again m, FRead 1 [ore]", "at the end FGetC -1, FGets NULL",
                         "FPuts FWrite"}));
        // Flush discards the argument line that was waiting, so the next FGets starts with what
        // the descriptor gives.
        EXPECT_EQ(Run(std::string("args") + level.suffix + ".68k", "flush", "given up", "typed\n"),
                  Lines{"Flush yes, then FGets buffer [typed|]"});
        // ReadArgs here works on strings the program supplies, so the argument line is empty and
        // no input is needed.
        EXPECT_EQ(Run(std::string("args") + level.suffix + ".68k", "source", ""),
                  (Lines{"source same: WORD [alpha] QUIET -1, at 12", "again: WORD [beta] QUIET 0",
                         "cut: WORD [gamma] QUIET -1, at 14", "FindArg 1 2 -1"}));
    }
}

// The program's first word selects what it does: list goes through Examine and ExNext, match
// follows a pattern in one directory, and all also goes into the directories that matched.
TEST_F(Dos68KTest, ADirectoryIsListedWithExamineAndExNextAndMatchedByPatterns)
{
    // On RAM: too: an empty directory (made by an assign into it) and a file.
    sys->SetAssign("MADE", "RAM:Made/Deep");
    {
        // This file is made through dos.library from the host's side, since RAM: has no directory
        // in tmp where a stream could write it.
        LibHandle<DOSIFace> idos(IExec, "dos.library", 0);
        const BPTR f = idos->Open("RAM:Made/x.txt", MODE_NEWFILE);
        // An ASSERT, as the write and the Close below need a real handle.
        ASSERT_NE(f, 0u);
        // FWrite returns the blocks written. With blocks of one byte that is 3, the size the
        // listing of RAM:Made shows.
        ASSERT_EQ(idos->FWrite(f, "xyz", 1, 3), 3);
        idos->Close(f);
    }
    // Modes are set outright so that the umask of whoever runs the test does not matter. The
    // owner's execute bit becomes the e of the listing: 0644 shows as ----rw-d and 0744 as
    // ----rwed.
    std::filesystem::permissions(tmp / "sys" / "dir" / "sub" / "b.txt", std::filesystem::perms(0644));
    std::filesystem::permissions(tmp / "sys" / "dir" / "sub" / "inner.txt", std::filesystem::perms(0744));
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.suffix);
        const std::string dirs = std::string("dirs") + level.suffix + ".68k";
        // Entries come in name order, whatever order the host's directory gives. IoErr 232 after
        // the last one means no more entries, which is how a normal listing ends.
        EXPECT_EQ(Run(dirs, "dirs", "list sub"),
                  (Lines{"sub is a dir", "b.txt file 2 ----rw-d []", "deeper dir 0 ----rwed []",
                         "inner.txt file 6 ----rwed []", "3 entries, then IoErr 232"}));
        // The root holds just bin and dir, the two directories SetUp made.
        EXPECT_EQ(Run(dirs, "dirs", "list SYS:"), (Lines{"SYS is a root", "bin dir 0 ----rwed []",
                                                        "dir dir 0 ----rwed []", "2 entries, then IoErr 232"}));
        // A name that does not exist fails before any entry is read, so neither a count nor a 232
        // follows.
        EXPECT_EQ(Run(dirs, "dirs", "list nowhere"), Lines{"nowhere: object not found"});
        EXPECT_EQ(Run(dirs, "dirs", "list RAM:Made"),
                  (Lines{"Made is a dir", "Deep dir 0 ----rwed []", "x.txt file 3 ----rwed []", "2 entries, then IoErr 232"}));
        // Matching ignores case, so .TXT finds x.txt. The directory Deep is passed over because it
        // does not fit the pattern.
        EXPECT_EQ(Run(dirs, "dirs", "match RAM:Made/#?.TXT"), (Lines{"[RAM:Made/x.txt] x.txt file", "1 matches, wild yes, then 232"}));
        EXPECT_EQ(Run(dirs, "dirs", "match sub/#?.TXT"),
                  (Lines{"[sub/b.txt] b.txt file", "[sub/inner.txt] inner.txt file", "2 matches, wild yes, then 232"}));
        // The ~ turns the pattern round: here.txt fits #?.txt and drops out, which leaves sub.
        EXPECT_EQ(Run(dirs, "dirs", "match SYS:dir/~(#?.txt)"),
                  (Lines{"[SYS:dir/sub] sub dir", "1 matches, wild yes, then 232"}));
        EXPECT_EQ(Run(dirs, "dirs", "match SYS:#?"),
                  (Lines{"[SYS:bin] bin dir", "[SYS:dir] dir dir", "2 matches, wild yes, then 232"}))
            << "a pattern in a volume's root";
        // Without a wildcard the name is looked up directly, still regardless of case, and the
        // result carries the name as stored and not as typed.
        EXPECT_EQ(Run(dirs, "dirs", "match HERE.TXT"), (Lines{"[here.txt] here.txt file", "1 matches, wild no, then 232"}));
        // A plain name that is missing ends with 205, object not found. Contrast the plain name
        // that was found, which ends with 232.
        EXPECT_EQ(Run(dirs, "dirs", "match none.txt"), Lines{"0 matches, wild no, then 205"});
        // A directory gone into is reported twice, before its contents and again as done after
        // them. Thus sub and deeper give two lines each and the three files one each, 7 in all.
        EXPECT_EQ(Run(dirs, "dirs", "all #?"),
                  (Lines{"[here.txt] here.txt file", "[sub] sub dir", "[sub/b.txt] b.txt file", "[sub/deeper] deeper dir",
                         "[sub/deeper] deeper dir done", "[sub/inner.txt] inner.txt file", "[sub] sub dir done",
                         "7 matches, wild yes, then 232"}));
        // sub holds two names that fit #?.txt, yet only here.txt is found: the pattern is applied
        // to sub itself first, and it does not fit.
        EXPECT_EQ(Run(dirs, "dirs", "all SYS:dir/#?.txt"),
                  (Lines{"[SYS:dir/here.txt] here.txt file", "1 matches, wild yes, then 232"}))
            << "a directory that does not match is not gone into";
    }
}

TEST_F(Dos68KTest, LocksHaveNamesParentsAndTheirVolumesInfoAndFilesKeepProtectionAndComments)
{
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.suffix);
        // The program expects its first CreateDir to succeed and its second to fail with 203, so
        // the directory left by the previous build has to go. On the first round there is nothing
        // to remove, which is no error.
        std::filesystem::remove(tmp / "sys" / "dir" / "made");
        // The names come back in full from the volume on, though the program starts from the
        // relative "sub". The parent of the root gives nothing with IoErr 0, which tells the top
        // of a volume from a failure.
        EXPECT_EQ(Run(std::string("dirs") + level.suffix + ".68k", "dirs", "names"),
                  (Lines{"sub yes [SYS:dir/sub]", "its parent yes [SYS:dir]", "a second lock yes [SYS:dir/sub]",
                         "a small buffer no, IoErr 120", "above the root nothing, IoErr 0", "current dir [SYS:dir]",
                         "CreateDir yes, again no with 203",
                         "Info yes: state 82, type 444f5300, blocks yes, bytes per block yes",
                         "SetProtection yes SetComment yes: ---ar-e- [a comment] size 5, a new file refused yes",
                         "ExamineFH [inner.txt] file 6, interactive no"}));
        // Looks at the host's own directory, so a CreateDir that only reported success would be
        // caught.
        EXPECT_TRUE(std::filesystem::is_directory(tmp / "sys" / "dir" / "made"));
        // Put back by the program: writable, no comment.
        const auto perms = std::filesystem::status(tmp / "sys" / "dir" / "here.txt").permissions();
        // The run takes write permission from the file for a while. The next build uses the same
        // file, so the bit has to be back on the host's side too.
        EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
    }
}

// The program supplies the inputs itself, so these lines depend on no file.
TEST_F(Dos68KTest, FaultTextsDatesAndPatternsAreThePlatforms)
{
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.suffix);
        // Fault returns the length of the text it stored: "open: " is 6 characters and "object not
        // found" 16, hence 22. In the small buffer the same text is cut to "open: o", which is 7.
        // In the pattern lines wild is what ParsePattern returned: 1 with wildcards, 0 without, as
        // for a ? quoted by an apostrophe, and -1 for a pattern it refuses, as with an open
        // bracket.
        EXPECT_EQ(Run(std::string("dirs") + level.suffix + ".68k", "dirs", "texts"),
                  (Lines{
                      "Fault 22 [open: object not found]",
                      "Fault 27 [not enough memory available]",
                      "Fault 18 [x: Error code 9999]",
                      "Fault 7 [open: o]",
                      "ExNext: no more entries in directory",
                      "ExNext: no more entries in directory",
                      "IoErr after PrintFault 232",
                      "PrintFault of 0 yes, IoErr 0",
                      "one: Error code 1",
                      "PrintFault of 1 yes",
                      "DateToStr yes: Friday 01-Jan-27 13:05:07",
                      "DateToStr yes: Friday 27-01-01 13:05:07",
                      "DateToStr yes: Friday 01-01-27 13:05:07",
                      "DateToStr yes: Friday 01-01-27 13:05:07",
                      "0 days ago: [Today]",
                      "1 days ago: [Yesterday]",
                      "-1 days ago: [Tomorrow]",
                      "3 days ago: [its day]",
                      "8 days ago: [the date]",
                      "#?.txt notes.txt: wild 1, match yes, without case yes",
                      "#?.txt notes.TXT: wild 1, match no, without case yes",
                      "a?c abc: wild 1, match yes, without case yes",
                      "a?c abbc: wild 1, match no, without case no",
                      "(foo|bar)x barx: wild 1, match yes, without case yes",
                      "~(#?.o) main.c: wild 1, match yes, without case yes",
                      "~(#?.o) x.o: wild 1, match no, without case no",
                      "[a-c]#[0-9] b42: wild 1, match yes, without case yes",
                      "[~a-c]x dx: wild 1, match yes, without case yes",
                      "'? ?: wild 0, match yes, without case yes",
                      "'? a: wild 0, match no, without case no",
                      "plain PLAIN: wild 0, match no, without case yes",
                      "a%b ab: wild 1, match yes, without case yes",
                      "#(ab) ababab: wild 1, match yes, without case yes",
                      "* anything: wild 0, match no, without case no",
                      "(a a: wild -1, match no, without case no",
                      "ParsePattern into 4 bytes -1, IoErr 303",
                      "ParsePattern into 10 bytes 1",
                      "ParsePattern of no pattern -1, IoErr 114",
                  }));
    }
}

// The results come in the order the program makes its calls, and some build on earlier ones, such
// as the local variable that hides the global one until it is deleted.
TEST_F(Dos68KTest, TheSmallerEntriesCRuntimesAndCommandsCallGiveThePlatformsResults)
{
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.suffix);
        // The run changes a file's size and date, so inner.txt is written anew and each build
        // starts with the same 6 bytes.
        std::ofstream(tmp / "sys" / "dir" / "sub" / "inner.txt") << "inner\n";
        // A size includes the closing zero: GetVar into 6 bytes stores the 5 characters "hello"
        // and leaves the full length, 11, in IoErr. In AddPart each slash at the front of the
        // second part goes up one level: "a/b" with "/c" gives a/c, while "a" with "//c" uses one
        // slash to drop a and keeps the other.
        EXPECT_EQ(Run(std::string("dirs") + level.suffix + ".68k", "dirs", "extra"),
                  (Lines{
                      "Cli's command [dirs]",
                      "program name [dirs], SetProgramName yes, then [renamed], into 4 bytes no [ren] IoErr 120",
                      "StrToLong 5 -42, none -1",
                      "SYS:dir/file: FilePart [file] PathPart [/file]",
                      "dir/file: FilePart [file] PathPart [/file]",
                      "file: FilePart [file] PathPart [file]",
                      "SYS:file: FilePart [file] PathPart [file]",
                      "SYS:: FilePart [] PathPart []",
                      "AddPart [SYS:dir] [file]: yes [SYS:dir/file]",
                      "AddPart [SYS:] [file]: yes [SYS:file]",
                      "AddPart [a/b] [/c]: yes [a/c]",
                      "AddPart [a] [//c]: yes [/c]",
                      "AddPart [a/b] [V:x]: yes [V:x]",
                      "AddPart [] [x]: yes [x]",
                      "AddPart past the size no",
                      "SetVar yes, GetVar 11 [hello world], in ENV: no",
                      "GetVar into 6: 5 [hello], IoErr 11",
                      "global SetVar yes, in ENV: yes, GetVar 6 [global], local first [hello world]",
                      "DeleteVar yes, then [global]",
                      "DeleteVar yes, then GetVar -1 [], IoErr 205",
                      "DeleteVar of no local variable no, IoErr 205",
                      "NameFromFH [SYS:dir/sub/inner.txt], SameLock 0 0 1",
                      "SetFileSize 3, size 3; SetFileDate yes, date 17897 1410 0",
                      "SelectOutput gave Output yes, the CLI's output too",
                      "CheckSignal 1000 then 0",
                      "SetArgStr gave the line yes, now [other]",
                      "UnGetC before a read 0, SetFileSize to nothing 0; FGetC 0 UnGetC 0 FGetC 0 then 120",
                      "at the end FGetC -1 UnGetC -1 FRead 0, written on FGetC 121",
                      "a file handle as a lock: DupLock 0 IoErr 211, ParentDir 0 IoErr 211",
                      "NameFromFH into no bytes 0 [kept]",
                      "Delay under Forbid: nest 0, after it 0",
                      "a SIGF_SINGLE before a Delay is taken: yes",
                      "SetProtection of the volume 0 IoErr 205, SetFileSize of Output -1 IoErr 212",
                      "a RAM file of today yes, 512 bytes in 1 blocks; SetFileDate on RAM 0 IoErr 209, of none 0 IoErr 205",
                      "SetComment on RAM 0 IoErr 209, of none 0 IoErr 205",
                      "AllocDosObject of a file handle 0, IoErr 236",
                  }));
    }
}

/* The platform's file system writes a FileInfoBlock through a BPTR: one off
 * a long word would be written beside itself. The host refuses it. */
TEST_F(Dos68KTest, AFileInfoBlockOffALongWordIsAMisuse)
{
    // The program is told "no" and goes on to its end, so the misuse is recorded by the host
    // without the program being stopped.
    EXPECT_EQ(Run("dirs.68k", "dirs", "odd"), Lines{"Examine off a long word no"});
    const auto misuses = sys->misuses().Take();
    // An ASSERT, as both entries are indexed below. They stand in the order they happened: the
    // Examine first, then the FreeDosObject.
    ASSERT_EQ(misuses.size(), 2u);
    // rfind from position 0 that returns 0 means the text starts with this. The address after it
    // differs from run to run and is left out of the comparison.
    EXPECT_EQ(misuses[0].rfind("Examine of a FileInfoBlock at 0x", 0), 0u) << misuses[0];
    EXPECT_NE(misuses[0].find(", which is not on a long word"), std::string::npos) << misuses[0];
    // The wrong kind is not freed; the right one then is (the counts come back).
    EXPECT_EQ(misuses[1].rfind("FreeDosObject of 0x", 0), 0u) << misuses[1];
    // The message gives both kinds, the one passed in and the one the object was made as, so the
    // offending call can be found from it.
    EXPECT_NE(misuses[1].find(" as kind 5, made as kind 2"), std::string::npos) << misuses[1];
}

/* Whether Input has a character waiting, and is a terminal: a pipe with
 * nothing in it and one with a line, and a terminal. */
TEST_F(Dos68KTest, WaitForCharSeesWhatIsBufferedAndWhatComesAndIsInteractiveATerminal)
{
    // Runs the program once on the given descriptor and returns its one line. The descriptor stays
    // open, since the pipe's read end serves two runs. No arguments are set, but the argument line
    // still supplies its line end, the character the "before" answer sees.
    auto run = [&](int input) {
        emul::Program68K p;
        p.file = std::filesystem::path(QV_M68K_DIR) / "args.68k";
        p.commandName = "wait";
        p.input = input;
        const std::filesystem::path out = tmp / "output";
        p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        {
            // The task lasts only for this block, so it is gone before its output is closed.
            auto task = machine->Start("wait", p);
            EXPECT_FALSE(task->Wait().faulted);
        }
        ::close(p.output);
        std::string l;
        std::ifstream o(out);
        std::getline(o, l);
        return l;
    };
    // The test keeps the write end open: with it closed the pipe would be at its end, which is not
    // the same as having nothing in it yet.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(run(fds[0]), "interactive no, a character before yes, after no") << "the argument line, then nothing";
    // The line is in the pipe before the program starts, so "after yes" does not depend on timing.
    ASSERT_EQ(::write(fds[1], "k\n", 2), 2);
    EXPECT_EQ(run(fds[0]), "interactive no, a character before yes, after yes");
    ::close(fds[0]);
    ::close(fds[1]);
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // The other side can be opened only after grantpt and unlockpt, in this order.
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // The program gets this side, which behaves as a terminal. The first descriptor is the side a
    // terminal emulator would hold, and it must stay open during the run.
    const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(side, 0);
    EXPECT_EQ(run(side), "interactive yes, a character before yes, after no");
    ::close(side);
    ::close(terminal);
}

/* A long WaitForChar on a pipe waits as Wait does, the system lock given up
 * and the host's stop able to end it; a character that comes ends it too,
 * and the task no longer counts as waiting once it has. */
TEST_F(Dos68KTest, ALongWaitForCharEndsWithACharacterOrTheHostsStop)
{
    // Each way of ending the wait has its own pipe and its own task, so nothing left over from the
    // first can end the second.
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "a character");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        emul::Program68K p;
        p.file = std::filesystem::path(QV_M68K_DIR) / "args.68k";
        p.commandName = "waitlong";
        p.input = fds[0];
        const std::filesystem::path out = tmp / "output";
        p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        auto task = machine->Start("waitlong", p);
        host::HostTask* h = host::HostOf(task->task());
        // A nonzero tc_SigWait shows that the program has got into its wait. Acting sooner could
        // have the character there before the call, and the long wait would not be tried at all.
        // The task's own thread changes the field, hence the lock around the read.
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> g(h->m);
            return h->pr_Task.tc_SigWait != 0;
        })) << "never waiting as Wait does";
        // Reads the output file from the start while the program may still be writing it, so it
        // serves for polling as well as for the final comparison.
        auto said = [&] {
            Lines lines;
            std::ifstream o(out);
            for (std::string l; std::getline(o, l);)
                lines.push_back(l);
            return lines;
        };
        if (stop) {
            task->Break();
        } else {
            // Ends the wait. The program prints its first line after that and then blocks reading,
            // as the pipe holds no further text.
            ASSERT_EQ(::write(fds[1], "k\n", 2), 2);
            // The first line proves that WaitForChar has returned, so the look at tc_SigWait below
            // comes after the wait and not during it.
            EXPECT_TRUE(WaitUntil([&] { return !said().empty(); }));
            {
                std::lock_guard<std::mutex> g(h->m);
                EXPECT_EQ(h->pr_Task.tc_SigWait, 0u) << "reading its input, not waiting";
            }
            // Sent only after that check: until now the program could not finish its read, so it
            // was sure to be still there when looked at.
            ASSERT_EQ(::write(fds[1], "more\n", 5), 5);
        }
        // e refers into the task, which lives to the end of this round, so it can still be read
        // after the descriptors are closed.
        const emul::Exit68K& e = task->Wait();
        ::close(p.output);
        ::close(fds[0]);
        ::close(fds[1]);
        if (stop) {
            ASSERT_TRUE(e.faulted);
            EXPECT_NE(e.report.find("stopped by the host"), std::string::npos) << e.report;
            // The stop ends the program inside its wait, before it prints anything.
            EXPECT_EQ(said(), Lines{});
        } else {
            EXPECT_FALSE(e.faulted) << e.report;
            EXPECT_EQ(said(), (Lines{"waited, a character yes", "then [more]"}));
        }
    }
}

/* A command SystemTagList loaded is unloaded once it has run: while the
 * shell goes on, it holds no more segments than one that ran nothing. */
TEST_F(Dos68KTest, ACommandThatRanIsUnloadedWhileTheShellGoesOn)
{
    // Starts a shell, lets it come to the point where it prints "waiting" and reads its input, and
    // counts the loaded segments while it is held there.
    auto segmentsWhileWaiting = [&](const std::string& args) {
        int fds[2];
        // EXPECT and not ASSERT, since an ASSERT returns without a value and this lambda has to
        // return one.
        EXPECT_EQ(::pipe(fds), 0);
        emul::Program68K p;
        p.file = std::filesystem::path(QV_M68K_DIR) / "shell.68k";
        p.commandName = "shell";
        p.args = args;
        p.currentDir = "SYS:dir";
        p.input = fds[0];
        const std::filesystem::path out = tmp / "output";
        p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        auto task = machine->Start("shell", p);
        // The whole output is searched, as a command that ran first may have written lines of its
        // own ahead of "waiting".
        EXPECT_TRUE(WaitUntil([&] {
            std::ifstream o(out);
            std::string all((std::istreambuf_iterator<char>(o)), std::istreambuf_iterator<char>());
            return all.find("waiting") != std::string::npos;
        }));
        // Counted before "go" is sent, so the shell's own segments are still loaded and a command
        // not yet unloaded would be counted with them.
        const long segments = sys->counts().Get(host::Res::Segments);
        EXPECT_EQ(::write(fds[1], "go\n", 3), 3);
        EXPECT_FALSE(task->Wait().faulted) << task->Wait().report;
        ::close(p.output);
        ::close(fds[0]);
        ::close(fds[1]);
        return segments;
    };
    // The count with no command run is the measure, so the test does not depend on how many
    // segments the shell itself has.
    const long idle = segmentsWhileWaiting("WAIT");
    EXPECT_EQ(segmentsWhileWaiting("SYSTEM \"process exit 0\" WAIT"), idle);
}

/* Once a Delay is over the task no longer counts as waiting, while it reads
 * its input. */
TEST_F(Dos68KTest, ATaskIsNoLongerWaitingOnceItsDelayIsOver)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    emul::Program68K p;
    p.file = std::filesystem::path(QV_M68K_DIR) / "args.68k";
    p.commandName = "delay";
    p.input = fds[0];
    const std::filesystem::path out = tmp / "output";
    p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto task = machine->Start("delay", p);
    host::HostTask* h = host::HostOf(task->task());
    auto said = [&] {
        Lines lines;
        std::ifstream o(out);
        for (std::string l; std::getline(o, l);)
            lines.push_back(l);
        return lines;
    };
    // The first line is "slept", written after the Delay has returned. The read that follows keeps
    // the program in place while its state is looked at.
    EXPECT_TRUE(WaitUntil([&] { return !said().empty(); }));
    {
        std::lock_guard<std::mutex> g(h->m);
        EXPECT_EQ(h->pr_Task.tc_SigWait, 0u) << "reading its input, not waiting";
    }
    // Gives the waiting read its line, without which the Wait below would not return.
    ASSERT_EQ(::write(fds[1], "more\n", 5), 5);
    EXPECT_FALSE(task->Wait().faulted) << task->Wait().report;
    ::close(p.output);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(said(), (Lines{"slept", "then [more]"}));
}

/* A program runs another on its own process, as the shell does: the other
 * gets its arguments, its own stack and its command name, and gives back its
 * return code; the caller's own are as they were. */
TEST_F(Dos68KTest, AProgramRunsAnotherAndGetsItsReturnCode)
{
    // The last line of each run, "mine:", is the caller's own name, arguments and stack after the
    // other program has ended, which shows that they were put back.
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.suffix);
        const std::string shell = std::string("shell") + level.suffix + ".68k";
        emul::Exit68K e;
        // The code 17 goes all the way up: from process to SystemTagList, into the CLI, and out as
        // the shell's own return code.
        EXPECT_EQ(Run(shell, "shell", "SYSTEM \"process exit 17\"", {}, &e),
                  (Lines{"SystemTagList 17, cli rc 17 result2 205", "mine: name [shell] args [SYSTEM \"process exit 17\"] stack mine"}));
        EXPECT_EQ(e.code, 17);
        // S is short for SYSTEM in the shell's template. The two blanks before TO stay in the
        // shell's argument line but make no difference to copy, which returns 2 for its two FROM
        // words.
        EXPECT_EQ(Run(shell, "shell", "S \"copy a b  TO c\"", {}, &e),
                  (Lines{"FROM [a] [b] TO [c] QUIET no BUF -1", "SystemTagList 2, cli rc 2 result2 205",
                         "mine: name [shell] args [S \"copy a b  TO c\"] stack mine"}));
        // A command that is not found gives 255 and a message on the output, so the caller sees a
        // return code and not a failure to run.
        EXPECT_EQ(Run(shell, "shell", "SYSTEM \"nosuch a b\"", {}, &e),
                  (Lines{"nosuch: Unknown command", "SystemTagList 255, cli rc 255 result2 205",
                         "mine: name [shell] args [SYSTEM \"nosuch a b\"] stack mine"}));
        EXPECT_EQ(e.code, 255);
        EXPECT_EQ(Run(shell, "shell", "RUN SYS:bin/nothere", {}, &e),
                  (Lines{"RunCommand -1", "mine: name [shell] args [RUN SYS:bin/nothere] stack mine"}))
            << "no segment list: nothing to run";
        EXPECT_EQ(Run(shell, "shell", "RUN SYS:bin/process ARGS \"exit 3\"", {}, &e),
                  (Lines{"RunCommand 3", "mine: name [shell] args [RUN SYS:bin/process ARGS \"exit 3\"] stack mine"}));
        // Inside quotes *N is a line end, so this is two lines. The first returns 4 and the second
        // runs all the same, reading "typed" from the shell's own Input.
        EXPECT_EQ(Run(shell, "shell", "EXECUTE \"process exit 4*Nprocess echo there\"", "typed\n", &e),
                  (Lines{"args [echo there]", "read [typed]", "Execute yes",
                         "mine: name [shell] args [EXECUTE \"process exit 4*Nprocess echo there\"] stack mine"}));
        EXPECT_EQ(e.code, 0) << "Execute gives whether it ran, not the code";
        // The return code 1 shows that copy ran, with one FROM word; only its FROM line is missing
        // from the shell's output.
        EXPECT_EQ(Run(shell, "shell", "SYSTEM \"copy a b\" QUIET", {}, &e),
                  (Lines{"SystemTagList 1, cli rc 1 result2 205", "mine: name [shell] args [SYSTEM \"copy a b\" QUIET] stack mine"}))
            << "SYS_Output is the command's Output";
        // Both inputs hold a line, "typed" and "inner", so the word that is read tells which of
        // them the command was given.
        EXPECT_EQ(Run(shell, "shell", "SYSTEM \"process echo x\" FROM SYS:dir/sub/inner.txt", "typed\n", &e),
                  (Lines{"args [echo x]", "read [inner]", "SystemTagList 0, cli rc 0 result2 205",
                         "mine: name [shell] args [SYSTEM \"process echo x\" FROM SYS:dir/sub/inner.txt] stack mine"}))
            << "SYS_Input is the command's Input";
    }
}

/* The lines of a SystemTagList as the shell reads them: a comment runs
 * nothing, a quoted command name ends at its quote or the line's end, and the
 * CLI keeps the last command's return code and IoErr (205, object not found,
 * is what the search of the current directory before C: leaves). Two
 * programs one after the other in the memory the first gave back run each
 * its own code. */
TEST_F(Dos68KTest, TheShellReadsEachLineAsTheShellDoesAndTheCliKeepsTheLastResult)
{
    // Inside the quotes *" stands for a quote. So *"process*" echo y runs process with "echo y",
    // while *"process echo z has no closing quote and the whole rest becomes the name of an
    // unknown command. In the last case the lines return 5, 2 and 0, and the CLI is left with the
    // 0.
    struct Case {
        const char* args;
        Lines says;
    } const cases[] = {
        {"SYSTEM \"process fail 10 303\"", {"SystemTagList 10, cli rc 10 result2 303"}},
        {"SYSTEM \"; process exit 3\"", {"SystemTagList 0, cli rc 0 result2 0"}},
        {"SYSTEM \"*\"process*\" echo y\"", {"args [echo y]", "read []", "SystemTagList 0, cli rc 0 result2 205"}},
        {"SYSTEM \"*\"process echo z\"", {"process echo z: Unknown command", "SystemTagList 255, cli rc 255 result2 205"}},
        {"SYSTEM \"SYS:bin/process fail 6 9\"", {"SystemTagList 6, cli rc 6 result2 9"}},
        {"SYSTEM \"SYS:dir/here.txt\"", {"SYS:dir/here.txt: file is not executable", "SystemTagList 20, cli rc 20 result2 121"}},
        {"SYSTEM \"  \tprocess fail 4 8\"", {"SystemTagList 4, cli rc 4 result2 8"}},
        // A directory is no command, and a volume not mounted has none: not found either way.
        {"SYSTEM \"SYS:dir/sub\"", {"SYS:dir/sub: Unknown command", "SystemTagList 255, cli rc 255 result2 205"}},
        {"SYSTEM \"NOWHERE:cmd\"", {"NOWHERE:cmd: Unknown command", "SystemTagList 255, cli rc 255 result2 205"}},
        // Execute runs its line, then each line of its input, stopping only where one cannot run.
        {"EXECUTE \"process exit 0\" FROM SYS:dir/lines", {"args [echo from the file]", "read []", "Execute yes"}},
        {"SYSTEM \"process fail 5 7*Ncopy a b TO c*Nprocess echo w\"",
         {"FROM [a] [b] TO [c] QUIET no BUF -1", "args [echo w]", "read []", "SystemTagList 0, cli rc 0 result2 205"}},
    };
    // Two lines for the EXECUTE case that reads its commands from a file. The first prints
    // nothing, so only the echo shows in the expected output.
    std::ofstream(tmp / "sys" / "dir" / "lines") << "process exit 0\nprocess echo from the file\n";
    for (const Level& level : kLevels)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.args) + level.suffix);
            // Run gets no Exit68K here, so a fault in the shell or in the command it runs fails
            // the test inside Run.
            Lines says = Run(std::string("shell") + level.suffix + ".68k", "shell", c.args);
            // pop_back on an empty list is undefined, so a run that printed nothing has to stop
            // here.
            ASSERT_FALSE(says.empty());
            says.pop_back(); // the shell's own "mine:" line, as the test above has it
            EXPECT_EQ(says, c.says);
        }
}

// process prints one fact a line in a fixed order, and the checks pick them by position. A line
// added to that program ahead of the ninth would shift them.
TEST_F(Dos68KTest, TheOtherProgramRunsOnItsOwnStackWithItsOwnArgumentsAndName)
{
    const Lines viaSystem = Run("shell.68k", "shell", "SYSTEM \"process fields\"");
    // Index 8 is the highest used below, so there must be at least nine lines.
    ASSERT_GE(viaSystem.size(), 9u);
    // Node type 13 is NT_PROCESS in the platform's exec headers.
    EXPECT_EQ(viaSystem[0], "cli yes, node type 13");
    EXPECT_EQ(viaSystem[1], "command [process]");
    EXPECT_EQ(viaSystem[2], "module holds the code yes");
    // The command line asks for no stack size, and through SystemTagList the program gets 65536
    // bytes; RunCommand below is given 16384 and passes on just that. In both cases the program's
    // locals have to lie within the stack it reports.
    EXPECT_EQ(viaSystem[5], "stack 65536, holds the locals yes, pr_StackSize 65536");
    // The argument string ends with a line end, which the program prints as a backslash and an n.
    EXPECT_EQ(viaSystem[8], "arguments [fields\\n]");
    const Lines viaRun = Run("shell.68k", "shell", "RUN SYS:bin/process ARGS fields STACK 16384");
    ASSERT_GE(viaRun.size(), 9u);
    EXPECT_EQ(viaRun[1], "command [shell]") << "RunCommand leaves the name";
    EXPECT_EQ(viaRun[5], "stack 16384, holds the locals yes, pr_StackSize 16384");
    EXPECT_EQ(viaRun[8], "arguments [fields\\n]");
    // The caller's line comes after all that process printed, so it is found from the back
    // whatever the number of lines before it.
    EXPECT_EQ(viaRun.back(), "mine: name [shell] args [RUN SYS:bin/process ARGS fields STACK 16384] stack mine");
}

// Both programs share one process, so a bus error in the inner one does not turn into a return
// code for the outer one.
TEST_F(Dos68KTest, AProgramThatCrashesUnderAnotherStopsTheProcessWithItsReport)
{
    emul::Exit68K e;
    // The printed lines are not compared: what counts is the fault, which is reported for the task
    // the shell was started as.
    Run("shell.68k", "shell", "SYSTEM \"process crash\"", {}, &e);
    ASSERT_TRUE(e.faulted);
    EXPECT_NE(e.report.find("bus error: read of 4 bytes at 0x00F00000"), std::string::npos) << e.report;
}

/* The host's stop reaches a command that runs under another: the process
 * stops, rather than its caller going on. */
TEST_F(Dos68KTest, TheHostStopsACommandRunningUnderAnother)
{
    emul::Program68K p;
    p.file = std::filesystem::path(QV_M68K_DIR) / "shell.68k";
    p.commandName = "shell";
    // The count is so high that the loop is still running when the stop comes; nothing else in
    // this test would end it.
    p.args = "SYSTEM \"loop setsignal 4000000000\"";
    const std::filesystem::path out = tmp / "output";
    p.output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto task = machine->Start("shell", p);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // into the loop, most likely
    task->Break();
    // Returns only once the whole process has stopped, so the output file is complete when it is
    // read below.
    const emul::Exit68K& e = task->Wait();
    ::close(p.output);
    ASSERT_TRUE(e.faulted);
    EXPECT_NE(e.report.find("stopped by the host"), std::string::npos) << e.report;
    std::ifstream o(out);
    std::string first;
    // On an empty file getline leaves the string empty. Had the shell gone on after the command,
    // its "SystemTagList" line would stand here.
    std::getline(o, first);
    EXPECT_EQ(first, "") << "the caller did not go on";
}

} // namespace

#endif
