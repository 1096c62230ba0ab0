#ifndef HOST_DOS_DOSPARSE_H
#define HOST_DOS_DOSPARSE_H
/*
 * What dos.library reads out of text, apart from any file: argument lines by
 * a template (ReadArgs, FindArg), name patterns (ParsePattern, MatchPattern),
 * error texts (Fault) and dates (DateToStr). The 68K entries lay out what
 * these give in the caller's memory.
 */
#include <exec/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::dosparse {

/* Whether a and b are one name without regard to case (ASCII and Latin-1). */
bool SameNoCase(std::string_view a, std::string_view b);
char UpperOf(char c);

/* ---- templates ----
 * A template is items separated by commas; an item is its names separated
 * by '=' and then its modifiers: /A required, /K only after its keyword, /S a
 * switch, /T a toggle, /N a number, /M any number of words, /F the rest of
 * the line. */
struct ArgItem {
    std::vector<std::string> names;
    bool required = false, keyword = false, isSwitch = false, toggle = false, number = false, multi = false,
         rest = false;
};
/* The items, or nothing for a template that is not one (an unknown modifier,
 * an item without a name, two /M items). */
std::optional<std::vector<ArgItem>> ParseTemplate(std::string_view text);

/* The item one of whose names is keyword, or -1. */
int32 FindArgItem(std::string_view argTemplate, std::string_view keyword);

struct ArgValue {
    bool given = false;
    std::string text;               // a string, or /F's rest
    int32 number = 0;               // /N
    std::vector<std::string> words; // /M (the numbers' texts for /N/M)
    std::vector<int32> numbers;     // /N/M
};

/*
 * The line (to its first newline) parsed by the items as the platform's
 * ReadArgs parses it: words separated by blanks, a quoted word with its
 * escapes (*" a quote, *N a newline, *E an escape, ** a star), KEY=value for
 * a keyword's value; a word that is no keyword fills the next item that is
 * neither /K, /S nor /T, an /M item taking all that come, and an /A item
 * after an /M item taking the /M item's last words when nothing else is left
 * for it. 0, or the error: ERROR_REQUIRED_ARG_MISSING, ERROR_KEY_NEEDS_ARG,
 * ERROR_TOO_MANY_ARGS, ERROR_BAD_NUMBER, ERROR_UNMATCHED_QUOTES.
 */
int32 ParseArgLine(const std::vector<ArgItem>& items, std::string_view line, std::vector<ArgValue>* values);

/* ---- patterns ----
 * ? any character, #x any number of x, (a|b) either, ~x anything but x,
 * [a-z] and [~a-z] a character of a class or not, % nothing, 'c the
 * character c itself. A '*' is an ordinary character, as on the platform
 * unless its wild star is set. */

/* Whether the pattern holds anything wild; nothing for one that is not a
 * pattern (unbalanced parentheses or brackets). */
std::optional<bool> PatternIsWild(std::string_view pattern);
/* Whether text matches the whole pattern (without case when noCase). */
bool MatchPatternText(std::string_view pattern, std::string_view text, bool noCase);

/* ---- texts ---- */
/* The platform's text of an error, or nothing for a code it has none for. */
const char* FaultText(int32 code);
/* "header: text" (or "text"), "Error code N" for a code without a text. */
std::string FaultLine(int32 code, const char* header);

struct DateStrings {
    std::string day, date, time;
};
/* A DateStamp's day name, date in format (FORMAT_DOS, ...) and hh:mm:ss;
 * with DTF_SUBST the date is Today, Yesterday (and Tomorrow with
 * DTF_FUTURE) or a weekday's name within the week, as today is days. */
std::optional<DateStrings> DateText(int32 days, int32 minute, int32 tick, int format, int flags, int32 today);

} // namespace host::dosparse

#endif
