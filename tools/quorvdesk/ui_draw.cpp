/*
 * The terminal backend: the desktop drawn onto a Canvas of cells, with the
 * hot spots that clicks act on. It lays nothing out of its own: windows,
 * panes and gadgets are where the host's toolkit laid them out in pixels,
 * mapped onto cells (a cell kCellWidth by kCellHeight pixels), and what the
 * toolkit leaves to the drawing (a label's field, the menus, a requester's
 * place) follows the pixel screen's rules in placement.h. Only the text of
 * each thing is the terminal's own ("[ Save ]", "< Mouse relative >"), and
 * where that text is wider than its box it pushes what follows on its row
 * along; where the terminal is shorter than a window, the window's empty
 * rows go first.
 */
#include "ui.h"
#include "help.h"

#include <fonts.h>
#include <placement.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

namespace qd {

namespace {

constexpr int kMinWidth = 60, kMinHeight = 16;

std::string Pad(std::string s, std::size_t n)
{
    if (s.size() < n)
        s.append(n - s.size(), ' ');
    return s;
}

/* The cell a pixel edge is nearest to, along an axis of cells n pixels long. */
int Near(int pixels, int n) { return pixels >= 0 ? (pixels + n / 2) / n : -((-pixels + n / 2) / n); }

/* A box of the toolkit's pixels as the cells it covers: each edge at the
 * cell edge it is nearest to, at least a cell each way. */
struct CellBox {
    int col, row, width, height;
};
CellBox CellsOf(int left, int top, int width, int height)
{
    const int c0 = Near(left, kCellWidth), r0 = Near(top, kCellHeight);
    return {c0, r0, std::max(1, Near(left + width, kCellWidth) - c0), std::max(1, Near(top + height, kCellHeight) - r0)};
}

/*
 * Where each of a box's rows is drawn when it has only room rows: each where
 * it is while they all fit; else rows that hold nothing (used false) are
 * taken out from the bottom up, first those below another empty one (so a
 * gap keeps a row while it can), then the others; where that is not enough,
 * the rows left are pressed together evenly. The first and the last row (the
 * title bar and the bottom edge) stay. A row taken out is drawn where the
 * next one is.
 */
std::vector<int> RowsFitted(const std::vector<bool>& used, int room)
{
    const int n = static_cast<int>(used.size());
    std::vector<bool> kept(used.size(), true);
    int count = n;
    for (int pass = 0; pass < 2 && count > room; ++pass)
        for (int r = n - 2; r >= 1 && count > room; --r)
            if (!used[r] && kept[r] && (pass == 1 || !used[r - 1])) {
                kept[r] = false;
                --count;
            }
    std::vector<int> at(used.size());
    for (int r = 0, index = 0; r < n; ++r) {
        at[r] = index;
        index += kept[r] ? 1 : 0;
    }
    if (count > room && count > 1)
        for (int& a : at)
            a = a * (std::max(1, room) - 1) / (count - 1);
    return at;
}

/* The row a gadget's text is on, and a framed group's title, in its
 * window's cells. */
int TextRow(const host::ViewBox& b)
{
    CellBox c = CellsOf(b.left, b.top, b.width, b.height);
    return c.row + (c.height - 1) / 2;
}
int TitleRow(const host::GroupView& g) { return CellsOf(g.box.left, g.box.top, g.box.width, g.box.height).row; }
bool Titled(const host::GroupView& g) { return g.framed && !g.title.empty(); }

/* Which rows of a window without panes hold text (the title bar's row and the
 * bottom edge's do not count), by its box's rows. */
std::vector<bool> TextRows(const host::WindowView& w)
{
    std::vector<bool> used(static_cast<std::size_t>(std::max(2, CellsOf(0, 0, w.width, w.height).height)));
    const int last = static_cast<int>(used.size()) - 2;
    for (const host::GroupView& g : w.groups)
        if (Titled(g))
            used[std::clamp(TitleRow(g), 1, std::max(1, last))] = true;
    for (const host::GadgetView& g : w.gadgets)
        used[std::clamp(TextRow(g.box), 1, std::max(1, last))] = true;
    return used;
}

/* The rows a pane needs: its title row and its rows in view, no more than
 * its box covers. */
int PaneNeeds(const host::PaneView& p)
{
    const int box = CellsOf(p.box.left, p.box.top, p.box.width, p.box.height).height;
    return std::max(2, std::min(box, 1 + static_cast<int>(p.visible)));
}

/* The rows a window's panes take in its cells: each pane's first row (its
 * title row) and how many it has. Where the box has room, in the rows the
 * panes' boxes cover; else packed below the title bar, a row apart, each as
 * many as it needs; else, where even that is too tall, an even share of the
 * rows there are. */
std::vector<std::pair<int, int>> PaneRows(const host::WindowView& w, int height)
{
    const int n = static_cast<int>(w.panes.size());
    std::vector<std::pair<int, int>> spans;
    bool fits = true;
    int packed = 1;
    for (const host::PaneView& p : w.panes) {
        CellBox b = CellsOf(p.box.left, p.box.top, p.box.width, p.box.height);
        fits = fits && b.row >= 1 && b.height >= 2 && b.row + b.height <= height - 1 &&
               (spans.empty() || b.row > spans.back().first + spans.back().second);
        spans.push_back({b.row, std::max(2, b.height)});
        packed += PaneNeeds(p) + 1;
    }
    if (fits)
        return spans;
    if (packed <= height)
        for (int i = 0, top = 1; i < n; top += spans[i].second + 1, ++i)
            spans[i] = {top, PaneNeeds(w.panes[i])};
    else
        for (int i = 0, inner = height - 2, each = (inner - (n - 1)) / n; i < n; ++i)
            spans[i] = {1 + i * (each + 1), i == n - 1 ? inner - i * (each + 1) : each};
    return spans;
}

/* The fewest rows a window can be drawn in without leaving out what it shows:
 * its box's, or fewer where rows of it hold nothing. */
int ShortestHeight(const host::WindowView& w)
{
    const int natural = CellsOf(w.left, w.top, w.width, w.height).height;
    int rows = 2;
    if (!w.panes.empty()) {
        for (const host::PaneView& p : w.panes)
            rows += PaneNeeds(p) + 1;
        --rows;
    } else {
        for (bool used : TextRows(w))
            rows += used ? 1 : 0;
    }
    return std::min(natural, rows);
}

} // namespace

std::vector<std::string> WrapMessage(const std::string& text, int width)
{
    const std::size_t w = static_cast<std::size_t>(std::max(width, 8));
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < text.size() || rows.empty()) {
        const std::string indent = rows.empty() ? "" : "  ";
        const std::size_t room = w - indent.size();
        if (text.size() - at <= room) {
            rows.push_back(indent + text.substr(at));
            break;
        }
        std::size_t cut = text.rfind(' ', at + room);
        if (cut == std::string::npos || cut <= at)
            cut = at + room; // no blank to break at
        rows.push_back(indent + text.substr(at, cut - at));
        at = cut;
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    return rows;
}

Frame Ui::Render(int width, int height)
{
    Frame f{Canvas(width, height), {}, {}};
    Canvas& c = f.canvas;
    tooSmall_ = width < kMinWidth || height < kMinHeight;
    if (tooSmall_) {
        c.Put(0, 0, "Terminal too small:");
        c.Put(0, 1, "needs " + std::to_string(kMinWidth) + "x" + std::to_string(kMinHeight) + ", has " +
                        std::to_string(width) + "x" + std::to_string(height));
        c.Put(0, 2, "q quits");
        return f;
    }
    // The screen's title bar; a click opens the menus, as the right button would.
    c.Fill(0, 0, width, 1, ' ', kReverse);
    c.Put(1, 0, view_.screenTitle, kReverse);
    f.spots.push_back({0, 0, width, 1, [this] { OpenMenus(); }});

    // Windows, the backmost first, each where the toolkit has it. Below them:
    // Workbench, the last messages (more of them on a tall terminal) and the
    // keys.
    const int hintLines = static_cast<int>(Hints(width).size());
    int messageLines = std::clamp(height - 24, 2, 6) - (hintLines - 1);
    // The messages in the area now, each in the rows it wraps to, the newest
    // last; the area grows to show the newest whole (a report's hint is at
    // its end), up to a third of the terminal.
    std::vector<std::pair<std::vector<std::string>, bool>> shownMessages; // rows, the newest
    {
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(msgMutex_);
        const auto times = MessageTimes();
        for (std::size_t i = 0; i < messages_.size(); ++i)
            if (times[i].first <= now && now < times[i].second)
                shownMessages.push_back({WrapMessage(Latin1FromUtf8(messages_[i].text), width), false});
        messageLines_ = messageLines;
    }
    if (!shownMessages.empty()) {
        shownMessages.back().second = true;
        const int newest = static_cast<int>(shownMessages.back().first.size());
        messageLines = std::max(messageLines, std::min(newest, std::max(2, height / 3)));
    }
    int areaTop = 1, areaHeight = height - 2 - hintLines - messageLines;
    for (auto it = view_.windows.rbegin(); it != view_.windows.rend(); ++it) {
        // Where the toolkit has it, in the cells its box covers; kept inside
        // the area, and no taller than it.
        CellBox box = CellsOf(it->left, it->top, it->width, it->height);
        box.width = std::clamp(box.width, std::min(width, static_cast<int>(it->title.size()) + 12), width);
        // Where the toolkit has it, in the cells its box covers, inside the
        // area; where the box runs out of it, as short as it can be drawn.
        const int x = std::clamp(box.col, 0, width - box.width);
        const int row = std::clamp(box.row, 0, std::max(0, areaHeight - std::clamp(ShortestHeight(*it), 3, areaHeight)));
        box.height = std::clamp(box.height, 3, areaHeight - row);
        const int y = areaTop + row;
        DrawWindow(f, *it, x, y, box.width, box.height);
        if (!it->panes.empty()) {
            // The drag bar between the gadgets, and the size gadget at the corner.
            f.drags.push_back({x + 4, y, std::max(1, box.width - 9), 1,
                               [this](int dx, int dy) { MoveWindow(dx, dy, nullptr); }});
            f.drags.push_back({x + box.width - 1, y + box.height - 1, 1, 1,
                               [this](int dx, int dy) { SizeWindow(dx, dy, nullptr); }});
        }
    }
    // Workbench: the app icons and the Tools menu.
    int y = height - 1 - hintLines - messageLines;
    int x = 0;
    c.Put(x, y, "Workbench ", kBold);
    x += 10;
    c.Put(x, y, "app icons:");
    x += 11;
    if (view_.icons.empty()) {
        c.Put(x, y, "none");
        x += 5;
    }
    for (const auto& icon : view_.icons) {
        std::string s = "[" + icon.title + "]";
        c.Put(x, y, s, kReverse);
        f.spots.push_back({x, y, static_cast<int>(s.size()), 1,
                           [this, t = icon.title] { OpenAppIcon(t, nullptr); }});
        x += static_cast<int>(s.size()) + 1;
    }
    x += 2;
    c.Put(x, y, "Tools menu:");
    x += 12;
    if (view_.tools.empty())
        c.Put(x, y, "empty");
    for (const auto& item : view_.tools) {
        c.Put(x, y, item, kUnderline);
        f.spots.push_back({x, y, static_cast<int>(item.size()), 1,
                           [this, item] { PickTools(item, nullptr); }});
        x += static_cast<int>(item.size()) + 2;
    }
    // A requester is a window of its own, in front of all of these.
    if (view_.request)
        DrawRequester(f);
    if (view_.fontRequest)
        DrawFontRequester(f);

    // Messages, or the line being typed: the newest at the bottom, each
    // whole (the newest from its start where even the grown area is short).
    {
        int bottom = height - 1 - hintLines, free = messageLines;
        for (auto it = shownMessages.rbegin(); it != shownMessages.rend() && free > 0; ++it) {
            const std::vector<std::string>& rows = it->first;
            const int n = static_cast<int>(rows.size());
            if (n > free && !it->second)
                break;
            const int shown = std::min(n, free);
            for (int r = 0; r < shown; ++r)
                c.Put(0, bottom - shown + 1 + r, rows[static_cast<std::size_t>(r)], it->second ? kNormal : kDim);
            bottom -= shown;
            free -= shown;
        }
    }
    if (prompt_ != Prompt::None) {
        std::string label = prompt_ == Prompt::ARexx ? std::string("ARexx command for ") + kRexxPort + ": "
                                                     : std::string("REXX script to run: ");
        c.Fill(0, height - 1 - hintLines, width, 1);
        c.Put(0, height - 1 - hintLines, label + promptText_ + "_", kBold);
    }

    std::vector<std::string> hints = Hints(width);
    for (std::size_t i = 0; i < hints.size(); ++i) {
        int row = height - static_cast<int>(hints.size()) + static_cast<int>(i);
        c.Fill(0, row, width, 1, ' ', kReverse);
        c.Put(0, row, hints[i], kReverse);
    }

    if (menu_.open)
        DrawMenus(f);
    if (logOpen_)
        DrawLog(f);
    if (help_)
        DrawHelp(f);
    return f;
}

std::vector<std::string> Ui::Hints(int width) const
{
    // Each hint in a long and a short form.
    std::vector<std::pair<const char*, const char*>> items;
    if (mode_ != Mode::None)
        items = {{mode_ == Mode::Move ? "arrows move the window" : "arrows size the window", "arrows"},
                 {"Enter/Esc done", "Enter done"}};
    else if (prompt_ != Prompt::None)
        items = {{"Enter send", "Enter send"}, {"Esc cancel", "Esc cancel"}, {"Backspace erase", "Bksp erase"},
                 {"Ctrl-U erase all", "Ctrl-U all"}};
    else if (logOpen_ && logMark_)
        items = {{"Up/Down PgUp/PgDn mark entries", "Up/Down"}, {"Space mark from here", "Space"},
                 {"Enter copy", "Enter copy"}, {"w save", "w save"}, {"Esc leave", "Esc"}};
    else if (logOpen_)
        items = logFind_ ? std::vector<std::pair<const char*, const char*>>{{"Enter find", "Enter"}, {"Esc cancel", "Esc"}}
                         : std::vector<std::pair<const char*, const char*>>{
                               {"Up/Down PgUp/PgDn Home/End scroll the log", "Up/Down PgUp/PgDn"},
                               {"/ find  n N next", "/ n N find"}, {"f filter", "f filter"},
                               {"v mark  w save", "v w"}, {"Esc or l close", "Esc close"}};
    else if (menu_.open)
        items = {{"Left/Right menus", "Left/Right"}, {"Up/Down items", "Up/Down"}, {"Enter pick", "Enter pick"},
                 {"Space mark more", "Space more"}, {"Esc close", "Esc close"}};
    else if (mark_)
        items = {{"Up/Down PgUp/PgDn mark lines", "Up/Down"}, {"Space mark from here", "Space"},
                 {"Enter copy", "Enter copy"}, {"w save", "w save"}, {"Esc leave", "Esc"}};
    else if (view_.fontRequest)
        items = {{"Up/Down/PgUp/PgDn choose", "Up/Down"}, {"Tab names/sizes", "Tab"}, {"digits a size", "0-9 size"},
                 {"Enter take it", "Enter"}, {"Esc cancel", "Esc"}};
    else if (view_.request)
        items = {{"Enter answer", "Enter answer"}, {"Left/Right choose a button", "Left/Right button"},
                 {"Esc the last button", "Esc last"}};
    else
        items = {{"F1 help", "F1 help"},       {"F10 menus", "F10 menus"},
                 {"Alt+key", "Alt+key"},       {"Tab focus", "Tab focus"},
                 {"PgUp/PgDn/End scroll", "PgUp/PgDn"}, {"c close", "c close"},
                 {"i iconify", "i iconify"},   {"o icon", "o icon"},
                 {"t Tools", "t Tools"},       {": ARexx", ": ARexx"},
                 {"x REXX", "x REXX"},         {"m move", "m move"},
                 {"s size", "s size"},         {"l log", "l log"},
                 {"q quit", "q quit"}};
    // One line of the long forms, else of the short ones, else two lines.
    auto pack = [&](bool shortForms, std::size_t maxLines) {
        std::vector<std::string> lines(1);
        for (const auto& [l, sh] : items) {
            std::string item = shortForms ? sh : l;
            if (!lines.back().empty() && lines.back().size() + 2 + item.size() > static_cast<std::size_t>(width))
                lines.emplace_back();
            lines.back() += (lines.back().empty() ? "" : "  ") + item;
        }
        return lines.size() <= maxLines ? lines : std::vector<std::string>{};
    };
    for (auto [shortForms, maxLines] : {std::pair{false, 1}, {true, 1}, {true, 2}})
        if (auto lines = pack(shortForms, static_cast<std::size_t>(maxLines)); !lines.empty())
            return lines;
    return pack(true, 99); // narrower than any terminal drawn at
}

/*
 * The help as a window of the screen, drawn as the terminal draws the
 * platform's windows: the active frame, the close gadget, the title; its
 * lines in the two columns HelpLines gives, whole at the smallest terminal.
 * It takes every click while it is up: only its close gadget does anything.
 */
void Ui::DrawHelp(Frame& f)
{
    Canvas& c = f.canvas;
    const int w = std::min(c.width(), 100);
    const std::vector<std::string> lines = HelpLines(TerminalHelp(), w - 4, c.height() - 2);
    const std::string closing = std::string(" ") + kHelpClosing + " ";
    const int h = static_cast<int>(lines.size()) + 2;
    const int x = (c.width() - w) / 2, y = std::max(0, (c.height() - h) / 2);
    f.spots.push_back({0, 0, c.width(), c.height(), [] {}});
    c.Fill(x, y, w, h);
    c.Box(x, y, w, h, kBold, '=');
    c.Put(x + 1, y, "[x]", kBold);
    f.spots.push_back({x + 1, y, 3, 1, [this] { help_ = false; }});
    c.Put(x + 5, y, std::string(" ") + kHelpTitle + " ", kBold);
    c.Mark(x, y, w, kTitle);
    c.Put(x + std::max(1, w - 2 - static_cast<int>(closing.size())), y + h - 1, closing, kBold);
    for (std::size_t i = 0; i < lines.size(); ++i)
        c.Put(x + 2, y + 1 + static_cast<int>(i), lines[i]);
}

void Ui::DrawLog(Frame& f)
{
    Canvas& c = f.canvas;
    // Over everything between the screen's title bar and the key hints, but
    // for the message area's last row: what a copy or a save says shows there.
    const int x = 0, y = 1, w = c.width(), h = c.height() - 2 - static_cast<int>(Hints(c.width()).size());
    const int room = std::max(8, w - 2);
    const LogLayout l = LayOutLog(room, h - 2);
    c.Box(x, y, w, h, kBold, '=');
    c.Put(x + 2, y, (" " + l.title + " ").substr(0, static_cast<std::size_t>(std::max(0, w - 4))), kBold);
    const std::string foot = " " + l.foot + " ";
    c.Put(std::max(x + 1, x + w - 2 - static_cast<int>(foot.size())), y + h - 1, foot, kBold);
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
        std::string text = l.rows[i];
        if (l.lit[i])
            text.resize(static_cast<std::size_t>(room), ' ');
        c.Put(x + 1, y + 1 + static_cast<int>(i), text, l.lit[i] ? kReverse : kNormal);
    }
    f.spots.push_back({0, 0, c.width(), c.height(), [] {}}); // clicks do nothing under it
}

