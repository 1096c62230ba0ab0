/* The library manager as clients see it: OpenLibrary by name and version,
 * interfaces, and the library faults tests use to stand in for a poorer system. */
#include "SystemFixture.h"

#include <cstring>
#include <string>
#include <interfaces/dos.h>

namespace {

using host::Res;

// Each test takes a reading of a counter first and checks the difference, so whatever the system
// already holds open does not matter. Opens and closes are paired within a test, and a fault that
// is set by name is lifted again before the test ends, so that later opens in it see the library
// as it was.
struct LibraryManagerTest : SystemTest {
    long Count(Res r) { return sys->counts().Get(r); }
    /* Opens and closes at once: whether an open of name at version succeeds. */
    bool Opens(const char* name, uint32 version)
    {
        struct Library* lib = IExec->OpenLibrary(name, version);
        if (lib)
            IExec->CloseLibrary(lib);
        // After the close the pointer is only compared with null, not followed.
        return lib != nullptr;
    }
};

TEST_F(LibraryManagerTest, OpenLibraryByNameAndLowestVersion)
{
    // The dos.library rows bracket the version: 53 opens and 54 does not, so the number asked for
    // is a minimum that the library's own version must reach. Version 0 accepts whatever is there.
    struct Case {
        const char* name;
        uint32 version;
        bool opens;
    } const cases[] = {
        {"exec.library", 0, true},      {"exec.library", 53, true},
        {"dos.library", 36, true},      {"dos.library", 53, true},
        {"dos.library", 54, false},     {"utility.library", 1000, false},
        {"nosuch.library", 0, false},   {"", 0, false},
        {"DOS.library", 0, false},      // names are exact
    };
    long libs = Count(Res::Libraries);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.version));
        struct Library* lib = IExec->OpenLibrary(c.name, c.version);
        EXPECT_EQ(lib != nullptr, c.opens);
        if (lib) {
            EXPECT_EQ(Count(Res::Libraries) - libs, 1);
            EXPECT_STREQ(lib->lib_Node.ln_Name, c.name);
            EXPECT_GE(lib->lib_Version, c.version);
            IExec->CloseLibrary(lib);
        }
        // Reached on both paths: after the close of a library that opened, and straight after a
        // refusal, which must not have counted anything.
        EXPECT_EQ(Count(Res::Libraries), libs);
    }
    // A null name cannot be a row of the table, since the trace builds a std::string from the
    // name.
    EXPECT_EQ(IExec->OpenLibrary(nullptr, 0), nullptr);
}

TEST_F(LibraryManagerTest, EachHostLibraryShowsItsNameVersionAndInterfaces)
{
    struct Case {
        const char* name;
        int pri; // its node's priority, from the resident tag
    } const cases[] = {
        {"gadtools.library", 0}, {"icon.library", -50}, {"intuition.library", 10}, {"utility.library", 103},
        {"workbench.library", -60}, {"window.class", 0}, {"listbrowser.gadget", 0}, {"exec.library", 126},
        {"dos.library", 0}, {"graphics.library", 65},
    };
    for (const auto& [name, pri] : cases) {
        SCOPED_TRACE(name);
        struct Library* lib = IExec->OpenLibrary(name, 53);
        // Fatal, because the checks below read through lib.
        ASSERT_NE(lib, nullptr);
        EXPECT_EQ(lib->lib_Version, 53);
        EXPECT_EQ(lib->lib_Node.ln_Pri, pri);
        std::string id = name;
        // Only ".library", 8 characters, is cut off: "gadtools.library" gives "gadtools 53.1
        // (host)", while "window.class" keeps its suffix.
        if (id.ends_with(".library"))
            id.resize(id.size() - 8);
        EXPECT_STREQ(static_cast<const char*>(lib->lib_IdString), (id + " 53.1 (host)\r\n").c_str());
        struct Interface* main = IExec->GetInterface(lib, "main", 1, nullptr);
        EXPECT_NE(main, nullptr);
        struct Interface* manager = IExec->GetInterface(lib, "__library", 1, nullptr);
        EXPECT_NE(manager, nullptr);
        // The interfaces go back before their library is closed. A null one is skipped, as the
        // checks above let the test go on after a failure.
        for (struct Interface* i : {main, manager})
            if (i)
                IExec->DropInterface(i);
        IExec->CloseLibrary(lib);
    }
}

