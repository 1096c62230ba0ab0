/*
 * Draws a canvas cell by cell into an image in memory and saves it as a PNG; built without cairo,
 * the same two functions only report that no picture can be made. WritePicture takes the shared
 * face from Font, paints the whole ground, then gives each cell its fill and either frame lines or
 * a glyph. Whether a character is part of a frame is judged from it and its neighbours, as the
 * canvas does not mark frames.
 */
#include "picture.h"

#include "ui.h"

#ifdef QV_HAVE_CAIRO
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#endif

namespace qd {

#ifdef QV_HAVE_CAIRO

namespace {

struct Rgb {
    double r, g, b;
};
constexpr Rgb kGrey{0.667, 0.667, 0.667}, kBlack{0, 0, 0}, kWhite{1, 1, 1}, kBlue{0.4, 0.533, 0.733};

void Use(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void Rect(cairo_t* cr, Rgb c, int x, int y, int w, int h)
{
    Use(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

/* The font, loaded once for the process. */
cairo_font_face_t* Font(std::string* why)
{
    static std::once_flag once;
    static cairo_font_face_t* face = nullptr;
    static std::string error;
    // A failed load is final too: later calls get no face and the same error text.
    std::call_once(once, [] {
        FT_Library lib;
        FT_Face ft;
        if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, QV_PICTURE_FONT, 0, &ft) != 0) {
            error = std::string("cannot load the font ") + QV_PICTURE_FONT;
            return;
        }
        // cairo uses ft without owning it, so ft and lib must live as long as the face, here to
        // the end of the process.
        face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    });
    if (!face)
        *why = error;
    return face;
}

// What counts as a frame piece to the left or right; the '-' in "a-b" has none beside it and stays
// text.
bool Line(char c) { return c == '-' || c == '=' || c == '+' || c == '|'; }

} // namespace

bool PicturesBuilt() { return true; }

bool WritePicture(const Canvas& canvas, const std::string& path, std::string* why)
{
    cairo_font_face_t* face = Font(why);
    if (!face)
        return false;
    const int cw = kCellWidth, ch = kCellHeight;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas.width() * cw, canvas.height() * ch);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_set_font_options(cr, options);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, 8);
    // Must come before the cells, since one that is not filled paints no ground of its own.
    Rect(cr, kGrey, 0, 0, canvas.width() * cw, canvas.height() * ch);

    // Outside the canvas reads as a blank, so cells at the edge need no check of their own.
    auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < canvas.width() && y < canvas.height() ? canvas.at(x, y).ch : ' '; };
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const Cell& cell = canvas.at(x, y);
            const int px = x * cw, py = y * ch;
            const bool activeBar = (cell.attr & kTitle) && (cell.attr & kBold);
            const bool filled = (cell.attr & kReverse) || activeBar;
            if (filled)
                Rect(cr, kBlue, px, py, cw, ch);
            const char c = cell.ch;
            // Frames: the platform's bevel, white above and left, black below
            // and right. A '-' or '=' is a frame beside another piece of one,
            // a '|' above or below one; in a title bar the bar is the frame.
            const bool horizontal = (c == '-' || c == '=') && (Line(at(x - 1, y)) || Line(at(x + 1, y)));
            const bool vertical = c == '|' && (at(x, y - 1) == '|' || at(x, y - 1) == '+' || at(x, y + 1) == '|' ||
                                               at(x, y + 1) == '+' || at(x, y - 1) == '-' || at(x, y + 1) == '-');
            const bool corner = c == '+' && (Line(at(x - 1, y)) || Line(at(x + 1, y)) || at(x, y - 1) == '|' ||
                                             at(x, y + 1) == '|');
            if (horizontal || corner) {
                if (!(cell.attr & kTitle) || corner) {
                    // A corner's line runs only towards its neighbours. In a cell 8 wide, a left
                    // corner covers pixels 4 to 7 and a right one 0 to 4, so both reach the
                    // upright's black column at 4.
                    int from = corner && !Line(at(x - 1, y)) ? cw / 2 : 0;
                    int to = corner && !Line(at(x + 1, y)) ? cw / 2 + 1 : cw;
                    Rect(cr, kWhite, px + from, py + ch / 2 - 1, to - from, 1);
                    Rect(cr, kBlack, px + from, py + ch / 2, to - from, 1);
                }
            }
            if (vertical || corner) {
                // With no '|' above, the upright starts at the white row; with none below, it ends
                // with the black row, so corners do not stick out of the frame.
                int from = corner && at(x, y - 1) != '|' ? ch / 2 - 1 : 0;
                int to = corner && at(x, y + 1) != '|' ? ch / 2 + 1 : ch;
                if (vertical || from != to) {
                    Rect(cr, kWhite, px + cw / 2 - 1, py + from, 1, to - from);
                    Rect(cr, kBlack, px + cw / 2, py + from, 1, to - from);
                }
            }
            // Blanks leave here too, so an underline has gaps where the text has spaces.
            if (horizontal || vertical || corner || c == ' ')
                continue;
            Use(cr, filled ? kWhite : (cell.attr & kDim) ? kBlue : kBlack);
            // cairo takes UTF-8; the cell holds Latin-1.
            const std::string text = Utf8FromLatin1(std::string(1, c));
            cairo_move_to(cr, px, py + ch - 3);
            cairo_show_text(cr, text.c_str());
            if (cell.attr & kUnderline)
                Rect(cr, filled ? kWhite : kBlack, px, py + ch - 2, cw, 1);
        }
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // A surface that could not be created is also reported here, as cairo ignores drawing on it
    // and keeps its error status.
    cairo_status_t st = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (st != CAIRO_STATUS_SUCCESS) {
        *why = "cannot write " + path + ": " + cairo_status_to_string(st);
        return false;
    }
    return true;
}

#else

bool PicturesBuilt() { return false; }

bool WritePicture(const Canvas&, const std::string& path, std::string* why)
{
    *why = "pictures are not built in (no cairo or no font was found): " + path + " not drawn";
    return false;
}

#endif

} // namespace qd