void Ui::DrawWindow(Frame& f, const host::WindowView& w, int x, int y, int width, int height)
{
    Canvas& c = f.canvas;
    uint8 attr = w.active ? kBold : kNormal;
    c.Box(x, y, width, height, attr, w.active ? '=' : '-');
    // The title bar's gadgets the window has: close at the left, iconify at the right.
    if (w.closeGadget) {
        c.Put(x + 1, y, "[x]", attr);
        f.spots.push_back({x + 1, y, 3, 1, [this, t = w.title] {
                               if (!desk_.ClickCloseGadget(t))
                                   Fail("\"" + t + "\" has no close gadget to click now");
                           }});
    }
    std::string title = " " + w.title + (w.busy ? " (busy)" : "") + " ";
    c.Put(x + 5, y, title, attr);
    if (w.iconifyGadget) {
        c.Put(x + width - 4, y, "[_]", attr);
        f.spots.push_back({x + width - 4, y, 3, 1, [this, t = w.title] {
                               if (!desk_.ClickIconifyGadget(t))
                                   Fail("\"" + t + "\" cannot be iconified now");
                           }});
    }
    c.Mark(x, y, width, kTitle);
    if (!w.panes.empty())
        DrawPanes(f, w, x, y, width, height);
    else
        DrawGadgets(f, w, x, y, width, height);
}

