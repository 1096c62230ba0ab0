/* RAM:, the volume in memory, driven through dos.library as a client uses it:
 * ENV: and T: assigned into it, files, locks, deleting and renaming, and what
 * the host lists of it. */
#include "DosFixture.h"

#include <dos/ramdisk.h>
#include <interfaces/icon.h>
#include <workbench/workbench.h>

#include "IconWriter.h"

#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host::Res;
using Files = std::vector<std::string>;

// Runs dos.library's calls against the volume in memory, with ENV: and T: assigned to directories
// in it. Tests write and read through handles, then compare the volume's whole listing with the
// one expected, which also shows files that should not be there. Some check besides that the host
// directories stayed empty, so data that went to the disk by mistake is noticed. The last two
// tests build Systems of their own, because they are about what a System starts with and keeps to
// itself.
struct RamTest : DosTest {
    void SetUp() override
    {
        // Has to come first: the assigns below are made on the System the base fixture provides,
        // and replace where its ENV: leads.
        DosTest::SetUp();
        sys->SetAssign("ENV", "RAM:Env");
        sys->SetAssign("T", "RAM:T");
    }
    bool Write(const char* name, const std::string& text, int32 mode = MODE_NEWFILE)
    {
        BPTR f = IDOS->Open(name, mode);
        if (!f)
            return false;
        // With blocks of one byte the result is a number of bytes and can be compared with the
        // text's size.
        const bool ok = IDOS->FWrite(f, text.data(), 1, uint32(text.size())) == int32(text.size());
        // Close stands first in the condition so that it runs even after a short write; the other
        // way round a failed write would leave the handle open.
        return IDOS->Close(f) == DOSTRUE && ok;
    }
    // An empty file gives an empty string and a file that cannot be opened gives nullopt, so the
    // two are told apart.
    std::optional<std::string> Read(const char* name)
    {
        BPTR f = IDOS->Open(name, MODE_OLDFILE);
        if (!f)
            return std::nullopt;
        std::string s;
        for (int32 c; (c = IDOS->FGetC(f)) != -1;)
            s += static_cast<char>(c);
        IDOS->Close(f);
        return s;
    }
    // Names come with their whole path and with capitals before small letters: Sub comes before
    // a.prefs. Expected lists have to be written in that order.
    Files Ram() { return host::ram::Files(*sys); }
    /* Nothing of RAM: may reach the host's disk. */
    bool DiskUntouched() { return fs::is_empty(tmp / "env") && fs::is_empty(tmp / "sys"); }
};

TEST_F(RamTest, FilesAreWrittenAndReadBackOnEveryNameOfTheVolume)
{
    // The file is read back in another case and, for the last one, by another way: '/' after ENV:
    // goes up from RAM:Env to the root. The listing keeps the case the name was written in.
    struct Case {
        const char* written;
        const char* read; // the same file by another name
        const char* listed;
    } const cases[] = {
        {"ENV:quorvgui_ra.prefs", "RAM:env/QUORVGUI_RA.PREFS", "RAM:Env/quorvgui_ra.prefs"},
        {"T:work", "ram:T/Work", "RAM:T/work"},
        {"RAM:top", "ENV:/top", "RAM:top"},
    };
    Files listed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // The zero byte would cut the text short if it were handled as a C string, and 0xFF would
        // end the reading if it were taken for -1.
        const std::string text = std::string("bytes of ") + c.written + std::string(1, '\0') + "\xff";
        ASSERT_TRUE(Write(c.written, text));
        EXPECT_EQ(Read(c.read), text);
        listed.push_back(c.listed);
    }
    EXPECT_EQ(Ram(), listed) << "every file, by its whole name";
    EXPECT_TRUE(DiskUntouched());
    // Write and Read close what they open, so no handle may be left.
    EXPECT_EQ(sys->counts().Get(Res::Files), 0);
}

