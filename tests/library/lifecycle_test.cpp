/* The library's life cycle, driven through the system as clients and the
 * system drive it: OpenLibrary, CloseLibrary, RemLibrary, and the command entry. */
#include "SystemFixture.h"

#include <system/host.h>

#include <cstring>
#include <dlfcn.h>
#include <exec/emulation.h>

namespace {

// Loads and opens quorvgui.library through the real OpenLibrary path and checks from outside what
// that did: the base's own fields, the system's resource counts and call trace, and the dynamic
// loader's view of the module file. Opening at count 0 brings in the system libraries and the last
// close lets them go, but the module itself stays until an expunge. So a test normally ends with
// CloseLibrary for each open and then RemLibrary, unless an expunge already requested has unloaded
// the module at the last close.
struct LibraryTest : SystemTest {
    struct Library* Open() { return IExec->OpenLibrary("quorvgui.library", 1); }
    // Asks the dynamic loader, not the system's library list, so it also notices a module that
    // stays mapped after its base has gone.
    bool ModuleMapped()
    {
        // RTLD_NOLOAD gives a handle only if the file is already mapped, so asking never loads it.
        // A handle that is given counts as one more reference, and without the dlclose below the
        // probe itself would keep the module mapped.
        void* h = dlopen((std::string(QV_LIBS_DIR) + "/quorvgui.library").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h)
            dlclose(h);
        return h != nullptr;
    }
    // The number is system-wide, so tests take it before the step under test and compare
    // differences.
    long Count(host::Res r) { return sys->counts().Get(r); }
};

// Follows the counts through two opens and two closes. Only the step from count 0 to 1 opens the
// system libraries, and only the step from 1 to 0 closes them.
TEST_F(LibraryTest, FirstOpenLoadsTheModuleAndOpensTheFourSystemLibraries)
{
    // Both baselines must be read before Open, which already changes them.
    long libs0 = Count(host::Res::Libraries), ifaces0 = Count(host::Res::Interfaces);
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_STREQ(lib->lib_Node.ln_Name, "quorvgui.library");
    EXPECT_EQ(lib->lib_Version, 1);
    EXPECT_EQ(lib->lib_Revision, 10);
    EXPECT_STREQ(static_cast<const char*>(lib->lib_IdString), "quorvgui 1.10 (14.5.2005)\r\n");
    EXPECT_EQ(lib->lib_Node.ln_Type, NT_LIBRARY);
    EXPECT_EQ(lib->lib_OpenCnt, 1);
    EXPECT_TRUE(ModuleMapped());
    // The client's open, and the library's own four with their interfaces.
    EXPECT_EQ(Count(host::Res::Libraries) - libs0, 5);
    // Four and not five: OpenLibrary alone obtains no interface of quorvgui.library for the
    // client.
    EXPECT_EQ(Count(host::Res::Interfaces) - ifaces0, 4);

    struct Library* again = Open();
    EXPECT_EQ(again, lib);
    EXPECT_EQ(lib->lib_OpenCnt, 2);
    // The five from before plus this client's own open of quorvgui.library.
    EXPECT_EQ(Count(host::Res::Libraries) - libs0, 6) << "a second Open opens nothing more";
    EXPECT_EQ(Count(host::Res::Interfaces) - ifaces0, 4);

    // Both pointers are the same base, but each open needs its own close. The base stays valid
    // after the second one, which is why RemLibrary can still be given it further down.
    IExec->CloseLibrary(again);
    IExec->CloseLibrary(lib);
    EXPECT_EQ(Count(host::Res::Libraries), libs0);
    EXPECT_EQ(Count(host::Res::Interfaces), ifaces0);
    // Still loaded until the system asks for the memory.
    EXPECT_TRUE(ModuleMapped());
    IExec->RemLibrary(lib);
    EXPECT_FALSE(ModuleMapped());
}

// Checks where the base lies and how the base, its extension and its two interfaces point to each
// other.
TEST_F(LibraryTest, BaseLivesInTheSharedArenaWithItsExtension)
{
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    // 68K code passes the base in a 32-bit register, so the address has to fit below 4 GiB.
    EXPECT_LT(uint64_t{reinterpret_cast<std::uintptr_t>(lib)}, uint64_t{1} << 32);
    // The jump table lies in front of the base, so the allocation starts lib_NegSize bytes before
    // it. This checks the start of the block, not just the base.
    EXPECT_TRUE(sys->arena().Contains(reinterpret_cast<uint8*>(lib) - lib->lib_NegSize));
    struct ExtendedLibrary* ext = LibExtension(lib);
    ASSERT_NE(ext->ILibrary, nullptr);
    ASSERT_NE(ext->MainIFace, nullptr);
    EXPECT_STREQ(ext->ILibrary->Data.Name, "__library");
    EXPECT_STREQ(ext->MainIFace->Data.Name, "main");
    EXPECT_EQ(ext->ILibrary->Data.LibBase, lib);
    EXPECT_EQ(ext->MainIFace->Data.LibBase, lib);
    // The manager interface: slots 2, 3 and 7 absent, 4-6 present.
    EXPECT_EQ(ext->ILibrary->Data.NumSlots, 8u);
    EXPECT_EQ(ext->ILibrary->Expunge_, nullptr);
    EXPECT_EQ(ext->ILibrary->Clone_, nullptr);
    EXPECT_NE(ext->ILibrary->Open_, nullptr);
    EXPECT_NE(ext->ILibrary->Close_, nullptr);
    EXPECT_NE(ext->ILibrary->LibExpunge_, nullptr);
    EXPECT_EQ(ext->ILibrary->GetInterface_, nullptr);
    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
}

// Obtain and Release return the count as it was before they changed it. With a count of 1, Obtain
// returns 1 and leaves 2, then Release returns 2 and leaves 1.
TEST_F(LibraryTest, SharedObtainAndReleaseReturnTheCountBefore)
{
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    struct Interface* main = IExec->GetInterface(lib, "main", 1, nullptr);
    ASSERT_NE(main, nullptr);
    uint32 before = main->Data.RefCount;
    EXPECT_EQ(main->Obtain(), before);
    EXPECT_EQ(main->Release(), before + 1);
    EXPECT_EQ(main->Data.RefCount, before);
    EXPECT_EQ(IExec->GetInterface(lib, "main", 2, nullptr), nullptr) << "no version 2";
    EXPECT_EQ(IExec->GetInterface(lib, "other", 1, nullptr), nullptr);

    // Both interfaces count on their own, through the same two functions.
    struct Interface* mgr = reinterpret_cast<struct Interface*>(LibExtension(lib)->ILibrary);
    // The same function serves both interfaces, so it has to count on the interface it is called
    // with. A count shared by the library would show up in main's RefCount below.
    EXPECT_EQ(mgr->Obtain_, main->Obtain_);
    uint32 mgrBefore = mgr->Data.RefCount;
    mgr->Obtain();
    EXPECT_EQ(mgr->Data.RefCount, mgrBefore + 1);
    EXPECT_EQ(main->Data.RefCount, before);
    mgr->Release();

    IExec->DropInterface(main);
    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
}

/* Which system libraries are open: the counts of every library the system has. */
long OpenCount(ExecIFace* exec, const char* name)
{
    // Version 0 accepts whatever version is there, so a null result means the library could not be
    // opened at all.
    struct Library* l = exec->OpenLibrary(name, 0);
    if (!l)
        return -1;
    // Leaves out the probe's own open: a library that others hold open twice reads 3 here and
    // gives 2.
    long n = l->lib_OpenCnt - 1;
    exec->CloseLibrary(l);
    return n;
}

TEST_F(LibraryTest, MissingUtilityFailsTheFirstOpenAndClosesTheOthersUntilItIsThere)
{
    const char* sysLibs[] = {"dos.library", "graphics.library", "intuition.library"};
    long before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = OpenCount(IExec, sysLibs[i]);
    // Read after the OpenCount calls above, which go through OpenLibrary too, and compared before
    // the ones below. That leaves five calls: the test's own and the library's four.
    long opensBefore = sys->faults().Calls("OpenLibrary");
    sys->faults().SetLibraryMissing("utility.library", true);
    EXPECT_EQ(Open(), nullptr);
    // All four were tried, three were opened, and all three are closed again.
    EXPECT_EQ(sys->faults().Calls("OpenLibrary") - opensBefore, 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(OpenCount(IExec, sysLibs[i]), before[i]) << sysLibs[i];

    sys->faults().SetLibraryMissing("utility.library", false);
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->lib_OpenCnt, 1) << "the failed open left the count at 0";
    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
}

// Goes through two failures for each library: one version below the minimum, then a good library
// whose main interface cannot be had.
TEST_F(LibraryTest, EachMissingOrTooOldSystemLibraryFailsTheFirstOpen)
{
    for (const char* name : {"dos.library", "graphics.library", "intuition.library", "utility.library"}) {
        SCOPED_TRACE(name);
        sys->faults().SetLibraryVersion(name, 35);
        EXPECT_EQ(Open(), nullptr);
        // Setting 0 lifts the override. Without that, the next Open would fail on the version
        // again and never get as far as the interface.
        sys->faults().SetLibraryVersion(name, 0);
        sys->faults().FailNth(std::string("GetInterface:") + name, 1);
        EXPECT_EQ(Open(), nullptr) << "no main interface";
        sys->faults().Clear(std::string("GetInterface:") + name);
    }
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
}

/* Whichever system library is missing, the first Open still tries every one of
 * the four, and closes again the three that it opened. */
TEST_F(LibraryTest, AFailingSystemLibraryDoesNotStopTheOthersBeingTried)
{
    const char* sysLibs[] = {"dos.library", "graphics.library", "intuition.library", "utility.library"};
    for (const char* missing : sysLibs) {
        SCOPED_TRACE(missing);
        // The counters keep running from one round to the next, so each round needs its own
        // starting values.
        unsigned long tried[4];
        for (int i = 0; i < 4; ++i)
            tried[i] = sys->faults().Calls(std::string("OpenLibrary:") + sysLibs[i]);
        sys->faults().SetLibraryMissing(missing, true);
        sys->EnableTrace(true);
        EXPECT_EQ(Open(), nullptr);
        std::vector<std::string> trace = sys->TakeTrace();
        sys->EnableTrace(false);
        sys->faults().SetLibraryMissing(missing, false);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(sys->faults().Calls(std::string("OpenLibrary:") + sysLibs[i]) - tried[i], 1u) << sysLibs[i];
        // A refused open leaves no entry in the trace, so neither the missing library nor
        // quorvgui.library itself is counted here. The call counters above do see the refused
        // attempt: four tried, three opened.
        int opened = 0, closed = 0;
        for (const std::string& e : trace) {
            // rfind with position 0 matches only at the start of the entry, so it works as a
            // prefix test.
            opened += e.rfind("OpenLibrary ", 0) == 0;
            closed += e.rfind("CloseLibrary ", 0) == 0;
        }
        EXPECT_EQ(opened, 3);
        EXPECT_EQ(closed, 3);
    }
    // A count of 1 shows that none of the four failed opens left anything behind in lib_OpenCnt.
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->lib_OpenCnt, 1);
    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
}