/*
 * The panes in the rows PaneRows gives them (a row of cells is a row of a
 * pane in the ROM font) and the columns their boxes cover: each its title
 * row, then its rows. A line of '-' parts two panes where a row is free.
 */
void Ui::DrawPanes(Frame& f, const host::WindowView& w, int x, int y, int width, int height)
{
    Canvas& c = f.canvas;
    const int n = static_cast<int>(w.panes.size());
    const std::vector<std::pair<int, int>> spans = PaneRows(w, height);
    for (int i = 0; i < n; ++i) {
        const host::PaneView& p = w.panes[i];
        const int top = y + spans[i].first, rowsHere = spans[i].second - 1;
        if (i > 0 && spans[i].first > spans[i - 1].first + spans[i - 1].second)
            c.Fill(x + 1, top - 1, width - 2, 1, '-');
        CellBox b = CellsOf(p.box.left, p.box.top, p.box.width, p.box.height);
        const int left = x + std::clamp(b.col, 1, width - 2);
        const int across = std::clamp(b.width, 3, x + width - 1 - left);
        bool focused = static_cast<std::size_t>(i) == paneFocus_;
        // Which of the rows in view fit: the last ones while the view follows
        // the end. Where the pane's font makes its rows fewer than its cells
        // (a row of 13 px in a cell of 10), the lines around them fill the
        // cells: a line in every row.
        const bool atEnd = p.top + p.visible >= p.total;
        std::vector<std::string> lines = p.rows;
        uint32 first = p.top;
        if (rowsHere > static_cast<int>(lines.size()) && p.total > lines.size()) {
            const uint32 rows = static_cast<uint32>(rowsHere);
            first = atEnd ? (p.total > rows ? p.total - rows : 0) : std::min(p.top, p.total > rows ? p.total - rows : 0);
            lines = desk_.PaneText(w.title, static_cast<std::size_t>(i), first, first + rows - 1);
        }
        int have = static_cast<int>(lines.size());
        int shown = std::max(0, std::min(have, rowsHere));
        int skip = atEnd ? have - shown : 0;
        std::string where = p.total == 0 ? std::string("empty")
                                         : "lines " + std::to_string(first + skip + (shown ? 1 : 0)) + "-" +
                                               std::to_string(first + skip + shown) + " of " + std::to_string(p.total);
        std::string head = std::string(focused ? "> " : "  ") + (p.titlesShown ? p.columnTitle : std::string());
        c.Put(left, top, head, p.titlesShown ? kUnderline : kNormal);
        c.Put(left + across - static_cast<int>(where.size()) - 1, top, where, kDim);
        f.spots.push_back({left, top, across, rowsHere + 1, [this, i] { paneFocus_ = i; }});
        // Sideways as far as the key took it, and no further than the longest
        // row goes on; '<' and '>' at the margins where a row goes on.
        const int room = std::max(0, across - 2);
        int longest = 0;
        std::vector<std::string> rows;
        for (int r = 0; r < shown; ++r) {
            rows.push_back(ExpandTabs(lines[skip + r]));
            longest = std::max(longest, static_cast<int>(rows.back().size()));
        }
        const int most = std::max(0, longest - room);
        sideMax_[i] = most;
        int& off = side_[i];
        off = std::min(off, most);
        for (int r = 0; r < shown; ++r) {
            const std::string& row = rows[r];
            // Rows of the mark mode's selection reversed, the whole width.
            const uint32 index = first + static_cast<uint32>(skip + r);
            const bool marked = mark_ && mark_->pane == static_cast<std::size_t>(i) &&
                                index >= std::min(mark_->anchor, mark_->cursor) &&
                                index <= std::max(mark_->anchor, mark_->cursor);
            if (marked)
                c.Put(left + 1, top + 1 + r, std::string(static_cast<std::size_t>(room), ' '), kReverse);
            if (static_cast<int>(row.size()) > off)
                c.Put(left + 1, top + 1 + r, std::string_view(row).substr(off, room), marked ? kReverse : kNormal);
            if (off > 0 && !row.empty())
                c.Put(left, top + 1 + r, "<", kDim);
            if (static_cast<int>(row.size()) > off + room)
                c.Put(left + across - 1, top + 1 + r, ">", kDim);
        }
    }
}

