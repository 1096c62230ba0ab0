/*
 * The pixel screen, drawn with cairo onto an RGB image surface.
 *
 * The look is the platform's: bevels light above and left, dark below and
 * right (recessed the other way round), the active window's frame and title
 * bar in the fill pen, text in the ROM font at its own 8x8 pixels. Where the
 * drawing needs a size the toolkit does not lay out (a glyph, the menu
 * panels, a requester's box), the numbers are the platform's usual ones and
 * live in this file alone.
 *
 * Departures, each for want of something the views do not carry yet: a
 * label (CHILD_Label) is drawn inside its gadget's box, to the left of the
 * gadget, since the host's layout gives the pair one box; the zoom gadget is
 * drawn on every window with a size gadget. The panes are drawn in the font
 * their list browser has (the console font of the preferences), an outline
 * font of the host antialiased at its size; the rest of the screen in the ROM
 * font at 8 px. The ROM font stands in for a font that is not installed, as
 * the platform falls back on it, but at the whole multiple of its 8 px that
 * fits the size asked for (its pixels doubled, never a fraction of them,
 * which would drop rows of them), in rows of the size asked for; the
 * platform would scale the bitmap to the very size. The font requester's
 * sample is drawn at most as high as its box.
 */
#include "screen.h"
#include "fonts.h"
#include "latin1.h"
#include "placement.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

namespace qs {

const uint32_t kWorkbenchPens[8] = {kGrey, kBlack, kWhite, kBlue, 0x7B7B7B, 0xAFAFAF, 0xAA907C, 0xFFA997};

namespace {

/* A font's face, loaded once for the process and kept: the faces a run
 * draws with are few (the ROM font and the console fonts picked). */
struct Face {
    cairo_font_face_t* face = nullptr;
    bool rom = true;
    int32_t number = 0; // from 1, in the order the process loaded them; what a note tells faces by
};

Face LoadFace(const FontFile& file, std::string* why)
{
    static std::mutex m;
    static std::map<std::pair<std::string, int>, std::pair<cairo_font_face_t*, int32_t>> faces;
    static FT_Library lib = nullptr;
    std::lock_guard<std::mutex> g(m);
    auto key = std::make_pair(file.path, file.index);
    auto it = faces.find(key);
    if (it == faces.end()) {
        cairo_font_face_t* face = nullptr;
        FT_Face ft;
        if ((lib || FT_Init_FreeType(&lib) == 0) && !file.path.empty() &&
            FT_New_Face(lib, file.path.c_str(), file.index, &ft) == 0)
            face = cairo_ft_font_face_create_for_ft_face(ft, file.rom ? FT_LOAD_NO_HINTING : 0);
        it = faces.emplace(key, std::make_pair(face, static_cast<int32_t>(faces.size() + 1))).first;
    }
    if (!it->second.first && why)
        *why = "cannot load the font " + (file.path.empty() ? std::string("of the ROM (fonts-amiga)") : file.path);
    return {it->second.first, file.rom, it->second.second};
}

/* A gadget's text without underscores (as the layout measures it), and
 * which character the first one marked (-1 for none). */
std::pair<std::string, int> Shortcut(const std::string& text)
{
    std::string out;
    int mark = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            if (mark < 0 && i + 1 < text.size())
                mark = static_cast<int>(out.size());
            continue;
        }
        out += text[i];
    }
    return {out, mark};
}

/* A requester's line without its escape sequences (ESC and one letter:
 * c, l, r align the line, the others change the style), and its alignment. */
std::pair<std::string, char> Styled(const std::string& line)
{
    std::string out;
    char align = 'l';
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\033' && i + 1 < line.size()) {
            char c = line[++i];
            if (c == 'c' || c == 'l' || c == 'r')
                align = c;
            continue;
        }
        out += line[i];
    }
    return {out, align};
}