/* Version 36 is the oldest each system library may be: exactly 36 will do. */
TEST_F(LibraryTest, SystemLibrariesAtExactlyTheMinimumVersionWillDo)
{
    const char* sysLibs[] = {"dos.library", "graphics.library", "intuition.library", "utility.library"};
    // Together with the test that sets 35 and expects failure, this pins the limit from both
    // sides.
    for (const char* name : sysLibs)
        sys->faults().SetLibraryVersion(name, 36);
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->lib_OpenCnt, 1);
    IExec->CloseLibrary(lib);
    for (const char* name : sysLibs)
        sys->faults().SetLibraryVersion(name, 0);
    IExec->RemLibrary(lib);
}

/* The library holds one reference on the Exec interface from its init until
 * its expunge: taken once per load, given back when the base goes. */
TEST_F(LibraryTest, TheLoadedLibraryHoldsOneReferenceOnExec)
{
    struct Interface* exec = reinterpret_cast<struct Interface*>(IExec);
    uint32 before = exec->Data.RefCount;
    // The second load shows that the reference is taken afresh and given back again, not just kept
    // from the first.
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        struct Library* lib = Open();
        ASSERT_NE(lib, nullptr);
        EXPECT_EQ(exec->Data.RefCount, before + 1) << "taken by the init function";
        struct Library* again = Open();
        EXPECT_EQ(exec->Data.RefCount, before + 1) << "not per Open";
        IExec->CloseLibrary(again);
        IExec->CloseLibrary(lib);
        EXPECT_EQ(exec->Data.RefCount, before + 1) << "held while loaded, open or not";
        IExec->RemLibrary(lib);
        EXPECT_EQ(exec->Data.RefCount, before) << "dropped by the expunge";
    }
}

