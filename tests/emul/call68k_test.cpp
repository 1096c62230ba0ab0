/* 68K entries called from the host as a CPU calls them: through the JMP in the
 * jump table, with the pointer arguments checked before the library sees them. */
#include "GuiFixture.h"

#include <dos/dos.h>
#include <emul/emul.h>
#include <m68k/dosrecords68k.h>
#include <interfaces/dos.h>
#include <system/Arena.h>
#include <system/host.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace {

using emul::Addr68K;

using host::PutBE32;
using host::ReadBE32;

/* Arena memory holding bytes, given back at scope end. */
struct ArenaBlock {
    // Copies the bytes into memory from exec, where they have a 32-bit address that 68K registers
    // can carry. The block must end before the system does, so tests keep it as a local.
    ArenaBlock(ExecIFace* exec, const void* bytes, std::size_t n) : exec(exec)
    {
        p = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(n), MEMF_CLEAR));
        std::memcpy(p, bytes, n);
    }
    // The extra byte brings the terminating zero along.
    explicit ArenaBlock(ExecIFace* exec, const char* s) : ArenaBlock(exec, s, std::strlen(s) + 1) {}
    ~ArenaBlock() { exec->FreeVec(p); }
    uint32 addr() const { return Addr68K(p); }
    ExecIFace* exec;
    uint8* p;
};

/* A library of two 68K entries, its Open and Close, that note how they were
 * called. */
uint32 lastA6 = 0;
// An entry receives only the registers, so it finds the system whose lock it asks about here. It
// must be set before the first call.
host::System* lockOf = nullptr;
bool underLock[2] = {};
// The returned value ends up in D0, as TRAPKIND_RESULT32 asks: D1 = 41 gives D0 = 42.
uint32 EntryOne(uint32* regs)
{
    lastA6 = regs[REG68K_A6];
    underLock[0] = lockOf->priv().forbid.HeldByMe();
    return regs[REG68K_D1] + 1;
}
uint32 EntryTwo(uint32*)
{
    underLock[1] = lockOf->priv().forbid.HeldByMe();
    return 2;
}
const struct EmuTrap trapOne = {TRAPKIND_RESULT32, EntryOne};
const struct EmuTrap trapTwo = {TRAPKIND_RESULT32, EntryTwo};
// The order gives the entry numbers: trapOne becomes entry 1 and trapTwo entry 2. VECTOR_END
// closes the list.
const APTR testVectors[] = {const_cast<struct EmuTrap*>(&trapOne), const_cast<struct EmuTrap*>(&trapTwo), VECTOR_END};

struct JumpTableTest : SystemTest {
    // Each call makes a separate library with its own jump table and stubs; the test gives it back
    // with DeleteLibrary.
    struct Library* Make()
    {
        struct TagItem tags[] = {{CLT_DataSize, sizeof(struct Library)},
                                 {CLT_Vector68K, reinterpret_cast<std::uintptr_t>(testVectors)},
                                 {TAG_DONE, 0}};
        return IExec->CreateLibrary(tags);
    }
};

