#ifndef QVSCREEN_LATIN1_H
#define QVSCREEN_LATIN1_H
/* The platform's text is ISO-8859-1; terminals, logs and cairo take UTF-8.
 * Header only, so that the cell grid uses it without the pixel screen. */
#include <string>
#include <string_view>

namespace qs {

inline std::string Utf8FromLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/* What a line can show of a character: the printable ones of the set; the
 * others (control characters) show as '?'. */
inline char Printable(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c >= 0xA0 ? static_cast<char>(c) : '?'; }

/* A line as a pane shows it: each tab as spaces to the next stop (every 8). */
inline std::string ExpandTabs(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += c;
    }
    return out;
}

} // namespace qs

#endif