// Compares whole traces, so an extra, missing or reordered call fails the test as well. Each
// interface is dropped before the library it came from is closed.
TEST_F(LibraryTest, SystemLibrariesOpenInOrderAndCloseInReverse)
{
    sys->EnableTrace(true);
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    // The client's own open comes last because its entry appears once it has succeeded, after the
    // four opens made inside it. On the way down its close comes first.
    std::vector<std::string> opened = {
        "OpenLibrary dos.library",          "GetInterface dos.library",
        "OpenLibrary graphics.library",     "GetInterface graphics.library",
        "OpenLibrary intuition.library",    "GetInterface intuition.library",
        "OpenLibrary utility.library",      "GetInterface utility.library",
        "OpenLibrary quorvgui.library",
    };
    // TakeTrace also empties the trace, so each comparison sees only what happened since the one
    // before.
    EXPECT_EQ(sys->TakeTrace(), opened);
    IExec->CloseLibrary(lib);
    std::vector<std::string> closed = {
        "CloseLibrary quorvgui.library",
        "DropInterface utility.library",   "CloseLibrary utility.library",
        "DropInterface intuition.library", "CloseLibrary intuition.library",
        "DropInterface graphics.library",  "CloseLibrary graphics.library",
        "DropInterface dos.library",       "CloseLibrary dos.library",
    };
    EXPECT_EQ(sys->TakeTrace(), closed);

    // A failing first Open closes what it opened in the same order.
    sys->faults().SetLibraryMissing("utility.library", true);
    // The module is still loaded at count 0, so this is a first open again and goes through the
    // system libraries anew. The refused utility.library and the failed open itself leave no
    // entries.
    EXPECT_EQ(Open(), nullptr);
    std::vector<std::string> failed = {
        "OpenLibrary dos.library",         "GetInterface dos.library",
        "OpenLibrary graphics.library",    "GetInterface graphics.library",
        "OpenLibrary intuition.library",   "GetInterface intuition.library",
        "DropInterface intuition.library", "CloseLibrary intuition.library",
        "DropInterface graphics.library",  "CloseLibrary graphics.library",
        "DropInterface dos.library",       "CloseLibrary dos.library",
    };
    EXPECT_EQ(sys->TakeTrace(), failed);
    sys->faults().SetLibraryMissing("utility.library", false);
    IExec->RemLibrary(lib);
}

