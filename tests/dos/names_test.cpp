/* DOS names: volumes, case, parents, refused components, locks and the current
 * directory, and what happens when the host's side is missing or read-only. */
#include "DosFixture.h"

#include <interfaces/dos.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using host::Res;

struct DosNameTest : DosTest {
    /* The whole content of a file by its DOS name, or nullopt when it does not
     * open (IoErr says why). */
    std::optional<std::string> Read(const char* name)
    {
        BPTR fh = IDOS->Open(name, MODE_OLDFILE);
        // Nothing is called between the failed Open and the return, so the caller can still ask
        // IoErr for the reason. An empty file is different: it gives an empty string.
        if (!fh)
            return std::nullopt;
        std::string s;
        for (int32 c; (c = IDOS->FGetC(fh)) != -1;)
            s += static_cast<char>(c);
        IDOS->Close(fh);
        return s;
    }
    // Counts files and directories directly inside dir, without going deeper. It throws when dir
    // does not exist.
    std::size_t Entries(const fs::path& dir)
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    long Count(Res r) { return sys->counts().Get(r); }

};

TEST_F(DosNameTest, NamesMatchExistingEntriesWithoutRegardToCase)
{
    Put(tmp / "env" / "foo.prefs", "foo");
    Put(tmp / "env" / "Sub" / "Inner.txt", "inner");
    for (const char* name : {"ENV:foo.prefs", "ENV:Foo.prefs", "ENV:FOO.PREFS", "env:fOO.pREFS"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(name), "foo");
    }
    // Directory names must match without regard to case too, not just the last component.
    for (const char* name : {"ENV:Sub/Inner.txt", "ENV:sub/inner.txt", "ENV:SUB/INNER.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(name), "inner");
    }

    // Writing under another case writes the file that is there, not a second one.
    BPTR fh = IDOS->Open("ENV:Foo.Prefs", MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    IDOS->FWrite(fh, "new", 3, 1);
    IDOS->Close(fh);
    EXPECT_EQ(Get(tmp / "env" / "foo.prefs"), "new");
    // The two entries are foo.prefs and Sub. A second file under the other spelling would make
    // three.
    EXPECT_EQ(Entries(tmp / "env"), 2u);

    // A new name keeps the case it was given.
    fh = IDOS->Open("ENV:sub/NewOne", MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    IDOS->Close(fh);
    // Both rules meet in one name: "sub" finds the existing Sub, while the new last component is
    // stored as typed.
    EXPECT_TRUE(fs::exists(tmp / "env" / "Sub" / "NewOne"));
}

TEST_F(DosNameTest, ASlashGoesToTheParentButNeverAboveTheVolume)
{
    Put(tmp / "env" / "a" / "x", "ax");
    Put(tmp / "env" / "a" / "b" / "deep", "deep");
    Put(tmp / "env" / "top", "top");
    Put(tmp / "outside", "outside"); // the host directory above ENV:
    struct Case {
        const char* name;
        std::optional<std::string> content;
    } const cases[] = {
        {"ENV:a/x", "ax"},
        {"ENV:a/b//x", "ax"},
        {"ENV:a//top", "top"},
        {"ENV:a/b///top", "top"},
        {"ENV:a/b/deep", "deep"},
        {"ENV:/outside", std::nullopt},
        {"ENV:a///outside", std::nullopt},
        {"ENV://top", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.name), c.content);
        // Checked right after Read, before another DOS call can change the error.
        if (!c.content) {
            EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);
        }
    }
    // Creating above the volume fails the same way.
    EXPECT_EQ(IDOS->Open("ENV:/escaped", MODE_NEWFILE), 0u);
    EXPECT_FALSE(fs::exists(tmp / "escaped"));
}

TEST_F(DosNameTest, DotComponentsAndUnknownVolumesAreRefused)
{
    // These files are where a host path lookup would lead: "ENV:a/../x" would reach x, and
    // "ENV:../outside" the file above the volume. A refusal therefore comes from the component
    // itself and not from an absent file.
    Put(tmp / "env" / "x", "x");
    Put(tmp / "env" / "a" / "x", "ax");
    Put(tmp / "outside", "outside");
    // "a/../x" has no volume, so relative names get the same check. "ENVIRONMENT:" merely begins
    // like ENV:, which shows that the whole volume name must match.
    struct Case {
        const char* name;
        int32 err;
    } const cases[] = {
        {"ENV:./x", ERROR_INVALID_COMPONENT_NAME},
        {"ENV:a/./x", ERROR_INVALID_COMPONENT_NAME},
        {"ENV:a/../x", ERROR_INVALID_COMPONENT_NAME},
        {"ENV:../outside", ERROR_INVALID_COMPONENT_NAME},
        {"ENV:.", ERROR_INVALID_COMPONENT_NAME},
        {"ENV:..", ERROR_INVALID_COMPONENT_NAME},
        {"a/../x", ERROR_INVALID_COMPONENT_NAME},
        {"NOSUCH:x", ERROR_DEVICE_NOT_MOUNTED},
        {"ENVIRONMENT:x", ERROR_DEVICE_NOT_MOUNTED},
    };
    long files = Count(Res::Files), locks = Count(Res::Locks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IDOS->Open(c.name, MODE_OLDFILE), 0u);
        EXPECT_EQ(IDOS->IoErr(), c.err);
        EXPECT_EQ(IDOS->Lock(c.name, SHARED_LOCK), 0u);
        EXPECT_EQ(IDOS->IoErr(), c.err);
        // The mode that could do damage is tried as well. If a name got through, a file would be
        // emptied or created, which the content checks below would catch for the files set up
        // above.
        EXPECT_EQ(IDOS->Open(c.name, MODE_NEWFILE), 0u);
        EXPECT_EQ(IDOS->IoErr(), c.err);
    }
    EXPECT_EQ(Get(tmp / "outside"), "outside");
    EXPECT_EQ(Get(tmp / "env" / "x"), "x") << "NEWFILE emptied nothing";
    EXPECT_EQ(Get(tmp / "env" / "a" / "x"), "ax");
    EXPECT_EQ(Count(Res::Files), files);
    EXPECT_EQ(Count(Res::Locks), locks);
}