/* A gadget's field as text in room cells: a button or a checkbox whole, the
 * others the part right of their label. Where it is too long, the tighter
 * brackets first ("[Save]"), then its text cut with the mark (a font's size
 * kept whole), as the pixel screen cuts it in its box. */
std::string Ui::GadgetText(const host::GadgetView& g, bool focused, int room) const
{
    auto cells = [](const std::string& s) { return static_cast<int>(s.size()); };
    auto fit = [&](std::vector<std::pair<std::string, std::string>> brackets, const std::string& inner,
                   const std::string& keep = {}) {
        for (const auto& [open, close] : brackets)
            if (cells(open + inner + keep + close) <= room)
                return open + inner + keep + close;
        const auto& [open, close] = brackets.back();
        return open + qs::FitText(inner, room - cells(open) - cells(close), cells, keep) + close;
    };
    std::string text = Shown(g.text);
    if (g.kind == host::GadgetKind::Button)
        return focused ? fit({{"[>", "<]"}, {">", "<"}}, text) : fit({{"[ ", " ]"}, {"[", "]"}}, text);
    if (g.kind == host::GadgetKind::CheckBox)
        return fit({{g.selected ? "[x] " : "[ ] ", ""}}, text);
    if (g.kind == host::GadgetKind::Integer) {
        std::string value = focused && !numberEdit_.empty() ? numberEdit_ + "_" : std::to_string(g.number);
        return fit({{"[ ", std::string(value.size() < 6 ? 6 - value.size() : 0, ' ') + "]"}, {"[", "]"}}, value);
    }
    if (g.kind == host::GadgetKind::Chooser) {
        std::string choice = g.choice >= 0 && g.choice < static_cast<int>(g.choices.size()) ? g.choices[g.choice] : "?";
        return fit({{"< ", " >"}, {"<", ">"}}, choice);
    }
    if (g.kind == host::GadgetKind::GetFont)
        return fit({{"[ ", " ]"}, {"[", "]"}}, qs::FontTitle(g.fontName), " " + std::to_string(g.fontSize));
    return qs::FitText(text, room, cells);
}

