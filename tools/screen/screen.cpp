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
#include "damage.h"
#include "fonts.h"
#include "latin1.h"
#include "placement.h"
#include "surface.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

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

struct PixelScreen::Impl : Surface {
    Impl() { width = 800, height = 600; } // the size said before the first Draw
    std::vector<Spot> spots;
    std::vector<std::string> notes;
    Face rom;
    Face face;         // of the text drawn now
    int fontSize = 8;  // its size in pixels: the height of its row
    int glyphSize = 8; // the ROM font's glyphs: whole multiples of its 8x8 form

    // ---- damage ----
    /* A Draw runs the drawing twice. The first pass paints nothing: each
     * primitive (Fill, Ghost, Text) adds its command to the element being
     * drawn (drawlist.h), and the damage engine (damage.h) compares the list
     * with the last Draw's. The second pass paints, clipped to what is to be
     * repainted, only the primitives that meet it. Everything a primitive
     * paints from must go into its command, and it must paint within its box.
     *
     * An element is named by its place: a window raised changes the names of
     * what changed order, and so redraws them. */
    bool noting = false;
    DrawList list, last; // this Draw's and the last one's
    Damage damage;
    bool invalid = true; // the surface holds nothing to keep

    /* An element of the drawing, from here to the end of the scope. */
    struct Part {
        Impl& d;
        Part(Impl& d, char kind, std::size_t n) : d(d)
        {
            if (d.noting)
                d.list.Enter(kind, n);
        }
        ~Part()
        {
            if (d.noting)
                d.list.Leave();
        }
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;
    };
    /* While noting, adds the command and says not to paint it; while
     * painting, whether it meets what is repainted. */
    bool Paints(Command::Op op, uint32_t c, const Rect& r, std::string_view text = {})
    {
        if (!noting) {
            for (const Rect& d : damage.repaint)
                if (Meet(r, d))
                    return true;
            return false;
        }
        if (op == Command::Op::Text)
            list.Add({op, c, r, fontSize, face.number, std::string(text)});
        else
            list.Add({op, c, r, 0, 0, {}});
        return false;
    }
    /* The pane being drawn: its rows' band. */
    void RowsBand(const Band& band)
    {
        if (noting)
            list.SetBand(band);
    }
    /* Copies the moved rows' pixels on the surface. */
    void Copy()
    {
        if (damage.moves.empty())
            return;
        cairo_surface_flush(surface);
        CopyMoves(damage.moves, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
        for (const Move& m : damage.moves)
            cairo_surface_mark_dirty_rectangle(surface, m.area.x, m.area.y + m.dy, m.area.width, m.area.height);
    }

    // ---- pens and shapes ----
    void Fill(uint32_t c, int x, int y, int w, int h)
    {
        if (w <= 0 || h <= 0 || !Paints(Command::Op::Fill, c, {x, y, w, h}))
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
        if (w <= 0 || h <= 0 || !Paints(Command::Op::Ghost, c, {x, y, w, h}))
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
        if (!Paints(Command::Op::Text, c, cells, shown))
            return;
        cairo_save(cr);
        cairo_rectangle(cr, cells.x, cells.y, cells.width, cells.height);
        cairo_clip(cr);
        Pen(c);
        cairo_move_to(cr, x, y + glyphSize * 7 / 8);
        cairo_show_text(cr, Utf8FromLatin1(shown).c_str());
        cairo_restore(cr);
    }
    /* Text cut with the mark to fit maxWidth (FitText), keep after it whole. */
    std::string Fitted(const std::string& text, int maxWidth, const std::string& keep = {}) const
    {
        return FitText(text, maxWidth, [this](const std::string& s) { return TextWidth(s); }, keep);
    }
    /* A gadget's text, cut with the mark to fit maxWidth, noted as a
     * GadgetText spot of what it shows. */
    std::string FieldText(uint32_t c, int x, int y, const std::string& text, int maxWidth,
                          const std::string& keep = {})
    {
        const std::string shown = Fitted(text, maxWidth, keep);
        Text(c, x, y, shown, maxWidth);
        spots.push_back({SpotKind::GadgetText, shown, x, y, TextWidth(shown), fontSize});
        return shown;
    }
    /* A gadget's label: its shortcut underlined; cut with the mark where it is
     * too long for maxWidth. */
    void Label(uint32_t c, int x, int y, const std::string& text, int maxWidth = 1 << 20)
    {
        auto [plain, mark] = Shortcut(text);
        const std::string shown = FieldText(c, x, y, plain, maxWidth);
        const bool cut = shown != plain;
        if (mark >= 0 && mark < static_cast<int>(shown.size()) - (cut ? 3 : 0) && (mark + 1) * fontSize <= maxWidth)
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
                spots.push_back({SpotKind::MenuTitle, m.title, x, 0, w, bar - 1});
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
            if (s.kind == SpotKind::MenuTitle && n++ == held.menu)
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
        const MenuPanel panel = MenuPanelLayout(labels, checks, keys, fontSize);
        const int row = fontSize + 2, barRow = 6, pw = panel.width;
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
                CheckMark(ink, px + panel.checkX, y + 1);
            Text(ink, px + panel.labelX, y + 1, i.label);
            if (!i.key.empty()) {
                const int kx = px + panel.keyX;
                CommandKey(ink, ground, kx, y);
                Text(ink, kx + kCommandKeyWidth + 4, y + 1, i.key);
            }
            if (!i.enabled || !m.enabled)
                Ghost(ground, px + 2, y, pw - 4, row);
            spots.push_back({SpotKind::MenuItem, i.label, px + 2, y, pw - 4, row});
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
            spots.push_back({SpotKind::AppIcon, icon.title, x, y, w, h});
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
            spots.push_back({SpotKind::CloseGadget, w.title, left, y + 1, kTitleGadgetWidth, gh});
            left += kTitleGadgetWidth;
        }
        if (w.depthGadget) {
            right -= kTitleGadgetWidth;
            DrawTitleGadget(TitleGadget::Depth, right, y + 1, gh, frame);
            spots.push_back({SpotKind::DepthGadget, w.title, right, y + 1, kTitleGadgetWidth, gh});
        }
        if (w.sizeGadget) {
            right -= kTitleGadgetWidth;
            DrawTitleGadget(TitleGadget::Zoom, right, y + 1, gh, frame);
            spots.push_back({SpotKind::ZoomGadget, w.title, right, y + 1, kTitleGadgetWidth, gh});
        }
        if (w.iconifyGadget) {
            right -= kTitleGadgetWidth;
            DrawTitleGadget(TitleGadget::Iconify, right, y + 1, gh, frame);
            spots.push_back({SpotKind::IconifyGadget, w.title, right, y + 1, kTitleGadgetWidth, gh});
        }
        Font(8);
        Text(kBlack, left + 4, y + (bt - fontSize) / 2, w.title, right - left - 8);
        spots.push_back({SpotKind::TitleBar, w.title, left, y, right - left, bt});
        if (w.sizeGadget) {
            // In the bottom-right corner, over the borders' meeting.
            const int sw = kTitleGadgetWidth, sh = std::max(10, w.borderBottom);
            const int sx = x + w.width - sw, sy = y + w.height - sh;
            Fill(frame, sx, sy, sw, sh);
            Bevel(sx, sy, sw, sh, true);
            for (int j = 0; j < 5; ++j)
                HLine(kBlack, sx + sw - 5 - j - 3, sy + 2 + j + (sh - 9) / 2, j + 2);
            HLine(kWhite, sx + 5, sy + sh - 3, sw - 9);
            spots.push_back({SpotKind::SizeGadget, w.title, sx, sy, sw, sh});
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
            spots.push_back({SpotKind::Knob, {}, sx + 2, sy + 2 + knobY, kScrollerWidth - 4, knobH});
        }
        spots.push_back({SpotKind::Scroller, {}, sx, sy, kScrollerWidth, trackH});
        const int ay = sy + trackH;
        Bevel(sx, ay, kScrollerWidth, kArrowHeight, true);
        ArrowUp(kBlack, sx + kScrollerWidth / 2, ay + 3);
        spots.push_back({SpotKind::ArrowUp, {}, sx, ay, kScrollerWidth, kArrowHeight});
        Bevel(sx, ay + kArrowHeight, kScrollerWidth, kArrowHeight, true);
        ArrowDown(kBlack, sx + kScrollerWidth / 2, ay + kArrowHeight + 3);
        spots.push_back({SpotKind::ArrowDown, {}, sx, ay + kArrowHeight, kScrollerWidth, kArrowHeight});
    }

