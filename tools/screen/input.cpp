/*
 * The mouse and keys at the pixel screen.
 *
 * What the platform does that the views carry nothing for is chosen the
 * plain way: a drag by the drag bar or the size gadget moves or sizes the
 * window once, at the release (the platform draws an outline meanwhile); the
 * zoom gadget toggles the window between its box and the whole screen below
 * the bar; a chooser steps to its next choice at each click, as a cycle
 * gadget does, since no pop-up list is drawn; the scroller's arrows step a
 * row at each press, without repeating while held.
 */
#include "input.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace qs {

namespace rawkey {
// Turns pointer and key events into calls on the desktop. Hit tests use the spots the screen noted
// when it last drew, so a drawing must come before the events that depend on it. A left press that
// is to act later is stored in armed_, Move follows it for selections and scroller knobs, and
// Release carries it out. What the drawing must show of an unfinished action, the open menu and
// the selection, lives in held_. Damage, the redraw flag, notes, acts and the copy request wait
// until a Take call fetches and clears them.
uint16 OfCharacter(char ch)
{
    // The platform's keyboard: the digits' row from 0x01, then the three
    // rows of letters from 0x10, 0x20 and 0x31.
    static const char* const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    // One start for each string above, in the same order. 'S' becomes 's', at index 1 of the third
    // row, so its code is 0x20 + 1 = 0x21.
    static const uint16 starts[] = {0x01, 0x10, 0x20, 0x31};
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (int r = 0; r < 4; ++r)
        for (const char* p = rows[r]; *p; ++p)
            if (*p == c)
                return static_cast<uint16>(starts[r] + (p - rows[r]));
    return c == ' ' ? kSpace : 0;
}
} // namespace rawkey

namespace {

// The right and bottom edges are outside: a box at x 10 with width 5 covers 10 to 14, so boxes
// that touch do not share a pixel.
template <class Box> bool Inside(const Box& s, int x, int y)
{
    return x >= s.x && y >= s.y && x < s.x + s.width && y < s.y + s.height;
}

Rect BoxOf(const Spot& s) { return {s.x, s.y, s.width, s.height}; }

/* A spot of one of the font requester's lists (its list in Spot::list). */
bool OfFontList(SpotKind k)
{
    return k == SpotKind::FontRow || k == SpotKind::FontUp || k == SpotKind::FontDown || k == SpotKind::FontTrack;
}

// The box is relative to its window, whose top left corner is passed as ox and oy.
bool InBox(const host::ViewBox& b, int ox, int oy, int x, int y)
{
    return x >= ox + b.left && y >= oy + b.top && x < ox + b.left + b.width && y < oy + b.top + b.height;
}

// The result points into the vector passed in, so a caller has to keep that vector in a variable
// for as long as it uses the pointer.
const host::WindowView* ActiveOf(const std::vector<host::WindowView>& windows)
{
    for (const host::WindowView& w : windows)
        if (w.active)
            return &w;
    return nullptr;
}

} // namespace

/* What lies under a pixel: the frontmost window there (and which of its
 * parts), or a spot of the screen itself. */
struct ScreenInput::Hit {
    // A copy of the view, so it still describes the window as it was at the hit after calls that
    // change the desktop. The spot below is a pointer into the screen's own list and should not be
    // kept across a drawing.
    std::optional<host::WindowView> window;
    const Spot* spot = nullptr; // the topmost spot there inside that window (or on the backdrop)
    int pane = -1;              // the window's pane there
    int gadget = -1;            // the window's gadget there
};

ScreenInput::ScreenInput(host::Desktop& desk, PixelScreen& screen) : desk_(desk), screen_(screen) {}

ScreenInput::Hit ScreenInput::HitAt(int x, int y) const
{
    Hit h;
    // The first window that holds the point wins, which relies on the list running from front to
    // back.
    for (const host::WindowView& w : desk_.Windows())
        if (x >= w.left && y >= w.top && x < w.left + w.width && y < w.top + w.height) {
            h.window = w;
            break;
        }
    // Later spots are drawn over earlier ones; of a window, only those inside it.
    const auto& spots = screen_.spots();
    for (auto it = spots.rbegin(); it != spots.rend(); ++it) {
        if (!Inside(*it, x, y))
            continue;
        if (h.window) {
            const host::WindowView& w = *h.window;
            if (it->x < w.left || it->y < w.top || it->x + it->width > w.left + w.width ||
                it->y + it->height > w.top + w.height)
                continue;
        }
        h.spot = &*it;
        break;
    }
    if (h.window) {
        const host::WindowView& w = *h.window;
        // There is no break here or in the gadget loop, so where boxes overlap the last one in the
        // list is taken.
        for (std::size_t i = 0; i < w.panes.size(); ++i)
            if (InBox(w.panes[i].box, w.left, w.top, x, y))
                h.pane = static_cast<int>(i);
        for (std::size_t i = 0; i < w.gadgets.size(); ++i)
            if (InBox(w.gadgets[i].box, w.left, w.top, x, y))
                h.gadget = static_cast<int>(i);
    }
    return h;
}