TEST_F(JumpTableTest, FollowsTheJmpToItsStubAndRefusesAnythingElse)
{
    struct Library* lib = Make();
    struct Library* other = Make();
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(other, nullptr);
    // Entry k lies k * LIB_VECTSIZE bytes below the base, so the JMP of entry 1 ends right where
    // the library begins.
    uint8* jmp1 = reinterpret_cast<uint8*>(lib) - LIB_VECTSIZE;

    uint32 regs[REG68K_COUNT] = {};
    regs[REG68K_D1] = 41;
    emul::Fault fault;
    lockOf = sys.get();
    ASSERT_TRUE(emul::Call68K(*sys, lib, 1, regs, &fault)) << fault.what;
    EXPECT_EQ(regs[REG68K_D0], 42u);
    EXPECT_EQ(lastA6, Addr68K(lib)) << "A6 holds the base";
    ASSERT_TRUE(emul::Call68K(*sys, lib, 2, regs));
    EXPECT_EQ(regs[REG68K_D0], 2u);
    EXPECT_TRUE(underLock[0] && underLock[1]) << "Open and Close run under the system lock, as OpenLibrary's do";
    // The lock is let go again once the entries have returned.
    EXPECT_FALSE(sys->priv().forbid.HeldByMe());

    // The first entry number whose place falls below the arena. With 6-byte vectors and a base
    // 4096 bytes into the arena, 4096 / 6 + 1 = 683, and 683 * 6 = 4098 lies 2 bytes below its
    // start.
    const int kBelow = static_cast<int>((Addr68K(lib) - sys->arena().base()) / LIB_VECTSIZE + 1);
    uint8 saved[LIB_VECTSIZE];
    // The intact JMP is kept so that each case can be undone.
    std::memcpy(saved, jmp1, LIB_VECTSIZE);
    const uint8* otherJmp = reinterpret_cast<uint8*>(other) - LIB_VECTSIZE;
    struct Case {
        const char* what;
        int k;
        // Run just before the call. The first one turns the opcode 0x4EF9 (JMP) into 0x4EB9 (JSR)
        // by changing its second byte.
        std::function<void()> damage;
        // Where following the entry stopped: the table slot if there is no JMP in it, the JMP's
        // target if that is not a stub of this library, or the slot's computed address if the
        // number itself is out of range.
        uint32 faultAt;
    } cases[] = {
        {"a JSR instead of the JMP", 1, [&] { jmp1[1] = 0xB9; }, Addr68K(jmp1)},
        {"a JMP to the base itself", 1, [&] { PutBE32(jmp1 + 2, Addr68K(lib)); }, Addr68K(lib)},
        {"a JMP to another library's stub", 1, [&] { std::memcpy(jmp1, otherJmp, LIB_VECTSIZE); },
         ReadBE32(otherJmp + 2)},
        {"entry 0", 0, [] {}, Addr68K(lib)},
        {"an entry below the arena", kBelow, [] {}, Addr68K(lib) - uint32(kBelow) * LIB_VECTSIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        // Marks for a call that must not happen: either entry would overwrite D0, and EntryOne
        // would also set lastA6.
        regs[REG68K_D0] = 7;
        lastA6 = 0;
        EXPECT_FALSE(emul::Call68K(*sys, lib, c.k, regs, &fault));
        EXPECT_EQ(fault.address, c.faultAt) << fault.what;
        EXPECT_FALSE(fault.what.empty());
        EXPECT_EQ(regs[REG68K_D0], 7u) << "nothing was called";
        EXPECT_EQ(lastA6, 0u);
        // Repairs the table, so the next case meets only its own damage.
        std::memcpy(jmp1, saved, LIB_VECTSIZE);
    }
    // A library deleted takes its stubs with it.
    const uint32 otherStub = ReadBE32(otherJmp + 2);
    IExec->DeleteLibrary(other);
    regs[REG68K_A6] = Addr68K(lib);
    // Dispatch is given the stub's old address directly, without a jump table in between, and must
    // no longer find a stub there.
    EXPECT_EQ(emul::Dispatch(*sys, otherStub, regs, &fault), emul::Dispatched::NoStub);
    IExec->DeleteLibrary(lib);
}

// Adds one client task to the GUI fixture and makes the 68K calls on that task, not on the test's
// own thread.
struct GuiEntriesTest : GuiTest {
    void SetUp() override
    {
        GuiTest::SetUp();
        client = std::make_unique<ClientTask>(*sys, "68K client");
    }
    void TearDown() override
    {
        // The client was built on *sys, so it goes before the base class takes the system down.
        client.reset();
        GuiTest::TearDown();
    }
    /* Entry k of the library as the client's task calls it. */
    bool Call(int k, uint32* regs, emul::Fault* fault = nullptr)
    {
        return client->Run([&] { return emul::Call68K(*sys, client->base, k, regs, fault); });
    }
    // Finds a pane by its column title. An empty result means either a pane without rows or no
    // such pane.
    std::vector<std::string> Rows(const std::string& column)
    {
        const host::WindowView w = MainWindow().value();
        for (const host::PaneView& p : w.panes)
            if (p.columnTitle == column)
                return p.rows;
        return {};
    }
    std::vector<std::string> Rows68K() { return Rows("M68K"); }
    std::unique_ptr<ClientTask> client;
};

TEST_F(GuiEntriesTest, ConsoleOutCountsOnlyTheLowWordOfD1AndRefusesTextOutside68KMemory)
{
    ASSERT_NE(client->Open(GUI_CPU_68K), 0u);
    ArenaBlock first(IExec, "first"), second(IExec, "second"), third(IExec, "third");
    struct Step {
        const ArenaBlock* text;
        uint32 d1;
        std::vector<std::string> rows;
    } steps[] = {
        {&first, 0, {"first"}},
        {&second, 0x00010000, {"first", "second"}}, // bit 16 alone: appends
        {&third, 0x0000FFFF, {"first", "third"}},   // replaces
    };
    for (const Step& s : steps) {
        uint32 regs[REG68K_COUNT] = {};
        regs[REG68K_D0] = GUI_CPU_68K;
        regs[REG68K_A0] = s.text->addr();
        regs[REG68K_D1] = s.d1;
        ASSERT_TRUE(Call(8, regs));
        EXPECT_EQ(Rows68K(), s.rows) << "D1 " << std::hex << s.d1;
        EXPECT_EQ(regs[REG68K_D0], 0u) << "D0 is the entry's result, not the caller's cpu left in it";
    }
    // The PPC pane counts all of overwrite natively: from 68K code, too, only
    // the low word of D1 reaches it.
    {
        ClientTask ppc(*sys, "PPC client");
        ASSERT_NE(ppc.Open(GUI_CPU_PPC), 0u);
        ppc.ConsoleOut(GUI_CPU_PPC, "native");
        uint32 regs[REG68K_COUNT] = {};
        regs[REG68K_D0] = GUI_CPU_PPC;
        regs[REG68K_A0] = second.addr();
        regs[REG68K_D1] = 0x00010000;
        ASSERT_TRUE(Call(8, regs));
        EXPECT_EQ(Rows("PowerPC"), (std::vector<std::string>{"native", "second"})) << "appended";
        ppc.Close();
    }

    // Pointers the library would follow, pointing outside 68K memory.
    ArenaBlock name(IExec, "client");
    uint8 wb[8] = {};
    PutBE32(wb + 4, 0xFFFFF000);
    ArenaBlock badNameArg(IExec, wb, sizeof wb);
    PutBE32(wb + 4, name.addr());
    ArenaBlock goodArg(IExec, wb, sizeof wb);
    struct Bad {
        int k, reg;
        uint32 value, faultAt;
    } bad[] = {
        {8, REG68K_A0, 0x00001000, 0x00001000},
        {8, REG68K_A0, 0xFFFFFFF0, 0xFFFFFFF0},
        {5, REG68K_A1, 0x00000010, 0x00000010},
        {5, REG68K_A1, badNameArg.addr(), 0xFFFFF000},
        {5, REG68K_A2, 0x00000020, 0x00000020},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE("entry " + std::to_string(b.k) + ", register " + std::to_string(b.reg));
        uint32 regs[REG68K_COUNT] = {};
        regs[REG68K_D0] = GUI_CPU_PPC;
        regs[REG68K_A0] = first.addr();
        regs[REG68K_A1] = goodArg.addr();
        regs[REG68K_A2] = name.addr();
        regs[b.reg] = b.value;
        emul::Fault fault;
        EXPECT_FALSE(Call(b.k, regs, &fault));
        EXPECT_EQ(fault.address, b.faultAt) << fault.what;
        EXPECT_EQ(regs[REG68K_D0], static_cast<uint32>(GUI_CPU_PPC)) << "nothing was called";
    }
    EXPECT_EQ(MainWindow().value().panes.size(), 1u) << "no second client attached";
    EXPECT_EQ(Rows68K(), (std::vector<std::string>{"first", "third"}));
    client->Close();
}

/* Each of the eight entries is a trap whose result the emulator puts in D0. */
TEST_F(GuiEntriesTest, EveryEntryIsOfTheKindThatSetsD0)
{
    struct Library* lib = client->base;
    std::vector<uint32> stubs;
    {
        host::Forbidden f(sys->priv().forbid);
        stubs = sys->priv().libs.at(lib).stubs;
    }
    ASSERT_GE(stubs.size(), 8u);
    int entries = 0;
    for (uint32 stub : stubs) {
        const host::StubRecord* r = sys->priv().stubs->Find(stub);
        if (!r || r->base != lib || !r->trap)
            continue;
        SCOPED_TRACE("entry " + std::to_string(r->entry));
        EXPECT_EQ(r->trap->et_Kind, static_cast<uint32>(TRAPKIND_RESULT32));
        ++entries;
    }
    EXPECT_EQ(entries, 8);
}

TEST_F(GuiEntriesTest, OpenTakesAnyVersionAndExpungeLeavesTheLibraryAlone)
{
    struct Library* lib = client->base;
    const uint16 count = lib->lib_OpenCnt;
    uint32 regs[REG68K_COUNT] = {};
    regs[REG68K_D0] = 0xFFFFFFFF;
    ASSERT_TRUE(Call(1, regs));
    EXPECT_EQ(regs[REG68K_D0], emul::View68K(*sys, lib)) << "the base as 68K code holds it";
    EXPECT_NE(regs[REG68K_D0], Addr68K(lib));
    EXPECT_EQ(lib->lib_OpenCnt, count + 1);

    regs[REG68K_D0] = 1234;
    ASSERT_TRUE(Call(3, regs));
    EXPECT_EQ(regs[REG68K_D0], 0u);
    EXPECT_EQ(lib->lib_OpenCnt, count + 1);
    EXPECT_FALSE(lib->lib_Flags & LIBF_DELEXP);
    EXPECT_EQ(sys->FindLibrary("quorvgui.library"), lib);

    ASSERT_TRUE(Call(2, regs));
    EXPECT_EQ(regs[REG68K_D0], 0u) << "not the last close: no segment list";
    EXPECT_EQ(lib->lib_OpenCnt, count);
}

TEST_F(GuiEntriesTest, ObtainAndReleaseGiveTheCountBeforeAndLoseNoneBetweenThreads)
{
    // Fetched on the client's task, and dropped there again at the end, so that both happen on the
    // same task.
    auto* main = reinterpret_cast<struct Interface*>(
        client->Run([&] { return IExec->GetInterface(client->base, "main", 1, nullptr); }));
    ASSERT_NE(main, nullptr);
    const uint32 before = main->Data.RefCount;
    // Both calls return the count as it was before them: n here, then n + 1 from Release, which
    // leaves n.
    EXPECT_EQ(main->Obtain(), before);
    EXPECT_EQ(main->Release(), before + 1);
    EXPECT_EQ(main->Data.RefCount, before);

    constexpr int kEach = 100000;
    std::atomic<int> ready{0};
    auto run = [&](bool obtain) {
        ++ready;
        // Each thread spins until the other has started, so that the two loops really overlap.
        while (ready < 2) {
        }
        for (int i = 0; i < kEach; ++i)
            obtain ? main->Obtain() : main->Release();
    };
    // Even if every release ran before the first obtain of the other thread, the count would only
    // fall back to its starting value.
    for (int i = 0; i < kEach; ++i) // head room, so the releases never pass zero
        main->Obtain();
    std::thread a(run, true), b(run, false);
    a.join();
    b.join();
    // The head room of 100000 remains: the threads' obtains and releases cancel out, and a single
    // lost update would change the sum.
    EXPECT_EQ(main->Data.RefCount, before + kEach);
    for (int i = 0; i < kEach; ++i)
        main->Release();
    client->Run([&] {
        IExec->DropInterface(main);
        return 0;
    });
}

/* dos.library's 68K entries: files through 32-bit handles, the pointers they
 * follow checked, and the entries 68K programs are not given refused. */
struct DosEntriesTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        dos = IExec->OpenLibrary("dos.library", 0);
        ASSERT_NE(dos, nullptr);
    }
    void TearDown() override
    {
        IExec->CloseLibrary(dos);
        SystemTest::TearDown();
    }
    /* Entry k with D1..D3; D0 after, or the fault. */
    uint32 Call(int k, uint32 d1, uint32 d2 = 0, uint32 d3 = 0, emul::Fault* fault = nullptr)
    {
        uint32 regs[REG68K_COUNT] = {};
        regs[REG68K_D0] = 0xDEADBEEF;
        regs[REG68K_D1] = d1;
        regs[REG68K_D2] = d2;
        regs[REG68K_D3] = d3;
        emul::Fault f;
        EXPECT_EQ(emul::Call68K(*sys, dos, k, regs, &f), fault == nullptr) << f.what;
        if (fault)
            *fault = f;
        return regs[REG68K_D0];
    }
    /* Entry k with D1..D4. */
    uint32 Call4(int k, uint32 d1, uint32 d2, uint32 d3, uint32 d4)
    {
        uint32 regs[REG68K_COUNT] = {};
        regs[REG68K_D1] = d1;
        regs[REG68K_D2] = d2;
        regs[REG68K_D3] = d3;
        regs[REG68K_D4] = d4;
        emul::Fault f;
        EXPECT_TRUE(emul::Call68K(*sys, dos, k, regs, &f)) << f.what;
        return regs[REG68K_D0];
    }
    enum { kOpen = 5, kClose = 6, kRead = 7, kWrite = 8, kSeek = 11, kLock = 14, kUnLock = 15, kDupLock = 16,
           kExamine = 17, kExNext = 18, kInfo = 19, kCreateDir = 20, kIoErr = 22, kDateStamp = 32, kWaitForChar = 34, kAllocDosObject = 38, kFreeDosObject = 39, kDoPkt = 40,
           kSystemTagList = 101, kSetFileSize = 76, kSetComment = 30, kLoadSeg = 25, kUnLoadSeg = 26, kFault = 78, kDupLockFromFH = 62, kParentOfFH = 64, kSetIoErr = 77, kFGetC = 51, kFPutC = 52, kUnGetC = 53, kFRead = 54, kFWrite = 55, kFGets = 56, kFlush = 60, kExamineFH = 65, kNameFromLock = 67, kNameFromFH = 68, kCli = 82, kReadArgs = 133, kFreeArgs = 143, kMatchFirst = 137, kMatchNext = 138, kMatchEnd = 139,
           kParsePattern = 140, kMatchPattern = 141, kSetVar = 150, kGetVar = 151, kDeleteVar = 152 }; // DoPkt (-240): not given to 68K programs
    struct Library* dos = nullptr;
};

