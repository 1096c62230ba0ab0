/* Hunk files, written here block by block, loaded as segment lists in 68K
 * memory: relocated long word by long word, laid out as the platform lays
 * them, the rest of a hunk and the bss zero, and given back whole; every
 * damaged or unsupported file refused with its reason and nothing taken. */
#include "SystemFixture.h"

#include <system/Memory68K.h>
#include <system/host.h>
#include <system/hunks.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace host;

/* A hunk file as bytes, long word by long word. */
struct HunkWriter {
    std::vector<uint8> b;
    HunkWriter& L(uint32 v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<uint8>(v >> s));
        return *this;
    }
    HunkWriter& W(uint16 v)
    {
        b.push_back(static_cast<uint8>(v >> 8));
        b.push_back(static_cast<uint8>(v));
        return *this;
    }
    HunkWriter& Ls(std::initializer_list<uint32> vs)
    {
        for (uint32 v : vs)
            L(v);
        return *this;
    }
    /* A header with no resident names and these size words (flags in the top bits). */
    HunkWriter& Header(std::initializer_list<uint32> sizes)
    {
        L(HUNK_HEADER).L(0).L(static_cast<uint32>(sizes.size())).L(0).L(static_cast<uint32>(sizes.size() - 1));
        return Ls(sizes);
    }
    HunkWriter& Body(uint32 type, std::initializer_list<uint32> longs)
    {
        L(type).L(static_cast<uint32>(longs.size()));
        return Ls(longs);
    }
};

/* Three hunks with every kind of block: code relocated to the data (long
 * form) and to the bss (short form), data relocated to the code (HUNK_DREL32)
 * and longer in memory than in the file, a symbol (a name of one long word,
 * no NUL) kept and a debug block skipped, memory flags on the bss. */
std::vector<uint8> ThreeHunks()
{
    HunkWriter w;
    w.Header({4, 4, HUNKF_CHIP | 4});
    w.Body(HUNK_CODE, {0x11111111, 4, 0x22222222, 8});
    w.Ls({HUNK_RELOC32, 1, 1, 4, 0});
    w.L(HUNK_RELOC32SHORT).W(1).W(2).W(12).W(0); // 4 words: ends on a long word
    w.Ls({HUNK_SYMBOL, 1, 0x6D61696E /* "main" */, 0, 0});
    w.Ls({HUNK_DEBUG, 2, 0xDEB00001, 0xDEB00002});
    w.L(HUNK_END);
    w.Body(HUNK_DATA, {0xDEADBEEF, 0, 8});
    w.L(HUNK_DREL32).W(2).W(0).W(4).W(8).W(0).W(0); // 5 words, padded to a long word
    w.L(HUNK_END);
    w.Ls({HUNKF_FAST | HUNK_BSS, 4, HUNK_END});
    return w.b;
}

uint32 At(uint32 a) { return ReadBE32(From68K(a)); }

struct HunksTest : SystemTest {};

TEST_F(HunksTest, ThreeHunksLoadRelocatedAsTheSegmentListTheyAreAndGoBackWhole)
{
    const std::vector<uint8> file = ThreeHunks();
    HunkImage image;
    ASSERT_EQ(ReadHunks(file.data(), file.size(), &image), "");
    ASSERT_EQ(image.hunks.size(), 3u);
    EXPECT_EQ(image.hunks[2].memFlags, HUNKF_CHIP);
    EXPECT_EQ(image.hunks[0].type, HUNK_CODE);
    EXPECT_EQ(image.hunks[2].type, HUNK_BSS);

    // Memory that was dirty before: the bss and the data past the file's end
    // must be cleared by the loader, not found clear.
    // Blocks of the segments' size, so that the loader's come from them.
    std::vector<void*> dirty;
    for (int i = 0; i < 3; ++i) {
        dirty.push_back(IExec->AllocVec(24, 0));
        ASSERT_NE(dirty.back(), nullptr);
        std::memset(dirty.back(), 0xA5, 24);
    }
    for (void* p : dirty)
        IExec->FreeVec(p);

    const long segsBefore = sys->counts().Get(Res::Segments);
    const uint32 list = LoadHunks(*sys, image);
    ASSERT_NE(list, 0u);
    EXPECT_EQ(sys->counts().Get(Res::Segments), segsBefore + 1);

    // The layout: a BPTR to the first next-segment word, each preceded by the
    // allocation's size (the hunk's plus the 8 bytes), the last next 0.
    std::vector<uint32> segs;
    for (uint32 s = list; s && segs.size() < 8; s = At(s * 4))
        segs.push_back(s);
    ASSERT_EQ(segs.size(), 3u);
    const uint32 sizes[] = {16, 16, 16};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(At(segs[i] * 4 - 4), sizes[i] + 8) << "segment " << i;
        EXPECT_EQ(SegmentStart(segs[i]), segs[i] * 4 + 4);
    }
    const uint32 code = segs[0] * 4 + 4, data = segs[1] * 4 + 4, bss = segs[2] * 4 + 4;
    EXPECT_EQ(At(code), 0x11111111u);
    EXPECT_EQ(At(code + 4), data + 4) << "RELOC32 to the data hunk";
    EXPECT_EQ(At(code + 8), 0x22222222u);
    EXPECT_EQ(At(code + 12), bss + 8) << "RELOC32SHORT to the bss hunk";
    EXPECT_EQ(At(data), 0xDEADBEEFu);
    EXPECT_EQ(At(data + 4), code) << "DREL32 to the code hunk";
    EXPECT_EQ(At(data + 8), code + 8);
    EXPECT_EQ(At(data + 12), 0u) << "the data hunk past what the file holds";
    for (uint32 i = 0; i < 16; i += 4)
        EXPECT_EQ(At(bss + i), 0u) << "bss at " << i;

    UnLoadSeg68K(*sys, list);
    EXPECT_EQ(sys->counts().Get(Res::Segments), segsBefore);
    // TearDown checks that every arena block is back.
}