// Damage is appended and not replaced, so several drawings between two TakeDamage calls lose no
// rectangle.
void ScreenInput::Draw()
{
    screen_.Draw(desk_, held_);
    damage_.insert(damage_.end(), screen_.damage().begin(), screen_.damage().end());
    redraw_ = true;
}

std::vector<Rect> ScreenInput::TakeDamage() { return std::exchange(damage_, {}); }

// Set by Draw, and also by steps that change what is shown without calling Draw themselves.
// Reading it clears it.
bool ScreenInput::TakeRedraw() { return std::exchange(redraw_, false); }
std::string ScreenInput::TakeNote() { return std::exchange(note_, {}); }
std::vector<std::string> ScreenInput::TakeActs() { return std::exchange(acts_, {}); }

namespace {
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
} // namespace

/* The items as a person reads them: "Menu / Item", joined by commas. */
std::string ScreenInput::MenuName(const std::vector<std::pair<int, int>>& items) const
{
    // The indices refer to the menus of menuWindow_, so that has to be set before the call. A pair
    // outside the strip adds no name, so a window that has gone is harmless here.
    std::optional<host::WindowView> w = desk_.FindWindow(menuWindow_);
    std::string all;
    for (auto [m, i] : items) {
        if (!all.empty())
            all += ", ";
        if (w && m >= 0 && m < static_cast<int>(w->menus.size()) && i >= 0 &&
            i < static_cast<int>(w->menus[static_cast<std::size_t>(m)].items.size()))
            all += w->menus[static_cast<std::size_t>(m)].title + " / " +
                   host::ShownLabel(w->menus[static_cast<std::size_t>(m)].items[static_cast<std::size_t>(i)].label);
    }
    return all;
}

std::optional<std::pair<std::string, std::string>> ScreenInput::Typing() const
{
    if (!typing_)
        return std::nullopt;
    // The first string is the window's title and the gadget's text joined by a slash, the second
    // what has been typed so far.
    return std::make_pair(typing_->first + "/" + typing_->second, typed_);
}

// ---- the right button: menus ----

/* The (menu, item) under the pointer while the menus are shown, as a
 * one-element list, or none. Items are numbered as the strip has them, bars
 * counted; the drawing notes only items that are not bars, in order. */
std::vector<std::pair<int, int>> ScreenInput::MenuItemsAt(int x, int y) const
{
    std::optional<host::WindowView> w = desk_.FindWindow(menuWindow_);
    if (!w || held_.menu < 0 || held_.menu >= static_cast<int>(w->menus.size()))
        return {};
    const host::MenuView& m = w->menus[static_cast<std::size_t>(held_.menu)];
    std::size_t next = 0;
    const auto& spots = screen_.spots();
    // Walks the item spots and the strip's items in step, passing over bars. With the items Open,
    // bar, Save, the first spot is item 0, and the second skips index 1 and is item 2.
    for (const Spot& s : spots) {
        if (s.kind != SpotKind::MenuItem)
            continue;
        while (next < m.items.size() && m.items[next].bar)
            ++next;
        if (next >= m.items.size())
            break;
        if (Inside(s, x, y))
            return {{held_.menu, static_cast<int>(next)}};
        ++next;
    }
    return {};
}

// Follows the pointer while the menus are shown. Title spots are counted in drawing order to get
// the menu's number. A pointer that is over no title leaves the open menu open.
void ScreenInput::MenuMove(int x, int y)
{
    Held was = held_;
    int n = 0;
    for (const Spot& s : screen_.spots())
        if (s.kind == SpotKind::MenuTitle) {
            if (Inside(s, x, y) && held_.menu != n)
                held_.menu = n, held_.item = -1;
            ++n;
        }
    // Items are looked up only when the menu stayed the same. After a change the spots still
    // belong to the menu drawn before, so the item stays -1 until a later move.
    if (held_.menu == was.menu) {
        std::vector<std::pair<int, int>> at = MenuItemsAt(x, y);
        held_.item = at.empty() ? -1 : at.front().second;
    }
    if (held_.menu != was.menu || held_.item != was.item)
        Draw();
}