TEST_F(DosNameTest, AMissingVolumeDirectoryFailsCleanly)
{
    // ENV: is still a known volume, only its host directory is gone. That is why the error is an
    // object not found and not a device not mounted.
    fs::remove_all(tmp / "env");
    long files = Count(Res::Files), locks = Count(Res::Locks);
    EXPECT_EQ(IDOS->Open("ENV:x", MODE_NEWFILE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_EQ(IDOS->Open("ENV:x", MODE_OLDFILE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);
    // This mode creates files too, so it must also fail without making the directory again.
    EXPECT_EQ(IDOS->Open("ENV:x", MODE_READWRITE), 0u);
    EXPECT_EQ(IDOS->Lock("ENV:", SHARED_LOCK), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);
    EXPECT_FALSE(fs::exists(tmp / "env")) << "nothing is made on the way";
    EXPECT_EQ(Count(Res::Files), files);
    EXPECT_EQ(Count(Res::Locks), locks);
}

TEST_F(DosNameTest, AReadOnlyFileIsNeitherEmptiedNorWritten)
{
    const fs::path ro = tmp / "env" / "ro";
    Put(ro, "keep");
    // Leaves read permission only, for owner, group and others alike.
    fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    long files = Count(Res::Files);

    EXPECT_EQ(IDOS->Open("ENV:ro", MODE_NEWFILE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_WRITE_PROTECTED);
    EXPECT_EQ(IDOS->Open("ENV:ro", MODE_READWRITE), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_WRITE_PROTECTED);
    EXPECT_EQ(Count(Res::Files), files);
    EXPECT_EQ(Get(ro), "keep");

    // MODE_OLDFILE still reads it, but writes do not reach it.
    BPTR fh = IDOS->Open("ENV:ro", MODE_OLDFILE);
    ASSERT_NE(fh, 0u);
    // Less than 1 accepts both 0 and -1: the test asks only that no block is reported as written.
    EXPECT_LT(IDOS->FWrite(fh, "XX", 2, 1), 1);
    char buf[5] = {};
    // The read still starts at the first byte, so the refused write did not move the position.
    EXPECT_EQ(IDOS->FRead(fh, buf, 4, 1), 1);
    EXPECT_STREQ(buf, "keep");
    IDOS->Close(fh);
    EXPECT_EQ(Get(ro), "keep");
}

TEST_F(DosNameTest, RelativeNamesResolveAgainstTheCurrentDirectory)
{
    Put(tmp / "env" / "dir" / "inner", "inner");
    Put(tmp / "env" / "top", "env top");
    Put(tmp / "sys" / "top", "sys top");
    long locks = Count(Res::Locks);
    EXPECT_EQ(Read("top"), "sys top") << "SYS: until a current directory is set";

    // The directory is "dir" on the host, so Lock ignores case as Open does.
    BPTR dir = IDOS->Lock("ENV:Dir", SHARED_LOCK);
    ASSERT_NE(dir, 0u);
    EXPECT_EQ(Count(Res::Locks) - locks, 1);
    EXPECT_EQ(IDOS->CurrentDir(dir), 0u) << "the previous one: none";
    EXPECT_EQ(Read("inner"), "inner");
    EXPECT_EQ(Read("INNER"), "inner");
    // One slash goes up from ENV:dir to the root of ENV:, where top is. Two would leave the
    // volume.
    EXPECT_EQ(Read("/top"), "env top");
    EXPECT_EQ(Read("//top"), std::nullopt) << "above the volume";
    EXPECT_EQ(Read("SYS:top"), "sys top") << "a volume name is not relative";
    BPTR fh = IDOS->Open("made", MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    IDOS->Close(fh);
    EXPECT_TRUE(fs::exists(tmp / "env" / "dir" / "made"));

    // Another task has its own current directory.
    std::optional<std::string> theirs;
    // The current directory belongs to the task that set it. The new task has none, so "top"
    // resolves in SYS: there while this task is still in ENV:dir.
    auto t = sys->StartTask("other", [&] { theirs = Read("top"); });
    t->Join();
    EXPECT_EQ(theirs, "sys top");

    // A lock on a file is no directory to be in: nothing changes.
    BPTR file = IDOS->Lock("ENV:top", SHARED_LOCK);
    ASSERT_NE(file, 0u);
    // The refusal shows in the result, which is the lock still in use, and the next read confirms
    // it. The file lock was not taken over, so the test releases it itself.
    EXPECT_EQ(IDOS->CurrentDir(file), dir);
    EXPECT_EQ(Read("inner"), "inner");
    IDOS->UnLock(file);

    // The directory is given up before its lock is released, so the task is never left in a
    // directory whose lock is gone.
    EXPECT_EQ(IDOS->CurrentDir(0), dir) << "gives back the lock it replaces";
    EXPECT_EQ(Read("top"), "sys top");
    // CurrentDir only hands the lock back. Without this call the count would stay one too high.
    IDOS->UnLock(dir);
    EXPECT_EQ(Count(Res::Locks), locks);
}

TEST_F(DosNameTest, LocksAreCountedAndOnlyFoundThingsAreLocked)
{
    Put(tmp / "env" / "file", "f");
    long locks = Count(Res::Locks);
    BPTR root = IDOS->Lock("ENV:", SHARED_LOCK);
    BPTR file = IDOS->Lock("ENV:FILE", EXCLUSIVE_LOCK);
    EXPECT_NE(root, 0u);
    EXPECT_NE(file, 0u);
    EXPECT_EQ(Count(Res::Locks) - locks, 2);
    EXPECT_EQ(IDOS->Lock("ENV:nothing", SHARED_LOCK), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);

    // The file exists, so the error comes from the fault and not from the lookup. The count must
    // stay at two.
    sys->faults().FailNth("Lock", 1);
    EXPECT_EQ(IDOS->Lock("ENV:file", SHARED_LOCK), 0u);
    EXPECT_EQ(IDOS->IoErr(), ERROR_NO_FREE_STORE);
    EXPECT_EQ(Count(Res::Locks) - locks, 2);

    int notALock = 0;
    // The test takes no result from UnLock, so the count is what shows the effect. Of these four
    // calls only the first release of root may lower it, from 2 to 1.
    IDOS->UnLock(0);
    IDOS->UnLock(reinterpret_cast<BPTR>(&notALock));
    IDOS->UnLock(root);
    IDOS->UnLock(root); // no longer known
    EXPECT_EQ(Count(Res::Locks) - locks, 1);
    IDOS->UnLock(file);
    EXPECT_EQ(Count(Res::Locks), locks);
}

} // namespace
