/* DOS file handles: open modes, block reads and writes, single characters, and
 * what is counted, driven as a client of dos.library. */
#include "DosFixture.h"

#include <interfaces/dos.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using host::Res;

// Drives dos.library's file calls through IDOS and checks three things against each other: the
// returned value, IoErr after a refusal, and the bytes found in the host directories under tmp.
// Put and Get work on host files directly, so what goes through a handle is compared with what the
// disk holds. Handles must be closed by the test that opened them, since several tests compare
// sys's count of open files with a reading taken at their start. Faults are registered on
// sys->faults() before the call they are to hit.
struct DosFileTest : DosTest {
    /* Everything from the handle's position on, by FGetC. */
    std::string Rest(BPTR fh)
    {
        std::string s;
        // The result is kept as int32 until it has been compared with -1: byte 0xFF arrives as 255
        // and is added to the text, where a char could confuse it with the end. The handle is left
        // at the end of the file.
        for (int32 c; (c = IDOS->FGetC(fh)) != -1;)
            s += static_cast<char>(c);
        return s;
    }
    // Tests take a reading first and compare later ones with it, so files already open when the
    // test starts make no difference.
    long Count(Res r) { return sys->counts().Get(r); }

};

TEST_F(DosFileTest, NewFileCreatesTheFileWhereItsVolumeIs)
{
    struct Case {
        const char* name;
        fs::path host;
    } const cases[] = {
        {"ENV:fresh", tmp / "env" / "fresh"},
        {"env:lower.prefs", tmp / "env" / "lower.prefs"}, // volume names ignore case
        {"ENVARC:fresh", tmp / "envarc" / "fresh"},
        {"SYS:top", tmp / "sys" / "top"},
        {"plain", tmp / "sys" / "plain"}, // no current directory: SYS:
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BPTR fh = IDOS->Open(c.name, MODE_NEWFILE);
        ASSERT_NE(fh, 0u);
        // One block of four bytes gives 1, the number of blocks, not 4.
        EXPECT_EQ(IDOS->FWrite(fh, "data", 4, 1), 1);
        EXPECT_EQ(IDOS->Close(fh), DOSTRUE);
        // The host file is read after Close, so the check does not depend on when written bytes
        // reach the disk.
        EXPECT_EQ(Get(c.host), "data");
    }
}