TEST_F(LibraryManagerTest, OpensOfOneLibraryAreCountedOnIt)
{
    struct Library* a = IExec->OpenLibrary("dos.library", 0);
    struct Library* b = IExec->OpenLibrary("dos.library", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "one base for all its clients";
    // Holds the opens of both a and b. Closing b must take off exactly one, and the base can still
    // be read because a keeps it open.
    uint16 both = a->lib_OpenCnt;
    IExec->CloseLibrary(b);
    EXPECT_EQ(a->lib_OpenCnt, both - 1);
    IExec->CloseLibrary(a);
    IExec->CloseLibrary(nullptr);
}

TEST_F(LibraryManagerTest, GetInterfaceAndDropInterfaceAreCounted)
{
    struct Library* lib = IExec->OpenLibrary("dos.library", 36);
    ASSERT_NE(lib, nullptr);
    long ifaces = Count(Res::Interfaces);
    struct Interface* i1 = IExec->GetInterface(lib, "main", 1, nullptr);
    struct Interface* i2 = IExec->GetInterface(lib, "main", 1, nullptr);
    ASSERT_NE(i1, nullptr);
    // Both calls give the same pointer, yet each one counts, so two drops are owed.
    EXPECT_EQ(i1, i2);
    EXPECT_EQ(i1->Data.LibBase, lib);
    EXPECT_STREQ(i1->Data.Name, "main");
    EXPECT_EQ(Count(Res::Interfaces) - ifaces, 2);
    // Read with both references held; the refused requests below must leave it alone.
    uint32 refs = i1->Data.RefCount;

    EXPECT_EQ(IExec->GetInterface(lib, "main", 2, nullptr), nullptr) << "no version 2";
    EXPECT_EQ(IExec->GetInterface(lib, "nosuch", 1, nullptr), nullptr);
    EXPECT_EQ(IExec->GetInterface(lib, nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(IExec->GetInterface(nullptr, "main", 1, nullptr), nullptr);
    EXPECT_EQ(Count(Res::Interfaces) - ifaces, 2);
    EXPECT_EQ(i1->Data.RefCount, refs);

    // The interface is usable as the library's own.
    auto* dos = reinterpret_cast<DOSIFace*>(i1);
    EXPECT_STREQ(dos->FilePart("ENV:dir/file"), "file");

    // Lowers the count read through i1, since i2 is the same interface.
    IExec->DropInterface(i2);
    EXPECT_EQ(i1->Data.RefCount, refs - 1);
    IExec->DropInterface(i1);
    IExec->DropInterface(nullptr);
    EXPECT_EQ(Count(Res::Interfaces), ifaces);
    IExec->CloseLibrary(lib);
}

TEST_F(LibraryManagerTest, ALibraryMadeMissingOrOlderDoesNotOpen)
{
    sys->faults().SetLibraryMissing("dos.library", true);
    EXPECT_FALSE(Opens("dos.library", 0));
    EXPECT_TRUE(Opens("utility.library", 0)) << "only the one named";
    sys->faults().SetLibraryMissing("dos.library", false);
    EXPECT_TRUE(Opens("dos.library", 0));

    // With the version lowered to 30, a request for 36 is refused and one for 30 succeeds.
    sys->faults().SetLibraryVersion("dos.library", 30);
    EXPECT_FALSE(Opens("dos.library", 36));
    EXPECT_TRUE(Opens("dos.library", 30));
    EXPECT_TRUE(Opens("utility.library", 36));
    // Version 0 lifts the override: 53 opens again.
    sys->faults().SetLibraryVersion("dos.library", 0);
    EXPECT_TRUE(Opens("dos.library", 53));

    // A client opening through its usual helper gets nothing either.
    sys->faults().SetLibraryMissing("utility.library", true);
    {
        LibHandle<DOSIFace> h(IExec, "utility.library", 36);
        EXPECT_EQ(h.lib, nullptr);
        EXPECT_EQ(h.iface, nullptr);
    }
    sys->faults().SetLibraryMissing("utility.library", false);
}

TEST_F(LibraryManagerTest, FailNthOfOneLibraryFailsOnlyThatOpenOfIt)
{
    unsigned long opens = sys->faults().Calls("OpenLibrary");
    // Counting starts here and takes in dos.library only: its first open succeeds, its second
    // fails, its third succeeds, whatever utility.library does in between.
    sys->faults().FailNth("OpenLibrary:dos.library", 2);
    EXPECT_TRUE(Opens("dos.library", 0));
    EXPECT_TRUE(Opens("utility.library", 0)) << "other libraries do not count";
    EXPECT_FALSE(Opens("dos.library", 0));
    EXPECT_TRUE(Opens("utility.library", 0));
    EXPECT_TRUE(Opens("dos.library", 0)) << "it fails once";
    // The running total covers every library and includes the open that failed: three of
    // dos.library and two of utility.library.
    EXPECT_EQ(sys->faults().Calls("OpenLibrary") - opens, 5u);

    struct Library* lib = IExec->OpenLibrary("dos.library", 0);
    ASSERT_NE(lib, nullptr);
    uint16 count = lib->lib_OpenCnt;
    // Without a library name the next open of any library fails. It is set after the open above,
    // which would otherwise use up the failure; that open also keeps the base readable for the
    // count check.
    sys->faults().FailNth("OpenLibrary", 1);
    EXPECT_FALSE(Opens("dos.library", 0));
    EXPECT_EQ(lib->lib_OpenCnt, count) << "a failed open is not counted on the library";
    IExec->CloseLibrary(lib);
}

} // namespace