/* Drives the manager interface directly, as the system does, to see what Close
 * and Expunge hand back. The library is loaded (and left at count 0) first. */
TEST_F(LibraryTest, DeferredExpungeAtCountTwoHappensAtTheLastClose)
{
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    IExec->CloseLibrary(lib);
    struct LibraryManagerInterface* mgr = LibExtension(lib)->ILibrary;

    // Exec calls a library's open, close and expunge functions with task switching forbidden, so a
    // test that calls them directly has to do the same.
    IExec->Forbid();
    EXPECT_EQ(mgr->Open(0), lib);
    EXPECT_EQ(mgr->Open(0), lib);
    // At count 2 the request is only noted in LIBF_DELEXP, and null tells the caller there is
    // nothing to unload yet.
    EXPECT_EQ(mgr->LibExpunge(), nullptr);
    EXPECT_TRUE(lib->lib_Flags & LIBF_DELEXP);
    EXPECT_EQ(mgr->Close(), nullptr) << "first Close";
    EXPECT_EQ(sys->FindLibrary("quorvgui.library"), lib);
    // Takes the count from 1 to 0 with the expunge pending, so the base is freed inside this call.
    // From here on lib must not be dereferenced.
    APTR seg = mgr->Close();
    IExec->Permit();
    EXPECT_NE(seg, nullptr) << "the second Close expunges and hands back the segment list";
    EXPECT_EQ(sys->FindLibrary("quorvgui.library"), nullptr) << "the base is gone";
    // CloseLibrary would unload the segment list by itself. Having called the manager directly,
    // the test holds the list and must unload it, or the module stays mapped.
    host::UnLoadSeg(*sys, reinterpret_cast<BPTR>(seg));
    EXPECT_FALSE(ModuleMapped());
}