TEST_F(DosEntriesTest, AFileIsWrittenSoughtAndReadBackThroughItsHandle)
{
    ArenaBlock name(IExec, "SYS:data"), text(IExec, "68K bytes"), back(IExec, "..........");
    const uint32 fh = Call(kOpen, name.addr(), MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    EXPECT_EQ(sys->counts().Get(host::Res::Files), 1);
    // Nine bytes, without the terminating zero that the block also holds.
    EXPECT_EQ(Call(kWrite, fh, text.addr(), 9), 9u);
    EXPECT_EQ(Call(kSeek, fh, 0, static_cast<uint32>(OFFSET_BEGINNING)), 9u) << "the position before";
    // Ten bytes are asked for and nine are in the file, so the count stops at the end of the file
    // and the last dot stays.
    EXPECT_EQ(Call(kRead, fh, back.addr(), 10), 9u);
    EXPECT_EQ(std::memcmp(back.p, "68K bytes", 9), 0);
    // The entry's -1 arrives in D0 as 0xFFFFFFFF.
    EXPECT_EQ(Call(kSeek, fh, 1, OFFSET_END), 0xFFFFFFFFu) << "past the end";
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_SEEK_ERROR));
    // A length of 0 touches no memory, so a null buffer passes here, while a write of 4 bytes from
    // NULL is refused in the next test.
    EXPECT_EQ(Call(kRead, fh, 0, 0), 0u) << "nothing to read, no buffer needed";

    // A lock is no file: Read and Close refuse it and it stays usable.
    const uint32 lock = Call(kLock, name.addr(), static_cast<uint32>(SHARED_LOCK));
    ASSERT_NE(lock, 0u);
    EXPECT_EQ(Call(kRead, lock, back.addr(), 4), 0xFFFFFFFFu);
    EXPECT_EQ(Call(kClose, lock), static_cast<uint32>(DOSFALSE));
    EXPECT_EQ(Call(kClose, fh), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(Call(kClose, fh), static_cast<uint32>(DOSFALSE)) << "closed twice";
    // Brings the lock count to 0, which shows that the refused Close above had not released the
    // lock.
    Call(kUnLock, lock);
    EXPECT_EQ(sys->counts().Get(host::Res::Locks), 0);
}

/* What a program hands back that the entries never gave it is a misuse, the
 * host says which, and nothing is freed or followed: an object AllocDosObject
 * did not make (an address inside a block), a pattern ParsePattern did not
 * make (whatever its second byte), an anchor MatchFirst did not set up. */
