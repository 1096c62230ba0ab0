#ifndef QVSCREEN_PLACEMENT_H
#define QVSCREEN_PLACEMENT_H
/*
 * Where the platform's drawing puts what the toolkit's layout leaves to it,
 * in pixels: for the pixel screen and for every backend that maps the same
 * layout onto something else (the terminal's cells), so that both put a
 * label's field, a group's title and a requester at the same place. Plain
 * arithmetic, with nothing to draw with.
 */
#include <algorithm>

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

} // namespace qs

#endif
