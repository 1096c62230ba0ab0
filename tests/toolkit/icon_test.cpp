/* icon.library as programs use it: icon files read by name, their tool types
 * looked up, damaged files refused; driven as a client. */
#include "IconWriter.h"
#include "SystemFixture.h"

#include <interfaces/dos.h>
#include <interfaces/icon.h>
#include <intuition/intuition.h>

#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::IconImage;
using qvtest::IconParts;

// Tests write .info files below tmp, read them back through icon.library and compare the outcome
// as text. Summary turns an object into one line, Read does that and frees the object, and
// DiskObjects reports how many objects are still held, so a test can end by checking that none was
// left behind. The interface pointers are valid between SetUp and TearDown.
struct IconTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        icon.emplace(IExec, "icon.library", 53);
        dos.emplace(IExec, "dos.library", 36);
        // A fatal failure in SetUp makes googletest skip the test body but still run TearDown, so
        // the tests can use IIcon and IDOS without checking them again.
        ASSERT_NE(icon->iface, nullptr);
        ASSERT_NE(dos->iface, nullptr);
        IIcon = icon->iface;
        IDOS = dos->iface;
    }
    void TearDown() override
    {
        // The libraries go in the reverse of the order they were opened, and before the base
        // fixture takes down the system they were opened on.
        dos.reset();
        icon.reset();
        SystemTest::TearDown();
    }
    /* Everything a reader gives, in one comparable line (or "NULL"). */
    static std::string Summary(const struct DiskObject* d)
    {
        // A refused file becomes plain text too, so success and failure compare the same way. It
        // cannot be mistaken for an object's line, which starts with the magic in hex.
        if (!d)
            return "NULL";
        std::ostringstream s;
        // std::hex stays in force until changed, so std::dec must follow the magic or the later
        // numbers would print in hex as well. The type is a byte and would print as a character
        // without int().
        s << std::hex << d->do_Magic << std::dec << ' ' << d->do_Version << ' ' << d->do_GadgetWidth << 'x' << d->do_GadgetHeight << " type "
          << int(d->do_Type) << " at " << d->do_CurrentX << ',' << d->do_CurrentY << " stack " << d->do_StackSize
          << " tool " << (d->do_DefaultTool ? d->do_DefaultTool : "-") << " window "
          << (d->do_ToolWindow ? d->do_ToolWindow : "-") << " types";
        // The array ends at a null pointer, not at an empty string, so an empty entry shows as
        // "[]". An icon without tool types has no array, and its line ends at "types".
        if (d->do_ToolTypes)
            for (STRPTR* t = d->do_ToolTypes; *t; ++t)
                s << " [" << *t << ']';
        return s.str();
    }
    /* Reads name and frees it again: what was read. */
    std::string Read(const char* name)
    {
        struct DiskObject* d = IIcon->GetDiskObject(name);
        // The line is built before the free because the strings it copies belong to the object. A
        // null d goes through both calls, so Read relies on FreeDiskObject accepting null.
        std::string s = Summary(d);
        IIcon->FreeDiskObject(d);
        return s;
    }
    std::vector<std::string> ToolTypes(const struct DiskObject* d)
    {
        std::vector<std::string> v;
        for (STRPTR* t = d->do_ToolTypes; t && *t; ++t)
            v.emplace_back(*t);
        return v;
    }
    long DiskObjects() { return sys->counts().Get("DiskObjects"); }

    // Held as optionals so that they can be made in SetUp, once the system runs, and ended in
    // TearDown; plain members would live on until the fixture's destructor, after the system is
    // down.
    std::optional<LibHandle<IconIFace>> icon;
    std::optional<LibHandle<DOSIFace>> dos;
    IconIFace* IIcon = nullptr;
    DOSIFace* IDOS = nullptr;
};