TEST_F(LibraryTest, DeferredExpungeThroughTheSystemUnloadsAtTheLastCloseLibrary)
{
    struct Library* a = Open();
    struct Library* b = Open();
    ASSERT_NE(a, nullptr);
    // The count is 2 here, so RemLibrary only sets the flag. The first close below leaves 1 and
    // the module mapped; the second reaches 0 and unloads it without another RemLibrary.
    IExec->RemLibrary(a);
    EXPECT_TRUE(a->lib_Flags & LIBF_DELEXP);
    IExec->CloseLibrary(b);
    EXPECT_TRUE(ModuleMapped());
    IExec->CloseLibrary(a);
    EXPECT_FALSE(ModuleMapped());
    // A fresh load starts from a zeroed library and works again.
    struct Library* c = Open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->lib_OpenCnt, 1);
    IExec->CloseLibrary(c);
    IExec->RemLibrary(c);
}

TEST_F(LibraryTest, AnOpenBetweenExpungeRequestAndLastCloseCancelsTheExpunge)
{
    struct Library* a = Open();
    ASSERT_NE(a, nullptr);
    IExec->RemLibrary(a); // count 1: deferred
    EXPECT_TRUE(a->lib_Flags & LIBF_DELEXP);
    // A new open clears the flag set above, so the two closes below take the count from 2 to 0
    // without an expunge.
    struct Library* b = Open();
    EXPECT_FALSE(a->lib_Flags & LIBF_DELEXP);
    IExec->CloseLibrary(b);
    IExec->CloseLibrary(a);
    EXPECT_TRUE(ModuleMapped()) << "the library stays loaded after the last Close";
    struct Library* again = Open();
    EXPECT_EQ(again, a) << "the same base, still on the system's list";
    IExec->CloseLibrary(again);
    // The earlier request was cancelled, so it takes a new one, now at count 0, to unload the
    // module.
    IExec->RemLibrary(again);
    EXPECT_FALSE(ModuleMapped());
}

TEST_F(LibraryTest, ExpungeAtCountZeroReturnsTheSegmentListAtOnce)
{
    struct Library* a = Open();
    ASSERT_NE(a, nullptr);
    IExec->CloseLibrary(a);
    struct LibraryManagerInterface* mgr = LibExtension(a)->ILibrary;
    IExec->Forbid();
    // With nobody holding the library open there is nothing to wait for: the base goes during this
    // call, and the list returned is the test's to unload.
    APTR seg = mgr->LibExpunge();
    IExec->Permit();
    EXPECT_NE(seg, nullptr);
    EXPECT_EQ(sys->FindLibrary("quorvgui.library"), nullptr);
    host::UnLoadSeg(*sys, reinterpret_cast<BPTR>(seg));
    EXPECT_FALSE(ModuleMapped());
}

TEST_F(LibraryTest, ACloseAtCountZeroChangesNothingAndTheNextOpenOpensTheSystemLibraries)
{
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    IExec->CloseLibrary(lib);
    struct LibraryManagerInterface* mgr = LibExtension(lib)->ILibrary;
    IExec->Forbid();
    // The count in Exec's struct Library is unsigned, so taking 1 from 0 would wrap to a large
    // number. The next Open would then not look like the first and would skip the system
    // libraries.
    EXPECT_EQ(mgr->Close(), nullptr) << "a Close nobody opened for";
    IExec->Permit();
    EXPECT_EQ(lib->lib_OpenCnt, 0);
    EXPECT_EQ(sys->FindLibrary("quorvgui.library"), lib);

    long libs0 = Count(host::Res::Libraries), ifaces0 = Count(host::Res::Interfaces);
    ASSERT_EQ(Open(), lib);
    EXPECT_EQ(lib->lib_OpenCnt, 1);
    EXPECT_EQ(Count(host::Res::Libraries) - libs0, 5) << "the first opener opens the four system libraries";
    EXPECT_EQ(Count(host::Res::Interfaces) - ifaces0, 4);
    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
    EXPECT_FALSE(ModuleMapped());
}