// ---- the pointer ----

void ScreenInput::Press(Button b, int x, int y, uint32_t ms)
{
    desk_.SetMouse(x, y);
    if (b == kRight) {
        // The active window's menu bar over the screen's title bar, the menu
        // under the pointer (the first, when none is) open.
        std::vector<host::WindowView> windows = desk_.Windows();
        const host::WindowView* a = ActiveOf(windows);
        if (!a || !a->hasMenus || a->menus.empty() || desk_.Requester() || desk_.FontRequester())
            return;
        // The title is remembered, so the pick at the release goes to this window even if another
        // has become active meanwhile.
        menuWindow_ = a->title;
        marked_.clear();
        held_.menu = 0, held_.item = -1;
        // Drawn first, because MenuMove finds the titles and items through the spots of the last
        // drawing.
        Draw();
        MenuMove(x, y);
        return;
    }
    // Marked items keep the order of the clicks, and one already marked is not added again. They
    // stay in marked_ until the right button is let go.
    if (held_.menu >= 0) {
        // The left button while the right is held: one more item for the pick.
        for (const auto& mi : MenuItemsAt(x, y))
            if (std::find(marked_.begin(), marked_.end(), mi) == marked_.end())
                marked_.push_back(mi);
        return;
    }
    if (typing_)
        EndTyping(true); // a click elsewhere enters what was typed, as the platform's fields do
    // Drops a press whose release never arrived, so that it cannot be carried out by this one's.
    armed_.reset();
    // A requester takes the pointer for itself: its buttons answer, and the
    // font requester's lists pick at the press (twice on one row: OK).
    if (desk_.Requester() || desk_.FontRequester()) {
        for (const Spot& s : screen_.spots()) {
            if (!Inside(s, x, y))
                continue;
            const int list = s.list;
            if (s.kind == SpotKind::ReqButton) {
                // Only the button's text and box are needed later: Release tests the box and finds
                // the button by its text. The window stays empty, since a requester's button is
                // not looked up in one.
                armed_ = Armed{Armed::What::ReqButton, {}, s.text, x, y, 0, 0, 0, 0, 0, 0, BoxOf(s)};
            } else if (OfFontList(s.kind)) {
                if (s.kind == SpotKind::FontRow) {
                    // A row's spot carries its index as decimal text.
                    const int i = std::stoi(s.text);
                    const bool twice =
                        lastRow_.list == list && lastRow_.index == i && ms - lastRow_.ms <= kDoubleClickMs;
                    // A completed pair is forgotten, so a third quick click starts a new pair and
                    // does not count as a second double-click.
                    lastRow_ = twice ? LastRow{} : LastRow{list, i, ms};
                    desk_.FontRequesterPick(list, i, twice);
                } else if (s.kind == SpotKind::FontUp || s.kind == SpotKind::FontDown) {
                    desk_.FontRequesterScroll(list, s.kind == SpotKind::FontUp ? -1 : 1);
                } else {
                    // Above the knob a page up, below it a page down.
                    const int knobTop = std::stoi(s.text), knobEnd = std::stoi(s.text.substr(s.text.find(' ') + 1));
                    const int page = host::FontRequestView::kRows - 1;
                    if (y < knobTop)
                        desk_.FontRequesterScroll(list, -page);
                    else if (y >= knobEnd)
                        desk_.FontRequesterScroll(list, page);
                }
                redraw_ = true;
            }
        }
        return;
    }
    Hit h = HitAt(x, y);
    if (!h.window) {
        if (h.spot && h.spot->kind == SpotKind::AppIcon) {
            // The first press on an icon only notes its name and time. A second on the same icon
            // in time opens it, and clearing the note first keeps a third press from opening it
            // again.
            if (lastIcon_.icon == h.spot->text && ms - lastIcon_.ms <= kDoubleClickMs) {
                lastIcon_ = {};
                if (desk_.OpenAppIcon(h.spot->text))
                    Did("app icon " + Quoted(h.spot->text) + " opened");
                else
                    Note("the app icon " + h.spot->text + " cannot be opened");
            } else {
                lastIcon_ = {h.spot->text, ms};
            }
        }
        return;
    }
    // A press in a window breaks a pair begun on an icon.
    lastIcon_ = {};
    const host::WindowView& w = *h.window;
    // The press goes on after this, so one click both activates a window and works the gadget
    // under it.
    if (!w.active)
        desk_.ClickIntoWindow(w.title);
    // Filled in step by step and stored in armed_ only at the end, and only if a kind was found.
    // The early returns below therefore leave nothing for Release to do.
    Armed a;
    a.window = w.title;
    a.x0 = x;
    a.y0 = y;
    if (h.spot) {
        const SpotKind k = h.spot->kind;
        a.box = BoxOf(*h.spot);
        if (k == SpotKind::CloseGadget) {
            a.kind = Armed::What::Close;
        } else if (k == SpotKind::IconifyGadget) {
            a.kind = Armed::What::Iconify;
        } else if (k == SpotKind::ZoomGadget) {
            a.kind = Armed::What::Zoom;
        } else if (k == SpotKind::DepthGadget) {
            a.kind = Armed::What::Depth;
        } else if (k == SpotKind::TitleBar) {
            a.kind = Armed::What::TitleBar;
            // For a drag, left and top hold the window's position at the press. For the size
            // gadget below, the same two fields hold its inner width and height.
            a.left = w.left;
            a.top = w.top;
        } else if (k == SpotKind::SizeGadget) {
            a.kind = Armed::What::Size;
            a.left = w.innerWidth;
            a.top = w.innerHeight;
        } else if (h.pane >= 0 && (k == SpotKind::Knob || k == SpotKind::Scroller || k == SpotKind::ArrowUp ||
                                   k == SpotKind::ArrowDown)) {
            const host::PaneView& p = w.panes[static_cast<std::size_t>(h.pane)];
            const std::size_t pane = static_cast<std::size_t>(h.pane);
            // At least one row, so a click in the track still moves a pane that reports no visible
            // rows.
            const long page = std::max<long>(1, p.visible);
            if (k == SpotKind::ArrowUp || k == SpotKind::ArrowDown) {
                // The arrows act at the press and arm nothing, so holding or letting go has no
                // further effect.
                ScrollBy(w.title, pane, k == SpotKind::ArrowUp ? -1 : 1);
                return;
            }
            // The knob and its track: the track is the scroller spot, the
            // knob lies inside it, 2 pixels in.
            const Spot* track = nullptr;
            const Spot* knob = nullptr;
            const host::ViewBox& pb = p.box;
            for (const Spot& s : screen_.spots()) {
                // A spot counts as the pane's when its top left corner lies in the pane's box,
                // which tells this pane's scroller from those of other panes.
                const bool inPane = s.x >= w.left + pb.left && s.y >= w.top + pb.top &&
                                    s.x < w.left + pb.left + pb.width && s.y < w.top + pb.top + pb.height;
                if (inPane && s.kind == SpotKind::Scroller)
                    track = &s;
                if (inPane && s.kind == SpotKind::Knob)
                    knob = &s;
            }
            if (!track || !knob)
                return;
            if (k == SpotKind::Knob || Inside(*knob, x, y)) {
                a.kind = Armed::What::Knob;
                a.pane = pane;
                // The knob's offset in its track at the press, and below it the room it can travel
                // and the rows that stand for. A track at y 100, 104 high, with a knob at y 142,
                // 20 high, gives offset 40 and room 100 - 20 = 80. With 50 rows and 10 visible the
                // range is 40.
                a.knobY = knob->y - (track->y + 2);
                a.knobRoom = std::max(0, (track->height - 4) - knob->height);
                a.range = p.total > p.visible ? p.total - p.visible : 0;
            } else {
                // In the track above or below the knob: a page that way.
                ScrollBy(w.title, pane, y < knob->y ? -page : page);
                return;
            }
        }
    }
    // A gadget is considered only when no part of the window's frame or scroller claimed the
    // press.
    if (a.kind == Armed::What::None && h.gadget >= 0) {
        const host::GadgetView& g = w.gadgets[static_cast<std::size_t>(h.gadget)];
        a.box = {w.left + g.box.left, w.top + g.box.top, g.box.width, g.box.height};
        a.text = g.text;
        // Returns before anything is armed, so a disabled gadget also keeps the press from
        // reaching a pane beneath it.
        if (g.disabled)
            return;
        // A number field takes the keyboard at the press. It starts empty and not with the
        // gadget's present value; leaving it empty changes nothing, as EndTyping then sends no
        // number.
        if (g.kind == host::GadgetKind::Integer) {
            typing_ = std::make_pair(w.title, g.text);
            typed_.clear();
            redraw_ = true;
            return;
        }
        a.kind = g.kind == host::GadgetKind::Chooser ? Armed::What::Chooser : Armed::What::Button;
    }
    if (a.kind == Armed::What::None && h.pane >= 0) {
        // A pane's rows: a press starts a selection there (with Shift it
        // extends the one in that pane), a drag carries it, and a
        // double-click selects that line and copies it.
        const std::size_t pane = static_cast<std::size_t>(h.pane);
        if (std::optional<uint32> row = RowAt(w, pane, y)) {
            const bool twice = lastRowClick_.icon == w.title && lastRowClick_.index == static_cast<int>(*row) &&
                               ms - lastRowClick_.ms <= kDoubleClickMs;
            lastRowClick_ = twice ? LastClick{} : LastClick{w.title, ms, static_cast<int>(*row)};
            // Extending needs a selection in the same window and pane; otherwise Shift is ignored
            // and a new one starts. Only last moves then, and first stays as the anchor.
            const bool extend = shift_ && held_.selection && held_.selection->window == w.title &&
                                held_.selection->pane == pane;
            if (!extend)
                held_.selection = Selection{w.title, pane, *row, *row};
            else
                held_.selection->last = *row;
            // Comes after the Shift case, so a double-click ends with just its own line selected,
            // even with Shift held.
            if (twice) {
                held_.selection = Selection{w.title, pane, *row, *row};
                copyNow_ = true;
            }
            a.kind = Armed::What::PaneRows;
            a.pane = pane;
            redraw_ = true;
        }
    }
    if (a.kind != Armed::What::None)
        armed_ = a;
}

