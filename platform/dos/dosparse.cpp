/*
 * Argument lines, patterns, error texts and dates as dos.library reads and
 * writes them (dosparse.h).
 */
#include "dosparse.h"

#include <dos/dos.h>
#include <m68k/dosrecords68k.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>

namespace host::dosparse {

// Turns argument lines, patterns, fault codes and date numbers into values or text; everything
// works on its arguments alone and keeps no state between calls. A template is parsed into items
// first, and the line is then read word by word against them, so the values share the items'
// indexes. A pattern becomes a tree that a backtracking matcher walks, and both the wildness test
// and the match build that tree afresh. Case is folded here by Latin-1 ranges, not by the locale:
// 0xE0 to 0xFE fold like a to z, except 0xF7, the division sign, which has no capital.
char UpperOf(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    return static_cast<char>((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 0x20 : c);
}

// The length test comes first because the loop indexes b by a's length. Folding is byte for byte,
// so equal names have equal lengths.
bool SameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperOf(a[i]) != UpperOf(b[i]))
            return false;
    return true;
}

// ---- templates ------------------------------------------------------------------

std::optional<std::vector<ArgItem>> ParseTemplate(std::string_view text)
{
    // Gives the items in template order, or nothing if any part is malformed. "FROM=SRC/A/M,TO"
    // gives two items: the first answers to FROM and SRC and is required and multi, the second is
    // plain.
    std::vector<ArgItem> items;
    bool multi = false;
    std::size_t i = 0;
    // The test is <= so that the text after a last comma is still read as an item. An empty
    // template or a trailing comma therefore yields an item with an empty name, which refuses the
    // whole template.
    while (i <= text.size()) {
        std::size_t end = text.find(',', i);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view item = text.substr(i, end - i);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        ArgItem a;
        const std::size_t slash = item.find('/');
        std::string_view names = item.substr(0, slash);
        for (std::size_t n = 0; n <= names.size();) {
            std::size_t eq = names.find('=', n);
            if (eq == std::string_view::npos)
                eq = names.size();
            if (eq == n)
                return std::nullopt; // an empty name
            a.names.emplace_back(names.substr(n, eq - n));
            n = eq + 1;
        }
        // Modifiers come in pairs of a slash and one letter, hence the step of 2. "X/" fails for
        // want of a letter, and "X/AK" fails because the K stands where a slash must be. With no
        // slash, m starts as npos and the loop is skipped.
        for (std::size_t m = slash; m != std::string_view::npos && m < item.size(); m += 2) {
            if (item[m] != '/' || m + 1 >= item.size())
                return std::nullopt;
            switch (UpperOf(item[m + 1])) {
            case 'A': a.required = true; break;
            case 'K': a.keyword = true; break;
            case 'S': a.isSwitch = true; break;
            case 'T': a.toggle = true; break;
            case 'N': a.number = true; break;
            case 'M': a.multi = true; break;
            case 'F': a.rest = true; break;
            default: return std::nullopt;
            }
        }
        // At most one item may be /M: ParseArgLine lets such an item take every free word, so a
        // second could never be reached by position.
        if (a.multi && multi)
            return std::nullopt;
        multi = multi || a.multi;
        items.push_back(std::move(a));
        i = end + 1;
    }
    return items;
}

// The result is the item's position, with aliases of one item giving the same number. A malformed
// template and an unknown keyword both give -1, so the caller cannot tell them apart.
int32 FindArgItem(std::string_view argTemplate, std::string_view keyword)
{
    auto items = ParseTemplate(argTemplate);
    if (!items)
        return -1;
    for (std::size_t i = 0; i < items->size(); ++i)
        for (const auto& n : (*items)[i].names)
            if (SameNoCase(n, keyword))
                return static_cast<int32>(i);
    return -1;
}

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// begin lets ParseArgLine step back to a word it has read too early, or take the raw rest of the
// line from it. quoted is kept because a word in quotes is never taken as a keyword.
struct Word {
    std::string text;
    bool quoted = false;
    bool equals = false;    // KEY=: the value follows
    std::size_t begin = 0;  // where it began in the line
};

/* The word at *at, *at moved past it; nothing at the line's end; an error in
 * *err for an unmatched quote. */