/*
 * A settings window's gadgets in the cells their boxes cover: a button's
 * text centred in it, a checkbox's at its left, a labelled gadget's label at
 * its left and its field where the pixel screen puts it (LabelWidth); each
 * group's title where its frame has it. A text that runs into the next one
 * on its row pushes that one along. Where the window is drawn shorter than
 * its box, rows that hold nothing go first (RowsFitted).
 */
void Ui::DrawGadgets(Frame& f, const host::WindowView& w, int x, int y, int width, int height)
{
    struct Text {
        int row, col;
        std::string text;
        int gadget;     // its index, or -1 for a group's title
        int field = -1; // where its field starts in text, for a labelled gadget
    };
    std::vector<Text> texts;
    for (const host::GroupView& g : w.groups)
        if (Titled(g))
            texts.push_back({TitleRow(g), Near(g.box.left + qs::kGroupTitleInset, kCellWidth), Shown(g.title), -1});
    const bool focusHere = w.active && w.title == gadgetWindow_;
    for (std::size_t i = 0; i < w.gadgets.size(); ++i) {
        const host::GadgetView& g = w.gadgets[i];
        CellBox b = CellsOf(g.box.left, g.box.top, g.box.width, g.box.height);
        const bool focused = focusHere && i == gadgetFocus_;
        Text cell{TextRow(g.box), b.col, {}, static_cast<int>(i)};
        if (g.kind == host::GadgetKind::Button || g.kind == host::GadgetKind::CheckBox) {
            // A button's box is its text's: the text with its brackets, a cell
            // or two more than the pixels map to, is never cut.
            const int least = g.kind == host::GadgetKind::Button ? static_cast<int>(Shown(g.text).size()) + 4 : 0;
            cell.text = GadgetText(g, focused, std::max(b.width, least));
            if (g.kind == host::GadgetKind::Button)
                cell.col += std::max(0, (b.width - static_cast<int>(cell.text.size())) / 2);
        } else {
            // The label where the pixel screen puts it, cut with the mark where
            // it is longer; the field in the rest of the box.
            const std::string label = Shown(g.text);
            const int field = qs::LabelWidth(static_cast<int>(label.size()) * kCellWidth, g.box.width, kCellWidth);
            const int at = label.empty() ? 0 : std::max(2, Near(field, kCellWidth));
            const std::string shown = label.empty() ? std::string() : qs::FitText(label, at - 1, [](const std::string& t) {
                return static_cast<int>(t.size());
            });
            cell.text = Pad(shown, static_cast<std::size_t>(at)) + GadgetText(g, focused, std::max(3, b.width - at));
            cell.field = at;
        }
        texts.push_back(cell);
    }
    // The rows as drawn, and each row's texts left to right.
    const std::vector<bool> used = TextRows(w);
    for (Text& t : texts)
        t.row = std::clamp(t.row, 1, std::max(1, static_cast<int>(used.size()) - 2));
    const std::vector<int> rowAt = RowsFitted(used, height);
    std::stable_sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    int lastRow = -1, end = 0;
    for (const Text& t : texts) {
        const int row = rowAt[t.row];
        if (row != lastRow)
            end = 0;
        lastRow = row;
        // Where the cells round a text past the window's edge, it moves left
        // to end there, as far as the text before it lets it.
        const int len = static_cast<int>(t.text.size());
        int col = std::max({t.col, end, 1});
        col = std::max({std::min(col, width - 1 - len), end, 1});
        end = col + len + 1;
        // Everything is cut at the box: nothing of it is drawn outside.
        const int room = width - 1 - col;
        if (row <= 0 || row >= height - 1 || room <= 0)
            continue;
        const std::string shown = t.text.substr(0, static_cast<std::size_t>(room));
        const int cx = x + col, cy = y + row;
        if (t.gadget < 0) {
            f.canvas.Put(cx, cy, shown, kBold);
            continue;
        }
        const bool focused = focusHere && static_cast<std::size_t>(t.gadget) == gadgetFocus_;
        const host::GadgetView g = w.gadgets[t.gadget];
        f.canvas.Put(cx, cy, shown);
        if (focused && g.kind != host::GadgetKind::Button && col > 1)
            f.canvas.Put(cx - 1, cy, ">");
        // Its shortcut letter underlined, as the toolkit draws it.
        if (std::size_t u = g.text.find('_'); u != std::string::npos && u + 1 < g.text.size())
            if (std::size_t at = shown.find(Shown(g.text)); at != std::string::npos && at + u < shown.size())
                f.canvas.Put(cx + static_cast<int>(at + u), cy, std::string(1, shown[at + u]), kUnderline);
        f.spots.push_back({cx, cy, static_cast<int>(shown.size()), 1, [this, gi = t.gadget, g, title = w.title] {
                               gadgetFocus_ = static_cast<std::size_t>(gi);
                               gadgetWindow_ = title;
                               PressGadget(g);
                           }});
    }
}

