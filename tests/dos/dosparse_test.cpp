/* What dos.library reads out of text, taken directly: argument lines by a
 * template and DateStamps as the platform writes them. The 68K programs'
 * tests see the same through the entries; these reach the cases those
 * programs do not pass. */
#include "dos/dosparse.h"

#include <dos/dos.h>
#include <m68k/dosrecords68k.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace host::dosparse;

/* An /M item named by its keyword takes the words after it, even where a
 * later item would take a word on its own: the keyword goes on naming it,
 * until another keyword or a switch ends what it takes. A switch first in
 * the template is a switch too. */
TEST(DosParseTest, AKeywordedMultiItemTakesTheWordsAfterIt)
{
    struct Case {
        const char* templ;
        const char* line;
        std::vector<std::string> multi; // item 0's words
        bool secondGiven;
        const char* last = nullptr; // the third item's text, where there is one
    } const cases[] = {
        {"FILES/M/K,NAME", "FILES a b c", {"a", "b", "c"}, false},
        {"FILES/M/K,NAME", "n FILES a b", {"a", "b"}, true},
        {"FILES/M/K,NAME", "FILES a NAME n", {"a"}, true},
        {"FILES/M/K,TO/K,NAME", "FILES a TO x n", {"a"}, true, "n"},
        {"FILES/M/K,QUIET/S,NAME", "FILES a QUIET n", {"a"}, true, "n"},
        {"FILES/M/K,QUIET/T,NAME", "FILES a b QUIET n", {"a", "b"}, true, "n"},
        {"QUIET/S,NAME", "QUIET x", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templ) + " [" + c.line + "]");
        auto items = ParseTemplate(c.templ);
        ASSERT_TRUE(items);
        std::vector<ArgValue> values;
        ASSERT_EQ(ParseArgLine(*items, c.line, &values), 0);
        ASSERT_EQ(values.size(), items->size());
        EXPECT_EQ(values[0].words, c.multi);
        EXPECT_EQ(values[1].given, c.secondGiven);
        if (c.last) {
            EXPECT_EQ(values.back().text, c.last);
        }
    }
}

/* Blanks around a template's items are no part of their names or modifiers,
 * as the platform's commands write templates ("FROM/M, TO/A"). */
TEST(DosParseTest, BlanksAroundATemplatesItemsAreNoPartOfThem)
{
    auto items = ParseTemplate(" NAME/A , COUNT=C/N\t,\tQUIET/S ");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].names, std::vector<std::string>{"NAME"});
    EXPECT_TRUE((*items)[0].required);
    EXPECT_EQ((*items)[1].names, (std::vector<std::string>{"COUNT", "C"}));
    EXPECT_TRUE((*items)[1].number);
    EXPECT_EQ((*items)[2].names, std::vector<std::string>{"QUIET"});
    EXPECT_TRUE((*items)[2].isSwitch);
    EXPECT_EQ(FindArgItem(" NAME/A , COUNT=C/N\t", "c"), 1);
}

/* A word with '=' that names no keyword is one word with what follows it at
 * once; a word after a blank stays a word of its own. */