TEST_F(IconTest, ReadsEveryKeptFieldAndKeepsThemUntilFreed)
{
    IconParts parts;
    parts.type = WBPROJECT;
    parts.width = 52;
    parts.height = 23;
    parts.render = IconImage{37, 19, 3, 4, 2}; // odd widths: rows of three words
    parts.select = IconImage{17, 5, 1, -3, 260};
    parts.defaultTool = "SYS:Utilities/Viewer";
    parts.toolTypes = {"HIDE", "PUBSCREEN=Work", "", "(DONOTWAIT)"};
    parts.toolWindow = "CON:0/0/400/100";
    parts.currentX = 120;
    parts.currentY = -7;
    parts.stackSize = 65536;
    qvtest::WriteIcon(tmp / "sys" / "Viewer.info", parts);

    struct DiskObject* d = IIcon->GetDiskObject("Viewer");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DiskObjects(), 1);
    EXPECT_EQ(d->do_Magic, WB_DISKMAGIC);
    EXPECT_EQ(d->do_Version, WB_DISKVERSION);
    EXPECT_EQ(d->do_GadgetWidth, 52);
    EXPECT_EQ(d->do_GadgetHeight, 23);
    EXPECT_EQ(d->do_Type, WBPROJECT);
    EXPECT_STREQ(d->do_DefaultTool, "SYS:Utilities/Viewer");
    EXPECT_STREQ(d->do_ToolWindow, "CON:0/0/400/100");
    EXPECT_EQ(d->do_CurrentX, 120);
    EXPECT_EQ(d->do_CurrentY, -7);
    EXPECT_EQ(d->do_StackSize, 65536);
    EXPECT_EQ(ToolTypes(d), parts.toolTypes);
    // Each image where the file places it in the gadget, with its size.
    struct {
        const char* which;
        const struct Image* image;
        const IconImage& stored;
    } images[] = {{"render", d->do_GadgetRender, *parts.render},
                  {"select", d->do_SelectRender, *parts.select}};
    for (const auto& im : images) {
        SCOPED_TRACE(im.which);
        ASSERT_NE(im.image, nullptr);
        EXPECT_EQ(im.image->LeftEdge, im.stored.leftEdge);
        EXPECT_EQ(im.image->TopEdge, im.stored.topEdge);
        EXPECT_EQ(im.image->Width, im.stored.width);
        EXPECT_EQ(im.image->Height, im.stored.height);
        EXPECT_EQ(im.image->Depth, im.stored.depth);
    }
    // The file is gone and other icons come and go: the object stands alone.
    fs::remove(tmp / "sys" / "Viewer.info");
    EXPECT_EQ(Read("Viewer"), "NULL");
    qvtest::WriteIcon(tmp / "sys" / "Other.info", IconParts{});
    EXPECT_NE(Read("Other"), "NULL");
    EXPECT_STREQ(IIcon->FindToolType(d->do_ToolTypes, "pubscreen"), "Work");
    IIcon->FreeDiskObject(d);
    IIcon->FreeDiskObject(nullptr);
    EXPECT_EQ(DiskObjects(), 0);
}

TEST_F(IconTest, StoredStringsEndAtTheirLengthOrTheirFirstZero)
{
    IconParts parts;
    parts.defaultTool = "Tool";
    parts.toolTypes = {"A=1", "xyzzy"};
    // The tool types come last in these bytes, so the edits count from the end. The last entry
    // takes 10 bytes, a 4-byte big-endian length and six characters, which puts the low byte of
    // the length at size - 10 + 3.
    std::vector<uint8> b = qvtest::IconBytes(parts);
    // The last entry: length 6, "xyzzy" and its zero. Stored without the zero...
    b[b.size() - 10 + 3] = 5;
    // With the length now 5 and the zero dropped, the file ends right after the last character.
    // The reader has to supply the terminator itself for the entry to read as "xyzzy".
    b.pop_back();
    qvtest::WriteBytes(tmp / "sys" / "a.info", b);
    // Size, type, position and stack are not set by this test but come from the defaults of
    // IconParts; changing those defaults means changing the lines expected here and in the tests
    // below.
    EXPECT_EQ(Read("a"), "e310 1 32x16 type 3 at -2147483648,-2147483648 stack 4096 tool Tool window - types [A=1] [xyzzy]");
    // ... or with a zero inside.
    b[b.size() - 3] = 0;
    // The entry now holds x, y, 0, z, y with its length still 5, so the zero cuts it to "xy".
    qvtest::WriteBytes(tmp / "sys" / "a.info", b);
    EXPECT_EQ(Read("a"), "e310 1 32x16 type 3 at -2147483648,-2147483648 stack 4096 tool Tool window - types [A=1] [xy]");
}

