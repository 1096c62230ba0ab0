/* The damage engine: this Draw's list compared with the last one's. */
#include "damage.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace qs {

namespace {

long Area(const Rect& r) { return long(r.width) * r.height; }

/* Whether anything but the pane at index at (and what it holds) draws over
 * its band: what came before, the pane's ground hides, unless it drew after
 * a part of its own. */
bool Covered(const std::vector<Element>& list, std::size_t at, const Rect& band)
{
    const std::string inside = list[at].id + "/";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool over = i > at ? list[i].id.compare(0, inside.size(), inside) != 0 : i < at && list[i].late;
        if (over && Meet(list[i].box, band))
            return true;
    }
    return false;
}

/* The row elements of the pane at index at, which follow it; empty when they
 * do not. */
std::vector<const Element*> RowsOf(const std::vector<Element>& list, std::size_t at)
{
    std::vector<const Element*> rows;
    const std::size_t shown = list[at].band->shown;
    for (std::size_t j = 0; j < shown; ++j) {
        const std::size_t i = at + 1 + j;
        if (i >= list.size() || list[i].id != list[at].id + "/r" + std::to_string(j))
            return {};
        rows.push_back(&list[i]);
    }
    return rows;
}

/* Whether b's commands are a's, dy pixels lower. */
bool SameMoved(const std::vector<Command>& a, const std::vector<Command>& b, int dy)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!a[i].Matches(b[i], dy))
            return false;
    return true;
}

bool Covers(const Rect& outer, const Rect& inner)
{
    return outer.x <= inner.x && outer.y <= inner.y && outer.x + outer.width >= inner.x + inner.width &&
           outer.y + outer.height >= inner.y + inner.height;
}

/* The pane at index now (then in the last Draw) when its rows moved by whole
 * rows and nothing else draws over them: the move, and the names of the rows
 * it puts in place. */
std::optional<Move> RowsMoved(const std::vector<Element>& elements, std::size_t now, const std::vector<Element>& last,
                              std::size_t then, int width, int height, std::vector<std::string>& moved)
{
    const Element &e = elements[now], &o = last[then];
    if (!e.band || !o.band || e.commands != o.commands)
        return std::nullopt;
    const Band &b = *e.band, &ob = *o.band;
    if (ob != b || b.area.width <= 0 || b.shown < 2)
        return std::nullopt;
    if (b.area.x < 0 || b.area.y < 0 || b.area.x + b.area.width > width || b.area.y + b.area.height > height)
        return std::nullopt;
    const std::vector<const Element*> rows = RowsOf(elements, now), before = RowsOf(last, then);
    if (rows.empty() || before.size() != rows.size())
        return std::nullopt;
    bool same = true;
    for (std::size_t j = 0; j < rows.size() && same; ++j)
        same = rows[j]->commands == before[j]->commands;
    if (same || Covered(elements, now, b.area) || Covered(last, then, b.area))
        return std::nullopt;
    // Below the rows only the pane's own ground: a fill over the band.
    if (std::none_of(e.commands.begin(), e.commands.end(),
                     [&](const Command& c) { return c.op == Command::Op::Fill && Covers(c.box, b.area); }))
        return std::nullopt;
    // By how many rows: row j now is row j + k then, k rows higher.
    const long shown = static_cast<long>(b.shown);
    for (long d = 1; d < shown; ++d)
        for (long k : {d, -d}) {
            const long j0 = std::max(0L, -k), j1 = std::min(shown, shown - k);
            const int dy = static_cast<int>(-k) * b.pitch;
            bool all = true;
            for (long j = j0; j < j1 && all; ++j)
                all = SameMoved(before[static_cast<std::size_t>(j + k)]->commands,
                                rows[static_cast<std::size_t>(j)]->commands, dy);
            if (!all)
                continue;
            for (long j = j0; j < j1; ++j)
                moved.push_back(rows[static_cast<std::size_t>(j)]->id);
            const int from = b.area.y + static_cast<int>(j0 + k) * b.pitch;
            return Move{{b.area.x, from, b.area.width, static_cast<int>(j1 - j0) * b.pitch}, dy};
        }
    return std::nullopt;
}

} // namespace

std::vector<Rect> Merged(std::vector<Rect> boxes, int width, int height)
{
    std::vector<Rect> out;
    for (Rect r : boxes) {
        const int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
        const int x1 = std::min(width, r.x + r.width), y1 = std::min(height, r.y + r.height);
        if (x1 > x0 && y1 > y0)
            out.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < out.size(); ++i)
            for (std::size_t j = i + 1; j < out.size(); ++j) {
                Rect u = Union(out[i], out[j]);
                if (Meet(out[i], out[j]) || Area(u) <= 2 * (Area(out[i]) + Area(out[j]))) {
                    out[i] = u;
                    out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                    j = i;
                }
            }
    }
    return out;
}

Damage Compare(const std::vector<Element>& elements, const std::vector<Element>& last, int width, int height)
{
    std::unordered_map<std::string_view, const Element*> before;
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < last.size(); ++i) {
        before.emplace(last[i].id, &last[i]);
        index.emplace(last[i].id, i);
    }
    Damage out;
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (auto it = index.find(elements[i].id); elements[i].band && it != index.end())
            if (auto m = RowsMoved(elements, i, last, it->second, width, height, moved))
                out.moves.push_back(*m);
    for (const std::string& id : moved)
        before.erase(id);
    std::vector<Rect> boxes;
    for (const Element& e : elements) {
        if (std::find(moved.begin(), moved.end(), e.id) != moved.end())
            continue;
        auto it = before.find(e.id);
        if (it == before.end()) {
            boxes.push_back(e.box);
            continue;
        }
        if (it->second->commands != e.commands) {
            boxes.push_back(e.box);
            boxes.push_back(it->second->box);
        }
        before.erase(it);
    }
    for (const auto& gone : before)
        boxes.push_back(gone.second->box);
    out.repaint = Merged(boxes, width, height);
    for (const Move& m : out.moves)
        boxes.push_back({m.area.x, m.area.y + m.dy, m.area.width, m.area.height});
    out.damage = Merged(std::move(boxes), width, height);
    return out;
}

void CopyMoves(const std::vector<Move>& moves, unsigned char* data, int stride)
{
    for (const Move& m : moves) {
        const std::size_t bytes = static_cast<std::size_t>(m.area.width) * 4;
        for (int i = 0; i < m.area.height; ++i) {
            const int y = m.dy < 0 ? m.area.y + i : m.area.y + m.area.height - 1 - i;
            std::memmove(data + (y + m.dy) * stride + m.area.x * 4, data + y * stride + m.area.x * 4, bytes);
        }
    }
}

} // namespace qs
