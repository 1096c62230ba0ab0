/* The settings: defaults from the screen, and the settings file read and written. */
#include "SystemFixture.h"

#include "clients/GuiState.h"
#include "library/GuiLibrary.h"

#include <intuition/intuition.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

/* What library.cpp and the GUI code define for the module. */
struct GuiState gui;
// Set only while a test runs: SetUp points both at the fixture's interfaces and TearDown puts them
// back to null. The fixture has an IExec member of its own, so the global needs the leading colons
// there.
struct ExecIFace* IExec = NULL;
struct DOSIFace* IDOS = NULL;

namespace {

using Bytes = std::vector<uint8>;

/* The record as the file sees it, field by field. */
struct Fields {
    // The font name pointer is left out, since an address cannot be compared with the file;
    // ExpectNameIntact checks the name.
    uint16 size, version, ySize;
    uint8 style, fontFlags;
    uint16 left, top, width, height, position, maxLines;
    uint32 flags, mask;
    bool operator==(const Fields&) const = default;
};

// GoogleTest finds this by its name and prints it when a comparison fails. Numbers are in hex, and
// the bytes are cast to int because a stream would write a uint8 as a character.
void PrintTo(const Fields& f, std::ostream* os)
{
    *os << std::hex << "{size " << f.size << " version " << f.version << " font " << f.ySize << "/"
        << int(f.style) << "/" << int(f.fontFlags) << " box " << f.left << "," << f.top << " "
        << f.width << "x" << f.height << " position " << f.position << " maxLines " << f.maxLines
        << " flags " << f.flags << " mask " << f.mask << "}";
}

Fields Of(const struct GuiPrefs& p)
{
    // The order has to follow the members of Fields, as the values are matched by position alone.
    return {p.size,     p.version, p.font.ta_YSize, p.font.ta_Style, p.font.ta_Flags,
            p.left,     p.top,     p.width,         p.height,        p.position,
            p.maxLines, p.flags,   p.unknownMask};
}

const char kScreenName[] = "screenfont.font";
const char kFileName[] = "mono8.font"; // 10 characters: the 44-byte file

/* SetDefaultPrefs with the fixture's screen, gui zeroed before. */
const Fields kDefaults = {0, 0, 13, FSF_BOLD, FPF_DISKFONT, 0, 0, 535, 160, 2, 200, 0x1E, 0xFFFFFFE0};

/* A record as this system writes it; most bytes differ from the defaults. */
const Fields kStored = {32,    1,     0x0911, FSF_ITALIC, FPF_ROMFONT | FPF_DESIGNED, 0x0123, 0x0145,
                        0x0345, 0x0111, 1,     0x03E8,     0x0B,                       0xFFFFFFE0};

// High byte first on every CPU, and higher bits of v are dropped, which Put32 relies on for its
// low half.
void Put16(Bytes& b, size_t at, uint32 v)
{
    b[at] = uint8(v >> 8);
    b[at + 1] = uint8(v);
}

void Put32(Bytes& b, size_t at, uint32 v)
{
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v);
}