TEST_F(IconTest, FindToolTypeMatchesTheWholeNameWithoutCase)
{
    // "HIDEAWAY=1" and "HID" stand before "Hide" so that a search matching mere prefixes would
    // stop at the wrong entry. The entry with 0xE9 and 0xC9, one Latin-1 letter in its two cases,
    // shows that case is ignored beyond ASCII too.
    CONST_STRPTR types[] = {"HIDEAWAY=1", "HID", "Hide", "PUBSCREEN=Work=2", "CX_PRIORITY=", "\xE9T\xC9=x", nullptr};
    struct Case {
        const char* name;
        const char* value; // nullptr: absent
        int entry;         // where the value lies
    } const cases[] = {
        {"HIDE", "", 2},        {"hide", "", 2},       {"HID", "", 1},        {"HIDEAWAY", "1", 0},
        {"HIDEA", nullptr, 0},  {"HI", nullptr, 0},    {"HIDE=", nullptr, 0}, {"PubScreen", "Work=2", 3},
        {"CX_PRIORITY", "", 4}, {"\xC9T\xE9", "x", 5}, {"ABSENT", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        STRPTR v = IIcon->FindToolType(types, c.name);
        if (!c.value) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, c.value);
        // The value is the tail of its entry, so its address follows from the two lengths.
        // "PUBSCREEN=Work=2" has 16 characters and "Work=2" has 6, giving offset 10, just after
        // the first equals sign. For "Hide" the offset is 4, the entry's own terminator.
        EXPECT_EQ(v, types[c.entry] + std::strlen(types[c.entry]) - std::strlen(c.value)) << "a pointer into the entry";
    }
    // A null array and an array holding just its terminator both mean "not found", so a program
    // may pass do_ToolTypes of an icon that has none.
    EXPECT_EQ(IIcon->FindToolType(nullptr, "HIDE"), nullptr);
    CONST_STRPTR none[] = {nullptr};
    EXPECT_EQ(IIcon->FindToolType(none, "HIDE"), nullptr);
}

TEST_F(IconTest, ImagesOfEveryShapeAreReadPast)
{
    // The summary shows no pixels; what is tested is how many bytes the reader passes over, since
    // the strings lie behind the drawer data and the images. Widths sit around word limits: 16
    // pixels fill one word, 17 need two and 33 need three. An image of 0x0x0 still has its header
    // in the file, while nullopt has nothing.
    struct Case {
        std::optional<IconImage> render, select;
        bool drawer;
        uint32 userData;
        uint8 type;
    } const cases[] = {
        {IconImage{1, 1, 1}, std::nullopt, false, 0, WBTOOL},
        {IconImage{15, 9, 2}, IconImage{15, 9, 2}, false, 0, WBTOOL},
        {IconImage{16, 16, 2}, IconImage{17, 3, 3}, false, 0, WBPROJECT},
        {IconImage{33, 20, 4}, IconImage{64, 64, 8}, false, 0, WBTOOL},
        {IconImage{0, 0, 0}, std::nullopt, false, 0, WBTOOL},
        {std::nullopt, std::nullopt, false, 0, WBTOOL},
        {IconImage{47, 11, 2}, std::nullopt, true, 0, WBDRAWER},
        {IconImage{47, 11, 2}, IconImage{3, 3, 2}, true, 0x80000001, WBDISK}, // the 6 more drawer bytes
        {IconImage{47, 11, 2}, std::nullopt, false, 1, WBTOOL},                // no drawer: no more bytes
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        IconParts parts;
        parts.render = cases[i].render;
        parts.select = cases[i].select;
        parts.drawerData = cases[i].drawer;
        parts.userData = cases[i].userData;
        parts.type = cases[i].type;
        // The same file is rewritten for each case, so the index goes into the strings; an answer
        // left over from the case before would not match.
        parts.defaultTool = "Tool" + std::to_string(i);
        parts.toolTypes = {"N=" + std::to_string(i)};
        parts.toolWindow = "W";
        qvtest::WriteIcon(tmp / "sys" / "a.info", parts);
        EXPECT_EQ(Read("a"), "e310 1 32x16 type " + std::to_string(cases[i].type) +
                                 " at -2147483648,-2147483648 stack 4096 tool Tool" + std::to_string(i) +
                                 " window W types [N=" + std::to_string(i) + "]");
    }
}