std::optional<uint32> ScreenInput::RowAt(const host::WindowView& w, std::size_t pane, int y) const
{
    const host::PaneView& p = w.panes[pane];
    // A height of zero or less is replaced, since it is the divisor below.
    const int row = p.rowHeight > 0 ? p.rowHeight : 10;
    // Rows start 2 pixels inside the box, below the title row if there is one. With the window at
    // 50, the box at 20, titles and a row height of 10, first is 82, so y 105 is (105 - 82) / 10 =
    // 2 rows below the pane's top row.
    const int first = w.top + p.box.top + 2 + (p.titlesShown ? row : 0);
    if (y < first || p.total == 0)
        return std::nullopt;
    const uint32 at = p.top + static_cast<uint32>((y - first) / row);
    // A point below the last row counts as the last row. The empty pane has returned already, so
    // total - 1 cannot wrap.
    return std::min(at, p.total - 1);
}

// A selection dragged upwards has first greater than last, so the two are put in order for the
// desktop. Each line ends with a newline, the last one too.
std::string ScreenInput::SelectedText() const
{
    if (!held_.selection)
        return {};
    const Selection& s = *held_.selection;
    std::string text;
    for (const std::string& line :
         desk_.PaneText(s.window, s.pane, std::min(s.first, s.last), std::max(s.first, s.last)))
        text += line + "\n";
    return text;
}