void Ui::DrawMenus(Frame& f)
{
    const host::WindowView* win = nullptr;
    for (const auto& w : view_.windows)
        if (w.title == menu_.window)
            win = &w;
    if (!win)
        return;
    Canvas& c = f.canvas;
    c.Fill(0, 0, c.width(), 1, ' ', kReverse);
    // The titles where the screen's bar has them; a disabled one in brackets
    // (its ghosting), over the title's room and the next one's first cell.
    const std::vector<qs::Span> titles = qs::MenuTitles(win->menus, kCellWidth);
    int openX = 1;
    for (std::size_t m = 0; m < win->menus.size(); ++m) {
        const host::MenuView& mv = win->menus[m];
        std::string t = mv.enabled ? " " + mv.title + " " : "(" + mv.title + ")";
        const int x = Near(titles[m].at, kCellWidth);
        bool current = static_cast<int>(m) == menu_.menu;
        if (current)
            openX = x;
        c.Put(x, 0, t, current ? kNormal : kReverse);
        f.spots.push_back({x, 0, static_cast<int>(t.size()), 1, [this, m] {
                               Ui* self = this;
                               self->menu_.menu = static_cast<int>(m);
                               self->menu_.item = 0;
                               self->MoveItem(0);
                           }});
    }
    const host::MenuView& mv = win->menus.at(menu_.menu);
    // The panel as the pixel screen's (MenuPanelLayout): a column for the
    // check marks only where an item is a toggle, one for the shortcuts only
    // where an item has one, and a margin either side (the item and pick
    // markers at the left).
    const bool checks = std::any_of(mv.items.begin(), mv.items.end(), [](auto& i) { return i.checkable; });
    const bool keys = std::any_of(mv.items.begin(), mv.items.end(), [](auto& i) { return !i.key.empty(); });
    const std::size_t margin = static_cast<std::size_t>((qs::kMenuMargin + kCellWidth - 1) / kCellWidth);
    std::size_t labelWidth = 0;
    for (const auto& item : mv.items)
        labelWidth = std::max(labelWidth, item.label.size() + 2);
    const std::size_t inner = 2 + (checks ? 4 : 0) + labelWidth + (keys ? 5 : 0) + margin;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < mv.items.size(); ++i) {
        const host::MenuItemView& item = mv.items[i];
        if (item.bar) {
            lines.push_back(std::string(inner, '-'));
            continue;
        }
        bool marked = std::find(menu_.marked.begin(), menu_.marked.end(),
                                std::pair<int, int>{menu_.menu, static_cast<int>(i)}) != menu_.marked.end();
        std::string s = static_cast<int>(i) == menu_.item ? ">" : " ";
        s += marked ? "+" : " ";
        if (checks)
            s += item.checkable ? (item.checked ? "[x] " : "[ ] ") : "    ";
        bool usable = item.enabled && mv.enabled;
        s += Pad(usable ? item.label : "(" + item.label + ")", labelWidth);
        if (keys)
            s += item.key.empty() ? std::string(5, ' ') : "Alt+" + item.key;
        lines.push_back(Pad(s, inner));
    }
    int w = static_cast<int>(inner) + 2, h = static_cast<int>(lines.size()) + 2;
    const int bx = qs::MenuPanelLeft(openX * kCellWidth, w * kCellWidth, c.width() * kCellWidth) / kCellWidth;
    c.Box(bx, 1, w, h);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bool current = static_cast<int>(i) == menu_.item;
        c.Put(bx + 1, 2 + static_cast<int>(i), lines[i], current ? kReverse : kNormal);
        if (!mv.items[i].bar)
            f.spots.push_back({bx + 1, 2 + static_cast<int>(i), w - 2, 1, [this, i] {
                                   Ui* self = this;
                                   self->menu_.item = static_cast<int>(i);
                                   self->MenuPick();
                               }});
    }
}