TEST_F(DosEntriesTest, WhatTheEntriesDidNotGiveIsAMisuseTheHostNames)
{
    uint8 zero[ANCHOR68_SIZE + 64] = {};
    ArenaBlock block(IExec, zero, sizeof zero), text(IExec, "ANY");
    ArenaBlock notParsed(IExec, "ANY"), marked(IExec, "\x80XANY"), parsed(IExec, zero, 16);
    ArenaBlock anchor(IExec, zero, sizeof zero);
    const uint32 inside = block.addr() + 16;
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string said; // the misuse's start
    } const cases[] = {
        {"FreeDosObject inside a block", [&] { Call(kFreeDosObject, DOS_FIB, inside); },
         "FreeDosObject of " + host::Hex68K(inside) + " as kind 2, which AllocDosObject did not make"},
        {"FreeDosObject of a block AllocVec gave", [&] { Call(kFreeDosObject, DOS_FIB, block.addr() + 8); },
         "FreeDosObject of " + host::Hex68K(block.addr() + 8) + " as kind 2, which AllocDosObject did not make"},
        {"FreeDosObject below the arena", [&] { Call(kFreeDosObject, DOS_FIB, 4); },
         "FreeDosObject of " + host::Hex68K(4) + " as kind 2, which AllocDosObject did not make"},
        {"MatchPattern of a plain string", [&] { EXPECT_EQ(Call(kMatchPattern, notParsed.addr(), text.addr()), 0u); },
         "MatchPattern of a pattern ParsePattern did not make"},
        {"MatchPattern of a string with the mark but no case byte",
         [&] { EXPECT_EQ(Call(kMatchPattern, marked.addr(), text.addr()), 0u); },
         "MatchPattern of a pattern ParsePattern did not make"},
        {"MatchNext of an anchor pointing inside a block",
         [&] {
             PutBE32(anchor.p + ANCHOR68_LAST, inside);
             EXPECT_EQ(Call(kMatchNext, anchor.addr()), static_cast<uint32>(ERROR_NO_MORE_ENTRIES));
         },
         "MatchNext of an anchor MatchFirst did not set up"},
        {"MatchEnd of an anchor pointing inside a block",
         [&] {
             PutBE32(anchor.p + ANCHOR68_LAST, inside);
             Call(kMatchEnd, anchor.addr());
         },
         "MatchEnd of an anchor MatchFirst did not set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        const auto misuses = sys->misuses().Take();
        ASSERT_EQ(misuses.size(), 1u);
        EXPECT_EQ(misuses[0], c.said);
    }
    // What ParsePattern made matches, with no misuse.
    ArenaBlock pattern(IExec, "A#?");
    ASSERT_EQ(Call(kParsePattern, pattern.addr(), parsed.addr(), 16), 1u);
    EXPECT_EQ(Call(kMatchPattern, parsed.addr(), text.addr()), static_cast<uint32>(DOSTRUE));
    EXPECT_TRUE(sys->misuses().Take().empty());
    EXPECT_EQ(Call(kCli, 0), 0u) << "a task with no process has no CLI";
}

/* APF_DODIR goes into a directory MatchNext gave, and nowhere on a file: the
 * next match is the file's neighbour; a name without wild parts is given once. (The caller clears the flag itself:
 * MatchNext clears it only where it went in.) */
TEST_F(DosEntriesTest, MatchNextGoesIntoADirectoryOnlyWhereItIsOne)
{
    std::filesystem::create_directories(tmp / "sys" / "m" / "d");
    std::ofstream(tmp / "sys" / "m" / "a") << "a";
    std::ofstream(tmp / "sys" / "m" / "d" / "in") << "in";
    uint8 zero[ANCHOR68_SIZE + 64] = {};
    ArenaBlock anchor(IExec, zero, sizeof zero), pattern(IExec, "SYS:m/#?");
    PutBE32(anchor.p + ANCHOR68_STRLEN - 2, 0); // ap_Strlen (a word) stays 0: no path wanted
    auto name = [&] { return std::string(reinterpret_cast<const char*>(anchor.p + ANCHOR68_INFO + FIB68_FILENAME)); };
    std::vector<std::string> seen;
    for (uint32 rc = Call(kMatchFirst, pattern.addr(), anchor.addr()); rc == 0; rc = Call(kMatchNext, anchor.addr())) {
        const bool done = anchor.p[ANCHOR68_FLAGS] & APF_DIDDIR;
        seen.push_back(name() + (done ? " done" : ""));
        anchor.p[ANCHOR68_FLAGS] &= static_cast<uint8>(~(APF_DIDDIR | APF_DODIR));
        if (!done)
            anchor.p[ANCHOR68_FLAGS] |= APF_DODIR; // on each, a file too
        ASSERT_LT(seen.size(), 10u) << ::testing::PrintToString(seen);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "d", "in", "d done"}));
    Call(kMatchEnd, anchor.addr());
    EXPECT_EQ(sys->counts().Get(host::Res::Locks), 0);

    // A name with nothing wild is one file, given once, though the host's
    // disk holds two that differ only in case.
    std::ofstream(tmp / "sys" / "m" / "Twice") << "1";
    std::ofstream(tmp / "sys" / "m" / "twice") << "2";
    ArenaBlock literal(IExec, "SYS:m/TWICE");
    std::memset(anchor.p, 0, sizeof zero);
    EXPECT_EQ(Call(kMatchFirst, literal.addr(), anchor.addr()), 0u);
    EXPECT_EQ(Call(kMatchNext, anchor.addr()), static_cast<uint32>(ERROR_NO_MORE_ENTRIES));
    Call(kMatchEnd, anchor.addr());
}

/* ExNext goes on only from a directory's Examine: of a file's lock it is the
 * wrong kind of object, of a directory not examined a misuse; CreateDir
 * where the directory above is missing says so. */
TEST_F(DosEntriesTest, ExNextNeedsAnExaminedDirectoryAndCreateDirItsParent)
{
    std::ofstream(tmp / "sys" / "file") << "x";
    std::filesystem::create_directories(tmp / "sys" / "dir");
    uint8 zero[FIB68_RECORD_SIZE] = {};
    ArenaBlock fib(IExec, zero, sizeof zero), file(IExec, "SYS:file"), dir(IExec, "SYS:dir"),
        deep(IExec, "SYS:none/new");
    const uint32 fileLock = Call(kLock, file.addr(), static_cast<uint32>(SHARED_LOCK));
    const uint32 dirLock = Call(kLock, dir.addr(), static_cast<uint32>(SHARED_LOCK));
    ASSERT_NE(fileLock, 0u);
    ASSERT_NE(dirLock, 0u);
    EXPECT_EQ(Call(kExamine, fileLock, fib.addr()), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(Call(kExNext, fileLock, fib.addr()), static_cast<uint32>(DOSFALSE));
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_OBJECT_WRONG_TYPE));
    EXPECT_TRUE(sys->misuses().Take().empty());
    EXPECT_EQ(Call(kExNext, 1, fib.addr()), static_cast<uint32>(DOSFALSE)) << "no lock at all";
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_INVALID_LOCK));
    EXPECT_EQ(Call(kExNext, dirLock, fib.addr()), static_cast<uint32>(DOSFALSE));
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_NO_MORE_ENTRIES));
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{"ExNext of a lock not Examined first"});
    Call(kUnLock, fileLock);
    Call(kUnLock, dirLock);

    EXPECT_EQ(Call(kCreateDir, deep.addr()), 0u);
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_DIR_NOT_FOUND));
    ArenaBlock root(IExec, "SYS:");
    EXPECT_EQ(Call(kCreateDir, root.addr()), 0u) << "a volume's root is there already";
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_OBJECT_EXISTS));
    EXPECT_FALSE(std::filesystem::exists(tmp / "sys" / "none"));
}