bool Meet(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Rect Union(const Rect& a, const Rect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

long Area(const Rect& r) { return long(r.width) * r.height; }

/* Boxes clipped to the surface, and joined wherever two meet or their union
 * is no more than twice what they cover: rows of one pane become one box,
 * a pane and the screen's bar stay two. */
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

std::vector<std::string> SplitLines(const std::string& s)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

} // namespace

struct PixelScreen::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 800, height = 600;
    std::vector<Spot> spots;
    std::vector<std::string> notes;
    Face rom;
    Face face;         // of the text drawn now
    int fontSize = 8;  // its size in pixels: the height of its row
    int glyphSize = 8; // the ROM font's glyphs: whole multiples of its 8x8 form

    // ---- damage ----
    /* A Draw runs the drawing twice. The first pass paints nothing: each
     * primitive (Fill, Ghost, Text) notes itself, its pen, box and text, in
     * the element being drawn. Comparing those notes with the last Draw's,
     * element by element, gives the damage: the boxes of elements that draw
     * otherwise, that came, or that went. The second pass paints, clipped to
     * the damage, only the primitives that meet it. So the surface outside
     * the damage is what the same drawing would paint there anyway.
     *
     * An element is named by its place, "s0/w1/p0/r3" being row 3 of pane 0 of
     * the second window from the back: a window raised changes the names of
     * what changed order, and so redraws them. Everything a primitive paints
     * from must go into its note, and it must paint within its box.
     *
     * A pane whose rows moved by whole rows (a line added at its end) has
     * the rows that stay in view copied on the surface to their new places
     * instead, when nothing but the pane draws over its rows' band, before
     * or now: only the rows that came into view are painted, and the damage
     * holds the whole band, since its pixels changed. */
    // A primitive's note: its op, pen, box, font size, face and the length
    // of the text that follows it.
    static constexpr std::size_t kNoteWords = 9;
    static constexpr std::size_t kNoteX = 2, kNoteY = 3, kNoteWidth = 4, kNoteHeight = 5, kNoteText = 8;
    struct Band {
        Rect area; // the rows' band: shown rows of pitch pixels from its top
        int pitch = 0;
        std::size_t shown = 0;
    };
    struct Element {
        std::string id;
        std::string ops; // every primitive drawn, with its pen, box, size and text
        Rect box;        // what they cover
        std::optional<Band> band; // a pane's
        bool parts = false;       // it holds elements of its own
        bool late = false;        // it drew after one of them
    };
    /* Pixels to copy within the surface: area to its place dy below. */
    struct Move {
        Rect area;
        int dy = 0;
    };
    bool noting = false;
    std::vector<Element> elements, last; // this Draw's notes and the last one's
    std::vector<std::size_t> open;       // the elements being drawn, innermost last
    std::vector<Rect> damage;            // what changed on the surface
    std::vector<Rect> repaint;           // what of that is painted (the rest is moved)
    std::vector<Move> moves;
    bool invalid = true; // the surface holds nothing to keep

    /* An element of the drawing, from here to the end of the scope. */
    struct Part {
        Impl& d;
        Part(Impl& d, char kind, std::size_t n) : d(d) { d.Enter(kind, n); }
        ~Part() { d.Leave(); }
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;
    };
    void Enter(char kind, std::size_t n)
    {
        if (!noting)
            return;
        std::string id;
        if (!open.empty()) {
            elements[open.back()].parts = true;
            id = elements[open.back()].id + "/";
        }
        id += kind;
        id += std::to_string(n);
        elements.push_back({std::move(id), {}, {}, std::nullopt});
        open.push_back(elements.size() - 1);
    }
    void Leave()
    {
        if (noting)
            open.pop_back();
    }
    /* While noting, notes the primitive and says not to paint it; while
     * painting, whether it meets what is repainted. */
    bool Paints(char op, uint32_t c, const Rect& r, std::string_view text = {})
    {
        if (!noting) {
            for (const Rect& d : repaint)
                if (Meet(r, d))
                    return true;
            return false;
        }
        Element& e = elements[open.back()];
        // Text's face by its number: a font changed is a change drawn.
        const int32_t note[kNoteWords] = {op, static_cast<int32_t>(c), r.x, r.y, r.width, r.height, fontSize,
                                          op == 'T' ? face.number : 0, static_cast<int32_t>(text.size())};
        e.ops.append(reinterpret_cast<const char*>(note), sizeof note);
        e.ops.append(text);
        e.box = Union(e.box, r);
        e.late = e.late || e.parts;
        return false;
    }
    /* The pane being drawn: its rows' band. */
    void RowsBand(const Band& band)
    {
        if (noting)
            elements[open.back()].band = band;
    }
    /* The note at byte at of ops (its words, and its text after them) and
     * where the next one begins; false past the last. Every reader of the
     * notes goes through here, so that they read what Paints wrote. */
    static bool NoteAt(const std::string& ops, std::size_t& at, int32_t (&n)[kNoteWords], std::string_view* text)
    {
        if (at + sizeof n > ops.size())
            return false;
        std::memcpy(n, ops.data() + at, sizeof n);
        const std::size_t length = static_cast<std::size_t>(n[kNoteText]);
        if (length > ops.size() - at - sizeof n)
            return false;
        *text = std::string_view(ops).substr(at + sizeof n, length);
        at += sizeof n + length;
        return true;
    }
    /* Whether b's notes are a's, dy pixels lower. */
    static bool SameMoved(const std::string& a, const std::string& b, int dy)
    {
        if (a.size() != b.size())
            return false;
        std::size_t atA = 0, atB = 0;
        int32_t na[kNoteWords], nb[kNoteWords];
        std::string_view ta, tb;
        while (NoteAt(a, atA, na, &ta)) {
            if (!NoteAt(b, atB, nb, &tb))
                return false;
            na[kNoteY] += dy;
            if (std::memcmp(na, nb, sizeof na) != 0 || ta != tb)
                return false;
        }
        return atA == a.size() && atB == b.size();
    }
    /* Whether anything but the pane at index at (and what it holds) draws
     * over its band: what came before, the pane's ground hides, unless it
     * drew after a part of its own. */
    static bool Covered(const std::vector<Element>& list, std::size_t at, const Rect& band)
    {
        const std::string inside = list[at].id + "/";
        for (std::size_t i = 0; i < list.size(); ++i) {
            const bool over = i > at ? list[i].id.compare(0, inside.size(), inside) != 0 : i < at && list[i].late;
            if (over && Meet(list[i].box, band))
                return true;
        }
        return false;
    }
    /* The row elements of the pane at index at, which follow it; empty when
     * they do not. */
    static std::vector<const Element*> RowsOf(const std::vector<Element>& list, std::size_t at)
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
    /* The pane at index now (then in the last Draw) when its rows moved by
     * whole rows and nothing else draws over them: the move, and the names
     * of the rows it puts in place. */
    std::optional<Move> RowsMoved(std::size_t now, std::size_t then, std::vector<std::string>& moved) const
    {
        const Element &e = elements[now], &o = last[then];
        if (!e.band || !o.band || e.ops != o.ops)
            return std::nullopt;
        const Band &b = *e.band, &ob = *o.band;
        if (ob.shown != b.shown || ob.pitch != b.pitch || ob.area.x != b.area.x || ob.area.y != b.area.y ||
            ob.area.width != b.area.width || ob.area.height != b.area.height || b.area.width <= 0 || b.shown < 2)
            return std::nullopt;
        if (b.area.x < 0 || b.area.y < 0 || b.area.x + b.area.width > width || b.area.y + b.area.height > height)
            return std::nullopt;
        const std::vector<const Element*> rows = RowsOf(elements, now), before = RowsOf(last, then);
        if (rows.empty() || before.size() != rows.size())
            return std::nullopt;
        bool same = true;
        for (std::size_t j = 0; j < rows.size() && same; ++j)
            same = rows[j]->ops == before[j]->ops;
        if (same || Covered(elements, now, b.area) || Covered(last, then, b.area))
            return std::nullopt;
        // Below the rows only the pane's own ground: a fill over the band.
        bool ground = false;
        int32_t n[kNoteWords];
        std::string_view text;
        for (std::size_t at = 0; !ground && NoteAt(e.ops, at, n, &text);)
            ground = n[0] == 'F' && n[kNoteX] <= b.area.x && n[kNoteY] <= b.area.y &&
                     n[kNoteX] + n[kNoteWidth] >= b.area.x + b.area.width &&
                     n[kNoteY] + n[kNoteHeight] >= b.area.y + b.area.height;
        if (!ground)
            return std::nullopt;
        // By how many rows: row j now is row j + k then, k rows higher.
        const long shown = static_cast<long>(b.shown);
        for (long d = 1; d < shown; ++d)
            for (long k : {d, -d}) {
                const long j0 = std::max(0L, -k), j1 = std::min(shown, shown - k);
                const int dy = static_cast<int>(-k) * b.pitch;
                bool all = true;
                for (long j = j0; j < j1 && all; ++j)
                    all = SameMoved(before[static_cast<std::size_t>(j + k)]->ops, rows[static_cast<std::size_t>(j)]->ops,
                                    dy);
                if (!all)
                    continue;
                for (long j = j0; j < j1; ++j)
                    moved.push_back(rows[static_cast<std::size_t>(j)]->id);
                const int from = b.area.y + static_cast<int>(j0 + k) * b.pitch;
                return Move{{b.area.x, from, b.area.width, static_cast<int>(j1 - j0) * b.pitch}, dy};
            }
        return std::nullopt;
    }
    /* Compares this Draw's notes with the last one's: what to move, what to
     * repaint, and the damage, which is both. */
    void Changed()
    {
        std::unordered_map<std::string_view, const Element*> before;
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t i = 0; i < last.size(); ++i) {
            before.emplace(last[i].id, &last[i]);
            index.emplace(last[i].id, i);
        }
        moves.clear();
        std::vector<std::string> moved;
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (auto it = index.find(elements[i].id); elements[i].band && it != index.end())
                if (auto m = RowsMoved(i, it->second, moved))
                    moves.push_back(*m);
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
            if (it->second->ops != e.ops) {
                boxes.push_back(e.box);
                boxes.push_back(it->second->box);
            }
            before.erase(it);
        }
        for (const auto& gone : before)
            boxes.push_back(gone.second->box);
        repaint = Merged(boxes, width, height);
        for (const Move& m : moves)
            boxes.push_back({m.area.x, m.area.y + m.dy, m.area.width, m.area.height});
        damage = Merged(std::move(boxes), width, height);
    }
    /* Copies each move's pixels on the surface, row by row in the order
     * that reads each before it is written over. */
    void Copy()
    {
        if (moves.empty())
            return;
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (const Move& m : moves) {
            const std::size_t bytes = static_cast<std::size_t>(m.area.width) * 4;
            for (int i = 0; i < m.area.height; ++i) {
                const int y = m.dy < 0 ? m.area.y + i : m.area.y + m.area.height - 1 - i;
                std::memmove(data + (y + m.dy) * stride + m.area.x * 4, data + y * stride + m.area.x * 4, bytes);
            }
            cairo_surface_mark_dirty_rectangle(surface, m.area.x, m.area.y + m.dy, m.area.width, m.area.height);
        }
    }

    ~Impl() { Release(); }
    void Release()
    {
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
    }
    /* True when the surface is made anew. */
    bool Make(int w, int h)
    {
        if (surface && w == width && h == height)
            return false;
        Release();
        width = std::max(1, w);
        height = std::max(1, h);
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        return true;
    }

    // ---- pens and shapes ----
    void Pen(uint32_t c)
    {
        cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    }
    void Fill(uint32_t c, int x, int y, int w, int h)
    {
        if (w <= 0 || h <= 0 || !Paints('F', c, {x, y, w, h}))
            return;
        Pen(c);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }
    void HLine(uint32_t c, int x, int y, int w) { Fill(c, x, y, w, 1); }
    void VLine(uint32_t c, int x, int y, int h) { Fill(c, x, y, 1, h); }
    /* A one-pixel bevel: raised is light above and left, dark below and right. */
    void Bevel(int x, int y, int w, int h, bool raised)
    {
        if (w < 2 || h < 2)
            return;
        uint32_t lt = raised ? kWhite : kBlack, rb = raised ? kBlack : kWhite;
        HLine(lt, x, y, w - 1);
        VLine(lt, x, y, h - 1);
        HLine(rb, x + 1, y + h - 1, w - 1);
        VLine(rb, x + w - 1, y + 1, h - 1);
    }
    /* The etched line of a group's frame: a dark line with a light one inside. */
    void Groove(int x, int y, int w, int h)
    {
        Bevel(x, y, w - 1, h - 1, false);
        Bevel(x + 1, y + 1, w - 1, h - 1, true);
    }
    void Frame(uint32_t c, int x, int y, int w, int h)
    {
        HLine(c, x, y, w);
        HLine(c, x, y + h - 1, w);
        VLine(c, x, y, h);
        VLine(c, x + w - 1, y, h);
    }
    /* The platform's ghosting: every other pixel of the box in pen c, a
     * checkerboard that leaves no two text pixels side by side. */
    void Ghost(uint32_t c, int x, int y, int w, int h)
    {
        if (w <= 0 || h <= 0 || !Paints('G', c, {x, y, w, h}))
            return;
        Pen(c);
        for (int j = 0; j < h; ++j)
            for (int i = (x + y + j + 1) & 1; i < w; i += 2)
                cairo_rectangle(cr, x + i, y + j, 1, 1);
        cairo_fill(cr);
    }

    // ---- text ----
    /* The ROM font at size px: its 8x8 form scaled by the whole multiple of
     * 8 that fits (a fraction would drop rows of its pixels), so that every
     * glyph is that wide and high with the baseline 7/8 of the way down. */
    void Font(int size) { Use(rom, size); }
    /* The font of that name at size px; one that is not installed is the ROM
     * font at that size, noted once a drawing. */
    void Font(const std::string& name, int size)
    {
        FontFile file = FindFont(name);
        Face f = file.rom ? rom : LoadFace(file, nullptr);
        if (!file.found || !f.face) {
            std::string note = name + " " + std::to_string(size) + (file.found ? " cannot be loaded" : " is not installed") +
                               ": drawn in the ROM font";
            if (std::find(notes.begin(), notes.end(), note) == notes.end())
                notes.push_back(note);
            f = rom;
        }
        Use(f, size);
    }
    /* An outline font is drawn antialiased at its size, its baseline where the
     * ROM font's is; the ROM font pixel for pixel. */
    void Use(Face f, int size)
    {
        face = f;
        fontSize = size > 0 ? size : 8;
        glyphSize = face.rom ? 8 * std::max(1, fontSize / 8) : fontSize;
        cairo_set_font_face(cr, face.face);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, face.rom ? 2.0 * glyphSize : glyphSize, glyphSize);
        cairo_set_font_matrix(cr, &m);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, face.rom ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, o);
        cairo_font_options_destroy(o);
    }
    int TextWidth(std::string_view s) const
    {
        if (face.rom)
            return static_cast<int>(s.size()) * glyphSize;
        cairo_text_extents_t e;
        cairo_text_extents(cr, Utf8FromLatin1(s).c_str(), &e);
        return static_cast<int>(e.x_advance + 0.5);
    }
    /* Text with the top of its row at y, clipped to maxWidth (the ROM font
     * by whole glyphs, an outline font at the edge) and to the box its
     * damage note holds. */
    void Text(uint32_t c, int x, int y, std::string_view s, int maxWidth = 1 << 20)
    {
        std::string shown;
        for (char ch : s)
            shown += Printable(static_cast<unsigned char>(ch));
        if (face.rom)
            shown.resize(std::min(shown.size(), static_cast<std::size_t>(std::max(0, maxWidth / glyphSize))));
        if (shown.empty() || maxWidth <= 0)
            return;
        // An outline glyph may reach a little past its advance and below its
        // row; the box takes that in, so the note bounds what is drawn.
        const Rect cells = face.rom ? Rect{x, y, TextWidth(shown), fontSize}
                                    : Rect{x, y, std::min(maxWidth, TextWidth(shown) + 2), fontSize + 2};
        if (!Paints('T', c, cells, shown))
            return;
        cairo_save(cr);
        cairo_rectangle(cr, cells.x, cells.y, cells.width, cells.height);
        cairo_clip(cr);
        Pen(c);
        cairo_move_to(cr, x, y + glyphSize * 7 / 8);
        cairo_show_text(cr, Utf8FromLatin1(shown).c_str());
        cairo_restore(cr);
    }
    /* A gadget's label: its shortcut underlined. */
    void Label(uint32_t c, int x, int y, const std::string& text, int maxWidth = 1 << 20)
    {
        auto [plain, mark] = Shortcut(text);
        Text(c, x, y, plain, maxWidth);
        if (mark >= 0 && (mark + 1) * fontSize <= maxWidth)
            HLine(c, x + mark * fontSize, y + fontSize, fontSize);
    }

    // ---- glyphs ----
    void CheckMark(uint32_t c, int x, int y)
    {
        // A tick 10 px wide and 7 high, two pixels thick.
        static const int dy[] = {4, 5, 6, 5, 4, 3, 2, 1, 0};
        for (int i = 0; i < 9; ++i)
            Fill(c, x + i, y + dy[i], 2, 2);
    }
    /* The command key's glyph: an outlined box holding an A. */
    void CommandKey(uint32_t c, uint32_t ground, int x, int y)
    {
        Frame(c, x, y, 11, 9);
        Fill(ground, x + 1, y + 1, 9, 7);
        for (int j = 0; j < 5; ++j) {
            Fill(c, x + 5 - j / 2, y + 2 + j, 1, 1);
            Fill(c, x + 5 + j / 2, y + 2 + j, 1, 1);
        }
        HLine(c, x + 4, y + 5, 3);
    }
    void ArrowUp(uint32_t c, int cx, int y)
    {
        for (int j = 0; j < 4; ++j)
            HLine(c, cx - j, y + j, 2 * j + 1);
    }
    void ArrowDown(uint32_t c, int cx, int y)
    {
        for (int j = 0; j < 4; ++j)
            HLine(c, cx - 3 + j, y + j, 7 - 2 * j);
    }
    /* A title-bar gadget: raised, with its glyph. */
    enum class TitleGadget { Close, Iconify, Zoom, Depth };
    void DrawTitleGadget(TitleGadget g, int x, int y, int h, uint32_t ground)
    {
        const int w = kTitleGadgetWidth;
        Fill(ground, x, y, w, h);
        Bevel(x, y, w, h, true);
        int cx = x + w / 2, cy = y + h / 2;
        switch (g) {
        case TitleGadget::Close:
            Frame(kBlack, cx - 3, cy - 3, 7, 7);
            Fill(kWhite, cx - 2, cy - 2, 5, 5);
            break;
        case TitleGadget::Iconify:
            Frame(kBlack, cx - 5, cy - 4, 11, 9);
            Fill(kBlack, cx - 5, cy + 1, 5, 4);
            break;
        case TitleGadget::Zoom:
            Frame(kBlack, cx - 5, cy - 4, 11, 9);
            Frame(kBlack, cx - 5, cy - 4, 6, 5);
            Fill(kWhite, cx - 4, cy - 3, 4, 3);
            break;
        case TitleGadget::Depth:
            Frame(kBlack, cx - 5, cy - 4, 8, 6);
            Fill(kBlack, cx - 2, cy - 1, 8, 6);
            Fill(kWhite, cx - 1, cy, 6, 4);
            break;
        }
    }

    // ---- the screen ----
    void DrawScreenBar(const std::string& screenTitle, const host::ScreenSetup& s, const host::WindowView* active,
                       const Held& held)
    {
        const int bar = s.fontSize + 3;
        Fill(kWhite, 0, 0, width, bar);
        HLine(kBlack, 0, bar - 1, width);
        Font(s.fontSize);
        const bool menusOpen = active && held.menu >= 0 && !active->menus.empty();
        if (menusOpen) {
            const std::vector<Span> titles = MenuTitles(active->menus, fontSize);
            for (std::size_t i = 0; i < titles.size(); ++i) {
                const host::MenuView& m = active->menus[i];
                const int x = titles[i].at, w = titles[i].length;
                Text(kBlack, x + fontSize, 1, m.title);
                if (!m.enabled)
                    Ghost(kWhite, x, 0, w, bar - 1);
                spots.push_back({"menutitle", m.title, x, 0, w, bar - 1});
            }
        } else {
            Text(kBlack, 4, 1, screenTitle, width - kTitleGadgetWidth - 8);
        }
        DrawTitleGadget(TitleGadget::Depth, width - kTitleGadgetWidth - 5, 0, bar - 1, kWhite);
    }

    void DrawMenu(const host::WindowView& w, const Held& held, int barHeight)
    {
        if (held.menu < 0 || held.menu >= static_cast<int>(w.menus.size()))
            return;
        const host::MenuView& m = w.menus[static_cast<std::size_t>(held.menu)];
        const Spot* title = nullptr;
        int n = 0;
        for (const Spot& s : spots)
            if (s.kind == "menutitle" && n++ == held.menu)
                title = &s;
        if (!title)
            return;
        Fill(kBlack, title->x, title->y, title->width, title->height);
        Text(kWhite, title->x + fontSize, 1, m.title);
        if (!m.enabled)
            Ghost(kBlack, title->x, title->y, title->width, title->height);
        // The panel: room for a check mark when any item is a toggle, the
        // longest label, and the command key's glyph with its letter.
        const bool checks = std::any_of(m.items.begin(), m.items.end(), [](auto& i) { return i.checkable; });
        const bool keys = std::any_of(m.items.begin(), m.items.end(), [](auto& i) { return !i.key.empty(); });
        int labels = 0;
        for (const host::MenuItemView& i : m.items)
            labels = std::max(labels, TextWidth(i.label));
        const int checkW = checks ? 14 : 0, keyW = keys ? 11 + 4 + fontSize : 0, row = fontSize + 2, barRow = 6;
        const int pw = 4 + checkW + labels + (keys ? 16 + keyW : 0) + 4;
        int ph = 4;
        for (const host::MenuItemView& i : m.items)
            ph += i.bar ? barRow : row;
        const int px = MenuPanelLeft(title->x, pw, width), py = barHeight - 1;
        Fill(kWhite, px, py, pw, ph);
        Frame(kBlack, px, py, pw, ph);
        int y = py + 2, index = 0;
        for (const host::MenuItemView& i : m.items) {
            if (i.bar) {
                HLine(kBlack, px + 2, y + barRow / 2 - 1, pw - 4);
                HLine(kBlue, px + 2, y + barRow / 2, pw - 4);
                y += barRow;
                ++index;
                continue;
            }
            const bool lit = index == held.item && i.enabled && m.enabled;
            const uint32_t ink = lit ? kWhite : kBlack, ground = lit ? kBlue : kWhite;
            if (lit)
                Fill(kBlue, px + 2, y, pw - 4, row);
            if (i.checkable && i.checked)
                CheckMark(ink, px + 4, y + 1);
            Text(ink, px + 4 + checkW, y + 1, i.label);
            if (!i.key.empty()) {
                int kx = px + pw - 4 - keyW;
                CommandKey(ink, ground, kx, y);
                Text(ink, kx + 11 + 4, y + 1, i.key);
            }
            if (!i.enabled || !m.enabled)
                Ghost(ground, px + 2, y, pw - 4, row);
            spots.push_back({"menuitem", i.label, px + 2, y, pw - 4, row});
            y += row;
            ++index;
        }
    }

    // ---- the Workbench ----
    /* App icons on the backdrop: one that Workbench places goes in a column
     * down the left, below the one before; its title centred below it. One
     * without an image of its own gets Workbench's default: a raised box. */
    void DrawAppIcons(const std::vector<host::AppIconView>& icons, int barHeight)
    {
        Font(8);
        int freeY = barHeight + 8;
        for (std::size_t n = 0; n < icons.size(); ++n) {
            const host::AppIconView& icon = icons[n];
            Part part(*this, 'i', n);
            const int w = icon.ownImage ? icon.imageWidth : 32, h = icon.ownImage ? icon.imageHeight : 20;
            const int titleW = TextWidth(icon.title), cellW = std::max(w, titleW);
            int x = 8 + (cellW - w) / 2, y = freeY;
            if (!icon.freePosition) {
                x = icon.x;
                y = barHeight + icon.y;
            } else {
                freeY += h + fontSize + 12;
            }
            if (icon.image.size() == static_cast<std::size_t>(w) * h && w > 0) {
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i) {
                        uint8 pen = icon.image[static_cast<std::size_t>(j) * w + i];
                        Fill(kWorkbenchPens[pen & 7], x + i, y + j, 1, 1);
                    }
            } else {
                Fill(kGrey, x, y, w, h);
                Bevel(x, y, w, h, true);
                Bevel(x + 6, y + 5, w - 12, h - 10, false);
            }
            spots.push_back({"appicon", icon.title, x, y, w, h});
            Text(kBlack, x + (w - titleW) / 2, y + h + 2, icon.title);
        }
    }

    // ---- windows ----
    void DrawWindow(const host::WindowView& w)
    {
        if (w.width <= 0 || w.height <= 0)
            return;
        const int x = w.left, y = w.top, bt = w.borderTop;
        const uint32_t frame = w.active ? kBlue : kGrey;
        Fill(frame, x, y, w.width, w.height);
        Bevel(x, y, w.width, w.height, true);
        // The inner area, recessed into the frame.
        Fill(kGrey, x + w.borderLeft, y + bt, w.innerWidth, w.innerHeight);
        Bevel(x + w.borderLeft - 1, y + bt - 1, w.innerWidth + 2, w.innerHeight + 2, false);
        // The title bar: close at the left, depth, zoom and iconify at the right.
        int left = x + 1, right = x + w.width - 1;
        const int gh = bt - 2;
        if (w.closeGadget) {
            DrawTitleGadget(TitleGadget::Close, left, y + 1, gh, frame);
            spots.push_back({"closegadget", w.title, left, y + 1, kTitleGadgetWidth, gh});
            left += kTitleGadgetWidth;
        }
        if (w.depthGadget) {
            right -= kTitleGadgetWidth;
            DrawTitleGadget(TitleGadget::Depth, right, y + 1, gh, frame);
            spots.push_back({"depthgadget", w.title, right, y + 1, kTitleGadgetWidth, gh});
        }
        if (w.sizeGadget) {
            right -= kTitleGadgetWidth;
            DrawTitleGadget(TitleGadget::Zoom, right, y + 1, gh, frame);
            spots.push_back({"zoomgadget", w.title, right, y + 1, kTitleGadgetWidth, gh});
        }
        if (w.iconifyGadget) {
            right -= kTitleGadgetWidth;
            DrawTitleGadget(TitleGadget::Iconify, right, y + 1, gh, frame);
            spots.push_back({"iconifygadget", w.title, right, y + 1, kTitleGadgetWidth, gh});
        }
        Font(8);
        Text(kBlack, left + 4, y + (bt - fontSize) / 2, w.title, right - left - 8);
        spots.push_back({"titlebar", w.title, left, y, right - left, bt});
        if (w.sizeGadget) {
            // In the bottom-right corner, over the borders' meeting.
            const int sw = kTitleGadgetWidth, sh = std::max(10, w.borderBottom);
            const int sx = x + w.width - sw, sy = y + w.height - sh;
            Fill(frame, sx, sy, sw, sh);
            Bevel(sx, sy, sw, sh, true);
            for (int j = 0; j < 5; ++j)
                HLine(kBlack, sx + sw - 5 - j - 3, sy + 2 + j + (sh - 9) / 2, j + 2);
            HLine(kWhite, sx + 5, sy + sh - 3, sw - 9);
            spots.push_back({"sizegadget", w.title, sx, sy, sw, sh});
        }
        for (std::size_t n = 0; n < w.groups.size(); ++n) {
            Part part(*this, 'g', n);
            DrawGroup(x, y, w.groups[n]);
        }
        for (std::size_t n = 0; n < w.panes.size(); ++n) {
            Part part(*this, 'p', n);
            const bool picked = selection && selection->window == w.title && selection->pane == n;
            DrawPane(x, y, w.panes[n], picked ? selection : nullptr);
        }
        for (std::size_t n = 0; n < w.gadgets.size(); ++n) {
            Part part(*this, 'd', n);
            DrawGadget(x, y, w.gadgets[n]);
        }
    }

    void DrawGroup(int wx, int wy, const host::GroupView& g)
    {
        if (!g.framed)
            return;
        const int x = wx + g.box.left, y = wy + g.box.top;
        Font(8);
        const int top = g.title.empty() ? 0 : fontSize / 2;
        Groove(x, y + top, g.box.width, g.box.height - top);
        if (!g.title.empty()) {
            int tw = std::min(TextWidth(g.title), g.box.width - 16);
            Fill(kGrey, x + kGroupTitleInset - 2, y, tw + 4, fontSize);
            Text(kBlack, x + kGroupTitleInset, y, g.title, tw);
        }
    }

    /* sel: the rows selected in it (drawn in the fill pen), or null. */
    void DrawPane(int wx, int wy, const host::PaneView& p, const Selection* sel = nullptr)
    {
        const int x = wx + p.box.left, y = wy + p.box.top, w = p.box.width, h = p.box.height;
        if (w < kScrollerWidth + 4 || h < 6)
            return;
        Font(p.fontName.empty() ? kRomFontName : p.fontName, p.fontSize > 0 ? p.fontSize : 8);
        const int row = p.rowHeight > 0 ? p.rowHeight : fontSize + 2;
        const int textW = w - 4 - kScrollerWidth;
        Fill(kGrey, x, y, w, h);
        Bevel(x, y, w, h, false);
        int ry = y + 2;
        if (p.titlesShown) {
            Bevel(x + 2, ry, textW, row, true);
            Text(kBlack, x + 4, ry + 1, p.columnTitle, textW - 4);
            ry += row;
        }
        const int firstRow = ry;
        std::size_t shown = 0;
        for (; shown < p.rows.size(); ++shown) {
            if (ry + row > y + h - 2)
                break;
            Part part(*this, 'r', shown);
            const uint32_t index = p.top + static_cast<uint32_t>(shown);
            const bool lit = sel && index >= std::min(sel->first, sel->last) && index <= std::max(sel->first, sel->last);
            if (lit)
                Fill(kBlue, x + 2, ry, textW, row);
            Text(lit ? kWhite : kBlack, x + 4, ry + 1, ExpandTabs(p.rows[shown]), textW - 4);
            ry += row;
        }
        RowsBand({{x + 2, firstRow, textW, ry - firstRow}, row, shown});
        // The scroller: its track, the knob sized and placed from the view's
        // top, total and visible, and the two arrows at its foot.
        Part scroller(*this, 's', 0);
        const int sx = x + w - 2 - kScrollerWidth, sy = y + 2, sh = h - 4;
        const int trackH = std::max(0, sh - 2 * kArrowHeight);
        Bevel(sx, sy, kScrollerWidth, trackH, false);
        const int inner = std::max(0, trackH - 4);
        int knobH = inner, knobY = 0;
        if (p.total > p.visible && p.total > 0) {
            knobH = std::max(6, static_cast<int>(int64_t(inner) * p.visible / p.total));
            knobH = std::min(knobH, inner);
            uint32_t range = p.total - p.visible;
            knobY = static_cast<int>(int64_t(inner - knobH) * std::min(p.top, range) / range);
        }
        if (knobH >= 2) {
            Bevel(sx + 2, sy + 2 + knobY, kScrollerWidth - 4, knobH, true);
            spots.push_back({"knob", {}, sx + 2, sy + 2 + knobY, kScrollerWidth - 4, knobH});
        }
        spots.push_back({"scroller", {}, sx, sy, kScrollerWidth, trackH});
        const int ay = sy + trackH;
        Bevel(sx, ay, kScrollerWidth, kArrowHeight, true);
        ArrowUp(kBlack, sx + kScrollerWidth / 2, ay + 3);
        spots.push_back({"arrowup", {}, sx, ay, kScrollerWidth, kArrowHeight});
        Bevel(sx, ay + kArrowHeight, kScrollerWidth, kArrowHeight, true);
        ArrowDown(kBlack, sx + kScrollerWidth / 2, ay + kArrowHeight + 3);
        spots.push_back({"arrowdown", {}, sx, ay + kArrowHeight, kScrollerWidth, kArrowHeight});
    }

    void DrawGadget(int wx, int wy, const host::GadgetView& g)
    {
        int x = wx + g.box.left, y = wy + g.box.top, w = g.box.width, h = g.box.height;
        if (w < 4 || h < 4)
            return;
        Font(8);
        const int ty = y + (h - fontSize) / 2;
        const int gx = x, gw = w;
        if (g.kind == "button") {
            Bevel(x, y, w, h, true);
            auto [plain, mark] = Shortcut(g.text);
            Label(kBlack, x + std::max(2, (w - TextWidth(plain)) / 2), ty, g.text, w - 4);
        } else if (g.kind == "checkbox") {
            const int bw = std::min(kCheckBoxWidth, w);
            Bevel(x, y, bw, h, true);
            if (g.selected)
                CheckMark(kBlack, x + (bw - 10) / 2, y + (h - 8) / 2);
            Label(kBlack, x + bw + 4, ty, g.text, w - bw - 4);
        } else {
            // A labelled gadget: the label at the left, the gadget in the rest.
            auto [plain, mark] = Shortcut(g.text);
            int lw = g.text.empty() ? 0 : LabelWidth(TextWidth(plain), w, fontSize);
            Label(kBlack, x, ty, g.text, lw - 4);
            x += lw;
            w -= lw;
            if (g.kind == "integer") {
                Bevel(x, y, w, h, false);
                Text(kBlack, x + 4, ty, std::to_string(g.number), w - 8);
            } else if (g.kind == "chooser") {
                Bevel(x, y, w, h, true);
                const int glyph = 18;
                // The pop-up glyph: a bar over a downward arrow, set off by an etched line.
                VLine(kBlack, x + w - glyph - 1, y + 2, h - 4);
                VLine(kWhite, x + w - glyph, y + 2, h - 4);
                HLine(kBlack, x + w - glyph + 4, y + h / 2 - 4, 9);
                ArrowDown(kBlack, x + w - glyph / 2, y + h / 2 - 1);
                std::string choice =
                    g.choice >= 0 && g.choice < static_cast<int>(g.choices.size()) ? g.choices[g.choice] : "";
                Text(kBlack, x + 4, ty, choice, w - glyph - 8);
            } else if (g.kind == "getfont") {
                const int button = 18;
                Bevel(x, y, w - button, h, false);
                Text(kBlack, x + 4, ty, FontTitle(g.fontName) + " " + std::to_string(g.fontSize), w - button - 8);
                Bevel(x + w - button, y, button, h, true);
                for (int i = 0; i < 3; ++i)
                    Fill(kBlack, x + w - button + 4 + 4 * i, y + h / 2, 2, 2);
            } else {
                Bevel(x, y, w, h, true);
            }
        }
        if (g.disabled)
            Ghost(kBlack, gx, y, gw, h);
    }

    // ---- requesters ----
    /* A requester's window: centred over the window it belongs to (or the
     * screen), the active title bar, and its buttons in a row at its foot. */
    void DrawRequesterBox(const std::vector<host::WindowView>& windows, const std::string& over,
                          const std::string& title, const std::vector<std::string>& body,
                          const std::vector<std::string>& buttons)
    {
        Font(8);
        const int row = fontSize + 2, bh = fontSize + 6, bt = fontSize + 6;
        int textW = 0, buttonsW = 0;
        for (const std::string& l : body)
            textW = std::max(textW, TextWidth(Styled(l).first));
        for (const std::string& b : buttons)
            buttonsW += TextWidth(Shortcut(b).first) + 16 + 8;
        const int w = std::max({textW + 32, buttonsW + 16, TextWidth(title) + 48});
        const int h = bt + 8 + static_cast<int>(body.size()) * row + 8 + bh + 8;
        const auto [x, y] = RequesterPlace(windows, over, w, h, width, height);
        Fill(kBlue, x, y, w, h);
        Bevel(x, y, w, h, true);
        Fill(kGrey, x + 4, y + bt, w - 8, h - bt - 4);
        Bevel(x + 3, y + bt - 1, w - 6, h - bt - 2, false);
        Text(kBlack, x + 6, y + (bt - fontSize) / 2, title, w - 12);
        int ty = y + bt + 8;
        for (const std::string& l : body) {
            auto [plain, align] = Styled(l);
            int tx = align == 'c' ? x + (w - TextWidth(plain)) / 2 : align == 'r' ? x + w - 16 - TextWidth(plain) : x + 16;
            Text(kBlack, tx, ty, plain);
            ty += row;
        }
        // Buttons spread over the width: the first at the left, the last at the right.
        const int by = y + h - 8 - bh, n = static_cast<int>(buttons.size());
        std::vector<int> widths;
        int sum = 0;
        for (const std::string& b : buttons)
            sum += widths.emplace_back(TextWidth(Shortcut(b).first) + 16);
        int gap = n > 1 ? (w - 16 - sum) / (n - 1) : 0, bx = n > 1 ? x + 8 : x + (w - sum) / 2;
        for (int i = 0; i < n; ++i) {
            Bevel(bx, by, widths[i], bh, true);
            Label(kBlack, bx + 8, by + 3, buttons[i]);
            spots.push_back({"reqbutton", buttons[i], bx, by, widths[i], bh});
            bx += widths[i] + gap;
        }
    }

    /* One of the font requester's lists: recessed, its rows with the chosen
     * one in the fill pen, a scroller at its right with its arrows at the
     * foot. The spots: "fontrow<list>" for a row (its index in the whole
     * list as text), "fontup<list>", "fontdown<list>" for the arrows,
     * "fonttrack<list>" for the track (text: the knob's top and bottom). */
    void FontList(int x, int y, int w, int list, const std::vector<std::string>& rows, int top, int chosen)
    {
        const int row = 10, n = host::FontRequestView::kRows, h = n * row + 4;
        const std::string id = std::to_string(list);
        Fill(kGrey, x, y, w, h);
        Bevel(x, y, w, h, false);
        const int textW = w - 4 - kScrollerWidth;
        for (int r = 0; r < n && top + r < static_cast<int>(rows.size()); ++r) {
            const int i = top + r, ry = y + 2 + r * row;
            if (i == chosen)
                Fill(kBlue, x + 2, ry, textW, row);
            Text(i == chosen ? kWhite : kBlack, x + 4, ry + 1, rows[static_cast<std::size_t>(i)], textW - 4);
            spots.push_back({"fontrow" + id, std::to_string(i), x + 2, ry, textW, row});
        }
        const int sx = x + w - 2 - kScrollerWidth, sy = y + 2, trackH = h - 4 - 2 * kArrowHeight;
        Bevel(sx, sy, kScrollerWidth, trackH, false);
        const int inner = trackH - 4, total = static_cast<int>(rows.size());
        int knobH = inner, knobY = 0;
        if (total > n) {
            knobH = std::clamp(inner * n / total, 6, inner);
            knobY = (inner - knobH) * std::min(top, total - n) / (total - n);
        }
        Bevel(sx + 2, sy + 2 + knobY, kScrollerWidth - 4, knobH, true);
        spots.push_back({"fonttrack" + id, std::to_string(sy + 2 + knobY) + " " + std::to_string(sy + 2 + knobY + knobH),
                         sx, sy, kScrollerWidth, trackH});
        const int ay = sy + trackH;
        Bevel(sx, ay, kScrollerWidth, kArrowHeight, true);
        ArrowUp(kBlack, sx + kScrollerWidth / 2, ay + 3);
        spots.push_back({"fontup" + id, {}, sx, ay, kScrollerWidth, kArrowHeight});
        Bevel(sx, ay + kArrowHeight, kScrollerWidth, kArrowHeight, true);
        ArrowDown(kBlack, sx + kScrollerWidth / 2, ay + kArrowHeight + 3);
        spots.push_back({"fontdown" + id, {}, sx, ay + kArrowHeight, kScrollerWidth, kArrowHeight});
    }

    /* The font requester: its names beside its sizes, the size field below
     * the sizes, a sample of the chosen font at its size (cut to the box),
     * OK at the left and Cancel at the right. */
    void DrawFontRequester(const std::vector<host::WindowView>& windows, const host::FontRequestView& f)
    {
        Font(8);
        const int bt = fontSize + 6, bh = fontSize + 6, listH = host::FontRequestView::kRows * 10 + 4;
        const int nameW = 220, sizeW = 56, fieldH = fontSize + 6, sampleH = 44;
        const int w = 12 + nameW + 8 + sizeW + 12;
        const int h = bt + 8 + fontSize + 4 + listH + 6 + fieldH + 8 + sampleH + 8 + bh + 8;
        const auto [x, y] = RequesterPlace(windows, f.windowTitle, w, h, width, height);
        const std::string title = f.title.empty() ? "Font" : f.title;
        Fill(kBlue, x, y, w, h);
        Bevel(x, y, w, h, true);
        Fill(kGrey, x + 4, y + bt, w - 8, h - bt - 4);
        Bevel(x + 3, y + bt - 1, w - 6, h - bt - 2, false);
        Text(kBlack, x + 6, y + (bt - fontSize) / 2, title, w - 12);
        int ty = y + bt + 8;
        const int nx = x + 12, sx = nx + nameW + 8;
        Text(kBlack, nx, ty, "Name");
        Text(kBlack, sx, ty, "Size");
        ty += fontSize + 4;
        std::vector<std::string> names, sizes;
        for (const std::string& n : f.names)
            names.push_back(FontTitle(n));
        int chosenSize = -1;
        for (std::size_t i = 0; i < f.sizes.size(); ++i) {
            sizes.push_back(std::to_string(f.sizes[i]));
            if (f.sizes[i] == f.ChosenSize())
                chosenSize = static_cast<int>(i);
        }
        FontList(nx, ty, nameW, 0, names, f.nameTop, f.name);
        FontList(sx, ty, sizeW, 1, sizes, f.sizeTop, chosenSize);
        ty += listH + 6;
        // The size field, which takes what is typed, with its cursor.
        Font(8);
        Bevel(sx, ty, sizeW, fieldH, false);
        Fill(kGrey, sx + 2, ty + 2, sizeW - 4, fieldH - 4);
        Text(kBlack, sx + 4, ty + 3, f.sizeText, sizeW - 8);
        Fill(kBlue, sx + 4 + TextWidth(f.sizeText), ty + 3, 8, fontSize);
        spots.push_back({"fontsize", {}, sx, ty, sizeW, fieldH});
        Text(kBlack, nx, ty + 3, f.scalable ? "Any size can be typed" : "Size:", nameW - 4);
        ty += fieldH + 8;
        // The sample, in the font chosen at its size, within its box.
        Bevel(nx, ty, w - 24, sampleH, false);
        Fill(kWhite, nx + 2, ty + 2, w - 28, sampleH - 4);
        const int size = std::clamp(f.ChosenSize(), 1, sampleH - 8);
        Font(f.ChosenName(), size);
        Text(kBlack, nx + 6, ty + (sampleH - fontSize) / 2 - 1, "AaBbYyZz 0123", w - 36);
        Font(8);
        const int by = y + h - 8 - bh;
        const int okW = TextWidth("OK") + 16, cancelW = TextWidth("Cancel") + 16;
        Bevel(x + 8, by, okW, bh, true);
        Label(kBlack, x + 16, by + 3, "OK");
        spots.push_back({"reqbutton", "OK", x + 8, by, okW, bh});
        Bevel(x + w - 8 - cancelW, by, cancelW, bh, true);
        Label(kBlack, x + w - cancelW, by + 3, "Cancel");
        spots.push_back({"reqbutton", "Cancel", x + w - 8 - cancelW, by, cancelW, bh});
    }

    // ---- the whole screen ----
    const Selection* selection = nullptr; // while Render draws: the held one

    void Render(const Views& v, const Held& held)
    {
        selection = held.selection ? &*held.selection : nullptr;
        spots.clear();
        Part root(*this, 's', 0);
        {
            // The Workbench backdrop; with no screen, nothing more.
            Part backdrop(*this, 'k', 0);
            Fill(kGrey, 0, 0, width, height);
        }
        if (!v.setup)
            return;
        {
            Part icons(*this, 'i', 0);
            DrawAppIcons(v.icons, v.setup->fontSize + 3);
        }
        const std::vector<host::WindowView>& windows = v.windows;
        const host::WindowView* active = nullptr;
        for (const host::WindowView& w : windows)
            if (w.active)
                active = &w;
        // The screen's bar lies behind the windows, which may be dragged over it;
        // the menu bar that the right button brings up lies in front of them.
        const bool menus = active && held.menu >= 0 && !active->menus.empty();
        if (!menus) {
            Part bar(*this, 'b', 0);
            DrawScreenBar(v.screenTitle, *v.setup, active, held);
        }
        for (std::size_t n = 0; n < windows.size(); ++n) {
            Part window(*this, 'w', n); // counted from the back
            DrawWindow(windows[windows.size() - 1 - n]);
        }
        if (auto& r = v.request) {
            Part requester(*this, 'r', 0);
            DrawRequesterBox(windows, r->windowTitle, r->title, SplitLines(r->body), r->buttons);
        }
        if (auto& f = v.fontRequest) {
            Part requester(*this, 'f', 0);
            DrawFontRequester(windows, *f);
        }
        if (menus) {
            Part bar(*this, 'b', 1);
            DrawScreenBar(v.screenTitle, *v.setup, active, held);
            DrawMenu(*active, held, v.setup->fontSize + 3);
        }
    }
};