TEST_F(DosFileTest, NewFileEmptiesAnExistingFile)
{
    // The old text is longer than the new on purpose: if the open did not empty the file, writing
    // "new" over its start would leave "new content".
    Put(tmp / "env" / "old", "old content");
    BPTR fh = IDOS->Open("ENV:old", MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    EXPECT_EQ(IDOS->FGetC(fh), -1) << "nothing left to read";
    EXPECT_EQ(IDOS->FWrite(fh, "new", 3, 1), 1);
    IDOS->Close(fh);
    EXPECT_EQ(Get(tmp / "env" / "old"), "new");
}

TEST_F(DosFileTest, OldFileNeedsAnExistingFileAndKeepsItsContent)
{
    // Refused opens must leave this count where it was; it is compared after the first refusal and
    // again at the end of the test.
    long files = Count(Res::Files);
    EXPECT_EQ(IDOS->Open("ENV:missing", MODE_OLDFILE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_FALSE(fs::exists(tmp / "env" / "missing")) << "MODE_OLDFILE never creates";
    EXPECT_EQ(Count(Res::Files), files);

    Put(tmp / "env" / "kept", "kept content");
    BPTR fh = IDOS->Open("ENV:kept", MODE_OLDFILE);
    ASSERT_NE(fh, 0u);
    EXPECT_EQ(Rest(fh), "kept content");
    IDOS->Close(fh);
    EXPECT_EQ(Get(tmp / "env" / "kept"), "kept content");

    // A directory is not a file, and an unknown mode is refused.
    fs::create_directories(tmp / "env" / "dir");
    EXPECT_EQ(IDOS->Open("ENV:dir", MODE_OLDFILE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_WRONG_TYPE);
    // The mode that empties or creates files must not touch a directory either; both modes give
    // the same error.
    EXPECT_EQ(IDOS->Open("ENV:dir", MODE_NEWFILE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_WRONG_TYPE);
    // The file exists and opened a moment ago, so the refusal can come from the mode alone.
    EXPECT_EQ(IDOS->Open("ENV:kept", 42), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_ACTION_NOT_KNOWN);
    EXPECT_EQ(IDOS->Open(nullptr, MODE_OLDFILE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_REQUIRED_ARG_MISSING) << "no name at all";
    EXPECT_EQ(Count(Res::Files), files);
}

TEST_F(DosFileTest, ReadWriteModeOpensOrCreatesWithoutEmptying)
{
    Put(tmp / "env" / "rw", "abcdef");
    BPTR fh = IDOS->Open("ENV:rw", MODE_READWRITE);
    ASSERT_NE(fh, 0u);
    // The position starts at 0 and nothing was emptied, so "XY" covers "ab" and "cdef" stays.
    EXPECT_EQ(IDOS->FWrite(fh, "XY", 2, 1), 1);
    IDOS->Close(fh);
    EXPECT_EQ(Get(tmp / "env" / "rw"), "XYcdef");
    // Nothing is written through this handle: the open by itself must create the file.
    fh = IDOS->Open("ENV:rwnew", MODE_READWRITE);
    ASSERT_NE(fh, 0u);
    IDOS->Close(fh);
    EXPECT_TRUE(fs::exists(tmp / "env" / "rwnew"));
}

TEST_F(DosFileTest, FReadAndFWriteCountWholeBlocks)
{
    BPTR out = IDOS->Open("ENV:blocks", MODE_NEWFILE);
    ASSERT_NE(out, 0u);
    // Twelve characters make three blocks of four, and the result is 3. The two calls after it
    // have a block length or a count of zero: they give 0, not the -1 of a failure, and add
    // nothing to the file.
    EXPECT_EQ(IDOS->FWrite(out, "0123456789ab", 4, 3), 3);
    EXPECT_EQ(IDOS->FWrite(out, "x", 0, 5), 0);
    EXPECT_EQ(IDOS->FWrite(out, "x", 1, 0), 0);
    IDOS->Close(out);
    EXPECT_EQ(Get(tmp / "env" / "blocks"), "0123456789ab");

    Put(tmp / "env" / "ten", "0123456789");
    // The file holds ten bytes. Blocks of 3 fit three times, using nine bytes, so asking for 4
    // gives 3; one block of 11 does not fit at all and gives 0; asking for 100 blocks of 2 gives
    // the 5 there are.
    struct Case {
        uint32 blockLen, blocks;
        int32 result;
    } const cases[] = {
        {1, 10, 10}, {5, 2, 2}, {3, 4, 3}, // the partial last block is not counted
        {10, 1, 1},  {11, 1, 0}, {2, 100, 5},
        {0, 5, 0},   {4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.blockLen) + " x " + std::to_string(c.blocks));
        // Opened anew for each case so that the read starts at position 0.
        BPTR fh = IDOS->Open("ENV:ten", MODE_OLDFILE);
        ASSERT_NE(fh, 0u);
        char buf[64] = {};
        EXPECT_EQ(IDOS->FRead(fh, buf, c.blockLen, c.blocks), c.result);
        // Compares the whole blocks only: for 3 x 4 that is nine bytes. What a partial block
        // leaves in the buffer is not checked.
        EXPECT_EQ(std::string(buf, c.result * c.blockLen), std::string("0123456789").substr(0, c.result * c.blockLen));
        IDOS->Close(fh);
    }
}

TEST_F(DosFileTest, FGetCGivesEveryByteAndMinusOneOnlyAtTheEnd)
{
    BPTR out = IDOS->Open("ENV:bytes", MODE_NEWFILE);
    ASSERT_NE(out, 0u);
    // 0x80 and 0xFF are negative in a signed char. FPutC must give them back as 128 and 255, or a
    // written 0xFF would look like the -1 of a failure.
    for (int32 c : {0x00, 0x7F, 0x80, 0xFF})
        EXPECT_EQ(IDOS->FPutC(out, c), c);
    EXPECT_EQ(IDOS->FPutC(out, 0x141), 0x41) << "only the low byte is written";
    IDOS->Close(out);
    // The length is passed because the first byte is zero; without it the expected string would be
    // empty.
    EXPECT_EQ(Get(tmp / "env" / "bytes"), std::string("\x00\x7F\x80\xFF\x41", 5));

    BPTR in = IDOS->Open("ENV:bytes", MODE_OLDFILE);
    ASSERT_NE(in, 0u);
    for (int32 c : {0x00, 0x7F, 0x80, 0xFF, 0x41})
        EXPECT_EQ(IDOS->FGetC(in), c) << "0xFF is a byte, not the end";
    // Asked twice, since reading at the end must not change what the next read gives.
    EXPECT_EQ(IDOS->FGetC(in), -1);
    EXPECT_EQ(IDOS->FGetC(in), -1);
    char buf[4];
    // At the end FRead gives 0 blocks; -1 is kept for failures, such as an unknown handle.
    EXPECT_EQ(IDOS->FRead(in, buf, 1, 4), 0);
    IDOS->Close(in);
}

TEST_F(DosFileTest, ReadsAndWritesMixOnOneHandle)
{
    // One position serves reads and writes. It goes to 5 after "hello", 6 after '_', 7 after 'w'
    // and 9 after "OR"; "ld" brings it to 11, the end, where '!' makes the file longer.
    Put(tmp / "env" / "mix", "hello world");
    // MODE_OLDFILE gives a handle that can write as well as read.
    BPTR fh = IDOS->Open("ENV:mix", MODE_OLDFILE);
    ASSERT_NE(fh, 0u);
    // Zeroed and longer than the five bytes read, so the text is terminated for the comparison.
    char buf[8] = {};
    EXPECT_EQ(IDOS->FRead(fh, buf, 5, 1), 1);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(IDOS->FPutC(fh, '_'), '_');   // over the space
    EXPECT_EQ(IDOS->FGetC(fh), 'w');        // the read goes on after the write
    EXPECT_EQ(IDOS->FWrite(fh, "OR", 2, 1), 1);
    EXPECT_EQ(Rest(fh), "ld");
    EXPECT_EQ(IDOS->FWrite(fh, "!", 1, 1), 1); // after the end: appends
    EXPECT_EQ(IDOS->FGetC(fh), -1);
    IDOS->Close(fh);
    EXPECT_EQ(Get(tmp / "env" / "mix"), "hello_wORld!");

    // A new file read back through the handle that wrote it.
    fh = IDOS->Open("ENV:fresh", MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    EXPECT_EQ(IDOS->FWrite(fh, "abc", 3, 1), 1);
    EXPECT_EQ(IDOS->FGetC(fh), -1) << "the position is after what was written";
    // The failed read in between must not move the position: 'd' lands at 3, directly after "abc".
    EXPECT_EQ(IDOS->FPutC(fh, 'd'), 'd');
    IDOS->Close(fh);
    EXPECT_EQ(Get(tmp / "env" / "fresh"), "abcd");
}

TEST_F(DosFileTest, SeekGivesThePositionBeforeAndRefusesToLeaveTheFile)
{
    Put(tmp / "env" / "seek", "0123456789");
    BPTR fh = IDOS->Open("ENV:seek", MODE_OLDFILE);
    ASSERT_NE(fh, 0u);
    // The steps share one handle, so their order matters: each starts where the one before stopped
    // reading. From 0, seeking to 4 and reading '4' leaves 5; two on is 7, and reading '7' leaves
    // 8, which is the third step's before.
    struct Step {
        int32 position, mode, before;
        int next; // the character read after, -1 at the end
    } steps[] = {
        {4, OFFSET_BEGINNING, 0, '4'},
        {2, OFFSET_CURRENT, 5, '7'},
        {-1, OFFSET_END, 8, '9'},
        {0, OFFSET_END, 10, -1},
        {-3, OFFSET_CURRENT, 10, '7'},
        {11, OFFSET_BEGINNING, -1, '8'}, // past the end: refused, the position stays
        {-10, OFFSET_CURRENT, -1, '9'},  // before the start
        {0, 7, -1, -1},                  // no such mode
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(std::to_string(st.position) + " mode " + std::to_string(st.mode));
        // Seek gives the position it left, not the new one, and -1 when it refuses. Position 10,
        // just after the last byte, is still allowed; 11 is not.
        EXPECT_EQ(IDOS->Seek(fh, st.position, st.mode), st.before);
        if (st.before < 0) {
            EXPECT_EQ(IDOS->IoErr(), ERROR_SEEK_ERROR);
        }
        // Reading a character shows where the position really is, also after a refused seek. It
        // moves on by one, except at the end, and the next step's before counts on that.
        EXPECT_EQ(IDOS->FGetC(fh), st.next);
    }
    // A write after a seek lands there.
    EXPECT_EQ(IDOS->Seek(fh, 0, OFFSET_BEGINNING), 10);
    EXPECT_EQ(IDOS->FPutC(fh, 'x'), 'x');
    IDOS->Close(fh);
    EXPECT_EQ(Get(tmp / "env" / "seek"), "x123456789");
}

TEST_F(DosFileTest, DeleteFileRemovesAFileOrAnEmptyDirectoryAndSaysWhyNot)
{
    Put(tmp / "env" / "gone", "x");
    fs::create_directories(tmp / "env" / "empty");
    Put(tmp / "env" / "full" / "inside", "y");
    // This handle takes no part in the deleting; it is there to make a failing Seek possible.
    BPTR other = IDOS->Open("ENV:other", MODE_NEWFILE);
    ASSERT_NE(other, 0u);
    struct Case {
        const char* name;
        int32 error; // 0: deleted
        fs::path host;
    } const cases[] = {
        {"ENV:gone", 0, tmp / "env" / "gone"},
        {"ENV:empty", 0, tmp / "env" / "empty"},
        {"ENV:full", ERROR_OBJECT_IN_USE, tmp / "env" / "full"},
        {"ENV:missing", ERROR_OBJECT_NOT_FOUND, tmp / "env" / "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IDOS->Seek(other, -1, OFFSET_BEGINNING), -1); // IoErr now another error
        EXPECT_EQ(IDOS->DeleteFile(c.name), c.error ? DOSFALSE : DOSTRUE);
        // The failing Seek set a known error just before. A successful delete must leave it as it
        // was, and a refused one must put its own reason in its place.
        EXPECT_EQ(IDOS->IoErr(), c.error ? c.error : ERROR_SEEK_ERROR);
        // Of the four names only the full directory is still there afterwards: two were deleted
        // and one never existed.
        EXPECT_EQ(fs::exists(c.host), c.error == ERROR_OBJECT_IN_USE);
    }
    EXPECT_TRUE(fs::exists(tmp / "env" / "full" / "inside"));
    IDOS->Close(other);
}

TEST_F(DosFileTest, HandlesAreCountedAndUnknownHandlesRefused)
{
    long files = Count(Res::Files);
    BPTR a = IDOS->Open("ENV:a", MODE_NEWFILE);
    BPTR b = IDOS->Open("ENV:b", MODE_NEWFILE);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Both handles are open at once, so their values must differ.
    EXPECT_NE(a, b);
    EXPECT_EQ(Count(Res::Files) - files, 2);

    int notAHandle = 0;
    // The address of a local variable: not null, yet no handle that Open gave out. The variable
    // must still be 0 after the calls, which shows that none of them wrote through it.
    BPTR bogus = reinterpret_cast<BPTR>(&notAHandle);
    char buf[4];
    // Closing no handle at all counts as done, unlike closing an unknown one, so the result of a
    // failed Open can be passed to Close.
    EXPECT_EQ(IDOS->Close(0), DOSTRUE);
    EXPECT_EQ(IDOS->Close(bogus), DOSFALSE);
    EXPECT_EQ(IDOS->FRead(bogus, buf, 1, 4), -1);
    EXPECT_EQ(IDOS->FWrite(bogus, buf, 1, 4), -1);
    EXPECT_EQ(IDOS->FGetC(bogus), -1);
    EXPECT_EQ(IDOS->FPutC(bogus, 'x'), -1);
    EXPECT_EQ(IDOS->Seek(bogus, 0, OFFSET_BEGINNING), -1);
    // Here the handle is good and the buffer is missing, which is a failure as well.
    EXPECT_EQ(IDOS->FRead(a, nullptr, 1, 4), -1);
    EXPECT_EQ(notAHandle, 0);
    EXPECT_EQ(Count(Res::Files) - files, 2);

    EXPECT_EQ(IDOS->Close(a), DOSTRUE);
    EXPECT_EQ(IDOS->Close(a), DOSFALSE) << "a closed handle is no longer known";
    EXPECT_EQ(IDOS->FPutC(a, 'x'), -1);
    EXPECT_EQ(IDOS->Seek(a, 0, OFFSET_CURRENT), -1);
    // The second Close of a must not be counted: one handle fewer than before, not two.
    EXPECT_EQ(Count(Res::Files) - files, 1);
    IDOS->Close(b);
    EXPECT_EQ(Count(Res::Files), files);
}

TEST_F(DosFileTest, TheOpenFaultFailsWithoutTouchingTheDisk)
{
    long files = Count(Res::Files);
    // The first Open after this line fails, and it fails before the file is created, as the check
    // on the host shows.
    sys->faults().FailNth("Open", 1);
    EXPECT_EQ(IDOS->Open("ENV:f", MODE_NEWFILE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_NO_FREE_STORE);
    EXPECT_FALSE(fs::exists(tmp / "env" / "f"));
    EXPECT_EQ(Count(Res::Files), files);
    BPTR fh = IDOS->Open("ENV:f", MODE_NEWFILE);
    EXPECT_NE(fh, 0u) << "only one call fails";
    IDOS->Close(fh);

    // A rule on one name leaves the others alone.
    sys->faults().FailAlways("Open:ENV:g");
    // MODE_OLDFILE works here because the Open after the fault created the file.
    fh = IDOS->Open("ENV:f", MODE_OLDFILE);
    EXPECT_NE(fh, 0u);
    IDOS->Close(fh);
    EXPECT_EQ(IDOS->Open("ENV:g", MODE_NEWFILE), 0u);
    EXPECT_FALSE(fs::exists(tmp / "env" / "g"));
    // FailAlways has no count that runs out; the rule is taken away by the same text that set it.
    sys->faults().Clear("Open:ENV:g");
    EXPECT_EQ(Count(Res::Files), files);
}

TEST_F(DosFileTest, RenameReplacesAFileInOneStepAndRefusesWhatItCannotDo)
{
    Put(tmp / "sys" / "work" / "a.new", "new");
    Put(tmp / "sys" / "work" / "a", "old");
    Put(tmp / "env" / "e", "env");
    fs::create_directories(tmp / "sys" / "drawer");
    ASSERT_EQ(IDOS->Rename("SYS:work/a.new", "SYS:work/a"), DOSTRUE);
    EXPECT_EQ(Get(tmp / "sys" / "work" / "a"), "new") << "the old file is replaced";
    EXPECT_FALSE(fs::exists(tmp / "sys" / "work" / "a.new"));
    EXPECT_EQ(IDOS->Rename("SYS:work/a", "SYS:work/b"), DOSTRUE);
    EXPECT_EQ(Get(tmp / "sys" / "work" / "b"), "new");

    // The cases run one after another on the same files. Each is refused, so SYS:work/b and the
    // drawer must still be in place for the next.
    struct Case {
        const char* from;
        const char* to;
        int32 error;
    } const cases[] = {
        {"SYS:work/gone", "SYS:work/c", ERROR_OBJECT_NOT_FOUND},
        {"SYS:work/b", "ENV:b", ERROR_RENAME_ACROSS_DEVICES},
        {"SYS:work/b", "SYS:drawer", ERROR_OBJECT_EXISTS},   // a file over a drawer
        {"SYS:drawer", "SYS:work/b", ERROR_OBJECT_EXISTS},   // a drawer over a file
        {"SYS:work/b", "NOSUCH:b", ERROR_DEVICE_NOT_MOUNTED},
        {"SYS:work/b", "SYS:", ERROR_OBJECT_WRONG_TYPE},     // the volume's root is no name
        {"SYS:work/b", "SYS:nodrawer/b", ERROR_OBJECT_NOT_FOUND}, // into a drawer that is not there
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IDOS->Rename(c.from, c.to), DOSFALSE) << c.from << " -> " << c.to;
        EXPECT_EQ(IDOS->IoErr(), c.error) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(Get(tmp / "sys" / "work" / "b"), "new") << "a refused rename leaves the file";
    EXPECT_TRUE(fs::is_directory(tmp / "sys" / "drawer"));

    // An injected Rename fault reports a full disk, where an injected Open fault reports missing
    // memory. Neither name may change.
    sys->faults().FailNth("Rename", 1);
    EXPECT_EQ(IDOS->Rename("SYS:work/b", "SYS:work/d"), DOSFALSE);
    EXPECT_EQ(IDOS->IoErr(), ERROR_DISK_FULL);
    EXPECT_TRUE(fs::exists(tmp / "sys" / "work" / "b"));
    EXPECT_FALSE(fs::exists(tmp / "sys" / "work" / "d"));
}

TEST_F(DosFileTest, AWriteFaultIsAFullDiskForThatFileOnly)
{
    BPTR a = IDOS->Open("ENV:a", MODE_NEWFILE);
    BPTR b = IDOS->Open("ENV:b", MODE_NEWFILE);
    ASSERT_TRUE(a && b);
    // The rule names one file: the write to b comes first and neither fails nor uses up the count
    // of one.
    sys->faults().FailNth("Write:ENV:a", 1);
    EXPECT_EQ(IDOS->FWrite(b, "bb", 1, 2), 2);
    EXPECT_EQ(IDOS->FWrite(a, "aa", 1, 2), -1);
    EXPECT_EQ(IDOS->IoErr(), ERROR_DISK_FULL);
    // The refused write left the position at 0, so "AA" is the whole of the file in the end;
    // neither "aa" nor 'x' may appear in it.
    EXPECT_EQ(IDOS->FWrite(a, "AA", 1, 2), 2) << "only one call fails";
    sys->faults().FailNth("Write:ENV:a", 1);
    EXPECT_EQ(IDOS->Seek(b, -1, OFFSET_BEGINNING), -1); // IoErr now another error
    EXPECT_EQ(IDOS->FPutC(a, 'x'), -1) << "FPutC is a write too";
    EXPECT_EQ(IDOS->IoErr(), ERROR_DISK_FULL);
    // A test's stop at a write runs before the write does anything.
    std::string seen;
    // Looks at the host file from inside the next write. It must find "bb", without the "cc" that
    // this write is about to add.
    sys->faults().OnNth("Write", 1, [&] { seen = Get(tmp / "env" / "b"); });
    IDOS->Close(b);
    b = IDOS->Open("ENV:b", MODE_READWRITE);
    // The reopened handle stands at 0, which is what Seek gives back. Without the move to the end
    // "cc" would replace "bb".
    EXPECT_EQ(IDOS->Seek(b, 0, OFFSET_END), 0);
    EXPECT_EQ(IDOS->FWrite(b, "cc", 1, 2), 2);
    EXPECT_EQ(seen, "bb");
    IDOS->Close(a);
    IDOS->Close(b);
    EXPECT_EQ(Get(tmp / "env" / "a"), "AA");
    EXPECT_EQ(Get(tmp / "env" / "b"), "bbcc");
}

TEST_F(DosFileTest, IoErrBelongsToTheTask)
{
    EXPECT_EQ(IDOS->Open("ENV:missing", MODE_OLDFILE), 0u);
    // Starts as a value that no outcome below gives, so a task that did not run is noticed.
    int32 theirs = -1;
    auto t = sys->StartTask("other", [&] {
        BPTR fh = IDOS->Open("NOSUCH:x", MODE_OLDFILE);
        // IoErr has to be asked inside the task whose call failed; asked from the test's own task
        // it would give that task's error.
        theirs = fh ? 0 : IDOS->IoErr();
    });
    // Waits for the task to end before its result is read, as both use the same variable.
    t->Join();
    EXPECT_EQ(theirs, ERROR_DEVICE_NOT_MOUNTED);
    // The other task failed later and with another error, yet the first one is still what this
    // task sees.
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);
}

} // namespace
