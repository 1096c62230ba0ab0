/* The terminal's canvas: cells of text with their colours. */
#include "canvas.h"

#include <algorithm>

namespace qd {

void Canvas::Put(int x, int y, std::string_view text, std::uint8_t attr)
{
    if (y < 0 || y >= h_)
        return;
    for (unsigned char c : text) {
        if (x >= w_)
            break;
        // Columns left of the grid are skipped but still counted, so "abc" put at x = -1 leaves
        // "bc" in columns 0 and 1.
        if (x >= 0)
            cells_[std::size_t(y) * w_ + x] = Cell{qs::Printable(c), attr};
        ++x;
    }
}

void Canvas::Fill(int x, int y, int w, int h, char ch, std::uint8_t attr)
{
    // The bounds are tested cell by cell, so a rectangle may hang over any edge, and a width or
    // height of zero or less draws nothing.
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c)
            if (r >= 0 && r < h_ && c >= 0 && c < w_)
                cells_[std::size_t(r) * w_ + c] = Cell{ch, attr};
}

void Canvas::Mark(int x, int y, int w, std::uint8_t attr)
{
    if (y < 0 || y >= h_)
        return;
    for (int c = std::max(x, 0); c < x + w && c < w_; ++c)
        cells_[std::size_t(y) * w_ + c].attr |= attr;
}

void Canvas::Box(int x, int y, int w, int h, std::uint8_t attr, char horizontal)
{
    if (w < 2 || h < 2)
        return;
    // The clearing comes first because it covers the border cells too; the edges and then the
    // corners are laid over it.
    Fill(x, y, w, h);
    Fill(x + 1, y, w - 2, 1, horizontal, attr);
    Fill(x + 1, y + h - 1, w - 2, 1, '-', attr);
    Fill(x, y + 1, 1, h - 2, '|', attr);
    Fill(x + w - 1, y + 1, 1, h - 2, '|', attr);
    for (auto [cx, cy] : {std::pair{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}})
        Fill(cx, cy, 1, 1, '+', attr);
}

std::string Canvas::Text() const
{
    std::string out;
    for (int y = 0; y < h_; ++y) {
        std::string row;
        for (int x = 0; x < w_; ++x)
            row += at(x, y).ch;
        // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row goes
        // and an empty line stays.
        row.erase(row.find_last_not_of(' ') + 1);
        out += Utf8FromLatin1(row);
        out += '\n';
    }
    return out;
}

std::string Latin1FromUtf8(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // Lead bytes C2 and C3 cover U+0080 to U+00FF: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        if (n == 2 && i + 1 < text.size() && c <= 0xC3)
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
        else
            out += '?';
        // The whole sequence is stepped over, so a three-byte character becomes one '?'; a
        // sequence cut short at the end just ends the loop.
        i += static_cast<std::size_t>(n);
    }
    return out;
}

} // namespace qd
