#ifndef QUORVDESK_CANVAS_H
#define QUORVDESK_CANVAS_H
/* A grid of characters with attributes: what the front end draws, both into
 * the terminal and into text. A cell holds a character of the platform's set,
 * ISO-8859-1, as one byte. */
#include "../screen/latin1.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qd {

enum Attr : std::uint8_t {
    kNormal = 0,
    kReverse = 1,
    kBold = 2,
    kDim = 4,
    kUnderline = 8,
    kTitle = 16, // a window's title bar, which a picture draws filled (with kBold: the active one)
};

struct Cell {
    char ch = ' ';
    std::uint8_t attr = kNormal;
    bool operator==(const Cell&) const = default;
};

class Canvas {
public:
    Canvas(int width = 0, int height = 0) : w_(width), h_(height), cells_(std::size_t(width) * height) {}
    int width() const { return w_; }
    int height() const { return h_; }
    const Cell& at(int x, int y) const { return cells_[std::size_t(y) * w_ + x]; }

    /* Latin-1 text from (x, y) on, cut at the right edge; what is not printable
     * (a control character) shows as '?'. */
    void Put(int x, int y, std::string_view text, std::uint8_t attr = kNormal);
    void Fill(int x, int y, int w, int h, char ch = ' ', std::uint8_t attr = kNormal);
    /* Adds attribute bits to a row of cells, keeping what they show. */
    void Mark(int x, int y, int w, std::uint8_t attr);
    /* A frame: "+--- title ---+" with sides; the inside is cleared. */
    void Box(int x, int y, int w, int h, std::uint8_t attr = kNormal, char horizontal = '-');

    /* Row by row, trailing blanks dropped, in UTF-8. */
    std::string Text() const;
    bool operator==(const Canvas&) const = default;

private:
    int w_, h_;
    std::vector<Cell> cells_;
};

/* The platform's text (ISO-8859-1) as UTF-8, and back (what Latin-1 lacks as '?'). */
using qs::Utf8FromLatin1;
std::string Latin1FromUtf8(std::string_view text);
using qs::ExpandTabs;

} // namespace qd

#endif