/* Where a requester of w x h cells goes: where the pixel screen puts one of
 * that size, over the window it belongs to, in cells; inside the terminal,
 * below the screen's bar and above the Workbench line and the keys. */
std::pair<int, int> Ui::RequesterCells(const std::string& over, int w, int h, int width, int height) const
{
    const int screenW = view_.setup ? view_.setup->width : width * kCellWidth;
    const int screenH = view_.setup ? view_.setup->height : height * kCellHeight;
    const qs::Point at = qs::RequesterPlace(view_.windows, over, w * kCellWidth, h * kCellHeight, screenW, screenH);
    return {std::clamp(Near(at.x, kCellWidth), 0, std::max(0, width - w)),
            1 + std::clamp(Near(at.y, kCellHeight), 0, std::max(0, height - 5 - h))};
}

void Ui::DrawRequester(Frame& f)
{
    const host::RequesterView& r = *view_.request;
    Canvas& c = f.canvas;
    std::vector<std::pair<std::string, bool>> lines; // text, centred
    bool centre = false;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = r.body.find('\n', start);
        std::string line = r.body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        for (std::size_t e; (e = line.find("\033c")) != std::string::npos;) {
            line.erase(e, 2);
            centre = true;
        }
        lines.push_back({line, centre});
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    std::string buttons;
    std::vector<std::pair<int, int>> at; // x offset and width of each button
    for (std::size_t i = 0; i < r.buttons.size(); ++i) {
        bool chosen = static_cast<int>(i) == requesterChoice_;
        std::string b = chosen ? "[>" + Shown(r.buttons[i]) + "<]" : "[ " + Shown(r.buttons[i]) + " ]";
        if (!buttons.empty())
            buttons += "   ";
        at.push_back({static_cast<int>(buttons.size()), static_cast<int>(b.size())});
        buttons += b;
    }
    int w = static_cast<int>(std::max(buttons.size(), r.title.size() + 8));
    for (const auto& l : lines)
        w = std::max(w, static_cast<int>(l.first.size()));
    w = std::min(w + 4, c.width());
    int h = std::min(static_cast<int>(lines.size()) + 4, c.height() - 5);
    auto [x, y] = RequesterCells(r.windowTitle, w, h, c.width(), c.height());
    c.Box(x, y, w, h, kBold, '=');
    c.Put(x + 2, y, " " + r.title + " ", kBold);
    for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) < h - 4; ++i) {
        const auto& [text, centred] = lines[i];
        int lx = centred ? x + (w - static_cast<int>(text.size())) / 2 : x + 2;
        c.Put(std::max(lx, x + 1), y + 1 + static_cast<int>(i), text.substr(0, w - 2));
    }
    int bx = x + (w - static_cast<int>(buttons.size())) / 2, by = y + h - 2;
    c.Put(bx, by, buttons, kBold);
    for (std::size_t i = 0; i < at.size(); ++i)
        f.spots.push_back({bx + at[i].first, by, at[i].second, 1,
                           [this, i] { AnswerRequester(static_cast<int>(i), nullptr); }});
}

