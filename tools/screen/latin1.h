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

} // namespace qs

#endif