TEST_F(IconTest, EveryTruncationGivesNullOrTheWholeObject)
{
    IconParts parts;
    // With drawer data, two images and all the strings present, the cuts below fall inside each
    // kind of part the file can hold.
    parts.render = IconImage{21, 7, 2};
    parts.select = IconImage{21, 7, 2};
    parts.drawerData = true;
    parts.userData = 1;
    parts.defaultTool = "Tool";
    parts.toolTypes = {"A=1", "BEE"};
    parts.toolWindow = "Win";
    std::vector<uint8> bytes = qvtest::IconBytes(parts);
    fs::path file = tmp / "sys" / "t.info";
    qvtest::WriteBytes(file, bytes);
    std::string whole = Read("t");
    ASSERT_NE(whole, "NULL");
    // Shrinking one file in place: every length from the whole down to empty.
    for (std::size_t len = bytes.size(); len-- > 0;) {
        // Cutting drops bytes from the end and leaves the rest as they were. The loop lowers len
        // before its body runs, so the first cut removes one byte and the last leaves an empty
        // file.
        fs::resize_file(file, len);
        std::string got = Read("t");
        // A shortened file may still be accepted, but then it has to give the same line as the
        // whole one; an object with a part missing or altered fails.
        if (got != "NULL") {
            EXPECT_EQ(got, whole) << "length " << len;
        }
    }
    EXPECT_EQ(DiskObjects(), 0);
}

/* Whether the drawer data and the tool window follow is said by a whole long
 * word each, whatever byte of it the pointer the file was saved with has set:
 * a pointer of 0x01000000 counts, and its neighbour's bytes do not. */
TEST_F(IconTest, APartFollowsWhereItsWholePointerIsSet)
{
    for (bool drawer : {true, false}) {
        SCOPED_TRACE(drawer ? "drawer data" : "tool window");
        IconParts parts;
        parts.render = IconImage{16, 4, 1};
        parts.drawerData = drawer;
        parts.type = drawer ? WBDRAWER : WBTOOL;
        parts.toolWindow = "W";
        std::vector<uint8> b = qvtest::IconBytes(parts);
        qvtest::WriteBytes(tmp / "env" / "as.info", b);
        const std::string asWritten = Read("ENV:as");
        ASSERT_NE(asWritten, "NULL");
        const std::size_t at = drawer ? 66 : 70;
        b[at] = 1;
        b[at + 1] = b[at + 2] = b[at + 3] = 0;
        qvtest::WriteBytes(tmp / "env" / "as.info", b);
        EXPECT_EQ(Read("ENV:as"), asWritten);
    }
}