TEST_F(RamTest, OpenModesSeekAndTwoHandlesAsOnDisk)
{
    EXPECT_EQ(IDOS->Open("ENV:none", MODE_OLDFILE), 0);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);
    // MODE_NEWFILE creates a file but not the directory it should be in.
    EXPECT_EQ(IDOS->Open("RAM:nodir/file", MODE_NEWFILE), 0);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);
    // The name is the directory the assign leads to, not a file in it.
    EXPECT_EQ(IDOS->Open("ENV:", MODE_OLDFILE), 0);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_WRONG_TYPE);
    EXPECT_EQ(IDOS->Open("ENV:f", 42), 0) << "no such mode";
    EXPECT_EQ(IDOS->IoErr(), ERROR_ACTION_NOT_KNOWN);
    EXPECT_EQ(sys->counts().Get(Res::Files), 0);

    ASSERT_TRUE(Write("ENV:f", "abcdef"));
    ASSERT_TRUE(Write("ENV:f", "XY", MODE_READWRITE)) << "kept and overwritten from the start";
    EXPECT_EQ(Read("ENV:f"), "XYcdef");
    ASSERT_TRUE(Write("ENV:f", "new"));
    EXPECT_EQ(Read("ENV:f"), "new") << "MODE_NEWFILE empties it";

    // Two handles on one file of three bytes; what a does from here on must not move b.
    BPTR a = IDOS->Open("ENV:f", MODE_OLDFILE), b = IDOS->Open("ENV:f", MODE_OLDFILE);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(IDOS->FGetC(a), 'n');
    EXPECT_EQ(IDOS->FGetC(b), 'n') << "each handle has its own position";
    // One character has been read, so Seek gives 1 and goes to 3, the end. One further would be 4,
    // outside the file, and is refused; the position stays at 3, where '!' is then added.
    EXPECT_EQ(IDOS->Seek(a, 0, OFFSET_END), 1);
    EXPECT_EQ(IDOS->Seek(a, 1, OFFSET_CURRENT), -1);
    EXPECT_EQ(IDOS->IoErr(), ERROR_SEEK_ERROR);
    EXPECT_EQ(IDOS->FPutC(a, '!'), '!');
    EXPECT_EQ(IDOS->Seek(a, 1, OFFSET_BEGINNING), 4);
    char got[8] = {};
    // From position 1 of "new!" three bytes are left, though eight are asked for; the zeroed
    // buffer ends the text.
    EXPECT_EQ(IDOS->FRead(a, got, 1, sizeof got), 3);
    EXPECT_STREQ(got, "ew!");
    EXPECT_EQ(sys->counts().Get(Res::Files), 2);
    IDOS->Close(a);
    IDOS->Close(b);
    EXPECT_EQ(Read("ENV:f"), "new!");

    // A read from the middle takes what is left, none beyond the end.
    ASSERT_TRUE(Write("ENV:six", "abcdef"));
    BPTR c = IDOS->Open("ENV:six", MODE_OLDFILE);
    ASSERT_NE(c, 0);
    EXPECT_EQ(IDOS->Seek(c, 4, OFFSET_BEGINNING), 0);
    char rest[64] = {};
    EXPECT_EQ(IDOS->FRead(c, rest, 1, sizeof rest), 2);
    EXPECT_STREQ(rest, "ef");
    IDOS->Close(c);
}

TEST_F(RamTest, LocksNameFilesAndDirectoriesAndGiveACurrentDirectory)
{
    ASSERT_TRUE(Write("T:inside", "x"));
    EXPECT_EQ(IDOS->Lock("T:missing", SHARED_LOCK), 0);
    EXPECT_EQ(IDOS->IoErr(), ERROR_OBJECT_NOT_FOUND);

    BPTR file = IDOS->Lock("RAM:t/INSIDE", SHARED_LOCK);
    ASSERT_NE(file, 0);
    // The lock itself is good, as the count of two below confirms; it is only refused as a current
    // directory.
    EXPECT_EQ(IDOS->CurrentDir(file), 0) << "a file is no directory to be in";
    BPTR dir = IDOS->Lock("T:", SHARED_LOCK);
    ASSERT_NE(dir, 0);
    EXPECT_EQ(sys->counts().Get(Res::Locks), 2);
    // CurrentDir gives the lock that was current before. It is put back before dir is unlocked, so
    // that the task is not left with a current directory whose lock is gone.
    BPTR old = IDOS->CurrentDir(dir);
    // A name without a volume is looked up in the current directory, here RAM:T.
    EXPECT_EQ(Read("inside"), "x");
    ASSERT_TRUE(Write("/Env/made here", "y")) << "'/' goes up to RAM:'s root";
    EXPECT_EQ(Read("ENV:made here"), "y");
    IDOS->CurrentDir(old);
    IDOS->UnLock(dir);
    IDOS->UnLock(file);
    EXPECT_EQ(sys->counts().Get(Res::Locks), 0);
}