/* Info of a volume as its file system counts it: the blocks in 32 bits, a
 * volume too large for them counted in blocks twice as large as often as it
 * takes; a read-only one write protected; one whose figures cannot be had is
 * not found. RAM: counts the blocks its files take, one to every 512 bytes
 * begun. */
TEST_F(DosEntriesTest, InfoCountsAVolumesBlocksIn32BitsAndRamItsFiles)
{
    uint8 zero[INFODATA68_SIZE] = {};
    ArenaBlock info(IExec, zero, sizeof zero), sysName(IExec, "SYS:"), ramName(IExec, "RAM:"), a(IExec, "RAM:a"),
        b(IExec, "RAM:b"), bytes(IExec, std::string(1000, 'x').c_str());
    const uint32 sysLock = Call(kLock, sysName.addr(), static_cast<uint32>(SHARED_LOCK));
    ASSERT_NE(sysLock, 0u);
    auto be = [&](uint32 at) { return ReadBE32(info.p + at); };
    struct Case {
        const char* what;
        int (*figures)(const char*, struct statvfs*);
        uint32 result, state, blocks, used, bytesPerBlock;
    } const cases[] = {
        {"6 GiB blocks of 4 KiB, 2 GiB free",
         [](const char*, struct statvfs* v) {
             *v = {};
             v->f_frsize = 4096;
             v->f_blocks = 0x180000000ull;
             v->f_bfree = 0x80000000ull;
             return 0;
         },
         static_cast<uint32>(DOSTRUE), ID_VALIDATED, 0x60000000u, 0x40000000u, 16384},
        {"just 32 bits, read-only, no block size",
         [](const char*, struct statvfs* v) {
             *v = {};
             v->f_blocks = 0x7FFFFFFFull;
             v->f_bfree = 0x7FFFFFFEull;
             v->f_flag = ST_RDONLY;
             return 0;
         },
         static_cast<uint32>(DOSTRUE), ID_WRITE_PROTECTED, 0x7FFFFFFFu, 1, 512},
        {"no figures", [](const char*, struct statvfs*) { return -1; }, static_cast<uint32>(DOSFALSE), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sys->priv().statVolume = c.figures;
        std::memset(info.p, 0xEE, sizeof zero);
        EXPECT_EQ(Call(kInfo, sysLock, info.addr()), c.result);
        if (c.result != static_cast<uint32>(DOSTRUE)) {
            EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_OBJECT_NOT_FOUND));
            continue;
        }
        EXPECT_EQ(be(INFODATA68_DISKSTATE), c.state);
        EXPECT_EQ(be(INFODATA68_NUMBLOCKS), c.blocks);
        EXPECT_EQ(be(INFODATA68_NUMBLOCKSUSED), c.used);
        EXPECT_EQ(be(INFODATA68_BYTESPERBLOCK), c.bytesPerBlock);
        EXPECT_EQ(be(INFODATA68_DISKTYPE), static_cast<uint32>(ID_DOS_DISK));
        EXPECT_EQ(be(INFODATA68_NUMSOFTERRORS), 0u) << "the rest cleared";
    }
    Call(kUnLock, sysLock);

    for (const auto& [name, length] : {std::pair{&a, 1000u}, {&b, 512u}}) {
        const uint32 fh = Call(kOpen, name->addr(), MODE_NEWFILE);
        ASSERT_NE(fh, 0u);
        ASSERT_EQ(Call(kWrite, fh, bytes.addr(), length), length);
        Call(kClose, fh);
    }
    const uint32 ramLock = Call(kLock, ramName.addr(), static_cast<uint32>(SHARED_LOCK));
    ASSERT_NE(ramLock, 0u);
    EXPECT_EQ(Call(kInfo, ramLock, info.addr()), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(be(INFODATA68_NUMBLOCKS), 3u);
    EXPECT_EQ(be(INFODATA68_NUMBLOCKSUSED), 3u);
    EXPECT_EQ(be(INFODATA68_BYTESPERBLOCK), 512u);
    EXPECT_EQ(be(INFODATA68_DISKSTATE), static_cast<uint32>(ID_VALIDATED));
    Call(kUnLock, ramLock);
}

/* ExamineFH and SetFileSize (from the end, and from where the handle is)
 * count what was written and not yet flushed; CreateDir of a name taken on RAM: refuses
 * it as on a disk. */
TEST_F(DosEntriesTest, SetFileSizeCountsWhatWasWrittenAndCreateDirRefusesATakenName)
{
    ArenaBlock name(IExec, "SYS:sized"), text(IExec, "abcdefgh"), ram(IExec, "RAM:made");
    const uint32 fh = Call(kOpen, name.addr(), MODE_NEWFILE);
    ASSERT_NE(fh, 0u);
    ASSERT_EQ(Call(kWrite, fh, text.addr(), 8), 8u);
    EXPECT_EQ(Call(kSetFileSize, fh, static_cast<uint32>(-2), static_cast<uint32>(OFFSET_END)), 6u);
    EXPECT_EQ(Call(kSetFileSize, fh, static_cast<uint32>(-1), static_cast<uint32>(OFFSET_CURRENT)), 5u)
        << "the handle was moved back to the new end";
    ASSERT_EQ(Call(kWrite, fh, text.addr(), 2), 2u);
    uint8 none[FIB68_RECORD_SIZE] = {};
    ArenaBlock fib(IExec, none, sizeof none);
    EXPECT_EQ(Call(kExamineFH, fh, fib.addr()), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(ReadBE32(fib.p + FIB68_SIZE), 7u) << "ExamineFH counts what was written too";
    EXPECT_EQ(Call(kClose, fh), static_cast<uint32>(DOSTRUE));
    std::ifstream in(tmp / "sys" / "sized");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abcdeab");

    // A size before the start is a seek error, one past 32 bits or one the
    // handle cannot write a full disk, as a write fault is.
    const uint32 again = Call(kOpen, name.addr(), MODE_OLDFILE);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(Call(kSetFileSize, again, static_cast<uint32>(-1), static_cast<uint32>(OFFSET_BEGINNING)), static_cast<uint32>(-1));
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_SEEK_ERROR));
    EXPECT_EQ(Call(kSetFileSize, again, 0x7FFFFFFF, static_cast<uint32>(OFFSET_END)), static_cast<uint32>(-1));
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_DISK_FULL));
    Call(kClose, again);
    std::filesystem::permissions(tmp / "sys" / "sized", std::filesystem::perms::owner_read);
    const uint32 readOnly = Call(kOpen, name.addr(), MODE_OLDFILE);
    ASSERT_NE(readOnly, 0u);
    EXPECT_EQ(Call(kSetFileSize, readOnly, 0, static_cast<uint32>(OFFSET_BEGINNING)), static_cast<uint32>(-1));
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_DISK_FULL));
    Call(kClose, readOnly);
    EXPECT_EQ(std::filesystem::file_size(tmp / "sys" / "sized"), 7u);

    // A comment of 79 characters is kept, one of 80 too big.
    ArenaBlock fits(IExec, std::string(79, 'c').c_str()), big(IExec, std::string(80, 'c').c_str());
    EXPECT_EQ(Call(kSetComment, name.addr(), fits.addr()), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(Call(kSetComment, name.addr(), big.addr()), static_cast<uint32>(DOSFALSE));
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_COMMENT_TOO_BIG));

    const uint32 made = Call(kCreateDir, ram.addr());
    ASSERT_NE(made, 0u);
    EXPECT_EQ(Call(kCreateDir, ram.addr()), 0u);
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_OBJECT_EXISTS));
    Call(kUnLock, made);
}