// Tells once that a double-click asked for a copy. The text itself comes from SelectedText.
bool ScreenInput::TakeCopy() { return std::exchange(copyNow_, false); }

// Open menus have the pointer first, then an armed selection or knob. For other armed presses only
// the mouse position is passed on, and Release does the rest.
void ScreenInput::Move(int x, int y)
{
    desk_.SetMouse(x, y);
    if (held_.menu >= 0) {
        MenuMove(x, y);
        return;
    }
    if (armed_ && armed_->kind == Armed::What::PaneRows && held_.selection) {
        std::optional<host::WindowView> w = desk_.FindWindow(armed_->window);
        if (w && armed_->pane < w->panes.size()) {
            // Dragged past the pane's top or foot, it scrolls a row that way.
            const host::PaneView& p = w->panes[armed_->pane];
            // One row for each move event, so a pointer held still outside the pane does not go on
            // scrolling.
            if (y < w->top + p.box.top && p.top > 0)
                desk_.ScrollPane(armed_->window, armed_->pane, p.top - 1);
            else if (y >= w->top + p.box.top + p.box.height && p.top + p.visible < p.total)
                desk_.ScrollPane(armed_->window, armed_->pane, p.top + 1);
            // The window is looked up again because w is a copy from before the scroll and still
            // has the old top row.
            if (std::optional<uint32> row = RowAt(*desk_.FindWindow(armed_->window), armed_->pane, y);
                row && *row != held_.selection->last) {
                held_.selection->last = *row;
                Draw();
            }
        }
        return;
    }
    // Without room to travel there is nothing to drag, and the division below would be by zero.
    if (armed_ && armed_->kind == Armed::What::Knob && armed_->knobRoom > 0) {
        const Armed& a = *armed_;
        const int knobY = std::clamp(a.knobY + (y - a.y0), 0, a.knobRoom);
        // Scales the knob's offset to a row, rounded to the nearest. With room 80, range 40 and
        // offset 40 at the press, a drag 10 pixels down gives (50 * 40 + 40) / 80 = 25. The
        // product is taken in 64 bits, so a long list does not overflow it.
        const uint32 top = static_cast<uint32>((int64_t(knobY) * a.range + a.knobRoom / 2) / a.knobRoom);
        if (desk_.ScrollPane(a.window, a.pane, top))
            Draw();
    }
}

