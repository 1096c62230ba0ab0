#ifndef QVSCREEN_PLACEMENT_H
#define QVSCREEN_PLACEMENT_H
/*
 * Where the platform's drawing puts what the toolkit's layout leaves to it,
 * in pixels: for the pixel screen and for every backend that maps the same
 * layout onto something else (the terminal's cells), so that both put a
 * label's field, a group's title, the menus and a requester at the same
 * place. Plain arithmetic over the desktop's views, with nothing to draw with.
 */
#include <desktop/Desktop.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qs {

/* A framed group's title starts this far in from the group's left edge. */
constexpr int kGroupTitleInset = 10;

/* How much of a labelled gadget's box (boxWidth) its label takes, the label
 * textWidth wide in a font fontSize high: the text and a gap, leaving the
 * field at least four characters. */
inline int LabelWidth(int textWidth, int boxWidth, int fontSize)
{
    return std::clamp(textWidth + 8, 0, std::max(0, boxWidth - 4 * fontSize));
}

/* A text cut to fit room, measured by width (pixels, or cells): whole where
 * it fits; else as much of its start as fits, the mark after it, and keep (a
 * tail that stays whole: a font's size); where even the mark and keep do not
 * fit, the mark alone, and where not even that, the start that fits. A text
 * too long for its gadget is cut in the gadget, never drawn past it. */
constexpr const char* kCutMark = "...";
template <class Width>
std::string FitText(const std::string& text, int room, Width width, const std::string& keep = {})
{
    if (width(text + keep) <= room)
        return text + keep;
    std::string tail = kCutMark + keep;
    if (width(tail) > room)
        tail = kCutMark;
    std::string head = width(tail) <= room ? text : text + keep;
    if (width(tail) > room)
        tail.clear();
    while (!head.empty() && width(head + tail) > room)
        head.pop_back();
    while (!tail.empty() && !head.empty() && head.back() == ' ')
        head.pop_back(); // the mark right after the last letter
    return head + tail;
}

/* A span along one axis, in pixels. */
struct Span {
    int at = 0, length = 0;
};

/* The menu bar's titles in the screen's title bar, left to right: each as
 * wide as its text (characters of fontSize pixels) and a character either
 * side, the first a little in from the screen's edge. */
inline std::vector<Span> MenuTitles(const std::vector<host::MenuView>& menus, int fontSize)
{
    std::vector<Span> out;
    int x = 4;
    for (const host::MenuView& m : menus) {
        out.push_back({x, static_cast<int>(m.title.size() + 2) * fontSize});
        x += out.back().length;
    }
    return out;
}

/* A menu's panel as the platform's menus have it: a frame of a pixel, each
 * item's highlight 2 pixels in from it, and the same margin of bare panel
 * left of the items (their check marks, where any item is a toggle, then
 * their labels) and right of them (the longest label, or the command key's
 * glyph and letter). Offsets from the panel's left edge. */
constexpr int kMenuMargin = 6;
constexpr int kMenuCheckWidth = 14;   // a check mark and its gap
constexpr int kMenuKeyGap = 16;       // between the longest label and the command key
constexpr int kCommandKeyWidth = 11;  // the command key's glyph; its letter 4 pixels after it
struct MenuPanel {
    int width = 0;
    int checkX = 0, labelX = 0, keyX = 0; // keyX: the glyph's left edge
};
inline MenuPanel MenuPanelLayout(int labelsWidth, bool checks, bool keys, int fontSize)
{
    MenuPanel p;
    p.checkX = kMenuMargin;
    p.labelX = kMenuMargin + (checks ? kMenuCheckWidth : 0);
    const int keyW = keys ? kCommandKeyWidth + 4 + fontSize : 0;
    p.keyX = p.labelX + labelsWidth + kMenuKeyGap;
    p.width = p.labelX + labelsWidth + (keys ? kMenuKeyGap + keyW : 0) + kMenuMargin;
    return p;
}

/* A menu's panel, width wide, under its title at titleX, kept on a screen
 * screenWidth wide. */
inline int MenuPanelLeft(int titleX, int width, int screenWidth)
{
    return std::max(0, std::min(titleX, screenWidth - width));
}

/* Where a requester width x height goes on a screen screenWidth x
 * screenHeight: centred over the window it is shown over (by its title),
 * or over the screen when no window has that title; kept on the screen.
 * Gives its top-left corner. */
struct Point {
    int x = 0, y = 0;
};
inline Point RequesterPlace(const std::vector<host::WindowView>& windows, const std::string& over, int width,
                            int height, int screenWidth, int screenHeight)
{
    int cx = screenWidth / 2, cy = screenHeight / 2;
    for (const host::WindowView& v : windows)
        if (v.title == over) {
            cx = v.left + v.width / 2;
            cy = v.top + v.height / 2;
            break;
        }
    return {std::clamp(cx - width / 2, 0, std::max(0, screenWidth - width)),
            std::clamp(cy - height / 2, 0, std::max(0, screenHeight - height))};
}

/* The screen's bar, in a font fontSize high. */
inline int ScreenBarHeight(int fontSize) { return fontSize + 3; }

/* A window of lines of text that the front end shows itself (its help): the
 * platform's frame around them (a title bar the ROM font and 6 high, sides
 * and foot of 4), the lines in cells of the ROM font and a row's gap, a
 * cell's margin round them; centred in the screen below its bar. */
constexpr int kTextCellWidth = 8, kTextCellHeight = 10;
constexpr int kTextBorderTop = 14, kTextBorder = 4, kTextMargin = 8;
struct TextRoom {
    int columns = 0, rows = 0;
};
/* How many columns and rows of text such a window can show whole. */
inline TextRoom TextWindowRoom(int screenWidth, int screenHeight, int barHeight)
{
    return {std::max(0, (screenWidth - 2 * kTextBorder - 2 * kTextMargin) / kTextCellWidth),
            std::max(0, (screenHeight - barHeight - kTextBorderTop - kTextBorder - 2 * kTextMargin) / kTextCellHeight)};
}
/* Its outer box for lines of text columns x rows. */
inline host::ViewBox TextWindowBox(int columns, int rows, int screenWidth, int screenHeight, int barHeight)
{
    const int w = columns * kTextCellWidth + 2 * kTextBorder + 2 * kTextMargin;
    const int h = rows * kTextCellHeight + kTextBorderTop + kTextBorder + 2 * kTextMargin;
    const int below = std::max(0, screenHeight - barHeight);
    return {std::max(0, (screenWidth - w) / 2), barHeight + std::max(0, (below - h) / 2), w, h};
}

} // namespace qs

#endif