PixelScreen::PixelScreen() : impl_(std::make_unique<Impl>()) {}
PixelScreen::~PixelScreen() = default;

bool PixelScreen::Draw(host::Desktop& desk, const Held& held, std::string* why)
{
    return Draw(ReadViews(desk), held, why);
}

bool PixelScreen::Draw(const Views& read, const Held& held, std::string* why)
{
    Impl& d = *impl_;
    d.rom = LoadFace(FindFont(kRomFontName), why);
    if (!d.rom.face)
        return false;
    d.notes.clear();
    // A requester is a window of its own, and the active one while it is up:
    // the windows read are drawn all inactive then.
    std::optional<Views> quieted;
    if (read.request || read.fontRequest) {
        quieted = read;
        for (host::WindowView& w : quieted->windows)
            w.active = false;
    }
    const Views& v = quieted ? *quieted : read;
    if (d.Make(v.setup ? v.setup->width : 800, v.setup ? v.setup->height : 600))
        d.invalid = true;
    d.noting = true;
    d.elements.clear();
    d.Render(v, held);
    d.noting = false;
    if (d.invalid) {
        d.damage = d.repaint = {{0, 0, d.width, d.height}};
        d.moves.clear();
    } else {
        d.Changed();
    }
    d.invalid = false;
    std::swap(d.last, d.elements);
    d.Copy();
    if (d.repaint.empty()) {
        cairo_surface_flush(d.surface);
        return true;
    }
    cairo_save(d.cr);
    for (const Rect& r : d.repaint)
        cairo_rectangle(d.cr, r.x, r.y, r.width, r.height);
    cairo_clip(d.cr);
    d.Render(v, held);
    cairo_restore(d.cr);
    cairo_surface_flush(d.surface);
    return true;
}