TEST_F(IconTest, DamagedFilesGiveNull)
{
    IconParts parts;
    parts.render = IconImage{16, 4, 1}; // header 78, image 20 + 8
    parts.toolTypes = {"A"};            // then 4 + (4 + 2): the count 10 and the length 6 from the end
    // The file is 116 bytes: the image starts at 78, the count at 106, the length at 110 and "A"
    // with its zero at 114. The cases copy this vector, so damage does not add up.
    const std::vector<uint8> good = qvtest::IconBytes(parts);
    // Numbers in the file are big-endian: 9 is written as 0, 0, 0, 9.
    auto put32 = [](std::vector<uint8>& b, std::size_t at, uint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8>(v >> (24 - 8 * i));
    };
    // The huge counts are multiples of four, so they pass a check for whole words and must be
    // refused for their size. Bytes 53 and 69 end the pointer fields of the header for the default
    // tool and the drawer data; nonzero there means that the part follows. The promised tool then
    // takes the count, 8, as its length with 6 bytes left.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8>&)> damage;
    } const cases[] = {
        {"wrong magic", [](auto& b) { b[0] = 0xE3, b[1] = 0x11; }},
        {"wrong version", [](auto& b) { b[3] = 2; }},
        {"header short", [](auto& b) { b.resize(77); }},
        {"empty", [](auto& b) { b.clear(); }},
        {"tool type length 0x7FFFFFFF", [&](auto& b) { put32(b, b.size() - 6, 0x7FFFFFFF); }},
        {"tool type length 0xFFFFFFFF", [&](auto& b) { put32(b, b.size() - 6, 0xFFFFFFFF); }},
        {"tool type count huge", [&](auto& b) { put32(b, b.size() - 10, 0x7FFFFFFC); }},
        {"tool type count 0xFFFFFFFC", [&](auto& b) { put32(b, b.size() - 10, 0xFFFFFFFC); }},
        {"tool type count zero", [&](auto& b) { put32(b, b.size() - 10, 0); }},
        {"tool type count not in words", [&](auto& b) { put32(b, b.size() - 10, 9); }},
        {"image depth huge", [](auto& b) { b[78 + 8] = 0x7F, b[78 + 9] = 0xFF; }},
        {"image all dimensions huge", [](auto& b) { std::fill(b.begin() + 78 + 4, b.begin() + 78 + 10, 0x7F); }},
        {"image depth negative", [](auto& b) { b[78 + 8] = 0xFF; }},
        {"default tool promised", [](auto& b) { b[53] = 1; }}, // its length is read from the tool types
        {"drawer data promised", [](auto& b) { b[69] = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8> b = good;
        c.damage(b);
        qvtest::WriteBytes(tmp / "env" / "bad.info", b);
        EXPECT_EQ(Read("ENV:bad"), "NULL");
    }
    qvtest::WriteBytes(tmp / "env" / "bad.info", good);
    EXPECT_EQ(Read("ENV:bad"), "e310 1 32x16 type 3 at -2147483648,-2147483648 stack 4096 tool - window - types [A]")
        << "the undamaged file reads";
    EXPECT_EQ(DiskObjects(), 0);
}

TEST_F(IconTest, NamesResolveAsDosResolvesThem)
{
    qvtest::WriteIcon(tmp / "env" / "Prefs" / "Tool.info", {});
    qvtest::WriteIcon(tmp / "sys" / "Drawer" / "Sub" / "Prog.info", {});
    // A dot or two dots are ordinary names to DOS, not steps through the tree, so those paths must
    // fail even if the host's file system would follow them. "Prog.info" fails because the suffix
    // is added once more.
    struct Case {
        const char* name;
        bool found;
    } const cases[] = {
        {"ENV:Prefs/Tool", true}, {"env:PREFS/tool", true}, {"Drawer/Sub/Prog", true}, {"drawer/sub/PROG", true},
        {"Drawer/Sub/Prog.info", false}, {"Drawer/./Sub/Prog", false}, {"Drawer/Sub/../Sub/Prog", false},
        {"NOSUCH:Prog", false}, {"Prog", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.name) != "NULL", c.found) << c.name;
    EXPECT_EQ(IIcon->GetDiskObject(nullptr), nullptr);

    // Relative to the calling task's current directory.
    BPTR lock = IDOS->Lock("SYS:drawer/sub", SHARED_LOCK);
    ASSERT_NE(lock, 0u);
    BPTR old = IDOS->CurrentDir(lock);
    EXPECT_NE(Read("Prog"), "NULL");
    // A leading slash goes up to the parent: from Sub to Drawer, then down into Sub again.
    EXPECT_NE(Read("/Sub/prog"), "NULL");
    EXPECT_EQ(Read("Drawer/Sub/Prog"), "NULL");
    EXPECT_NE(Read("ENV:Prefs/Tool"), "NULL") << "a volume name is not relative";
    // The old directory is put back before the lock is released, because the task must not be left
    // with a current directory whose lock is gone.
    IDOS->CurrentDir(old);
    IDOS->UnLock(lock);
    EXPECT_EQ(Read("Prog"), "NULL");
}

TEST_F(IconTest, FaultsGiveNullAndLeaveNothing)
{
    IconParts parts;
    parts.toolTypes = {"HIDE"};
    qvtest::WriteIcon(tmp / "sys" / "f.info", parts);
    for (const char* kind : {"GetDiskObject", "AllocVec"}) {
        SCOPED_TRACE(kind);
        // The next use of the named kind fails, once: first the library call as a whole, then a
        // memory allocation made while it runs. Read below then finds the fault used up.
        sys->faults().FailNth(kind, 1);
        EXPECT_EQ(IIcon->GetDiskObject("f"), nullptr);
        EXPECT_NE(Read("f"), "NULL") << "the next call succeeds";
    }
    EXPECT_EQ(DiskObjects(), 0);
}

/* Icons as the real system makes them: two images, Workbench start-up tool
 * types, a colour chunk after the classic data. Our own are written here; the
 * ones made on the real system are read too where they lie beside the project. */
TEST_F(IconTest, IconsAsMadeOnTheRealSystemRead)
{
    struct Expect {
        const char* name;
        uint8 type;
        int width, height;
        std::vector<std::string> toolTypes;
        const char* defaultTool; // nullptr: none
        const char* key;         // a tool type looked up, and its value
        const char* value;
    };
    struct Set {
        fs::path dir;
        std::vector<Expect> icons;
    };
    const fs::path own = tmp / "own";
    qvtest::WriteSampleIcons(own);
    std::vector<Set> sets = {
        {own,
         {{"QuorvStartup", WBTOOL, 64, 64, {"WBSTARTUP=yes"}, nullptr, "wbstartup", "yes"},
          {"chart", WBPROJECT, 64, 23, {"FILETYPE=ILBM"}, "Display", "FILETYPE", "ILBM"},
          {"notes", WBPROJECT, 48, 30, {}, "Editor:Editor", nullptr, nullptr}}},
    };
    if (fs::is_directory(QV_ICON_FIXTURES))
        sets.push_back({QV_ICON_FIXTURES,
                        {{"DoWBStartup", WBTOOL, 64, 64, {"WBSTARTUP=yes"}, nullptr, "wbstartup", "yes"},
                         {"gauge", WBPROJECT, 64, 24, {"FILETYPE=ILBM"}, "Display", "FILETYPE", "ILBM"},
                         {"index", WBPROJECT, 48, 30, {}, "PageStream2:PageStream2", nullptr, nullptr}}});
    for (const Set& set : sets) {
        SCOPED_TRACE(set.dir.string());
        // The assign is moved to the directory of this set, so the same "ICONS:" prefix reaches
        // both sets without their paths appearing in a name.
        sys->SetAssign("ICONS", set.dir);
        for (const Expect& e : set.icons) {
            SCOPED_TRACE(e.name);
            struct DiskObject* d = IIcon->GetDiskObject((std::string("ICONS:") + e.name).c_str());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->do_Type, e.type);
            EXPECT_EQ(d->do_GadgetWidth, e.width);
            EXPECT_EQ(d->do_GadgetHeight, e.height);
            // An icon without tool types must give a null array, not an array that holds just a
            // terminator; ToolTypes would return an empty vector for both, so the pointer itself
            // is checked.
            if (e.toolTypes.empty()) {
                EXPECT_EQ(d->do_ToolTypes, nullptr);
            } else {
                EXPECT_EQ(ToolTypes(d), e.toolTypes);
            }
            if (e.defaultTool) {
                EXPECT_STREQ(d->do_DefaultTool, e.defaultTool);
            } else {
                EXPECT_EQ(d->do_DefaultTool, nullptr);
            }
            if (e.key) {
                EXPECT_STREQ(IIcon->FindToolType(d->do_ToolTypes, e.key), e.value);
            }
            IIcon->FreeDiskObject(d);
        }
        // Cut short anywhere, including inside the colour images after the classic data.
        for (const Expect& e : set.icons) {
            SCOPED_TRACE(std::string(e.name) + " cut short");
            // The cuts are made on a copy, which leaves the set as it was, and the copy lies where
            // a bare name finds it.
            fs::path copy = tmp / "sys" / (std::string(e.name) + ".info");
            fs::copy_file(set.dir / (std::string(e.name) + ".info"), copy, fs::copy_options::overwrite_existing);
            // copy_file takes the permissions along, so the copy of a read-only file could not be
            // resized without this.
            fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
            std::string whole = Read(e.name);
            ASSERT_NE(whole, "NULL");
            // Cuts within the trailing colour data may still give the whole object, as the summary
            // shows nothing of it. The size is read once, before the first cut.
            for (auto len = fs::file_size(copy); len-- > 0;) {
                fs::resize_file(copy, len);
                std::string got = Read(e.name);
                if (got != "NULL") {
                    ASSERT_EQ(got, whole) << "length " << len;
                }
            }
        }
    }
    EXPECT_EQ(DiskObjects(), 0);
}

} // namespace