TEST_F(LibraryTest, StartingTheFileAsACommandGivesMinusOne)
{
    EXPECT_EQ(sys->RunCommand(std::string(QV_LIBS_DIR) + "/quorvgui.library"), -1);
    // No library base is opened on this path, so there is nothing to give to RemLibrary; the
    // command run itself has to leave the module unmapped.
    EXPECT_FALSE(ModuleMapped());
}

TEST_F(LibraryTest, LoadsFreshEachTime)
{
    // Two full load/unload cycles: the second load must not see the first one's
    // state (the library-wide Exec handle, the base).
    for (int round = 0; round < 2; ++round) {
        struct Library* lib = Open();
        ASSERT_NE(lib, nullptr) << "round " << round;
        EXPECT_EQ(lib->lib_OpenCnt, 1);
        IExec->CloseLibrary(lib);
        IExec->RemLibrary(lib);
        // If the module stayed mapped, the next round would find the old static data instead of a
        // fresh load.
        EXPECT_FALSE(ModuleMapped());
    }
}

// Calls the library as 68K code would: finds each stub through the jump table before the base,
// then runs it with a 68K register set.
TEST_F(LibraryTest, SixtyEightKEntriesOneToFourThroughTheJumpTable)
{
    struct Library* lib = Open();
    ASSERT_NE(lib, nullptr);
    ASSERT_GE(lib->lib_NegSize, 4 * LIB_VECTSIZE);
    auto* base = reinterpret_cast<uint8*>(lib);
    auto stubOf = [&](int k) {
        // Entry k lies k vectors below the base. With 6-byte vectors, entry 1 is at base - 6 and
        // entry 4 at base - 24.
        uint8* j = base - k * LIB_VECTSIZE;
        // A vector is a two-byte jump opcode followed by a four-byte target, both big-endian. They
        // are put together byte by byte so that the host's own byte order does not matter.
        EXPECT_EQ((j[0] << 8) | j[1], JMP_ABS_L) << "entry " << k;
        return host::ReadBE32(j + 2);
    };
    uint32 regs[REG68K_COUNT] = {};
    // 68K library calls pass the library base in A6.
    regs[REG68K_A6] = static_cast<uint32>(reinterpret_cast<std::uintptr_t>(lib));

    // Entry 1 opens whatever version D0 asks for.
    regs[REG68K_D0] = 0xFFFFFFFF;
    IExec->Forbid();
    sys->DispatchTrap(stubOf(1), regs);
    IExec->Permit();
    EXPECT_EQ(regs[REG68K_D0], static_cast<uint32>(reinterpret_cast<std::uintptr_t>(lib)));
    EXPECT_EQ(lib->lib_OpenCnt, 2);

    // Entries 3 and 4 do nothing and give 0.
    for (int k : {3, 4}) {
        // A value other than 0, so that the 0 found afterwards must have been written by the
        // entry.
        regs[REG68K_D0] = 1234;
        sys->DispatchTrap(stubOf(k), regs);
        EXPECT_EQ(regs[REG68K_D0], 0u);
        EXPECT_EQ(lib->lib_OpenCnt, 2);
        // Entry 3 is the expunge vector in the standard 68K order. The flag staying clear shows
        // that a request made this way is not even noted for later.
        EXPECT_FALSE(lib->lib_Flags & LIBF_DELEXP);
    }

    // Entry 2 closes.
    IExec->Forbid();
    // Undoes the open made through entry 1, taking the count from 2 to 1. The open from the start
    // of the test still holds the library and is closed the normal way below.
    sys->DispatchTrap(stubOf(2), regs);
    IExec->Permit();
    EXPECT_EQ(regs[REG68K_D0], 0u);
    EXPECT_EQ(lib->lib_OpenCnt, 1);

    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
}

} // namespace