    void DrawGadget(int wx, int wy, const host::GadgetView& g)
    {
        int x = wx + g.box.left, y = wy + g.box.top, w = g.box.width, h = g.box.height;
        if (w < 4 || h < 4)
            return;
        Font(8);
        const int ty = y + (h - fontSize) / 2;
        const int gx = x, gw = w;
        if (g.kind == host::GadgetKind::Button) {
            Bevel(x, y, w, h, true);
            auto [plain, mark] = Shortcut(g.text);
            Label(kBlack, x + std::max(2, (w - TextWidth(plain)) / 2), ty, g.text, w - 4);
        } else if (g.kind == host::GadgetKind::CheckBox) {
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
            if (g.kind == host::GadgetKind::Integer) {
                Bevel(x, y, w, h, false);
                FieldText(kBlack, x + 4, ty, std::to_string(g.number), w - 8);
            } else if (g.kind == host::GadgetKind::Chooser) {
                Bevel(x, y, w, h, true);
                const int glyph = 18;
                // The pop-up glyph: a bar over a downward arrow, set off by an etched line.
                VLine(kBlack, x + w - glyph - 1, y + 2, h - 4);
                VLine(kWhite, x + w - glyph, y + 2, h - 4);
                HLine(kBlack, x + w - glyph + 4, y + h / 2 - 4, 9);
                ArrowDown(kBlack, x + w - glyph / 2, y + h / 2 - 1);
                std::string choice =
                    g.choice >= 0 && g.choice < static_cast<int>(g.choices.size()) ? g.choices[g.choice] : "";
                FieldText(kBlack, x + 4, ty, choice, w - glyph - 8);
            } else if (g.kind == host::GadgetKind::GetFont) {
                const int button = 18;
                Bevel(x, y, w - button, h, false);
                // The name cut where it must be, the size always whole.
                FieldText(kBlack, x + 4, ty, FontTitle(g.fontName), w - button - 8, " " + std::to_string(g.fontSize));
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
    /* A requester's window: raised, its title bar of bt pixels in the active
     * fill pen with the title, its inside recessed. */
    void RequesterFrame(int x, int y, int w, int h, int bt, const std::string& title)
    {
        Fill(kBlue, x, y, w, h);
        Bevel(x, y, w, h, true);
        Fill(kGrey, x + 4, y + bt, w - 8, h - bt - 4);
        Bevel(x + 3, y + bt - 1, w - 6, h - bt - 2, false);
        Text(kBlack, x + 6, y + (bt - fontSize) / 2, title, w - 12);
    }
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
        RequesterFrame(x, y, w, h, bt, title);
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
            spots.push_back({SpotKind::ReqButton, buttons[i], bx, by, widths[i], bh});
            bx += widths[i] + gap;
        }
    }

    /* One of the font requester's lists: recessed, its rows with the chosen
     * one in the fill pen, a scroller at its right with its arrows at the
     * foot, each noted as a spot of that list. */
    void FontList(int x, int y, int w, int list, const std::vector<std::string>& rows, int top, int chosen)
    {
        const int row = 10, n = host::FontRequestView::kRows, h = n * row + 4;
        Fill(kGrey, x, y, w, h);
        Bevel(x, y, w, h, false);
        const int textW = w - 4 - kScrollerWidth;
        for (int r = 0; r < n && top + r < static_cast<int>(rows.size()); ++r) {
            const int i = top + r, ry = y + 2 + r * row;
            if (i == chosen)
                Fill(kBlue, x + 2, ry, textW, row);
            Text(i == chosen ? kWhite : kBlack, x + 4, ry + 1, rows[static_cast<std::size_t>(i)], textW - 4);
            spots.push_back({SpotKind::FontRow, std::to_string(i), x + 2, ry, textW, row, list});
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
        spots.push_back({SpotKind::FontTrack, std::to_string(sy + 2 + knobY) + " " + std::to_string(sy + 2 + knobY + knobH),
                         sx, sy, kScrollerWidth, trackH, list});
        const int ay = sy + trackH;
        Bevel(sx, ay, kScrollerWidth, kArrowHeight, true);
        ArrowUp(kBlack, sx + kScrollerWidth / 2, ay + 3);
        spots.push_back({SpotKind::FontUp, {}, sx, ay, kScrollerWidth, kArrowHeight, list});
        Bevel(sx, ay + kArrowHeight, kScrollerWidth, kArrowHeight, true);
        ArrowDown(kBlack, sx + kScrollerWidth / 2, ay + kArrowHeight + 3);
        spots.push_back({SpotKind::FontDown, {}, sx, ay + kArrowHeight, kScrollerWidth, kArrowHeight, list});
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
        RequesterFrame(x, y, w, h, bt, title);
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
        spots.push_back({SpotKind::FontSize, {}, sx, ty, sizeW, fieldH});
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
        spots.push_back({SpotKind::ReqButton, "OK", x + 8, by, okW, bh});
        Bevel(x + w - 8 - cancelW, by, cancelW, bh, true);
        Label(kBlack, x + w - cancelW, by + 3, "Cancel");
        spots.push_back({SpotKind::ReqButton, "Cancel", x + w - 8 - cancelW, by, cancelW, bh});
    }

    /* The front end's own window of text: the platform's frame with its
     * close gadget, the lines in the ROM font a cell apart, each an element
     * of its own as a pane's rows are (so that a scroll copies the rows that
     * stay and paints only those that came), the foot a row below them. */
    void DrawTextWindow(const TextWindow& t, int screenFontSize)
    {
        int columns = std::max(t.columns, static_cast<int>(t.foot.size()));
        for (const std::string& l : t.lines)
            columns = std::max(columns, static_cast<int>(l.size()));
        const int rows = std::max(t.rows, static_cast<int>(t.lines.size()));
        const int bar = ScreenBarHeight(screenFontSize);
        const host::ViewBox b = TextWindowBox(columns, rows + (t.foot.empty() ? 0 : 2), width, height, bar);
        host::WindowView w;
        w.title = t.title;
        w.left = b.left, w.top = b.top, w.width = b.width, w.height = b.height;
        w.borderLeft = w.borderRight = w.borderBottom = kTextBorder;
        w.borderTop = kTextBorderTop;
        w.innerWidth = b.width - 2 * kTextBorder;
        w.innerHeight = b.height - kTextBorderTop - kTextBorder;
        w.closeGadget = w.active = true;
        DrawWindow(w);
        Font(8);
        const int x = b.left + kTextBorder + kTextMargin, y = b.top + kTextBorderTop + kTextMargin;
        const int textW = columns * kTextCellWidth;
        // A lit line's fill reaches a little into the margin either side.
        const Rect band{x - 2, y, textW + 4, static_cast<int>(t.lines.size()) * kTextCellHeight};
        for (std::size_t i = 0; i < t.lines.size(); ++i) {
            Part line(*this, 'r', i);
            const int ly = y + static_cast<int>(i) * kTextCellHeight;
            const bool lit = i < t.lit.size() && t.lit[i];
            if (lit)
                Fill(kBlue, band.x, ly, band.width, kTextCellHeight);
            Text(lit ? kWhite : kBlack, x, ly + 1, t.lines[i], textW);
        }
        RowsBand({band, kTextCellHeight, t.lines.size()});
        if (!t.foot.empty()) {
            Part foot(*this, 'f', 0);
            Text(kBlack, x, y + (rows + 1) * kTextCellHeight + 1, t.foot, textW);
        }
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
        if (held.window) {
            Part text(*this, 't', 0);
            DrawTextWindow(*held.window, v.setup->fontSize);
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
    if (read.request || read.fontRequest || held.window) {
        quieted = read;
        for (host::WindowView& w : quieted->windows)
            w.active = false;
    }
    const Views& v = quieted ? *quieted : read;
    if (d.Make(v.setup ? v.setup->width : 800, v.setup ? v.setup->height : 600))
        d.invalid = true;
    d.noting = true;
    d.list.Clear();
    d.Render(v, held);
    d.noting = false;
    if (d.invalid)
        d.damage = {{{0, 0, d.width, d.height}}, {{0, 0, d.width, d.height}}, {}};
    else
        d.damage = Compare(d.list.elements(), d.last.elements(), d.width, d.height);
    d.invalid = false;
    std::swap(d.last, d.list);
    d.Copy();
    if (d.damage.repaint.empty()) {
        cairo_surface_flush(d.surface);
        return true;
    }
    cairo_save(d.cr);
    for (const Rect& r : d.damage.repaint)
        cairo_rectangle(d.cr, r.x, r.y, r.width, r.height);
    cairo_clip(d.cr);
    d.Render(v, held);
    cairo_restore(d.cr);
    cairo_surface_flush(d.surface);
    return true;
}

const std::vector<Rect>& PixelScreen::damage() const { return impl_->damage.damage; }
const std::vector<Rect>& PixelScreen::repainted() const { return impl_->damage.repaint; }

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

void PixelScreen::CopyPixels(uint8_t* rows, int pitch) const { CopyPixels(rows, pitch, {0, 0, width(), height()}); }

void PixelScreen::CopyPixels(uint8_t* rows, int pitch, const Rect& box) const
{
    impl_->CopyTo(rows, pitch, box.x, box.y, box.width, box.height);
}

const std::vector<Spot>& PixelScreen::spots() const { return impl_->spots; }
const std::vector<std::string>& PixelScreen::notes() const { return impl_->notes; }

const Spot* PixelScreen::FindSpot(SpotKind kind, const std::string& text, int list) const
{
    for (const Spot& s : impl_->spots)
        if (s.kind == kind && (text.empty() || s.text == text) && s.list == list)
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
