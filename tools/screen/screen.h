#ifndef QVSCREEN_SCREEN_H
#define QVSCREEN_SCREEN_H
/*
 * The desktop drawn as the platform draws it: one pixel surface of the
 * screen's size, drawn from the desktop's views (windows, gadgets and panes
 * in the boxes the host's toolkit laid them out in, menus, requesters), in
 * the Workbench palette and the ROM font. It lays nothing out of its own
 * beyond what the platform's own drawing decides (a gadget's glyphs, the
 * menu panels, where a requester sits): a way of showing the screen (a
 * picture file, a window of the host, the terminal) is a backend that reads
 * this surface or the spots it notes.
 *
 * Drawing reads the views only: it takes the desktop's lock for no longer
 * than each view takes, and never calls into a program.
 */
#include "views.h"
#include "drawlist.h"

#include <desktop/Desktop.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace qs {

/* The Workbench palette's four pens, as 0xRRGGBB. */
constexpr uint32_t kGrey = 0xAAAAAA;  // pen 0: background
constexpr uint32_t kBlack = 0x000000; // pen 1: text, shadows
constexpr uint32_t kWhite = 0xFFFFFF; // pen 2: shine
constexpr uint32_t kBlue = 0x6688BB;  // pen 3: fill (active title, selection)

/* The Workbench palette of eight pens, which icons' images are drawn in:
 * the four above, then a dark grey, a light grey, a beige and a pink. */
extern const uint32_t kWorkbenchPens[8];

/* Sizes the platform's drawing fixes, in pixels. */
constexpr int kScrollerWidth = 16;    // a list browser's vertical scroller
constexpr int kArrowHeight = 11;      // each of its two arrow buttons
constexpr int kTitleGadgetWidth = 18; // close, iconify, zoom and depth gadgets in a title bar
constexpr int kCheckBoxWidth = 26;

/* What the person holds open that the desktop does not keep: the active
 * window's menu (with the right button held) and the item under the pointer. */
/* Pane rows the person selected with the mouse (to copy them), first and
 * last as pressed and dragged to, either way round. */
struct Selection {
    std::string window;
    std::size_t pane = 0;
    uint32 first = 0, last = 0;
};
/* A window of the front end's own (its help, its log) over the screen: the
 * platform's window, active, with a close gadget (its spot the title), its
 * lines in the ROM font, placed as placement.h's TextWindowBox says. */
struct TextWindow {
    std::string title;
    std::vector<std::string> lines;
    std::vector<bool> lit; // for each line: drawn in the fill pen (a log entry found or marked)
    std::string foot;      // a last line a row below the others, when not empty
    /* The room for lines it takes at least, so that it keeps its size as
     * what it shows changes (the log's); 0 for as much as the lines take. */
    int columns = 0, rows = 0;
};
struct Held {
    Held(int m = -1, int i = -1, std::optional<Selection> s = std::nullopt) : menu(m), item(i), selection(s) {}
    int menu;  // index into the active window's menus, -1 for none
    int item;  // the highlighted item of that menu, -1 for none
    std::optional<Selection> selection;
    std::optional<TextWindow> window;
};

/* What a place on the screen the drawing noted is. */
enum class SpotKind : uint8_t {
    MenuTitle,     // text: the menu's title
    MenuItem,      // text: the item's label
    Scroller,      // a pane's knob track
    Knob,          // a pane's knob
    ArrowUp,       // a pane scroller's arrows
    ArrowDown,
    ReqButton,     // a requester's button; text: its label
    TitleBar,      // a window's; text: the window's title, as for the gadgets below
    CloseGadget,
    IconifyGadget,
    ZoomGadget,
    DepthGadget,
    SizeGadget,
    AppIcon,       // its image; text: the icon's title
    // The font requester's: each of its lists' rows (text: its index in the
    // whole list), arrows and track (text: the knob's top and bottom), and
    // its size field.
    FontRow,
    FontUp,
    FontDown,
    FontTrack,
    FontSize,
    GadgetText,    // a gadget's text or label as drawn, cut to fit its box
};

/* A place on the screen the drawing noted, for backends that hit-test the
 * pointer and for tests that look there. */
struct Spot {
    Spot() = default;
    Spot(SpotKind kind, std::string text, int x, int y, int width, int height, int list = 0)
        : kind(kind), list(list), text(std::move(text)), x(x), y(y), width(width), height(height)
    {
    }
    SpotKind kind = SpotKind::MenuTitle;
    int list = 0;     // the font requester's list of a Font spot: 0 the names, 1 the sizes
    std::string text; // what the kind says
    int x = 0, y = 0, width = 0, height = 0;
};

class PixelScreen {
public:
    /* Sized by the desktop's screen at each Draw; 800x600 before. */
    PixelScreen();
    ~PixelScreen();
    PixelScreen(const PixelScreen&) = delete;
    PixelScreen& operator=(const PixelScreen&) = delete;

    /* Brings the surface up to date with the desktop: it redraws only the
     * boxes whose elements (the screen's bar, each window's frame, each
     * gadget, group, pane row and scroller, each app icon, the requester,
     * the menus) draw otherwise than at the last Draw, and the boxes those
     * it drew last time leave bare. False with *why when the font cannot be
     * loaded (nothing is drawn then). */
    bool Draw(host::Desktop& desk, const Held& held = {}, std::string* why = nullptr);
    /* The same from views already read (ReadViews), for a backend that read
     * them for itself this frame: nothing of the desktop is read again. */
    bool Draw(const Views& views, const Held& held = {}, std::string* why = nullptr);
    /* What the last Draw repainted, for a backend that copies only those
     * boxes out: none when nothing changed, the whole surface after the
     * first Draw, a change of size, or Invalidate. */
    const std::vector<Rect>& damage() const;
    /* What of the damage the last Draw painted; the rest of it was copied
     * from elsewhere on the surface (a pane's rows moved by whole rows). */
    const std::vector<Rect>& repainted() const;
    /* The next Draw paints the whole surface (after the surface was shown
     * somewhere that lost it, say). */
    void Invalidate();

    int width() const;
    int height() const;
    /* The colour at a pixel as 0xRRGGBB; 0 outside. */
    uint32_t At(int x, int y) const;
    /* The whole surface as 0x00RRGGBB words into rows pitch bytes apart
     * (a backend's texture), width() x height() of them. */
    void CopyPixels(uint8_t* rows, int pitch) const;
    /* Only the box's pixels (cut to the surface), each where it lies in rows. */
    void CopyPixels(uint8_t* rows, int pitch, const Rect& box) const;
    const std::vector<Spot>& spots() const;
    /* What the last drawing could not draw as asked, one line each: a font
     * that is not installed (drawn in the ROM font). */
    const std::vector<std::string>& notes() const;
    /* The first spot of that kind (and text, when given; of that font list). */
    const Spot* FindSpot(SpotKind kind, const std::string& text = {}, int list = 0) const;

    bool WritePng(const std::string& path, std::string* why) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/* The ROM font the screen is drawn in, for a backend's own text beside the
 * screen; loaded once and kept. Null with *why when it cannot be loaded. */
cairo_font_face_t* RomFontFace(std::string* why);
/* Drawing as the screen is drawn: every pixel whole, shapes and text alike
 * neither smoothed nor hinted. */
void CrispDrawing(cairo_t* cr);

/* The desktop drawn once and written as a PNG of the screen's pixel size;
 * the drawing's notes added to *notes when given. */
bool WriteScreenPicture(host::Desktop& desk, const std::string& path, std::string* why, const Held& held = {},
                        std::vector<std::string>* notes = nullptr);

} // namespace qs

#endif