/* The smaller entries' results as C runtimes count on them: lock 0 is the
 * root of SYS:, a lock DupLock does not know is refused, UnGetC gives back
 * the character it is given, local variables are each their own by name,
 * and a value of no length is read nowhere. */
TEST_F(DosEntriesTest, LockZeroUnGetCAndVariablesGiveThePlatformsResults)
{
    uint8 zero[64] = {};
    ArenaBlock buf(IExec, zero, sizeof zero), name(IExec, "SYS:ungot"), one(IExec, "one"), two(IExec, "two"),
        v1(IExec, "1st"), v2(IExec, "2nd");
    std::memset(buf.p, 'k', 4);
    ArenaBlock header(IExec, "x");
    EXPECT_EQ(Call4(kFault, ERROR_OBJECT_NOT_FOUND, header.addr(), buf.addr(), 0), 0u) << "no room: nothing written";
    EXPECT_EQ(buf.p[0], 'k');
    EXPECT_EQ(Call(kNameFromLock, 0, buf.addr(), sizeof zero), static_cast<uint32>(DOSTRUE));
    EXPECT_STREQ(reinterpret_cast<const char*>(buf.p), "SYS:");
    Call(kSetIoErr, 0);
    EXPECT_EQ(Call(kDupLock, 12345), 0u);
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_INVALID_LOCK));
    EXPECT_EQ(Call(kDupLock, 0), 0u) << "0 for 0";
    EXPECT_EQ(Call(kFGetC, 12344), static_cast<uint32>(-1)) << "no file";
    EXPECT_EQ(Call(kFGets, 12344, buf.addr(), sizeof zero), 0u) << "no file";
    uint8 none[FIB68_RECORD_SIZE] = {};
    ArenaBlock fib(IExec, none, sizeof none);
    Call(kSetIoErr, 0);
    EXPECT_EQ(Call(kExamine, 12344, fib.addr()), static_cast<uint32>(DOSFALSE));
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_INVALID_LOCK));
    // A file of before 1978 is of day 0.
    std::ofstream(tmp / "sys" / "old") << "x";
    const struct timespec epoch[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / "sys" / "old").c_str(), epoch, 0), 0);
    ArenaBlock oldName(IExec, "SYS:old");
    const uint32 oldLock = Call(kLock, oldName.addr(), static_cast<uint32>(SHARED_LOCK));
    ASSERT_NE(oldLock, 0u);
    EXPECT_EQ(Call(kExamine, oldLock, fib.addr()), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(ReadBE32(fib.p + FIB68_DATE), 0u);
    Call(kUnLock, oldLock);

    std::ofstream(tmp / "sys" / "ungot") << "abc";
    const uint32 fh = Call(kOpen, name.addr(), MODE_OLDFILE);
    ASSERT_NE(fh, 0u);
    EXPECT_EQ(Call(kWaitForChar, fh, 0), static_cast<uint32>(DOSTRUE)) << "a file with a character to read";
    EXPECT_EQ(Call(kFGets, fh, buf.addr(), 0), 0u) << "no room at all";
    EXPECT_EQ(Call(kFGetC, fh), static_cast<uint32>('a'));
    EXPECT_EQ(Call(kUnGetC, fh, 'Q'), static_cast<uint32>('Q'));
    EXPECT_EQ(Call(kFGetC, fh), static_cast<uint32>('Q'));
    EXPECT_EQ(Call(kFGetC, fh), static_cast<uint32>('b'));
    EXPECT_EQ(Call(kFGetC, fh), static_cast<uint32>('c'));
    EXPECT_EQ(Call(kWaitForChar, fh, 0), static_cast<uint32>(DOSFALSE)) << "at its end";
    Call(kClose, fh);

    EXPECT_EQ(Call4(kSetVar, one.addr(), v1.addr(), static_cast<uint32>(-1), 0), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(Call4(kSetVar, two.addr(), v2.addr(), static_cast<uint32>(-1), 0), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(Call4(kGetVar, one.addr(), buf.addr(), sizeof zero, 0), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(buf.p), "1st");
    const uint32 arenaEnd = static_cast<uint32>(sys->arena().base() + sys->arena().size());
    EXPECT_EQ(Call4(kSetVar, two.addr(), arenaEnd, 0, 0), static_cast<uint32>(DOSTRUE)) << "no byte of it read";
    EXPECT_EQ(Call4(kGetVar, two.addr(), buf.addr(), sizeof zero, 0), 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(buf.p), "");
    EXPECT_EQ(Call4(kGetVar, one.addr(), buf.addr(), sizeof zero, 0), 3u) << "the other kept";
    // The host's thread keeps its variables past the system: none left for the next.
    EXPECT_EQ(Call(kDeleteVar, one.addr(), 0), static_cast<uint32>(DOSTRUE));
    EXPECT_EQ(Call(kDeleteVar, two.addr(), 0), static_cast<uint32>(DOSTRUE));
}

/* Flush gives up what UnGetC gave back and puts the file's place where the
 * reads had it: after a read that followed a write, the character is there
 * to read again; after a write that followed the read, the place stays
 * after what was written. Each access notes which way the handle went. */
TEST_F(DosEntriesTest, FlushAfterUnGetCKnowsWhetherTheLastAccessReadOrWrote)
{
    ArenaBlock name(IExec, "SYS:turns"), two(IExec, "XY"), one(IExec, "Z"), byte(IExec, "?");
    const auto write = [&](uint32 fh) { Call(kWrite, fh, two.addr(), 2); };
    const auto putc = [&](uint32 fh) { Call(kFPutC, fh, 'Z'); };
    const auto getc = [&](uint32 fh) { Call(kFGetC, fh); };
    const auto fread = [&](uint32 fh) { Call4(kFRead, fh, byte.addr(), 1, 1); };
    const auto read = [&](uint32 fh) { Call(kRead, fh, byte.addr(), 1); };
    const auto unget = [&](uint32 fh) { Call(kUnGetC, fh, static_cast<uint32>(-1)); };
    struct Case {
        const char* what;
        std::vector<std::function<void(uint32)>> steps;
        uint32 place; // after Flush
    } const cases[] = {
        {"a write, FRead, UnGetC", {write, fread, unget}, 2},
        {"a write, FGetC, UnGetC", {write, getc, unget}, 2},
        {"FGetC, a write, Read, UnGetC", {getc, write, read, unget}, 3},
        {"FGetC, UnGetC, a write", {getc, unget, write}, 3},
        {"FGetC, UnGetC, FPutC", {getc, unget, putc}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(tmp / "sys" / "turns") << "abcdef";
        const uint32 fh = Call(kOpen, name.addr(), MODE_READWRITE);
        ASSERT_NE(fh, 0u);
        for (const auto& step : c.steps)
            step(fh);
        EXPECT_EQ(Call(kFlush, fh), static_cast<uint32>(DOSTRUE));
        EXPECT_EQ(Call(kSeek, fh, 0, static_cast<uint32>(OFFSET_CURRENT)), c.place);
        Call(kClose, fh);
    }
}

/* A command of its own process (SYS_Asynch) is not run here: SystemTagList
 * says so rather than run it as if it were to be waited for. */
TEST_F(DosEntriesTest, SystemTagListRefusesACommandOfItsOwnProcess)
{
    const uint32 tags[] = {SYS_Asynch, 1, TAG_DONE, 0};
    uint8 bytes[sizeof tags];
    for (std::size_t i = 0; i < std::size(tags); ++i)
        PutBE32(bytes + 4 * i, tags[i]);
    ArenaBlock tagList(IExec, bytes, sizeof bytes), command(IExec, "nosuch");
    EXPECT_EQ(Call(kSystemTagList, command.addr(), tagList.addr()), static_cast<uint32>(-1));
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_NOT_IMPLEMENTED));
}

/* A stream's handle is named "*", as the console is, on any descriptor (0
 * too); one on no descriptor is NIL:. */
TEST_F(DosEntriesTest, AStreamIsNamedAsTheConsoleOnAnyDescriptor)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int stdinWas = ::dup(0);
    ASSERT_EQ(::dup2(fds[0], 0), 0);
    uint8 zero[64] = {};
    ArenaBlock name(IExec, zero, sizeof zero);
    struct Case {
        int fd;
        const char* named;
    } const cases[] = {{0, "*"}, {fds[1], "*"}, {-1, "NIL:"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fd);
        const BPTR h = host::StreamFile68K(*sys, c.fd, nullptr);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(Call(kNameFromFH, static_cast<uint32>(h), name.addr(), sizeof zero), static_cast<uint32>(DOSFALSE))
            << "a stream is no file of a volume";
        EXPECT_STREQ(reinterpret_cast<const char*>(name.p), c.named);
        EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_OBJECT_WRONG_TYPE));
        // ExamineFH gives what the descriptor says: a file of its name, of today.
        uint8 none[FIB68_RECORD_SIZE];
        std::memset(none, 0xEE, sizeof none);
        ArenaBlock fib(IExec, none, sizeof none);
        EXPECT_EQ(Call(kExamineFH, static_cast<uint32>(h), fib.addr()), static_cast<uint32>(DOSTRUE));
        EXPECT_EQ(ReadBE32(fib.p + FIB68_SIZE), 0u) << "the rest cleared";
        EXPECT_EQ(ReadBE32(fib.p + FIB68_PROTECTION), 0u);
        EXPECT_STREQ(reinterpret_cast<const char*>(fib.p + FIB68_FILENAME), c.named);
        EXPECT_GT(static_cast<int32>(ReadBE32(fib.p + FIB68_DATE)), 17000) << "a day of this century";
        Call(kSetIoErr, 0);
        EXPECT_EQ(Call(kDupLockFromFH, static_cast<uint32>(h)), 0u);
        EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_OBJECT_WRONG_TYPE));
        Call(kSetIoErr, 0);
        EXPECT_EQ(Call(kParentOfFH, static_cast<uint32>(h)), 0u);
        EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_OBJECT_WRONG_TYPE));
        EXPECT_EQ(Call(kClose, static_cast<uint32>(h)), static_cast<uint32>(DOSTRUE));
    }
    ::dup2(stdinWas, 0);
    ::close(stdinWas);
    ::close(fds[0]);
    ::close(fds[1]);
}