std::optional<Word> NextWord(std::string_view line, std::size_t* at, int32* err)
{
    // Works on a copy of the position, so *at stays where it was when a quote is unmatched. *err
    // is written only on that failure and is never cleared here; the caller has to start it at 0.
    std::size_t i = *at;
    while (i < line.size() && Blank(line[i]))
        ++i;
    if (i >= line.size()) {
        *at = i;
        return std::nullopt;
    }
    Word w;
    w.begin = i;
    if (line[i] == '"') {
        w.quoted = true;
        for (++i;; ++i) {
            if (i >= line.size()) {
                *err = ERROR_UNMATCHED_QUOTES;
                return std::nullopt;
            }
            if (line[i] == '"') {
                ++i;
                break;
            }
            // Inside quotes the asterisk escapes: *N is a newline, *E the escape character, and
            // any other character stands for itself, so *" puts a quote in the word without ending
            // it. Outside quotes an asterisk is ordinary.
            if (line[i] == '*' && i + 1 < line.size()) {
                const char n = line[++i];
                w.text += UpperOf(n) == 'N' ? '\n' : UpperOf(n) == 'E' ? '\x1B' : n;
                continue;
            }
            w.text += line[i];
        }
    } else {
        // An unquoted word ends at a blank or at '=', and the '=' is consumed but kept out of the
        // text. KEY=value thus comes out as KEY with equals set, then value on the next call.
        while (i < line.size() && !Blank(line[i]) && line[i] != '=')
            w.text += line[i++];
        if (i < line.size() && line[i] == '=') {
            w.equals = true;
            ++i;
        }
    }
    *at = i;
    return w;
}