void ScreenInput::Release(Button b, int x, int y)
{
    desk_.SetMouse(x, y);
    if (b == kRight) {
        // No menu was opened at the press, so there is nothing to pick.
        if (held_.menu < 0)
            return;
        std::vector<std::pair<int, int>> items = marked_;
        // The item under the pointer joins the marked ones at the end, unless it is among them.
        // This has to come before held_.menu is reset, as MenuItemsAt finds nothing without an
        // open menu.
        for (const auto& mi : MenuItemsAt(x, y))
            if (std::find(items.begin(), items.end(), mi) == items.end())
                items.push_back(mi);
        held_.menu = held_.item = -1;
        marked_.clear();
        Draw();
        // The names are put together before the pick, while the window still has the menus the
        // items were chosen from.
        const std::string name = MenuName(items);
        if (items.empty())
            return;
        if (desk_.PickMenus(menuWindow_, items))
            Did((items.size() > 1 ? "menu, in one pick: " : "menu: ") + name);
        else
            Note("that menu item cannot be picked now: " + name);
        return;
    }
    if (!armed_)
        return;
    // Taken out of armed_ before acting, so one press is carried out at most once.
    Armed a = *std::exchange(armed_, std::nullopt);
    const bool inside = Inside(a.box, x, y);
    using What = Armed::What;
    const What k = a.kind;
    bool ok = true;
    if (k == What::PaneRows)
        return; // the selection stays, to be copied
    // The drag bar and the size gadget come before the inside test, since their drags normally end
    // away from where they began. A window at left 40, pressed at x 100 and let go at 130, moves
    // to 70. A click without movement does nothing.
    if (k == What::TitleBar) {
        if (x != a.x0 || y != a.y0)
            ok = desk_.MoveWindow(a.window, a.left + (x - a.x0), a.top + (y - a.y0));
    } else if (k == What::Size) {
        if (x != a.x0 || y != a.y0)
            ok = desk_.SizeWindow(a.window, a.left + (x - a.x0), a.top + (y - a.y0));
    } else if (!inside) {
        return; // the platform's buttons act only when let go over them
    } else if (k == What::Close) {
        ok = desk_.ClickCloseGadget(a.window);
    } else if (k == What::Iconify) {
        ok = desk_.ClickIconifyGadget(a.window);
    } else if (k == What::Depth) {
        ok = desk_.ClickDepthGadget(a.window);
    } else if (k == What::Zoom) {
        Zoom(a.window);
    } else if (k == What::Button) {
        ok = desk_.ClickGadget(a.window, a.text);
    } else if (k == What::Chooser) {
        // Only the gadget's text was kept at the press, so its present choice is read afresh here.
        std::optional<host::WindowView> w = desk_.FindWindow(a.window);
        ok = false;
        if (w)
            for (const host::GadgetView& g : w->gadgets)
                if (g.kind == host::GadgetKind::Chooser && g.text == a.text && !g.choices.empty()) {
                    // Wraps round: with three choices, 0 goes to 1, 1 to 2, and 2 back to 0.
                    ok = desk_.Choose(a.window, a.text, (g.choice + 1) % static_cast<int>(g.choices.size()));
                    break;
                }
    } else if (k == What::ReqButton) {
        // The requester classes number their buttons with the last one 0.
        if (desk_.FontRequester()) {
            // Reuses the requester's keyboard handling: Cancel acts as Esc, and another button as
            // Return.
            ok = desk_.FontRequesterKey(a.text == "Cancel" ? host::Desktop::FontKey::kEsc
                                                           : host::Desktop::FontKey::kReturn);
        } else if (std::optional<host::RequesterView> r = desk_.Requester()) {
            auto it = std::find(r->buttons.begin(), r->buttons.end(), a.text);
            const int i = static_cast<int>(it - r->buttons.begin()), n = static_cast<int>(r->buttons.size());
            // Three buttons answer 1, 2 and 0 from left to right; a single button answers 0. A
            // text that matches no button counts as a failure.
            ok = it != r->buttons.end() && desk_.AnswerRequester(i + 1 == n ? 0 : i + 1);
        }
    }
    if (!ok) {
        Note("the window " + a.window + " takes no input now");
        return;
    }
    // Read again after the action, so the position or size reported is the one the window really
    // has. After a close there may be no window, so only the two cases that need it test for it.
    std::optional<host::WindowView> w = desk_.FindWindow(a.window);
    if (k == What::TitleBar && w && (x != a.x0 || y != a.y0))
        Did("drag bar: " + Quoted(a.window) + " moved to " + std::to_string(w->left) + "," + std::to_string(w->top));
    else if (k == What::Size && w && (x != a.x0 || y != a.y0))
        Did("size gadget: " + Quoted(a.window) + " sized to " + std::to_string(w->innerWidth) + "x" +
            std::to_string(w->innerHeight));
    else if (k == What::Close || k == What::Iconify || k == What::Depth || k == What::Zoom)
        Did(std::string(k == What::Close     ? "close"
                        : k == What::Iconify ? "iconify"
                        : k == What::Depth   ? "depth"
                                             : "zoom") +
            " gadget of " + Quoted(a.window));
    else if (k == What::Button || k == What::Chooser)
        Did("gadget " + Quoted(a.text) + " of " + Quoted(a.window));
    else if (k == What::ReqButton)
        Did("requester: " + Quoted(a.text));
}