/* A stream that cannot be made is no handle, and its duplicate descriptor
 * is closed again: none is left open. */
TEST_F(DosEntriesTest, AStreamThatCannotBeMadeLeavesNoDescriptor)
{
    auto descriptors = [] {
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    };
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::size_t before = descriptors();
    for (int fd : {fds[1], -1}) {
        SCOPED_TRACE(fd);
        sys->faults().FailNth("StreamFile", 1);
        EXPECT_EQ(host::StreamFile68K(*sys, fd, nullptr), 0u);
        EXPECT_EQ(descriptors(), before);
        EXPECT_EQ(sys->counts().Get(host::Res::Files), 0);
    }
    const int closed = ::dup(fds[0]);
    ::close(closed);
    EXPECT_EQ(host::StreamFile68K(*sys, closed, nullptr), 0u) << "no such descriptor";
    ::close(fds[0]);
    ::close(fds[1]);
}

/* Out of memory, MatchFirst, MatchNext, ReadArgs and AllocDosObject give
 * ERROR_NO_FREE_STORE and keep nothing: the directory's lock MatchFirst took
 * is given back, and what ReadArgs had made. */
TEST_F(DosEntriesTest, OutOfMemoryMatchFirstAndAllocDosObjectKeepNothing)
{
    uint8 zero[ANCHOR68_SIZE + 64] = {};
    ArenaBlock anchor(IExec, zero, sizeof zero), pattern(IExec, "SYS:#?");
    const long locks = sys->counts().Get(host::Res::Locks);
    sys->faults().FailNth("AllocVec", 1);
    EXPECT_EQ(Call(kMatchFirst, pattern.addr(), anchor.addr()), static_cast<uint32>(ERROR_NO_FREE_STORE));
    EXPECT_EQ(sys->counts().Get(host::Res::Locks), locks) << "the directory's lock given back";
    EXPECT_EQ(ReadBE32(anchor.p + ANCHOR68_LAST), 0u);
    Call(kMatchEnd, anchor.addr()); // nothing to end
    EXPECT_TRUE(sys->misuses().Take().empty());

    // Into a directory MatchNext gave (APF_DODIR): its lock given back too.
    std::filesystem::create_directories(tmp / "sys" / "inner");
    ASSERT_EQ(Call(kMatchFirst, pattern.addr(), anchor.addr()), 0u);
    while (static_cast<int32>(ReadBE32(anchor.p + ANCHOR68_INFO + FIB68_DIRENTRYTYPE)) <= 0)
        ASSERT_EQ(Call(kMatchNext, anchor.addr()), 0u) << "a directory comes";
    const long matching = sys->counts().Get(host::Res::Locks);
    anchor.p[ANCHOR68_FLAGS] |= APF_DODIR;
    sys->faults().FailNth("AllocVec", 1);
    EXPECT_EQ(Call(kMatchNext, anchor.addr()), static_cast<uint32>(ERROR_NO_FREE_STORE));
    EXPECT_EQ(sys->counts().Get(host::Res::Locks), matching);
    Call(kMatchEnd, anchor.addr());
    EXPECT_EQ(sys->counts().Get(host::Res::Locks), locks);

    // FreeArgs gives back the values' block once: a second FreeArgs of the
    // program's own RDArgs finds nothing to give back.
    ArenaBlock source(IExec, "word\n"), oneItem(IExec, "NAME");
    uint8 zeroArray[4] = {};
    ArenaBlock slot(IExec, zeroArray, sizeof zeroArray);
    const uint32 own = Call(kAllocDosObject, DOS_RDARGS, 0);
    ASSERT_NE(own, 0u);
    PutBE32(host::From68K(own) + RDARGS68_SOURCE + CSOURCE68_BUFFER, source.addr());
    PutBE32(host::From68K(own) + RDARGS68_SOURCE + CSOURCE68_LENGTH, 5);
    ASSERT_EQ(Call(kReadArgs, oneItem.addr(), slot.addr(), own), own);
    Call(kFreeArgs, own);
    Call(kFreeArgs, own);
    EXPECT_TRUE(sys->misuses().Take().empty());
    Call(kFreeDosObject, DOS_RDARGS, own);

    // ReadArgs: its values' block, or the RDArgs it makes, not had.
    ArenaBlock templ(IExec, "NAME"), array(IExec, zero, 4);
    const long blocks = sys->counts().Get(host::Res::ArenaBlocks);
    for (unsigned long nth : {1ul, 2ul}) {
        SCOPED_TRACE(nth);
        sys->faults().FailNth("AllocVec", nth);
        EXPECT_EQ(Call(kReadArgs, templ.addr(), array.addr(), 0), 0u);
        EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_NO_FREE_STORE));
        EXPECT_EQ(sys->counts().Get(host::Res::ArenaBlocks), blocks);
    }
    const uint32 rd = Call(kReadArgs, templ.addr(), array.addr(), 0);
    ASSERT_NE(rd, 0u);
    Call(kFreeArgs, rd);
    EXPECT_EQ(sys->counts().Get(host::Res::ArenaBlocks), blocks);