// The whole string must be an optional sign and decimal digits; an empty string or a lone sign is
// refused, and *out is then left alone.
bool ParseNumber(std::string_view s, int32* out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    if (i >= s.size())
        return false;
    // Summing unsigned makes a value past 32 bits wrap instead of being undefined, and lets
    // -2147483648 through. No overflow is reported: 4294967295 comes out as -1.
    uint32 n = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        n = n * 10 + static_cast<uint32>(s[i] - '0');
    }
    *out = static_cast<int32>(negative ? 0u - n : n);
    return true;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (Blank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Returns 0 or a dos error code. The values are filled as the words are read, so after an error
// they may hold part of the line.
int32 ParseArgLine(const std::vector<ArgItem>& items, std::string_view line, std::vector<ArgValue>* values)
{
    values->assign(items.size(), ArgValue{});
    if (auto nl = line.find('\n'); nl != std::string_view::npos)
        line = line.substr(0, nl);
    auto keywordOf = [&](const Word& w) -> int {
        if (w.quoted)
            return -1;
        for (std::size_t i = 0; i < items.size(); ++i)
            for (const auto& n : items[i].names)
                if (SameNoCase(n, w.text))
                    return static_cast<int>(i);
        return -1;
    };
    // Stores one value in the way its item asks. A number is checked before anything is changed,
    // and its text is kept as well. For a /M item with /N, words and numbers grow together, which
    // the hand-over below relies on when it removes one of each.
    auto store = [&](std::size_t i, const std::string& text) -> int32 {
        ArgValue& v = (*values)[i];
        const ArgItem& a = items[i];
        if (a.number) {
            int32 n = 0;
            if (!ParseNumber(text, &n))
                return ERROR_BAD_NUMBER;
            if (a.multi)
                v.numbers.push_back(n);
            else
                v.number = n;
        }
        if (a.multi)
            v.words.push_back(text);
        else
            v.text = text;
        v.given = true;
        return 0;
    };
    std::size_t at = 0;
    int32 err = 0;
    int current = -1; // the /M item a keyword named, which takes the words after it
    while (true) {
        auto w = NextWord(line, &at, &err);
        if (err)
            return err;
        if (!w)
            break;
        const int k = keywordOf(*w);
        // A switch or toggle named on its own takes no value. Like any keyword it also ends the
        // run of a /M item named earlier, so later words are placed by position again.
        if (k >= 0 && (items[k].isSwitch || items[k].toggle) && !w->equals) {
            (*values)[k].given = true;
            current = -1;
            continue;
        }
        if (k >= 0) {
            current = -1;
            const ArgItem& a = items[k];
            // A /F item takes the raw rest of the line, with quotes and asterisks unprocessed and
            // only the blanks around it cut. Nothing is left to read afterwards, hence the break.
            if (a.rest) {
                std::size_t from = at;
                while (from < line.size() && Blank(line[from]))
                    ++from;
                if (from >= line.size())
                    return ERROR_KEY_NEEDS_ARG;
                if (int32 e = store(k, std::string(Trimmed(line.substr(from)))))
                    return e;
                break;
            }
            auto value = NextWord(line, &at, &err);
            if (err)
                return err;
            if (!value)
                return ERROR_KEY_NEEDS_ARG;
            if (int32 e = store(k, value->text + (value->equals ? "=" : "")))
                return e;
            if (a.multi)
                current = k;
            continue;
        }
        std::string text = w->text + (w->equals ? "=" : "");
        // For "a=b" the first word gives "a=", and the next begins exactly 2 characters after it,
        // so they join. For "a= b" the next begins at 3, so the position is moved back and b is
        // read again as its own word. An unmatched quote found here leaves err set, and the next
        // pass of the loop returns it.
        if (w->equals) { // no keyword before the '=': one word with it
            auto more = NextWord(line, &at, &err);
            if (more && more->begin == w->begin + text.size())
                text += more->text;
            else if (more)
                at = more->begin;
        }
        // A /M item named by keyword keeps the following words. Otherwise the first positional
        // item without a value takes the word, but a /M item takes it even when it has some. Items
        // after the /M item therefore get nothing by position in this loop.
        int target = current;
        if (target < 0)
            for (std::size_t i = 0; i < items.size(); ++i) {
                const ArgItem& a = items[i];
                if (a.keyword || a.isSwitch || a.toggle)
                    continue;
                if (!(*values)[i].given || a.multi) {
                    target = static_cast<int>(i);
                    break;
                }
            }
        if (target < 0)
            return ERROR_TOO_MANY_ARGS;
        // The slice starts at the word's own beginning, not at the reading position, because the
        // word already read belongs to the rest too. Opening quotes stay in the text.
        if (items[target].rest) {
            if (int32 e = store(target, std::string(Trimmed(line.substr(w->begin)))))
                return e;
            break;
        }
        if (int32 e = store(target, text))
            return e;
    }
    // A required positional item after the /M item takes its last words.
    for (std::size_t m = 0; m < items.size(); ++m) {
        if (!items[m].multi)
            continue;
        // Going backwards gives the last word to the last item. With FROM/A/M,TO/A and "a b c",
        // FROM first holds all three, then TO takes c and FROM keeps a and b. With only "a", TO
        // takes it and FROM counts as not given, so the check below reports a missing argument.
        for (std::size_t i = items.size(); i-- > m + 1;) {
            const ArgItem& a = items[i];
            ArgValue& mv = (*values)[m];
            if (a.required && !a.keyword && !a.isSwitch && !a.toggle && !(*values)[i].given && !mv.words.empty()) {
                std::string last = mv.words.back();
                mv.words.pop_back();
                if (!mv.numbers.empty())
                    mv.numbers.pop_back();
                mv.given = !mv.words.empty();
                if (int32 e = store(i, last))
                    return e;
            }
        }
    }
    // This has to follow the hand-over, which can both fill a required item and empty the /M item.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].required && !(*values)[i].given)
            return ERROR_REQUIRED_ARG_MISSING;
    return 0;
}

// ---- patterns -------------------------------------------------------------------

namespace {

/* A pattern as a tree: what each node matches of the text from a position,
 * handed to the rest of the match (k) at each place where it may end. */
struct Node {
    // Alt, Seq, Repeat and Not work through kids; Repeat and Not have exactly one. Char uses c,
    // and Class uses members and negated.
    enum Kind { Char, Any, Empty, Class, Alt, Seq, Repeat, Not } kind;
    explicit Node(Kind k) : kind(k) {}
    char c = 0;
    std::string members; // Class: pairs of first and last
    bool negated = false;
    std::vector<std::unique_ptr<Node>> kids;
};

// A recursive descent parser over p, with i at the first character not yet consumed. ok only ever
// goes from true to false, and a tree built after that is incomplete, so ParseTree discards it.
struct PatternParser {
    std::string_view p;
    std::size_t i = 0;
    bool ok = true;

    std::unique_ptr<Node> Alternatives()
    {
        auto alt = std::make_unique<Node>(Node::Alt);
        alt->kids.push_back(Sequence());
        while (i < p.size() && p[i] == '|') {
            ++i;
            alt->kids.push_back(Sequence());
        }
        return alt;
    }
    // Stops before '|' or ')' and leaves it for the caller. A sequence may be empty and then
    // matches the empty text, so "a|" matches either a or nothing.
    std::unique_ptr<Node> Sequence()
    {
        auto seq = std::make_unique<Node>(Node::Seq);
        while (ok && i < p.size() && p[i] != '|' && p[i] != ')')
            seq->kids.push_back(Item());
        return seq;
    }
    // Reads one character without a bounds check, so there must be one left at i; Sequence and the
    // prefix case both test this first.
    std::unique_ptr<Node> Item()
    {
        const char c = p[i++];
        // The prefix applies to the single item after it: in "#ab" only the a repeats, while
        // "#(ab)" repeats the pair. At the pattern's end there is no item, which is an error for
        // '#'.
        if (c == '#' || c == '~') {
            auto n = std::make_unique<Node>(c == '#' ? Node::Repeat : Node::Not);
            if (i >= p.size()) {
                ok = c == '~'; // a lone ~ matches anything but nothing
                n->kids.push_back(std::make_unique<Node>(Node::Empty));
                return n;
            }
            n->kids.push_back(Item());
            return n;
        }
        if (c == '?')
            return std::make_unique<Node>(Node::Any);
        if (c == '%')
            return std::make_unique<Node>(Node::Empty);
        if (c == '(') {
            auto alt = Alternatives();
            if (i >= p.size() || p[i] != ')')
                ok = false;
            else
                ++i;
            return alt;
        }
        if (c == '[') {
            auto cls = std::make_unique<Node>(Node::Class);
            if (i < p.size() && p[i] == '~') {
                cls->negated = true;
                ++i;
            }
            // Each member is stored as a first and last pair, a single character as a pair with
            // itself: [a-cx] becomes a,c,x,x. A '-' just before the ']' is an ordinary member, and
            // an apostrophe makes the next character literal.
            for (; i < p.size() && p[i] != ']'; ++i) {
                char first = p[i];
                if (first == '\'' && i + 1 < p.size())
                    first = p[++i];
                char last = first;
                if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
                    i += 2;
                    last = p[i];
                    if (last == '\'' && i + 1 < p.size())
                        last = p[++i];
                }
                cls->members += first;
                cls->members += last;
            }
            if (i >= p.size())
                ok = false;
            else
                ++i;
            return cls;
        }
        // An apostrophe makes the next character literal, so '? matches a question mark; at the
        // very end it stands for itself. A bare ']' outside a class makes the pattern invalid.
        auto ch = std::make_unique<Node>(Node::Char);
        ch->c = c;
        if (c == '\'' && i < p.size())
            ch->c = p[i++];
        else if (c == ']')
            ok = false;
        return ch;
    }
};

struct Matcher {
    std::string_view t;
    bool noCase;
    bool Same(char a, char b) const { return noCase ? UpperOf(a) == UpperOf(b) : a == b; }
    using K = const std::function<bool(std::size_t)>&;

    // True when n matches from at and k accepts one of the places where it can end. Calling k
    // inside the match is what gives backtracking: when the rest fails, k returns false and the
    // node tries its next possibility.
    bool Match(const Node& n, std::size_t at, K k) const
    {
        switch (n.kind) {
        case Node::Char: return at < t.size() && Same(t[at], n.c) && k(at + 1);
        case Node::Any: return at < t.size() && k(at + 1);
        case Node::Empty: return k(at);
        case Node::Class: {
            if (at >= t.size())
                return false;
            bool in = false;
            const char c = t[at];
            // The bounds of a range are not folded; instead the character is tried as it is, in
            // upper case and in lower case. Q thus falls within [a-z] when case is ignored.
            // Comparing unsigned keeps codes above 127 in order.
            for (std::size_t i = 0; i + 1 < n.members.size(); i += 2) {
                const auto lo = static_cast<unsigned char>(n.members[i]), hi = static_cast<unsigned char>(n.members[i + 1]);
                auto within = [&](char x) { return static_cast<unsigned char>(x) >= lo && static_cast<unsigned char>(x) <= hi; };
                in = in || within(c) || (noCase && (within(UpperOf(c)) || within(static_cast<char>(std::tolower(static_cast<unsigned char>(c))))));
            }
            return in != n.negated && k(at + 1);
        }
        case Node::Alt:
            for (const auto& kid : n.kids)
                if (Match(*kid, at, k))
                    return true;
            return false;
        case Node::Seq: return Seq(n, 0, at, k);
        case Node::Repeat: {
            // Tries zero repetitions first, then one more each time the rest fails. The test e >
            // at demands progress: without it an item that can match nothing, as in "#%", would
            // recurse without end.
            if (k(at))
                return true;
            return Match(*n.kids[0], at, [&](std::size_t e) { return e > at && Match(n, e, k); });
        }
        case Node::Not:
            // Any stretch from here that the item does not match whole.
            for (std::size_t e = at; e <= t.size(); ++e) {
                // The continuation accepts only x == e, so this asks whether the item matches
                // precisely from at to e. For "~(#?.info)" on "x.info", the full stretch is ruled
                // out and every shorter one fails at the end of the text, so there is no match;
                // "x.txt" matches.
                const bool item = Match(*n.kids[0], at, [&](std::size_t x) { return x == e; });
                if (!item && k(e))
                    return true;
            }
            return false;
        }
        return false;
    }
    // Matches the kids from index i on, each one's end being the next one's start, and hands over
    // to k after the last. An empty sequence goes straight to k.
    bool Seq(const Node& n, std::size_t i, std::size_t at, K k) const
    {
        if (i == n.kids.size())
            return k(at);
        return Match(*n.kids[i], at, [&](std::size_t e) { return Seq(n, i + 1, e, k); });
    }
};

std::unique_ptr<Node> ParseTree(std::string_view pattern)
{
    PatternParser parser{pattern};
    auto tree = parser.Alternatives();
    // Leftover text means a ')' without its '(', since that is where the top-level sequence stops.
    // It is refused like any other syntax error.
    if (!parser.ok || parser.i != pattern.size())
        return nullptr;
    return tree;
}

} // namespace