void Ui::DrawFontRequester(Frame& f)
{
    const host::FontRequestView& r = *view_.fontRequest;
    Canvas& c = f.canvas;
    // The names beside the sizes, each list with its scroller on the right
    // ('#' the knob, '|' the track), then the size field and a sample line.
    const int rows = std::clamp(c.height() - 9, 1, host::FontRequestView::kRows);
    const int nameW = 30, sizeW = 6, w = nameW + sizeW + 9, h = rows + 7;
    auto [x, y] = RequesterCells(r.windowTitle, w, h, c.width(), c.height());
    c.Box(x, y, w, h, kBold, '=');
    c.Put(x + 2, y, " " + (r.title.empty() ? std::string("Font") : r.title) + " ", kBold);
    auto list = [&](int lx, int lw, int list, int count, int top, int chosen, bool focused,
                    const std::function<std::string(int)>& text) {
        // The view follows the chosen row where fewer rows fit than the desktop's.
        if (chosen >= 0 && chosen >= top + rows)
            top = chosen - rows + 1;
        top = std::clamp(top, 0, std::max(0, count - rows));
        for (int row = 0; row < rows; ++row) {
            const int i = top + row;
            std::string t = i < count ? text(i) : std::string();
            if (static_cast<int>(t.size()) > lw - 1)
                t = t.substr(0, static_cast<std::size_t>(lw - 2)) + ">";
            t.resize(static_cast<std::size_t>(lw - 1), ' ');
            const bool lit = i == chosen;
            c.Put(lx, y + 2 + row, t, lit ? (focused ? kReverse : kBold) : kNormal);
            if (i < count)
                f.spots.push_back({lx, y + 2 + row, lw - 1, 1, [this, list, i] {
                                       desk_.FontRequesterPick(list, i);
                                       Refresh();
                                   }});
        }
        // The scroller: the knob's rows in proportion to what is in view.
        const int knob = count > rows ? std::max(1, rows * rows / count) : rows;
        const int at = count > rows ? (rows - knob) * top / std::max(1, count - rows) : 0;
        for (int row = 0; row < rows; ++row)
            c.Put(lx + lw - 1, y + 2 + row, row >= at && row < at + knob ? "#" : "|");
    };
    const int chosenSize = [&] {
        for (std::size_t i = 0; i < r.sizes.size(); ++i)
            if (r.sizes[i] == r.ChosenSize())
                return static_cast<int>(i);
        return -1;
    }();
    c.Put(x + 2, y + 1, "Name", kBold);
    c.Put(x + 3 + nameW, y + 1, "Size", kBold);
    list(x + 2, nameW, 0, static_cast<int>(r.names.size()), r.nameTop, r.name, r.focus == 0,
         [&](int i) { return qs::FontTitle(r.names[static_cast<std::size_t>(i)]); });
    list(x + 3 + nameW, sizeW, 1, static_cast<int>(r.sizes.size()), r.sizeTop, chosenSize, r.focus == 1,
         [&](int i) { return std::to_string(r.sizes[static_cast<std::size_t>(i)]); });
    c.Put(x + 2, y + 2 + rows, "Size: [" + r.sizeText + "_]" + (r.scalable ? "  any size" : ""));
    std::string sample = "Sample: " + qs::FontTitle(r.ChosenName()) + " " + std::to_string(r.ChosenSize());
    if (static_cast<int>(sample.size()) > w - 4)
        sample = sample.substr(0, static_cast<std::size_t>(w - 5)) + ">";
    c.Put(x + 2, y + 3 + rows, sample);
    int by = y + h - 2;
    c.Put(x + 2, by, "[ OK ]   [ Cancel ]", kBold);
    f.spots.push_back({x + 2, by, 6, 1, [this] {
                           desk_.FontRequesterKey(host::Desktop::FontKey::kReturn);
                           Refresh();
                       }});
    f.spots.push_back({x + 11, by, 10, 1, [this] { AnswerFont(std::nullopt, nullptr); }});
}
} // namespace qd
