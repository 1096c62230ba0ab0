#ifndef QVSCREEN_DAMAGE_H
#define QVSCREEN_DAMAGE_H
/*
 * The damage engine: what of the pixel screen a Draw has to bring up to date,
 * from this Draw's list against the last one's (drawlist.h), element by
 * element by their names. An element that draws otherwise, that came or that
 * went has its boxes, then and now, repainted; so the surface outside the
 * damage is what the same drawing would paint there anyway.
 *
 * A pane whose rows moved by whole rows (a line added at its end) has the
 * rows that stay in view copied on the surface to their new places instead,
 * when nothing but the pane draws over its rows' band, before or now: only
 * the rows that came into view are painted, and the damage holds the whole
 * band, since its pixels changed.
 */
#include "drawlist.h"

#include <vector>

namespace qs {

/* Pixels to copy within the surface: area to its place dy below. */
struct Move {
    Rect area;
    int dy = 0;
};

struct Damage {
    std::vector<Rect> damage;  // what changed on the surface
    std::vector<Rect> repaint; // what of that is painted (the rest is moved)
    std::vector<Move> moves;
};

/* What a surface of width x height that shows last needs to show now. */
Damage Compare(const std::vector<Element>& now, const std::vector<Element>& last, int width, int height);

/* Boxes clipped to the surface, and joined wherever two meet or their union
 * is no more than twice what they cover: rows of one pane become one box,
 * a pane and the screen's bar stay two. */
std::vector<Rect> Merged(std::vector<Rect> boxes, int width, int height);

/* Copies each move's pixels on a surface of 4-byte pixels in rows stride
 * bytes apart, row by row in the order that reads each before it is written
 * over. */
void CopyMoves(const std::vector<Move>& moves, unsigned char* data, int stride);

} // namespace qs

#endif