// Nothing means a malformed pattern, which differs from false, a valid pattern without wildcards.
// A character after an apostrophe does not count, so "a'?b" is not wild.
std::optional<bool> PatternIsWild(std::string_view pattern)
{
    if (!ParseTree(pattern))
        return std::nullopt;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'') {
            ++i;
            continue;
        }
        if (c == '?' || c == '#' || c == '(' || c == '|' || c == '~' || c == '[' || c == '%')
            return true;
    }
    return false;
}

// The pattern must cover the whole text, which the last continuation enforces by accepting only
// the end position. A malformed pattern gives false, the same as no match; PatternIsWild can tell
// the two apart.
bool MatchPatternText(std::string_view pattern, std::string_view text, bool noCase)
{
    auto tree = ParseTree(pattern);
    if (!tree)
        return false;
    Matcher m{text, noCase};
    return m.Match(*tree, 0, [&](std::size_t e) { return e == text.size(); });
}

// ---- texts ----------------------------------------------------------------------

const char* FaultText(int32 code)
{
    // The texts are literals and need no freeing. An unlisted code gives null, for which FaultLine
    // substitutes the number.
    switch (code) {
    case ERROR_NO_FREE_STORE: return "not enough memory available";
    case ERROR_TASK_TABLE_FULL: return "process table full";
    case ERROR_BAD_TEMPLATE: return "bad template";
    case ERROR_BAD_NUMBER: return "bad number";
    case ERROR_REQUIRED_ARG_MISSING: return "required argument missing";
    case ERROR_KEY_NEEDS_ARG: return "value after keyword missing";
    case ERROR_TOO_MANY_ARGS: return "wrong number of arguments";
    case ERROR_UNMATCHED_QUOTES: return "unmatched quotes";
    case ERROR_LINE_TOO_LONG: return "argument line invalid or too long";
    case ERROR_FILE_NOT_OBJECT: return "file is not executable";
    case ERROR_INVALID_RESIDENT_LIBRARY: return "invalid resident library";
    case ERROR_NO_DEFAULT_DIR: return "no default directory";
    case ERROR_OBJECT_IN_USE: return "object in use";
    case ERROR_OBJECT_EXISTS: return "object already exists";
    case ERROR_DIR_NOT_FOUND: return "directory not found";
    case ERROR_OBJECT_NOT_FOUND: return "object not found";
    case ERROR_BAD_STREAM_NAME: return "invalid window description";
    case ERROR_OBJECT_TOO_LARGE: return "object too large";
    case ERROR_ACTION_NOT_KNOWN: return "packet request type unknown";
    case ERROR_INVALID_COMPONENT_NAME: return "object name invalid";
    case ERROR_INVALID_LOCK: return "invalid object lock";
    case ERROR_OBJECT_WRONG_TYPE: return "object is not of required type";
    case ERROR_DISK_NOT_VALIDATED: return "disk not validated";
    case ERROR_DISK_WRITE_PROTECTED: return "disk is write-protected";
    case ERROR_RENAME_ACROSS_DEVICES: return "rename across devices attempted";
    case ERROR_DIRECTORY_NOT_EMPTY: return "directory not empty";
    case ERROR_TOO_MANY_LEVELS: return "too many levels";
    case ERROR_DEVICE_NOT_MOUNTED: return "device (or volume) is not mounted";
    case ERROR_SEEK_ERROR: return "seek error";
    case ERROR_COMMENT_TOO_BIG: return "comment is too long";
    case ERROR_DISK_FULL: return "disk is full";
    case ERROR_DELETE_PROTECTED: return "object is protected from deletion";
    case ERROR_WRITE_PROTECTED: return "file is write protected";
    case ERROR_READ_PROTECTED: return "file is read protected";
    case ERROR_NOT_A_DOS_DISK: return "not a valid DOS disk";
    case ERROR_NO_DISK: return "no disk in drive";
    case ERROR_NO_MORE_ENTRIES: return "no more entries in directory";
    case ERROR_IS_SOFT_LINK: return "object is soft linked";
    case ERROR_OBJECT_LINKED: return "object is linked";
    case ERROR_BAD_HUNK: return "bad loadfile hunk";
    case ERROR_NOT_IMPLEMENTED: return "function not implemented";
    case ERROR_RECORD_NOT_LOCKED: return "record not locked";
    case ERROR_LOCK_COLLISION: return "lock collision";
    case ERROR_LOCK_TIMEOUT: return "lock timeout";
    case ERROR_UNLOCK_ERROR: return "unlock error";
    case ERROR_BUFFER_OVERFLOW: return "buffer overflow";
    case ERROR_BREAK: return "***Break";
    case ERROR_NOT_EXECUTABLE: return "file not executable";
    default: return nullptr;
    }
}

