/* utility.library's comparisons in the system's character set, ISO 8859-1. */
#include "SystemFixture.h"

#include <interfaces/utility.h>

#include <optional>

namespace {

// Checks the case-blind string compares and the single-character folding of utility.library on ISO
// 8859-1 text. The fixture opens the library once the base system is up and lets it go before that
// system comes down. Compare results are reduced to their sign here, so the tables state only an
// order, and each table pair is run a second time with its arguments swapped, which must flip the
// sign.
int Sign(int32 v) { return (v > 0) - (v < 0); }

struct UtilityTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        utility.emplace(IExec, "utility.library", 36);
        // A fatal failure in SetUp keeps the test body from running, so no test calls through a
        // null interface.
        ASSERT_NE(utility->iface, nullptr);
        IUtility = utility->iface;
    }
    void TearDown() override
    {
        // The handle goes first, while the system it was opened from is still up.
        utility.reset();
        SystemTest::TearDown();
    }
    // Optional because the handle can be made only in SetUp, after the base has run, and must end
    // before the base's TearDown.
    std::optional<LibHandle<UtilityIFace>> utility;
    UtilityIFace* IUtility = nullptr;
};

TEST_F(UtilityTest, StricmpComparesWithoutRegardToCase)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } const cases[] = {
        {"", "", 0},
        {"abc", "ABC", 0},
        {"Hello World", "hELLO wORLD", 0},
        {"abc", "abd", -1},
        {"ABC", "abd", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},              // a prefix sorts first
        {"", "a", -1},
        {"a1", "A1", 0},                // digits are not letters
        {"\xE4pfel", "\xC4PFEL", 0},    // a with diaeresis, small and capital
        {"\xE9t\xE9", "\xC9T\xC9", 0},  // e acute
        {"\xFE", "\xDE", 0},            // thorn
        {"z", "\xE4", -1},              // accented letters sort after ASCII, bytes unsigned
        {"\xF7", "\xD7", 1},            // division and multiplication signs have no case
        {"\xDF", "\xFF", -1},           // nor have sharp s and y diaeresis here
        {"\xDF", "SS", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(Sign(IUtility->Stricmp(c.a, c.b)), c.sign);
        // The swapped run catches a compare that gives one fixed sign: "abc" / "abd" wants -1,
        // then 1.
        EXPECT_EQ(Sign(IUtility->Stricmp(c.b, c.a)), -c.sign) << "reversed";
    }
}

TEST_F(UtilityTest, StrnicmpComparesAtMostLengthCharacters)
{
    struct Case {
        const char* a;
        const char* b;
        int32 length;
        int sign;
    } const cases[] = {
        {"abcX", "ABCy", 3, 0},
        {"abcX", "ABCy", 4, -1},
        {"abc", "ABD", 2, 0},
        {"ab", "abc", 3, -1},
        {"ab", "AB", 100, 0},        // stops at the end of the strings
        {"abc", "xyz", 0, 0},
        {"abc", "xyz", -5, 0},
        {"\xE4x", "\xC4y", 1, 0},
        {"\xF7x", "\xD7x", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b + " " + std::to_string(c.length));
        // Length 3 leaves the X and y of "abcX" / "ABCy" unread, so they are equal; length 4
        // reaches them and gives -1. Zero and negative lengths compare nothing.
        EXPECT_EQ(Sign(IUtility->Strnicmp(c.a, c.b, c.length)), c.sign);
        EXPECT_EQ(Sign(IUtility->Strnicmp(c.b, c.a, c.length)), -c.sign) << "reversed";
    }
}

TEST_F(UtilityTest, NullSortsBeforeEveryStringAndNeverCrashes)
{
    EXPECT_EQ(IUtility->Stricmp(nullptr, nullptr), 0);
    EXPECT_LT(IUtility->Stricmp(nullptr, ""), 0);
    EXPECT_LT(IUtility->Stricmp(nullptr, "a"), 0);
    EXPECT_GT(IUtility->Stricmp("a", nullptr), 0);
    EXPECT_EQ(IUtility->Strnicmp(nullptr, nullptr, 5), 0);
    EXPECT_LT(IUtility->Strnicmp(nullptr, "a", 5), 0);
    EXPECT_GT(IUtility->Strnicmp("a", nullptr, 5), 0);
    // The length rules over the null: with no character to compare, null and "a" are equal.
    EXPECT_EQ(IUtility->Strnicmp(nullptr, "a", 0), 0);
}

TEST_F(UtilityTest, ToUpperAndToLowerFoldLatin1Letters)
{
    struct Case {
        uint8 lower, upper;
    } const pairs[] = {{'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xE4, 0xC4}, {0xFE, 0xDE}};
    for (const Case& c : pairs) {
        EXPECT_EQ(IUtility->ToUpper(c.lower), c.upper) << int(c.lower);
        EXPECT_EQ(IUtility->ToLower(c.upper), c.lower) << int(c.upper);
        EXPECT_EQ(IUtility->ToUpper(c.upper), c.upper);
        EXPECT_EQ(IUtility->ToLower(c.lower), c.lower);
    }
    // '@' and '[' lie just outside 'A' to 'Z'. 0xD7 and 0xF7 are 0x20 apart, as the letter pairs
    // are, so a fold over the whole range without an exception would change them.
    for (uint8 same : {uint8('1'), uint8('@'), uint8('['), uint8(0xD7), uint8(0xF7), uint8(0xDF), uint8(0xFF)}) {
        EXPECT_EQ(IUtility->ToUpper(same), same) << int(same);
        EXPECT_EQ(IUtility->ToLower(same), same) << int(same);
    }
}

} // namespace