const std::vector<Rect>& PixelScreen::damage() const { return impl_->damage; }
const std::vector<Rect>& PixelScreen::repainted() const { return impl_->repaint; }

void PixelScreen::Invalidate() { impl_->invalid = true; }

int PixelScreen::width() const { return impl_->width; }
int PixelScreen::height() const { return impl_->height; }

uint32_t PixelScreen::At(int x, int y) const
{
    const Impl& d = *impl_;
    if (!d.surface || x < 0 || y < 0 || x >= d.width || y >= d.height)
        return 0;
    const unsigned char* data = cairo_image_surface_get_data(d.surface);
    const int stride = cairo_image_surface_get_stride(d.surface);
    uint32_t v;
    std::memcpy(&v, data + y * stride + x * 4, 4);
    return v & 0xFFFFFF;
}

void PixelScreen::CopyPixels(uint8_t* rows, int pitch) const
{
    const Impl& d = *impl_;
    if (!d.surface)
        return;
    const unsigned char* data = cairo_image_surface_get_data(d.surface);
    const int stride = cairo_image_surface_get_stride(d.surface);
    for (int y = 0; y < d.height; ++y)
        std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * pitch, data + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(d.width) * 4);
}

const std::vector<Spot>& PixelScreen::spots() const { return impl_->spots; }
const std::vector<std::string>& PixelScreen::notes() const { return impl_->notes; }

const Spot* PixelScreen::FindSpot(const std::string& kind, const std::string& text) const
{
    for (const Spot& s : impl_->spots)
        if (s.kind == kind && (text.empty() || s.text == text))
            return &s;
    return nullptr;
}

bool PixelScreen::WritePng(const std::string& path, std::string* why) const
{
    if (!impl_->surface) {
        *why = "nothing drawn yet: " + path + " not written";
        return false;
    }
    cairo_status_t st = cairo_surface_write_to_png(impl_->surface, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        *why = "cannot write " + path + ": " + cairo_status_to_string(st);
        return false;
    }
    return true;
}

bool WriteScreenPicture(host::Desktop& desk, const std::string& path, std::string* why, const Held& held,
                        std::vector<std::string>* notes)
{
    PixelScreen screen;
    if (!screen.Draw(desk, held, why))
        return false;
    if (notes)
        notes->insert(notes->end(), screen.notes().begin(), screen.notes().end());
    return screen.WritePng(path, why);
}

cairo_font_face_t* RomFontFace(std::string* why) { return LoadFace(FindFont(kRomFontName), why).face; }

void CrispDrawing(cairo_t* cr)
{
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

} // namespace qs