// With the header "Copy" and ERROR_OBJECT_NOT_FOUND the line is "Copy: object not found". A null
// or empty header leaves out the colon as well.
std::string FaultLine(int32 code, const char* header)
{
    std::string text;
    if (const char* t = FaultText(code))
        text = t;
    else
        text = "Error code " + std::to_string(code);
    return header && *header ? std::string(header) + ": " + text : text;
}

std::optional<DateStrings> DateText(int32 days, int32 minute, int32 tick, int format, int flags, int32 today)
{
    // Minutes count within the day and ticks within the minute, so the highest accepted time is
    // 23:59:59. Rejecting negative days also keeps the weekday index below in range.
    if (days < 0 || minute < 0 || minute >= 24 * 60 || tick < 0 || tick >= 60 * TICKS_PER_SECOND)
        return std::nullopt;
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // 1 January 1978 was a Sunday.
    DateStrings out;
    out.day = kDays[days % 7];
    // Civil date from the days since 1978-01-01 (8 years and 2 leap days after 1970).
    const int64 z = int64(days) + 2922 + 719468; // days since 0000-03-01
    // Years are counted from March, which puts the leap day last, and in eras of 400 years, or
    // 146097 days. For day 0, z is 722390, era 4, doe 138002, yoe 377, doy 306 and mp 10, giving d
    // 1 and m 1. January and February belong to the next civil year, so y is 377 + 1600 + 1 =
    // 1978.
    const int64 era = z / 146097, doe = z - era * 146097;
    const int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64 mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    char b[32];
    switch (format) {
    case FORMAT_INT: std::snprintf(b, sizeof b, "%02d-%02d-%02d", y % 100, m, d); break;
    case FORMAT_USA: std::snprintf(b, sizeof b, "%02d-%02d-%02d", m, d, y % 100); break;
    case FORMAT_CDN: std::snprintf(b, sizeof b, "%02d-%02d-%02d", d, m, y % 100); break;
    case FORMAT_DOS: std::snprintf(b, sizeof b, "%02d-%s-%02d", d, kMonths[m - 1], y % 100); break;
    default: return std::nullopt;
    }
    out.date = b;
    // Replaces the date by a word when it is near today; the format must still have been valid.
    // Weekday names reach only 6 days away, because 7 days away would bear today's own name.
    // Coming days are replaced only with DTF_FUTURE and otherwise keep the numeric date.
    if (flags & DTF_SUBST) {
        const int32 ago = today - days;
        if (ago == 0)
            out.date = "Today";
        else if (ago == 1)
            out.date = "Yesterday";
        else if (ago == -1 && (flags & DTF_FUTURE))
            out.date = "Tomorrow";
        else if ((ago > 1 && ago < 7) || ((flags & DTF_FUTURE) && ago < -1 && ago > -7))
            out.date = out.day;
    }
    // Ticks are divided down to whole seconds and the remainder is dropped.
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", minute / 60, minute % 60, tick / TICKS_PER_SECOND);
    out.time = b;
    return out;
}

} // namespace host::dosparse