#ifdef QV_M68K_DIR
    // LoadSeg of a program there is no memory for.
    std::filesystem::copy_file(std::filesystem::path(QV_M68K_DIR) / "process.68k", tmp / "sys" / "prog");
    ArenaBlock prog(IExec, "SYS:prog");
    Call(kSetIoErr, 0);
    sys->faults().FailNth("AllocVec", 1);
    EXPECT_EQ(Call(kLoadSeg, prog.addr()), 0u);
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_NO_FREE_STORE));
    EXPECT_EQ(sys->counts().Get(host::Res::Segments), 0);
    const uint32 seg = Call(kLoadSeg, prog.addr());
    ASSERT_NE(seg, 0u);
    Call(kUnLoadSeg, seg);
#endif

    sys->faults().FailNth("AllocVec", 1);
    EXPECT_EQ(Call(kAllocDosObject, DOS_FIB, 0), 0u);
    EXPECT_EQ(Call(kIoErr, 0), static_cast<uint32>(ERROR_NO_FREE_STORE));
    const uint32 fib = Call(kAllocDosObject, DOS_FIB, 0);
    ASSERT_NE(fib, 0u);
    Call(kFreeDosObject, DOS_FIB, fib);
    EXPECT_TRUE(sys->misuses().Take().empty());
}

TEST_F(DosEntriesTest, TheClockIsWrittenBigEndianAndPointersOutside68KMemoryAreRefused)
{
    uint8 zero[12] = {};
    ArenaBlock date(IExec, zero, sizeof zero), name(IExec, "SYS:x"), buf(IExec, zero, sizeof zero);
    struct DateStamp now;
    LibHandle<DOSIFace> idos(IExec, "dos.library", 0);
    idos->DateStamp(&now);
    EXPECT_EQ(Call(kDateStamp, date.addr()), date.addr());
    auto be = [&](int i) { return static_cast<int32>(ReadBE32(date.p + 4 * i)); };
    EXPECT_GE(be(0), now.ds_Days);
    EXPECT_LE(be(0), now.ds_Days + 1);
    EXPECT_GE(be(1), 0);
    EXPECT_LT(be(1), 24 * 60);
    EXPECT_GE(be(2), 0);
    EXPECT_LT(be(2), 60 * TICKS_PER_SECOND);
    // The minute of the day and its ticks are the host's local time.
    const auto minuteNow = [] {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return local.tm_hour * 60 + local.tm_min;
    };
    for (int tries = 0; tries < 3; ++tries) {
        const int before = minuteNow();
        Call(kDateStamp, date.addr());
        if (minuteNow() == before) {
            EXPECT_EQ(be(1), before);
            break;
        }
    }

    const uint32 arenaEnd = static_cast<uint32>(sys->arena().base() + sys->arena().size());
    struct Bad {
        const char* what;
        int k;
        uint32 d1, d2, d3, faultAt;
    } bad[] = {
        {"Open, name nowhere", kOpen, 0x00001000, MODE_OLDFILE, 0, 0x00001000},
        {"Read into nowhere", kRead, 1, 0x00001000, 16, 0x00001000},
        {"Read past the arena's end", kRead, 1, arenaEnd - 8, 16, arenaEnd - 8},
        {"Write from NULL", kWrite, 1, 0, 4, 0},
        {"DateStamp nowhere", kDateStamp, 0xFFFFFFF8, 0, 0, 0xFFFFFFF8},
        {"DoPkt, not given", kDoPkt, 0, 0, 0, emul::View68K(*sys, dos) - 240},
    };
    {
        SCOPED_TRACE("FWrite from nowhere");
        uint32 regs[REG68K_COUNT] = {};
        regs[REG68K_D0] = 0xDEADBEEF;
        regs[REG68K_D1] = 1;
        regs[REG68K_D2] = 0x00001000;
        regs[REG68K_D3] = 4;
        regs[REG68K_D4] = 2;
        emul::Fault fault;
        EXPECT_FALSE(emul::Call68K(*sys, dos, kFWrite, regs, &fault));
        EXPECT_EQ(fault.address, 0x00001000u) << fault.what;
    }
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        emul::Fault fault;
        EXPECT_EQ(Call(b.k, b.d1, b.d2, b.d3, &fault), 0xDEADBEEFu) << "nothing was called";
        EXPECT_EQ(fault.address, b.faultAt) << fault.what;
    }
    emul::Fault fault;
    Call(kDoPkt, 0, 0, 0, &fault);
    EXPECT_EQ(fault.what, "dos.library has no entry -240 for 68K programs");
    EXPECT_EQ(sys->counts().Get(host::Res::Files), 0);
}

} // namespace