// Positive steps move towards the end of the list. The font requester takes the wheel while it is
// up, so away from its lists nothing scrolls, not even a pane under the pointer.
void ScreenInput::Wheel(int x, int y, int steps)
{
    if (desk_.FontRequester()) {
        // Over one of the font requester's lists, that list scrolls.
        for (const Spot& s : screen_.spots())
            if (Inside(s, x, y) && OfFontList(s.kind)) {
                desk_.FontRequesterScroll(s.list, steps);
                redraw_ = true;
                return;
            }
        return;
    }
    Hit h = HitAt(x, y);
    if (h.window && h.pane >= 0)
        ScrollBy(h.window->title, static_cast<std::size_t>(h.pane), steps);
}

void ScreenInput::ScrollBy(const std::string& window, std::size_t pane, long by)
{
    std::optional<host::WindowView> w = desk_.FindWindow(window);
    if (!w || pane >= w->panes.size())
        return;
    const host::PaneView& p = w->panes[pane];
    const long last = p.total > p.visible ? static_cast<long>(p.total - p.visible) : 0;
    // Reckoned in signed numbers, so a step above row 0 is clamped and does not wrap. With 50 rows
    // and 10 visible the last top is 40: from 38, five rows down stops at 40. An unchanged top
    // makes no call.
    const long top = std::clamp(static_cast<long>(p.top) + by, 0L, last);
    if (top != static_cast<long>(p.top))
        desk_.ScrollPane(window, pane, static_cast<uint32>(top));
}

void ScreenInput::Zoom(const std::string& window)
{
    std::optional<host::WindowView> w = desk_.FindWindow(window);
    std::optional<host::ScreenSetup> s = desk_.ScreenShown();
    if (!w || !s)
        return;
    // An entry in unzoomed_ means the window is zoomed, and holds the box to go back to. The box
    // is copied out first, because erase ends the iterator's life.
    if (auto it = unzoomed_.find(window); it != unzoomed_.end()) {
        const host::ViewBox was = it->second;
        unzoomed_.erase(it);
        // Shrinks before moving, while the zoom below moves before growing. Either way the
        // full-size box exists only at the screen's left edge below the bar, where it fits.
        desk_.SizeWindow(window, was.width, was.height);
        desk_.MoveWindow(window, was.left, was.top);
        return;
    }
    // The inner size is kept, not the outer one, because SizeWindow is given inner sizes
    // throughout this code.
    unzoomed_[window] = {w->left, w->top, w->innerWidth, w->innerHeight};
    const int bar = s->fontSize + 3;
    desk_.MoveWindow(window, 0, bar);
    // Screen less bar and borders. For 640 by 256 with font size 8 the bar is 11; with borders of
    // 4 and 18 across and 11 and 2 down, the inner size is 618 by 232.
    desk_.SizeWindow(window, s->width - w->borderLeft - w->borderRight,
                     s->height - bar - w->borderTop - w->borderBottom);
}