TEST(DosParseTest, AnEqualsSignThatNamesNoKeywordStaysInItsWord)
{
    auto items = ParseTemplate("NAME,OTHER");
    ASSERT_TRUE(items);
    struct Case {
        const char *line, *name, *other;
    } const cases[] = {{"a=b", "a=b", nullptr}, {"a= b", "a=", "b"}, {"a=b c", "a=b", "c"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<ArgValue> values;
        ASSERT_EQ(ParseArgLine(*items, c.line, &values), 0);
        EXPECT_EQ(values[0].text, c.name);
        EXPECT_EQ(values[1].given, c.other != nullptr);
        if (c.other) {
            EXPECT_EQ(values[1].text, c.other);
        }
    }
}

/* A quoted word is never a keyword: "TO" is a name like any other. */
TEST(DosParseTest, AQuotedWordIsNoKeyword)
{
    auto items = ParseTemplate("NAME,OTHER,TO/K");
    ASSERT_TRUE(items);
    std::vector<ArgValue> values;
    ASSERT_EQ(ParseArgLine(*items, "\"TO\" x", &values), 0);
    EXPECT_EQ(values[0].text, "TO");
    EXPECT_EQ(values[1].text, "x");
    EXPECT_FALSE(values[2].given);
}

/* A class takes both of its ends; a class of not takes neither; a quote
 * makes the next character a member, ']' too. */
TEST(DosParseTest, APatternsClassTakesItsEnds)
{
    struct Case {
        const char *pattern, *text;
        bool matches;
    } const cases[] = {
        {"[a-c]", "a", true},  {"[a-c]", "c", true},  {"[a-c]", "d", false}, {"[b-c]", "a", false},
        {"[~a-c]", "c", false}, {"[~a-c]", "d", true}, {"x[0-9]#?", "x9.c", true},
        {"[x']]", "]", true},  {"[x']]", "x", true},  {"[x']]", "'", false}, // a quoted ']' is a member
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
        EXPECT_EQ(MatchPatternText(c.pattern, c.text, false), c.matches);
    }
}

/* What is no pattern or no template is refused, a stray ']' and a modifier
 * that is no '/' too; a lone '~' is a pattern, of anything but nothing. */
TEST(DosParseTest, WhatIsNoPatternOrTemplateIsRefused)
{
    for (const char* bad : {"a]", "(a", "#", "[a"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(PatternIsWild(bad));
    }
    EXPECT_EQ(PatternIsWild("~"), std::optional<bool>(true));
    EXPECT_TRUE(MatchPatternText("~", "abc", false));
    EXPECT_FALSE(MatchPatternText("~", "", false));
    for (const char* bad : {"NAME/AxS", "NAME/", "NAME/Q", "A/M,B/M", "=X", "A,,B"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseTemplate(bad));
        EXPECT_EQ(FindArgItem(bad, "NAME"), -1) << "no item of what is no template";
    }
}

/* Days since 1 January 1978 as the platform's four formats write them, over
 * the leap days, the ends of years and the century years (2000 a leap year,
 * 2100 none). */
TEST(DosParseTest, DatesInEachFormatOverLeapDaysAndCenturies)
{
    struct Case {
        int32 days;
        const char *day, *dos, *intl, *usa, *cdn;
    } const cases[] = {
        {0, "Sunday", "01-Jan-78", "78-01-01", "01-01-78", "01-01-78"},
        {364, "Sunday", "31-Dec-78", "78-12-31", "12-31-78", "31-12-78"},
        {789, "Friday", "29-Feb-80", "80-02-29", "02-29-80", "29-02-80"},
        {790, "Saturday", "01-Mar-80", "80-03-01", "03-01-80", "01-03-80"},
        {8034, "Friday", "31-Dec-99", "99-12-31", "12-31-99", "31-12-99"},
        {8094, "Tuesday", "29-Feb-00", "00-02-29", "02-29-00", "29-02-00"},
        {8095, "Wednesday", "01-Mar-00", "00-03-01", "03-01-00", "01-03-00"},
        {17105, "Thursday", "31-Oct-24", "24-10-31", "10-31-24", "31-10-24"},
        {17106, "Friday", "01-Nov-24", "24-11-01", "11-01-24", "01-11-24"},
        {44618, "Sunday", "28-Feb-00", "00-02-28", "02-28-00", "28-02-00"},
        {44619, "Monday", "01-Mar-00", "00-03-01", "03-01-00", "01-03-00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        const int formats[] = {FORMAT_DOS, FORMAT_INT, FORMAT_USA, FORMAT_CDN};
        const char* const wanted[] = {c.dos, c.intl, c.usa, c.cdn};
        for (int f = 0; f < 4; ++f) {
            auto s = DateText(c.days, 13 * 60 + 5, 7 * TICKS_PER_SECOND + 3, formats[f], 0, 0);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->day, c.day);
            EXPECT_EQ(s->date, wanted[f]);
            EXPECT_EQ(s->time, "13:05:07");
        }
    }
}

} // namespace