/* The 32 record bytes, the pointer slot zero. */
Bytes Image(const Fields& f)
{
    // Bytes 4 to 7, between version and font height, are the pointer slot and stay zero.
    Bytes b(32, 0);
    Put16(b, 0, f.size);
    Put16(b, 2, f.version);
    Put16(b, 8, f.ySize);
    b[10] = f.style;
    b[11] = f.fontFlags;
    Put16(b, 12, f.left);
    Put16(b, 14, f.top);
    Put16(b, 16, f.width);
    Put16(b, 18, f.height);
    Put16(b, 20, f.position);
    Put16(b, 22, f.maxLines);
    Put32(b, 24, f.flags);
    Put32(b, 28, f.mask);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length counts the closing zero: "mono8.font" gives 11, then 10 characters, then 0, so 12
// bytes in all. A name over 254 characters would not fit the length byte.
Bytes Name(const std::string& s) // length byte, name, zero
{
    Bytes b(s.begin(), s.end());
    b.insert(b.begin(), uint8(s.size() + 1));
    b.push_back(0);
    return b;
}

Bytes Cut(Bytes b, size_t n)
{
    // Only ever shortens; without the min, resize would pad a short file with zeros.
    b.resize(std::min(n, b.size()));
    return b;
}

template <class F> Fields With(Fields f, F change)
{
    // f is a copy, so the constant it came from stays as it is.
    change(f);
    return f;
}

// Gives each test a screen with a known font and a fresh gui. A test typically writes a file under
// env, calls Reset and LoadPrefs, then compares the record through Of and the name through
// ExpectNameIntact; the save tests fill gui, call SavePrefs and read the bytes back from the host
// directory.
struct PrefsTest : SystemTest {
    void SetUp() override
    {
        // Comes first, because the base fixture provides the IExec used from here on.
        SystemTest::SetUp();
        ::IExec = SystemTest::IExec;
        dosBase = IExec->OpenLibrary("dos.library", 36);
        ASSERT_NE(dosBase, nullptr);
        ::IDOS = reinterpret_cast<struct DOSIFace*>(IExec->GetInterface(dosBase, "main", 1, nullptr));
        ASSERT_NE(::IDOS, nullptr);
        // The same height, style and flags as in kDefaults, which expects them taken over from the
        // screen.
        screenFont = {const_cast<STRPTR>(kScreenName), 13, FSF_BOLD, FPF_DISKFONT};
        screen.Font = &screenFont;
        Reset();
    }

    void TearDown() override
    {
        // TearDown runs even when an ASSERT stopped SetUp halfway, so either pointer may still be
        // null. The interface goes before its library, and both before the base fixture.
        if (::IDOS)
            IExec->DropInterface(reinterpret_cast<struct Interface*>(::IDOS));
        if (dosBase)
            IExec->CloseLibrary(dosBase);
        ::IDOS = NULL;
        ::IExec = NULL;
        SystemTest::TearDown();
    }

    /* A fresh library state with the defaults set; the font name buffer and what
     * follows it hold a pattern, so a missing zero or an overrun shows. */
    void Reset()
    {
        gui = GuiState{};
        // The patterns have to be laid before SetDefaultPrefs writes the name, or they would cover
        // it.
        std::memset(gui.fontName, 'x', sizeof gui.fontName);
        std::memset(gui.classLibs, 0xA5, sizeof gui.classLibs);
        SetDefaultPrefs(&screen);
    }

    std::filesystem::path Host(const char* file) { return tmp / "env" / file; }

    void WriteEnvFile(const Bytes& b)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before LoadPrefs opens it. An earlier file is replaced.
        std::ofstream(Host("quorvgui_ra.prefs"), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }

    Bytes ReadFile(const std::filesystem::path& p)
    {
        // A missing file reads as no bytes, so callers see it in the size or the comparison.
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    /* The name is terminated inside its buffer and nothing after it was written. */
    void ExpectNameIntact(const std::string& name)
    {
        // Has to stop here on a missing zero, as the string built on the next line would read past
        // the buffer.
        ASSERT_LT(strnlen(gui.fontName, sizeof gui.fontName), sizeof gui.fontName);
        EXPECT_EQ(std::string(gui.fontName), name);
        EXPECT_EQ(gui.prefs.font.ta_Name, gui.fontName);
        const uint8* after = reinterpret_cast<const uint8*>(gui.classLibs);
        EXPECT_TRUE(std::all_of(after, after + sizeof gui.classLibs, [](uint8 c) { return c == 0xA5; }));
    }

    struct Library* dosBase = nullptr;
    struct TextAttr screenFont{};
    struct Screen screen{};
};

TEST_F(PrefsTest, DefaultsComeFromTheScreenWithoutAFile)
{
    gui.prefs.size = 77; // belong to the file: SetDefaultPrefs leaves them
    gui.prefs.version = 5;
    SetDefaultPrefs(&screen);
    // With no file to open, this must leave the defaults and even the two odd values alone.
    LoadPrefs();

    EXPECT_EQ(Of(gui.prefs), With(kDefaults, [](Fields& f) { f.size = 77, f.version = 5; }));
    ExpectNameIntact(kScreenName);
    EXPECT_NE(gui.prefs.font.ta_Name, screenFont.ta_Name) << "a copy of its own, not the screen's";
}

TEST_F(PrefsTest, ScreenFontNameIsCopiedCutTo254)
{
    // Lengths on both sides of the limit: 253 and 254 are kept whole, 255 and 300 both come out as
    // 254 characters.
    for (size_t len : {0, 10, 253, 254, 255, 300}) {
        SCOPED_TRACE(len);
        std::string name(len, 'f');
        screenFont.ta_Name = name.data();
        Reset();
        ExpectNameIntact(std::string(std::min<size_t>(len, 254), 'f'));
    }
}

TEST_F(PrefsTest, LoadTakesWhatTheFileHolds)
{
    Bytes pointerGarbage = Image(kStored);
    Put32(pointerGarbage, 4, 0xDEADBEEF);
    Bytes noZero = {5, 'a', 'b', 'c', 'd', 'e'};
    Bytes long255{255};
    long255.insert(long255.end(), 255, 'n');
    Bytes earlyZero{20, 'a', 'b', 0};
    earlyZero.insert(earlyZero.end(), 17, 'z');

    const Fields oldFour = With(kStored, [](Fields& f) { f.flags = 0x01, f.mask = ~0x0Fu; });
    const Fields unknownBit = With(kStored, [](Fields& f) { f.flags = 0x10B; });
    const Fields short28 = With(kStored, [](Fields& f) { f.size = 28; });
    const Fields long40 = With(kStored, [](Fields& f) { f.size = 40; });

    struct Case {
        const char* what;
        Bytes file;
        Fields expect;
        std::string name;
    } cases[] = {
        {"this system's file", Cat(Image(kStored), Name(kFileName)), kStored, kFileName},
        {"pointer slot ignored", Cat(pointerGarbage, Name(kFileName)), kStored, kFileName},
        {"20 bytes of a 32-byte record", Cut(Image(kStored), 20),
         With(kDefaults,
              [](Fields& f) {
                  f.size = 32, f.version = 1, f.ySize = 0x0911, f.style = FSF_ITALIC;
                  f.fontFlags = FPF_ROMFONT | FPF_DESIGNED, f.left = 0x0123, f.top = 0x0145;
                  f.width = 0x0345, f.height = 0x0111;
              }),
         kScreenName},
        {"28-byte record: no mask, flags as stored", Cat(Cut(Image(short28), 28), Name(kFileName)),
         short28, kFileName},
        {"writer knowing four flags: snapshot from default", Cat(Image(oldFour), Name(kFileName)),
         With(oldFour, [](Fields& f) { f.flags = 0x11; }), kFileName},
        {"flag bit unknown here kept", Cat(Image(unknownBit), Name(kFileName)), unknownBit, kFileName},
        {"40-byte record: 8 bytes skipped",
         Cat(Cat(Image(long40), {3, 'b', 'a', 'd', 0, 0xFF, 0x01, 0x02}), Name(kFileName)), long40, kFileName},
        {"length 0 keeps the name", Cat(Image(kStored), {0, 'j', 'u', 'n', 'k', 0}), kStored, kScreenName},
        {"size 0", Cat({0, 0}, Name(kFileName)), kDefaults, kFileName},
        {"size 1", Cat({0, 1}, Name(kFileName)), With(kDefaults, [](Fields& f) { f.size = 1; }), kFileName},
        {"name without zero", Cat(Image(kStored), noZero), kStored, "abcde"},
        {"length 1: one letter, no zero", Cat(Image(kStored), {1, 'x'}), kStored, "x"},
        {"255 bytes without zero", Cat(Image(kStored), long255), kStored, std::string(254, 'n')},
        {"name ends at its zero", Cat(Image(kStored), earlyZero), kStored, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteEnvFile(c.file);
        Reset();
        LoadPrefs();
        EXPECT_EQ(Of(gui.prefs), c.expect);
        ExpectNameIntact(c.name);
    }
}

TEST_F(PrefsTest, FileCutAnywhereKeepsWhatItHolds)
{
    // One byte more than this system writes: a cut at 45 must not see it.
    const Bytes full = Cat(Cat(Image(kStored), Name(kFileName)), {0x7F});
    ASSERT_EQ(full.size(), 45u);
    // From an empty file up to all 45 bytes, so a cut falls inside every field, the length byte
    // and the name.
    for (size_t n = 0; n <= full.size(); n++) {
        SCOPED_TRACE(n);
        WriteEnvFile(Cut(full, n));
        Reset();
        LoadPrefs();

        // Byte by byte: held record bytes from the file, the rest defaults. The
        // masks are equal, so the flag merge adds nothing here.
        Bytes expect = Image(kDefaults);
        // A cut can split a field: with 9 bytes held, the font height takes 0x09 from the file and
        // keeps 0x0D from the default, giving 0x090D.
        std::copy_n(full.begin(), std::min<size_t>(n, 32), expect.begin());
        Put32(expect, 4, 0);
        EXPECT_EQ(Image(Of(gui.prefs)), expect);

        // The first 33 bytes are the record and the length byte, so up to there no letter is held
        // and the screen's name stays. With 40 bytes the name is "mono8.f"; from 43 on it is
        // whole, as substr stops at the end.
        std::string name = n <= 33 ? std::string(kScreenName) : std::string(kFileName).substr(0, n - 33);
        ExpectNameIntact(name);
    }
}

TEST_F(PrefsTest, SaveWritesTheExactImage)
{
    std::strcpy(gui.fontName, kFileName);
    const Fields f = kStored;
    // Wrong on purpose: SavePrefs has to set these three itself, in the file and in the record.
    gui.prefs.size = 0, gui.prefs.version = 7, gui.prefs.unknownMask = 0;
    // The name must come from gui.fontName, so this text may not turn up in the file, nor its
    // address in the pointer slot.
    gui.prefs.font = {const_cast<STRPTR>("elsewhere"), f.ySize, f.style, f.fontFlags};
    gui.prefs.left = f.left, gui.prefs.top = f.top, gui.prefs.width = f.width, gui.prefs.height = f.height;
    gui.prefs.position = f.position, gui.prefs.maxLines = f.maxLines, gui.prefs.flags = f.flags;

    SavePrefs(PREFS_ENVARCFILE);

    // Written out by hand, so that a mistake in Image or Name cannot hide the same one in
    // SavePrefs.
    const Bytes expect = {
        0x00, 0x20, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x09, 0x11, 0x04, 0x41, 0x01, 0x23, 0x01,
        0x45, 0x03, 0x45, 0x01, 0x11, 0x00, 0x01, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x0B, 0xFF, 0xFF,
        0xFF, 0xE0, 0x0B, 'm',  'o',  'n',  'o',  '8',  '.',  'f',  'o',  'n',  't',  0x00,
    };
    EXPECT_EQ(ReadFile(tmp / "envarc" / "quorvgui_ra.prefs"), expect);
    EXPECT_EQ(Of(gui.prefs), kStored) << "size, version and mask set in the record too";
}

TEST_F(PrefsTest, SaveThenLoadRestoresEverything)
{
    // Values at the edges: a left of 0xFEDC with its top bit set, no lines at all, and flags with
    // bits 8 and 31, which this system does not know.
    const Fields set = {0,      0,      24,  FSF_UNDERLINED | FSF_EXTENDED, FPF_DISKFONT, 0xFEDC, 7, 0x1234,
                        0x0F0F, 0x00FF, 0,   0x80000115,                    0};
    std::strcpy(gui.fontName, "round.trip.font");
    gui.prefs.font.ta_YSize = set.ySize, gui.prefs.font.ta_Style = set.style;
    gui.prefs.font.ta_Flags = set.fontFlags;
    gui.prefs.left = set.left, gui.prefs.top = set.top, gui.prefs.width = set.width;
    gui.prefs.height = set.height, gui.prefs.position = set.position, gui.prefs.maxLines = set.maxLines;
    gui.prefs.flags = set.flags, gui.prefs.unknownMask = set.mask;
    SavePrefs(PREFS_ENVFILE);

    // Wipes the record, so that what is compared below can only come from the file.
    Reset();
    LoadPrefs();
    EXPECT_EQ(Of(gui.prefs), With(set, [](Fields& f) { f.size = 32, f.version = 1, f.mask = 0xFFFFFFE0; }));
    ExpectNameIntact("round.trip.font");

    // What was loaded is written back unchanged, the bits unknown here included.
    SavePrefs(PREFS_ENVARCFILE);
    EXPECT_EQ(ReadFile(tmp / "envarc" / "quorvgui_ra.prefs"), ReadFile(Host("quorvgui_ra.prefs")));
}

/* The file in tests/prefs/golden, which every build writes byte for byte and reads
 * back: settings saved on one CPU load on another. Every field is away from its
 * default and the bytes of each word differ, so a swapped or shifted field shows. */
TEST_F(PrefsTest, GoldenFileIsWrittenAndReadAlike)
{
    const Fields golden = {32,     1,      0x0112, FSF_UNDERLINED | FSF_ITALIC, FPF_ROMFONT | FPF_DESIGNED,
                           0x0234, 0x0156, 0x0378, 0x019A,                      1,
                           0x07D0, 0x80400115, 0xFFFFFFE0};
    const char name[] = "quorv.font";
    const Bytes file = ReadFile(QV_PREFS_GOLDEN);
    // A golden file that is missing or has another length stops the test here: 32 record bytes,
    // the length byte, 10 letters and the zero make 44.
    ASSERT_EQ(file.size(), 44u) << QV_PREFS_GOLDEN;

    std::strcpy(gui.fontName, name);
    gui.prefs.font = {gui.fontName, golden.ySize, golden.style, golden.fontFlags};
    gui.prefs.left = golden.left, gui.prefs.top = golden.top, gui.prefs.width = golden.width;
    gui.prefs.height = golden.height, gui.prefs.position = golden.position;
    gui.prefs.maxLines = golden.maxLines, gui.prefs.flags = golden.flags;
    SavePrefs(PREFS_ENVARCFILE);
    EXPECT_EQ(ReadFile(tmp / "envarc" / "quorvgui_ra.prefs"), file);

    // Now the other direction: the golden bytes themselves are loaded, not the file just saved.
    WriteEnvFile(file);
    Reset();
    LoadPrefs();
    EXPECT_EQ(Of(gui.prefs), golden);
    ExpectNameIntact(name);
}

TEST_F(PrefsTest, SaveKeepsTheLengthByteTrueForAFullBuffer)
{
    // 255 letters and a zero would need a length of 256, which a byte cannot hold. The file is
    // expected to say 255 and hold 254 letters and the zero, 288 bytes in all.
    std::memset(gui.fontName, 'q', 255);
    gui.fontName[255] = 0;
    SavePrefs(PREFS_ENVFILE);

    Bytes file = ReadFile(Host("quorvgui_ra.prefs"));
    ASSERT_EQ(file.size(), 32u + 1 + 255);
    EXPECT_EQ(file[32], 255);
    EXPECT_EQ(file.back(), 0);
}

/* A save that fails anywhere (each of its four writes, the rename) leaves the
 * file as it was, byte for byte, and no new file beside it, and says so; the
 * settings read afterwards are the old ones. A good save leaves nothing
 * beside the file either. */
TEST_F(PrefsTest, AFailedSaveKeepsTheOldFileWhole)
{
    std::strcpy(gui.fontName, kFileName);
    gui.prefs.maxLines = 1234;
    ASSERT_TRUE(SavePrefs(PREFS_ENVFILE));
    const Bytes old = ReadFile(Host("quorvgui_ra.prefs"));
    ASSERT_EQ(old.size(), 32u + 1 + std::strlen(kFileName) + 1);
    EXPECT_FALSE(std::filesystem::exists(Host("quorvgui_ra.prefs.new")));

    struct Case {
        const char* what;
        const char* kind;
        unsigned long nth;
    } cases[] = {
        {"the record", "Write:ENV:quorvgui_ra.prefs.new", 1},
        {"the length byte", "Write:ENV:quorvgui_ra.prefs.new", 2},
        {"the name", "Write:ENV:quorvgui_ra.prefs.new", 3},
        {"the name's zero", "Write:ENV:quorvgui_ra.prefs.new", 4},
        {"the rename", "Rename:ENV:quorvgui_ra.prefs", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::strcpy(gui.fontName, "other.font");
        gui.prefs.maxLines = 77;
        gui.prefs.font.ta_YSize = 99;
        sys->faults().FailNth(c.kind, c.nth);
        EXPECT_FALSE(SavePrefs(PREFS_ENVFILE));
        EXPECT_EQ(ReadFile(Host("quorvgui_ra.prefs")), old);
        EXPECT_FALSE(std::filesystem::exists(Host("quorvgui_ra.prefs.new")));
        Reset();
        LoadPrefs();
        EXPECT_EQ(gui.prefs.maxLines, 1234);
        EXPECT_EQ(gui.prefs.font.ta_YSize, 13) << "the screen's, as the old file held it";
        ExpectNameIntact(kFileName);
    }
    std::strcpy(gui.fontName, "other.font");
    EXPECT_TRUE(SavePrefs(PREFS_ENVFILE));
    Reset();
    LoadPrefs();
    ExpectNameIntact("other.font");
    EXPECT_FALSE(std::filesystem::exists(Host("quorvgui_ra.prefs.new")));
}

/* The new file's name is the path with ".new" added, in a buffer of 256: a
 * path that just leaves room for it is saved, a longer one is refused before
 * anything is written. */
TEST_F(PrefsTest, ThePathLeavesRoomForTheNewFilesName)
{
    struct Case {
        size_t length;
        bool saved;
    } cases[] = {{251, true}, {252, false}, {300, false}};
    auto there = [&](const std::string& name) {
        std::error_code tooLong; // for the host's own file names too
        return std::filesystem::exists(Host(name.c_str()), tooLong);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length - 4, 'p');
        EXPECT_EQ(SavePrefs(("ENV:" + name).c_str()), c.saved ? TRUE : FALSE);
        EXPECT_EQ(there(name), c.saved);
        EXPECT_FALSE(there(name + ".new"));
    }
}

TEST_F(PrefsTest, NothingChangesWhenTheFileCannotBeOpened)
{
    // A good file is there, so values left at the defaults can only be due to the failed Open.
    WriteEnvFile(Cat(Image(kStored), Name(kFileName)));
    sys->faults().FailNth("Open", 1);
    LoadPrefs();
    EXPECT_EQ(Of(gui.prefs), kDefaults);
    ExpectNameIntact(kScreenName);

    // Armed again, this time for the Open within SavePrefs.
    sys->faults().FailNth("Open", 1);
    SavePrefs(PREFS_ENVARCFILE);
    EXPECT_FALSE(std::filesystem::exists(tmp / "envarc" / "quorvgui_ra.prefs"));
    // The size and version that a successful save sets in the record are still 0.
    EXPECT_EQ(Of(gui.prefs), kDefaults) << "the record is not touched either";
}

} // namespace