/* An address in a loaded file is named by its hunk and offset, with the
 * nearest symbol at or before it in that hunk where the file names one, as
 * long as the file is loaded. */
TEST_F(HunksTest, AnAddressIsNamedByHunkOffsetAndTheNearestSymbolBeforeIt)
{
    HunkWriter w;
    w.Header({4, 3});
    w.Body(HUNK_CODE, {0x4E714E71, 0x4E714E71, 0x4E714E71, 0x4E754E75});
    // Out of order, a name of exactly two long words, and one past the hunk (dropped).
    w.Ls({HUNK_SYMBOL, 1, 0x53656300 /* "Sec" */, 8, 2, 0x46697273, 0x74466E31 /* "FirstFn1" */, 0, 1,
          0x4F757400 /* "Out" */, 16, 0, HUNK_END});
    w.Body(HUNK_DATA, {1, 2, 3});
    w.L(HUNK_END);
    HunkImage image;
    ASSERT_EQ(ReadHunks(w.b.data(), w.b.size(), &image), "");
    const uint32 list = LoadHunks(*sys, image);
    ASSERT_NE(list, 0u);
    const uint32 code = SegmentStart(list), data = SegmentStart(NextSegment(list));
    struct Case {
        uint32 address;
        const char* named;
    } cases[] = {
        {code, "hunk 0 + 0x0 (FirstFn1)"},
        {code + 6, "hunk 0 + 0x6 (FirstFn1 + 0x6)"},
        {code + 8, "hunk 0 + 0x8 (Sec)"},
        {code + 15, "hunk 0 + 0xF (Sec + 0x7)"},
        {code + 16, ""}, // past the hunk
        {data + 4, "hunk 1 + 0x4"}, // a hunk without symbols
        {code - 4, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Where68K(*sys, c.address), c.named) << Hex68K(c.address);
    UnLoadSeg68K(*sys, list);
    EXPECT_EQ(Where68K(*sys, code), "") << "unloaded, the file is named no more";
}

/* The platform's compilers' own programs: where a file has symbols (a debug
 * build, and gcc's always), its _main is named; where it has none, the
 * offset alone. */
TEST_F(HunksTest, TheSymbolsOfTheCompilersProgramsNameTheirPlaces)
{
    const std::filesystem::path dir = std::filesystem::path(QV_HUNK_FIXTURES) / "bin";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no fixtures at " << dir;
    struct Case {
        const char* file;
        uint32 mainAt; // _main's offset in hunk 0
        bool named;
    } cases[] = {
        {"dos_stdout_vc_dbg", 980, true}, {"vprintf_vc_dbg", 980, true}, {"dos_stdout_sc_dbg", 672, true},
        {"vprintf_sc_dbg", 672, true},    {"dos_stdout_gcc", 200, true}, {"vprintf_gcc", 538, true},
        {"dos_stdout_vc", 980, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(dir / c.file, std::ios::binary);
        const std::vector<uint8> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        HunkImage image;
        ASSERT_EQ(ReadHunks(file.data(), file.size(), &image), "");
        const uint32 list = LoadHunks(*sys, image);
        ASSERT_NE(list, 0u);
        char off[16];
        std::snprintf(off, sizeof off, "0x%X", c.mainAt);
        EXPECT_EQ(Where68K(*sys, SegmentStart(list) + c.mainAt),
                  std::string("hunk 0 + ") + off + (c.named ? " (_main)" : ""));
        if (c.named) {
            EXPECT_NE(Where68K(*sys, SegmentStart(list) + c.mainAt + 6).find(" (_main + 0x6)"), std::string::npos);
        }
        UnLoadSeg68K(*sys, list);
    }
}

/* The code hunk's pages hold nothing else: no block allocated before or
 * after lies on them, so a program's stores to its data never reach a page of
 * code (which the CPU emulation watches, slowly). */
TEST_F(HunksTest, ACodeHunkHasPagesOfItsOwn)
{
    const std::vector<uint8> file = ThreeHunks();
    HunkImage image;
    ASSERT_EQ(ReadHunks(file.data(), file.size(), &image), "");
    std::vector<void*> around;
    for (int i = 0; i < 8; ++i)
        around.push_back(IExec->AllocVec(24, 0));
    const uint32 list = LoadHunks(*sys, image);
    ASSERT_NE(list, 0u);
    for (int i = 0; i < 8; ++i)
        around.push_back(IExec->AllocVec(24, 0));
    const uint32 seg = list * 4 - 4;
    EXPECT_EQ(seg % 0x1000, 0u) << "the code segment begins a page";
    EXPECT_EQ(At(seg), 16u + 8) << "its size word is the hunk's, as the platform's";
    for (void* p : around) {
        ASSERT_NE(p, nullptr);
        const uint32 a = Addr68K(p);
        EXPECT_FALSE(a + 24 > seg && a < seg + 0x1000) << "a block at " << std::hex << a << " on the code's page";
    }
    UnLoadSeg68K(*sys, list);
    for (void* p : around)
        IExec->FreeVec(p);
    // TearDown checks that every block, the code's too, is back.
}

/* Every hunk's bytes are told to the CPU as written, the first as the
 * others: code it translated from what was there before would run in place
 * of the program just loaded. */
TEST_F(HunksTest, EveryHunkLoadedIsToldAsWritten)
{
    const std::vector<uint8> file = ThreeHunks();
    HunkImage image;
    ASSERT_EQ(ReadHunks(file.data(), file.size(), &image), "");
    std::vector<std::pair<uint32, uint32>> told;
    sys->priv().codeWritten = [&](uint32 begin, uint32 end) { told.emplace_back(begin, end); };
    const uint32 list = LoadHunks(*sys, image);
    sys->priv().codeWritten = nullptr;
    ASSERT_NE(list, 0u);
    std::vector<std::pair<uint32, uint32>> hunks;
    for (uint32 seg = list; seg; seg = At(seg * 4))
        hunks.emplace_back(seg * 4 + 4, seg * 4 + 4 + 16);
    EXPECT_EQ(hunks.size(), 3u);
    EXPECT_EQ(told, hunks);
    // The code hunk's block (it begins a page, not where its block does) is
    // the one kept to be freed by, and it goes when the list goes.
    EXPECT_EQ(sys->priv().codeBlocks68K.size(), 1u);
    EXPECT_EQ(sys->priv().codeBlocks68K.count(list * 4 - 4), 1u);
    UnLoadSeg68K(*sys, list);
    EXPECT_TRUE(sys->priv().codeBlocks68K.empty());
}

TEST_F(HunksTest, AListThatWasNotLoadedIsAMisuseAndNotFollowed)
{
    const std::vector<uint8> file = ThreeHunks();
    HunkImage image;
    ASSERT_EQ(ReadHunks(file.data(), file.size(), &image), "");
    const uint32 list = LoadHunks(*sys, image);
    ASSERT_NE(list, 0u);
    UnLoadSeg68K(*sys, list + 1); // not its BPTR
    UnLoadSeg68K(*sys, list);
    UnLoadSeg68K(*sys, list); // twice
    const std::vector<std::string> misuses = sys->misuses().Take();
    ASSERT_EQ(misuses.size(), 2u);
    EXPECT_NE(misuses[0].find("no loaded segment list"), std::string::npos) << misuses[0];
}

/* The platform's LoadSeg reads no further than the last hunk's end: gcc
 * leaves debug blocks there (HUNK_DEBUG HUNK_END), and whatever else lies
 * there is not read either. */
TEST_F(HunksTest, WhatFollowsTheLastHunkIsNotRead)
{
    auto code = [](HunkWriter w) { return w.Header({1}).Body(HUNK_CODE, {0x4E754E75}); };
    const struct {
        const char* name;
        std::vector<uint8> bytes;
    } cases[] = {
        {"a debug block and its end, as gcc leaves them", code({}).Ls({HUNK_END, HUNK_DEBUG, 2, 1, 2, HUNK_END}).b},
        {"an end of no hunk", code({}).Ls({HUNK_END, HUNK_END}).b},
        {"a truncated block", code({}).Ls({HUNK_END, HUNK_DEBUG, 100}).b},
        {"an unknown block", code({}).Ls({HUNK_END, 0x3FF}).b},
        {"half a long word", [&] {
             auto b = code({}).L(HUNK_END).b;
             b.push_back(3);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        HunkImage image;
        EXPECT_EQ(ReadHunks(c.bytes.data(), c.bytes.size(), &image), "") << c.name;
        ASSERT_EQ(image.hunks.size(), 1u) << c.name;
        EXPECT_EQ(image.hunks[0].bytes, (std::vector<uint8>{0x4E, 0x75, 0x4E, 0x75})) << c.name;
    }
}

TEST_F(HunksTest, EveryTruncationOfAFileIsRefused)
{
    const std::vector<uint8> file = ThreeHunks();
    for (size_t n = 0; n < file.size(); ++n) {
        HunkImage image;
        const std::string why = ReadHunks(file.data(), n, &image);
        EXPECT_EQ(why, n < 4 ? "no hunk file" : "truncated") << "cut at byte " << n;
    }
}

TEST_F(HunksTest, WhatTheLoaderDoesNotLoadIsRefusedWithItsReason)
{
    auto code = [](HunkWriter w) { return w.Header({1}).Body(HUNK_CODE, {0x4E754E75}); };
    const struct {
        const char* name;
        std::vector<uint8> bytes;
        std::string why;
    } cases[] = {
        {"no header", HunkWriter().Ls({HUNK_CODE, 1, 0, HUNK_END}).b, "no hunk file"},
        {"resident library names", HunkWriter().Ls({HUNK_HEADER, 1, 0x64756D6D, 0, 1, 0, 0, 1}).b,
         "names resident libraries"},
        {"an overlay", code({}).L(HUNK_END).L(HUNK_OVERLAY).b, "has overlays, which are not loaded"},
        {"an unknown block", code({}).L(0x3FF).L(HUNK_END).b, "an unknown block type 0x3FF at byte 36"},
        {"a link library", HunkWriter().Ls({HUNK_LIB, 1, 0x4E754E75, HUNK_INDEX, 0}).b,
         "a link library (HUNK_LIB/HUNK_INDEX), which is linked into programs, not loaded"},
        {"a link library's index", HunkWriter().Ls({HUNK_INDEX, 0}).b,
         "a link library (HUNK_LIB/HUNK_INDEX), which is linked into programs, not loaded"},
        {"an object file", HunkWriter().Ls({HUNK_UNIT, 0, HUNK_CODE, 1, 0x4E754E75, HUNK_END}).b,
         "an object file (HUNK_UNIT), which is linked into programs, not loaded"},
        {"a link library's block in a program", code({}).Ls({HUNK_LIB, 0, HUNK_END}).b,
         "holds a link library's blocks (HUNK_LIB/HUNK_INDEX), which are linked, not loaded"},
        {"an overlay table after debug blocks", code({}).Ls({HUNK_END, HUNK_OVERLAY, 0}).b,
         "has overlays, which are not loaded"},
        {"a relocation past the hunk", code({}).Ls({HUNK_RELOC32, 1, 0, 2, 0, HUNK_END}).b,
         "a relocation at 2 outside hunk 0 (4 bytes)"},
        {"a relocation to no hunk", code({}).Ls({HUNK_RELOC32, 1, 1, 0, 0, HUNK_END}).b,
         "a relocation to hunk 1 of 1"},
        {"a body larger than its table entry", HunkWriter().Header({1}).Body(HUNK_DATA, {1, 2}).L(HUNK_END).b,
         "hunk 0 holds 8 bytes, more than its 4"},
        {"two bodies", code({}).Body(HUNK_DATA, {1}).L(HUNK_END).b, "hunk 0 has two bodies"},
        {"a table not from 0", HunkWriter().Ls({HUNK_HEADER, 0, 1, 1, 1, 1}).b, "a bad hunk table (1 hunks, 1 to 1)"},
        {"more memory than there is", HunkWriter().Header({0x3FFFFFFF}).Body(HUNK_BSS, {0}).L(HUNK_END).b,
         "asks for more than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        HunkImage image;
        EXPECT_EQ(ReadHunks(c.bytes.data(), c.bytes.size(), &image), c.why) << c.name;
    }
}

} // namespace