TEST_F(RamTest, DeleteAndRename)
{
    ASSERT_TRUE(Write("ENV:a", "A"));
    ASSERT_TRUE(Write("ENV:b", "B"));
    ASSERT_TRUE(Write("T:c", "C"));
    // The steps build on each other, so their order matters. Once RAM:Env has been renamed to
    // RAM:T/Env2, ENV: leads to a directory that is no longer there, and the later steps therefore
    // go by T: and RAM:.
    struct Case {
        const char* what;
        bool rename; // else delete from
        const char* from;
        const char* to;
        int32 error; // 0: done
        // The whole listing after the step, for refused steps too: a call that fails but has
        // already moved or removed something is caught.
        Files after;
    } const cases[] = {
        {"a file over a file replaces it", true, "ENV:a", "env:B", 0, {"RAM:Env/b", "RAM:T/c"}},
        {"across ENV: and T:, one volume", true, "T:c", "ENV:c", 0, {"RAM:Env/b", "RAM:Env/c"}},
        {"onto the host's disk", true, "ENV:c", "SYS:c", ERROR_RENAME_ACROSS_DEVICES, {"RAM:Env/b", "RAM:Env/c"}},
        {"a missing file", true, "ENV:none", "ENV:x", ERROR_OBJECT_NOT_FOUND, {"RAM:Env/b", "RAM:Env/c"}},
        {"into a missing directory", true, "ENV:c", "RAM:no/c", ERROR_OBJECT_NOT_FOUND, {"RAM:Env/b", "RAM:Env/c"}},
        {"a file over a directory", true, "ENV:c", "RAM:T", ERROR_OBJECT_EXISTS, {"RAM:Env/b", "RAM:Env/c"}},
        {"a directory into itself", true, "RAM:Env", "ENV:inner", ERROR_OBJECT_IN_USE, {"RAM:Env/b", "RAM:Env/c"}},
        {"a directory, files and all", true, "RAM:Env", "RAM:T/Env2", 0, {"RAM:T/Env2/b", "RAM:T/Env2/c"}},
        {"a directory not empty", false, "RAM:T/Env2", "", ERROR_OBJECT_IN_USE, {"RAM:T/Env2/b", "RAM:T/Env2/c"}},
        {"a file", false, "T:env2/b", "", 0, {"RAM:T/Env2/c"}},
        {"a missing file", false, "T:env2/b", "", ERROR_OBJECT_NOT_FOUND, {"RAM:T/Env2/c"}},
        {"in a missing directory", false, "RAM:no/b", "", ERROR_OBJECT_NOT_FOUND, {"RAM:T/Env2/c"}},
        {"under a file", false, "RAM:T/Env2/c/b", "", ERROR_OBJECT_NOT_FOUND, {"RAM:T/Env2/c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rename ? "rename " : "delete ") + c.what);
        // The second name is not used when deleting, which is why those cases leave it empty.
        const int32 rc = c.rename ? IDOS->Rename(c.from, c.to) : IDOS->DeleteFile(c.from);
        EXPECT_EQ(rc, c.error ? DOSFALSE : DOSTRUE);
        if (c.error) {
            EXPECT_EQ(IDOS->IoErr(), c.error);
        }
        EXPECT_EQ(Ram(), c.after);
    }
    // This file began as T:c, moved to ENV:c and then went along with its directory; its content
    // must have survived both.
    EXPECT_EQ(Read("RAM:T/Env2/c"), "C");
    EXPECT_TRUE(DiskUntouched());
}

TEST_F(RamTest, AnOpenFileDeletedKeepsItsBytesForItsHandle)
{
    ASSERT_TRUE(Write("T:open", "kept"));
    BPTR f = IDOS->Open("T:open", MODE_OLDFILE);
    ASSERT_NE(f, 0);
    EXPECT_EQ(IDOS->DeleteFile("T:open"), DOSTRUE);
    // The name is gone at once, while the handle is still open.
    EXPECT_EQ(Ram(), Files{});
    // One byte longer than the text and zeroed, so that the four bytes read are terminated.
    char got[5] = {};
    EXPECT_EQ(IDOS->FRead(f, got, 1, 4), 4);
    EXPECT_STREQ(got, "kept");
    IDOS->Close(f);
}

/* A RAM file's handle keeps nothing once closed: opened and closed ten
 * thousand times, the host's heap is no larger (each handle's record of its
 * place in the file is some forty bytes). */
TEST_F(RamTest, AClosedHandleKeepsNoMemory)
{
    ASSERT_TRUE(Write("T:often", "x"));
    // The bytes in use as the C library's allocator counts them, which would go up if closed
    // handles left something behind.
    auto inUse = [] { return mallinfo2().uordblks; };
    for (int warm = 0; warm < 100; ++warm) // what the first opens make once
        IDOS->Close(IDOS->Open("T:often", MODE_OLDFILE));
    const std::size_t before = inUse();
    for (int i = 0; i < 10000; ++i) {
        BPTR f = IDOS->Open("T:often", MODE_OLDFILE);
        ASSERT_NE(f, 0);
        IDOS->Close(f);
    }
    const std::size_t after = inUse();
    // The limit is 65536 bytes, about six for each of the 10000 opens. Records of forty bytes left
    // behind would come to about 400000, far above it, while small unrelated allocations stay
    // below.
    EXPECT_LT(after, before + 64 * 1024) << "grew by " << (after - before) << " bytes";
}

TEST_F(RamTest, IconsAreReadFromIt)
{
    const std::vector<uint8> bytes = qvtest::IconBytes({});
    BPTR f = IDOS->Open("T:Tool.info", MODE_NEWFILE);
    ASSERT_NE(f, 0);
    IDOS->FWrite(f, bytes.data(), 1, uint32(bytes.size()));
    IDOS->Close(f);
    LibHandle<IconIFace> icon(IExec, "icon.library", 0);
    ASSERT_NE(icon.iface, nullptr);
    // GetDiskObject adds ".info" to the name itself, and the volume ignores case, so this finds
    // T:Tool.info.
    struct DiskObject* dob = icon->GetDiskObject("T:tool");
    ASSERT_NE(dob, nullptr);
    EXPECT_EQ(dob->do_Magic, WB_DISKMAGIC);
    // The object belongs to icon.library and has to be given back through the interface while that
    // is still open.
    icon->FreeDiskObject(dob);
}

/* ENV: filled from ENVARC: as at boot: every file with its subdirectories,
 * a file of the same name replaced, nothing written back to the disk. */
TEST_F(RamTest, ADirectoryOfTheDiskIsCopiedIn)
{
    const fs::path arc = tmp / "envarc";
    fs::create_directories(arc / "Sub" / "deeper");
    auto put = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    // The length of 7 keeps the zero byte in the middle and what follows it; without it the text
    // would end at "one".
    put(arc / "a.prefs", std::string("one\0two", 7));
    put(arc / "Sub" / "b", "bee");
    put(arc / "Sub" / "deeper" / "c", "");
    // Longer than the seven bytes that replace it, so that anything left of the old text would
    // show.
    ASSERT_TRUE(Write("ENV:a.prefs", "older and longer"));
    host::ram::CopyIn(*sys, arc, {"Env"});
    EXPECT_EQ(Ram(), (Files{"RAM:Env/Sub/b", "RAM:Env/Sub/deeper/c", "RAM:Env/a.prefs"}));
    EXPECT_EQ(Read("ENV:a.prefs"), std::string("one\0two", 7));
    EXPECT_EQ(Read("ENV:sub/B"), "bee");
    EXPECT_EQ(Read("ENV:Sub/deeper/c"), "");
    ASSERT_TRUE(Write("ENV:Sub/b", "changed in use"));
    // Reads the host's file directly: the change made to the copy in RAM: must not have reached
    // it.
    std::ifstream kept(arc / "Sub" / "b");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "bee");
    // The files go first and then the directories from the inside out, since a directory that is
    // not empty cannot be deleted.
    for (const char* f : {"ENV:a.prefs", "ENV:Sub/b", "ENV:Sub/deeper/c", "ENV:Sub/deeper", "ENV:Sub"})
        EXPECT_TRUE(IDOS->DeleteFile(f)) << f;
}

/* Each System has a RAM: of its own (what is left in it goes with the System:
 * the sanitizer build's leak check sees it otherwise). */
TEST(RamVolume, EachSystemHasItsOwnAndItGoesWithIt)
{
    // Builds a System apart from any fixture and makes the calling thread known to it before
    // library calls are made.
    auto make = [] {
        host::SystemConfig cfg;
        cfg.envDir = "RAM:Env";
        cfg.libsDir = QV_LIBS_DIR;
        auto s = std::make_unique<host::System>(cfg);
        s->AdoptThread("test");
        return s;
    };
    auto write = [](host::System& s, const char* name) {
        // The library and its interface are taken from the System passed in, so that the file goes
        // to that System's RAM:. The interface is dropped before the library is closed.
        auto* lib = s.IExec()->OpenLibrary("dos.library", 36);
        auto* dos = reinterpret_cast<DOSIFace*>(s.IExec()->GetInterface(lib, "main", 1, nullptr));
        BPTR f = dos->Open(name, MODE_NEWFILE);
        const bool ok = f && dos->Close(f);
        s.IExec()->DropInterface(reinterpret_cast<struct Interface*>(dos));
        s.IExec()->CloseLibrary(lib);
        return ok;
    };
    auto a = make();
    ASSERT_TRUE(write(*a, "ENV:of a"));
    {
        // Lives in a block of its own so that it ends while a still exists. In between, each
        // listing must show its own file alone.
        auto b = make();
        EXPECT_EQ(host::ram::Files(*b), Files{});
        ASSERT_TRUE(write(*b, "ENV:of b"));
        EXPECT_EQ(host::ram::Files(*b), Files{"RAM:Env/of b"});
        EXPECT_EQ(host::ram::Files(*a), Files{"RAM:Env/of a"});
    }
}

/* A system asked to fill ENV: from ENVARC: starts with ENVARC's files in
 * RAM:Env, as after the platform's startup; one not asked starts with none. */
TEST_F(RamTest, ASystemStartsWithEnvarcInEnvWhenAsked)
{
    const fs::path arc = tmp / "startarc";
    fs::create_directories(arc / "Sub");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a System copies it.
    std::ofstream(arc / "a.prefs", std::ios::binary) << "kept";
    std::ofstream(arc / "Sub" / "b", std::ios::binary) << "bee";
    for (bool asked : {true, false}) {
        host::SystemConfig cfg;
        cfg.envDir = "RAM:Env";
        cfg.envarcDir = arc;
        cfg.libsDir = QV_LIBS_DIR;
        // The one setting that differs between the two rounds: the ENVARC: directory is given in
        // both, and giving it must not be enough to fill ENV:.
        cfg.envFromEnvarc = asked;
        host::System s(cfg);
        const Files want = asked ? Files{"RAM:Env/Sub/b", "RAM:Env/a.prefs"} : Files{};
        EXPECT_EQ(host::ram::Files(s), want) << asked;
    }
}

} // namespace
