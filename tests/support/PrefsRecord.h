#ifndef TESTS_PREFS_RECORD_H
#define TESTS_PREFS_RECORD_H
/* The preferences file as the system writes it: the 32-byte record, big-endian,
 * then the font name with its length byte. For tests and benchmarks. */
#include <cstdint>
#include <string>

inline std::string PrefsRecord(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint16_t position,
                               uint16_t maxLines, uint32_t flags, const std::string& font, uint16_t fontSize = 8)
{
    std::string s;
    auto put = [&s](uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(32, 2);
    put(1, 2);
    put(0, 4);
    put(fontSize, 2);
    put(0, 1);
    put(0, 1);
    put(left, 2);
    put(top, 2);
    put(width, 2);
    put(height, 2);
    put(position, 2);
    put(maxLines, 2);
    put(flags, 4);
    put(0xFFFFFFE0u, 4);
    s += static_cast<char>(font.size() + 1);
    s += font;
    s += '\0';
    return s;
}

#endif