// ---- keys ----

void ScreenInput::Key(uint16 rawCode, bool down)
{
    if (desk_.FontRequester()) {
        // The font requester has the keyboard while it is up.
        using K = host::Desktop::FontKey;
        // Releases are swallowed here as well, so the active window sees no key at all while the
        // requester is up.
        if (!down)
            return;
        switch (rawCode) {
        case rawkey::kUp: desk_.FontRequesterKey(K::kUp); break;
        case rawkey::kDown: desk_.FontRequesterKey(K::kDown); break;
        // Left and right are treated as Tab, so either arrow does the same thing.
        case rawkey::kTab:
        case rawkey::kLeft:
        case rawkey::kRight: desk_.FontRequesterKey(K::kTab); break;
        case rawkey::kBackspace: desk_.FontRequesterKey(K::kBackspace); break;
        case rawkey::kReturn: desk_.FontRequesterKey(K::kReturn); break;
        case rawkey::kEsc: desk_.FontRequesterKey(K::kEsc); break;
        default: return;
        }
        redraw_ = true;
        return;
    }
    if (typing_ && down) {
        if (rawCode == rawkey::kReturn || rawCode == rawkey::kEsc) {
            EndTyping(rawCode == rawkey::kReturn);
            return;
        }
        if (rawCode == rawkey::kBackspace) {
            if (!typed_.empty())
                typed_.pop_back();
            redraw_ = true;
            return;
        }
    }
    // Reached by releases and by keys the field has no use for; they stop here and do not go to
    // the active window. The digits arrive through Type.
    if (typing_)
        return; // the field has the keyboard
    const host::WindowView* a = nullptr;
    std::vector<host::WindowView> windows = desk_.Windows();
    a = ActiveOf(windows);
    if (!a)
        return;
    if (down)
        desk_.KeyDown(a->title, rawCode);
    else
        desk_.KeyUp(a->title, rawCode);
}

// Returns whether the character was consumed. While a number field is open that is true even for a
// letter, which is dropped. A minus is accepted only as the first character.
bool ScreenInput::Type(char c)
{
    if (desk_.FontRequester()) {
        redraw_ = true;
        return desk_.FontRequesterType(c);
    }
    if (!typing_)
        return false;
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && typed_.empty())) {
        typed_ += c;
        redraw_ = true;
    }
    return true;
}

void ScreenInput::EndTyping(bool enter)
{
    // Needs an open field: typing_ is dereferenced without a test, so callers check it first. Both
    // members are emptied before the desktop is called, so the field is closed whatever the
    // answer.
    auto field = *std::exchange(typing_, std::nullopt);
    std::string typed = std::exchange(typed_, {});
    redraw_ = true;
    if (!enter || typed.empty())
        return;
    if (desk_.TypeNumber(field.first, field.second, typed))
        Did("typed " + typed + " into " + Quoted(field.second) + " of " + Quoted(field.first));
    else
        Note("the window " + field.first + " takes no input now");
}

// Looks for a menu item of the active window with this shortcut, without regard to case; the first
// in strip order wins. Returns true once an item matches, even if the pick is refused, so the key
// counts as used and a note tells why nothing happened.
bool ScreenInput::CommandKey(char c)
{
    std::vector<host::WindowView> windows = desk_.Windows();
    const host::WindowView* a = ActiveOf(windows);
    if (!a || !a->hasMenus)
        return false;
    const int lc = std::tolower(static_cast<unsigned char>(c));
    for (std::size_t m = 0; m < a->menus.size(); ++m)
        for (std::size_t i = 0; i < a->menus[m].items.size(); ++i) {
            const host::MenuItemView& item = a->menus[m].items[i];
            // Only shortcuts of a single character are compared; an item with none, or with a
            // longer one, is passed over.
            if (item.key.size() == 1 && std::tolower(static_cast<unsigned char>(item.key[0])) == lc) {
                // MenuName reads the menus of menuWindow_, so it has to be set here even though no
                // menu is shown.
                menuWindow_ = a->title;
                const std::string name = MenuName({{static_cast<int>(m), static_cast<int>(i)}});
                if (desk_.PickMenu(a->title, static_cast<int>(m), static_cast<int>(i)))
                    Did(std::string("key: command+") + static_cast<char>(std::toupper(lc)) + ", menu: " + name);
                else
                    Note("that menu item cannot be picked now: " + name);
                return true;
            }
        }
    return false;
}

} // namespace qs
