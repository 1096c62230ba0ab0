/*
 * The person's input: keys, clicks and drags, each turned into a named action
 * (ui_actions.cpp) or a change of what the front end shows.
 */
#include "ui.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qd {

namespace {

// Key() offers a key to one state after another: the log, the help, a move or size, a prompt, an
// open menu, a mark, the font requester, a requester. What none of them takes goes to the command
// letters and then to the active window's gadgets or panes. These states are Ui members that the
// handlers set and clear, so the order of the tests decides who sees a key. Handlers read the
// windows from view_ and act through desk_ or the action methods, with a refusal reported by
// Fail(). Clicks and drags are matched against the rectangles of the frame they are given.
constexpr int kSideStep = 8; // columns a pane scrolls sideways by a key

} // namespace

// Each state returns after its turn, so a key it ignores is swallowed and does not fall through to
// a command letter further down. Ctrl-C is let past the first three tests so that it quits from
// those states too. A new state must be placed with care: above the prompt test it would take
// letters away from typed text.
void Ui::Key(int key)
{
    // The screen says only that it is too small: nothing else is there to act on.
    if (tooSmall_ && key != kCtrlC && key != 'q')
        return;
    // Tested before the help and quit keys, so that q and ? can be typed into the log's find text.
    if (logOpen_ && key != kCtrlC)
        return LogKey(key);
    if (help_ && key != kCtrlC) {
        // A window of its own: Esc (or the key that opened it) closes it; the others do nothing.
        if (key == kEsc || key == kF1 || key == '?')
            help_ = false;
        return;
    }
    // F1 is no character, so it opens the help even over a prompt or a menu, which stay as they
    // were underneath. The question mark may be part of typed text and must wait until neither is
    // open.
    if (key == kF1 || (key == '?' && prompt_ == Prompt::None && !menu_.open)) {
        help_ = true;
        return;
    }
    if (key == kCtrlC || (key == 'q' && prompt_ == Prompt::None && !menu_.open))
        return Quit();
    // Tested ahead of the modes, prompts and requesters, so a script can be stopped while one of
    // them is up.
    if (key == kCtrlX)
        return StopRexx();
    // Each arrow key changes the window at once. Enter and Esc therefore both just end the mode,
    // and Esc does not put the window back.
    if (mode_ != Mode::None) {
        int dx = key == kLeft ? -1 : key == kRight ? 1 : 0, dy = key == kUp ? -1 : key == kDown ? 1 : 0;
        std::string why;
        if (dx || dy) {
            dx *= kCellWidth, dy *= kCellHeight; // a cell a key
            if (!(mode_ == Mode::Move ? MoveWindow(dx, dy, &why) : SizeWindow(dx, dy, &why)))
                Fail(why);
        } else if (key == kEnter || key == kEsc) {
            mode_ = Mode::None;
        }
        return;
    }
    if (prompt_ != Prompt::None)
        return PromptKey(key);
    if (menu_.open)
        return MenuKey(key);
    if (mark_)
        return MarkKey(key);
    // Tab, Back Tab, Left and Right all send the same kTab, so there is no stepping backwards
    // here. Of the typed characters only the digits are passed on.
    if (view_.fontRequest) {
        using K = host::Desktop::FontKey;
        switch (key) {
        case kUp: desk_.FontRequesterKey(K::kUp); break;
        case kDown: desk_.FontRequesterKey(K::kDown); break;
        case kPageUp: desk_.FontRequesterKey(K::kPageUp); break;
        case kPageDown: desk_.FontRequesterKey(K::kPageDown); break;
        case kHome: desk_.FontRequesterKey(K::kHome); break;
        case kEnd: desk_.FontRequesterKey(K::kEnd); break;
        case kTab:
        case kBackTab:
        case kLeft:
        case kRight: desk_.FontRequesterKey(K::kTab); break;
        case kBackspace: desk_.FontRequesterKey(K::kBackspace); break;
        case kEnter: desk_.FontRequesterKey(K::kReturn); break;
        case kEsc: desk_.FontRequesterKey(K::kEsc); break;
        default:
            if (key >= '0' && key <= '9')
                desk_.FontRequesterType(static_cast<char>(key));
            break;
        }
        Refresh();
        return;
    }
    if (view_.request) {
        int n = static_cast<int>(view_.request->buttons.size());
        // Left adds n - 1 instead of taking 1 away, so the sum never goes negative: with three
        // buttons, Left from 0 gives 2 and Right from 2 gives 0. The test of n keeps the remainder
        // from dividing by zero.
        if ((key == kLeft || key == kRight) && n > 0)
            requesterChoice_ = (requesterChoice_ + (key == kLeft ? n - 1 : 1)) % n;
        else if (key == kEnter || key == ' ')
            AnswerRequester(requesterChoice_, nullptr);
        else if (key == kEsc)
            AnswerRequester(n - 1, nullptr); // the last button: the one that cancels
        return;
    }
    // An Alt key carries its character in the low eight bits.
    if (key & kAltBit) {
        Shortcut(static_cast<char>(key & 0xFF));
        return;
    }
    // Declared ahead of the switch because several cases fill it, and a case label may not jump
    // over its initialisation.
    std::string why;
    // The letters named here are taken before the gadgets get a turn, so GadgetKey() sees only
    // what is left, such as digits, Space, Enter, Backspace and the arrows.
    switch (key) {
    case kF10:
        OpenMenus();
        return;
    case kEsc: {
        std::string title = ActiveTitle();
        // The release is sent only if the press was taken, and neither is sent without an active
        // title.
        if (title.empty() || !desk_.KeyDown(title, kRawEsc) || !desk_.KeyUp(title, kRawEsc))
            Fail("no window takes the Esc key now");
        else
            Note("command", "key: Esc to \"" + title + "\"");
        return;
    }
    case 'l':
        return OpenLog();
    case kTab:
    case kBackTab:
        Focus(key == kTab ? 1 : -1);
        return;
    case kPageUp:
    case kPageDown:
    case kHome:
    case kEnd:
        ScrollKey(key);
        return;
    case ':':
        return OpenARexxPrompt();
    case 'p':
        return TakePicture();
    case 'v': {
        // The mark mode: from the last row in view of the focused pane.
        const host::WindowView* w = PaneWindow();
        if (!w || paneFocus_ >= w->panes.size() || w->panes[paneFocus_].total == 0) {
            Fail("no pane lines to mark");
            return;
        }
        const host::PaneView& p = w->panes[paneFocus_];
        // With top 10, 5 rows visible and 12 in all, this is min(14, 11) = 11. A pane with no
        // visible rows counts as one row, so the result is not above top. An empty pane was
        // refused above because total - 1 would wrap round.
        const uint32 row = std::min(p.top + std::max<uint32>(p.visible, 1) - 1, p.total - 1);
        // Both ends start on the same row, so one line is marked from the outset.
        mark_ = Mark{paneFocus_, row, row};
        return;
    }
    case 'w':
        SaveFocusedPane();
        return;
    case 'm':
    case 's':
        // Checked before the mode is set, as the mode would otherwise catch the arrow keys with no
        // window to apply them to.
        if (!PaneWindow() || !PaneWindow()->innerWidth)
            Fail("no window to move or size now");
        else
            mode_ = key == 'm' ? Mode::Move : Mode::Size;
        return;
    case 'x':
        return OpenScriptPrompt();
    case 'c':
        if (!CloseGadget(&why))
            Fail(why);
        return;
    case 'i':
        if (!IconifyGadget(&why))
            Fail(why);
        return;
    case 'o':
        // Only the first icon is reached by this key. The list is tested again for the message
        // because why is still empty when there was no icon to try.
        if (view_.icons.empty() || !OpenAppIcon(view_.icons.front().title, &why))
            Fail(view_.icons.empty() ? "no app icon on Workbench" : why);
        return;
    case 't':
        if (view_.tools.empty() || !PickTools(view_.tools.front(), &why))
            Fail(view_.tools.empty() ? "no item in the Tools menu" : why);
        return;
    default:
        break;
    }
    // A window with gadgets takes all the remaining keys, so the arrows scroll panes only in a
    // window without gadgets.
    const host::WindowView* a = Active();
    if (a && !a->gadgets.empty())
        return GadgetKey(key);
    if (a && !a->panes.empty() && (key == kLeft || key == kRight))
        return SideKey(key);
    if (a && !a->panes.empty() && (key == kUp || key == kDown)) {
        const host::PaneView& p = a->panes[paneFocus_];
        // The row is unsigned, so Up has to stop at 0 here instead of wrapping to a huge number.
        uint32 top = key == kUp ? (p.top ? p.top - 1 : 0) : p.top + 1;
        Scroll(paneFocus_, top, nullptr);
    }
}

// Relies on Key() having found an active window with panes. The offset is kept by pane number, and
// off is a reference, so the clamped value is stored directly.
void Ui::SideKey(int key)
{
    const host::WindowView* a = Active();
    int& off = side_[paneFocus_];
    // At most as far as the longest row in view goes on, where no drawing has
    // yet said how far that is.
    int most = 0;
    // A recorded width wins over measuring. Otherwise the rows are measured with their tabs
    // expanded, since a tab is one character but may fill several columns.
    if (auto m = sideMax_.find(paneFocus_); m != sideMax_.end())
        most = m->second;
    else
        for (const std::string& row : a->panes[paneFocus_].rows)
            most = std::max(most, static_cast<int>(ExpandTabs(row).size()));
    // With most at 20, Right goes 0, 8, 16, 20 and Left then goes 12, 4, 0.
    off = std::clamp(off + (key == kRight ? kSideStep : -kSideStep), 0, most);
}

/* Text to the host's clipboard (the terminal's, through OSC 52; the
 * window's), said in the message area and the log. */
void Ui::CopyText(const std::string& text, const std::string& what)
{
    // This reason stands when there is no copy hook; a hook that fails may put its own in its
    // place.
    std::string why = "this terminal offers no clipboard: w saves the lines to a file";
    if (hooks_.copy && hooks_.copy(text, &why)) {
        const std::string said = "copied " + what + " to the clipboard";
        Note("command", said);
        Message(said);
    } else {
        Fail(why);
    }
}

/* Text into a new file of the saved folder, named after name. */
void Ui::SaveText(const std::string& text, const std::string& name, const std::string& what)
{
    const std::string file = hooks_.newFile ? hooks_.newFile(name) : std::string();
    // The x makes fopen fail if the file already exists, so an earlier save is not overwritten.
    std::FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "wx");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The file is closed even after a short write. Buffered text may reach the disk only now, so a
    // failing close also counts as a failed save.
    if (f && std::fclose(f) != 0)
        ok = false;
    if (ok) {
        Note("command", what + " saved: " + file);
        Message(what + " saved: " + file);
    } else {
        Fail(file.empty() ? "no file to save to" : "cannot write " + file + ": " + std::strerror(errno));
    }
}

void Ui::PromptKey(int key)
{
    if (key == kEsc) {
        prompt_ = Prompt::None;
    } else if (key == kEnter) {
        // The prompt is closed before its hook runs, and closed for an empty line too, which is
        // then dropped.
        Prompt p = std::exchange(prompt_, Prompt::None);
        std::string text = promptText_;
        if (text.empty())
            return;
        if (p == Prompt::ARexx && hooks_.arexx)
            hooks_.arexx(text);
        if (p == Prompt::Script) {
            rexxFile_ = text;
            if (hooks_.rexxFile)
                hooks_.rexxFile(text);
        }
    } else if (key == kBackspace) {
        if (!promptText_.empty())
            promptText_.pop_back();
    } else if (key == kCtrlU) {
        promptText_.clear();
    } else if (key >= 0x20 && key < 0x7F) {
        // Only printable ASCII gets in, so each character is one byte and Backspace can remove
        // exactly one.
        promptText_ += static_cast<char>(key);
    }
}

void Ui::OpenMenus()
{
    const host::WindowView* a = Active();
    if (!a || !a->hasMenus || a->menus.empty()) {
        Fail("the active window has no menus");
        return;
    }
    menu_ = MenuState{};
    menu_.open = true;
    // The window is remembered by title, not by pointer, and looked up again in view_ at each key.
    menu_.window = a->title;
    // Must come after the title is set, because MoveItem() finds the items through it. It moves on
    // if the first item is a bar.
    MoveItem(0);
}

/* Moves to the next item that is not a bar (step 0: stays unless on a bar). */
void Ui::MoveItem(int step)
{
    for (const auto& win : view_.windows) {
        if (win.title != menu_.window)
            continue;
        const auto& items = win.menus.at(menu_.menu).items;
        int n = static_cast<int>(items.size());
        if (n == 0)
            return;
        int i = std::clamp(menu_.item, 0, n - 1);
        // With items A, bar, B, a step down from A tries the bar and then stops on B. Step 0 looks
        // at the current item first and moves only from the second try on. The count of tries ends
        // the loop in a menu made up of bars alone.
        for (int tries = 0; tries <= n; ++tries) {
            if (tries > 0 || step != 0)
                i = (i + (step < 0 ? n - 1 : 1)) % n;
            if (!items[i].bar)
                break;
        }
        menu_.item = i;
        return;
    }
}

void Ui::MenuKey(int key)
{
    const host::WindowView* win = nullptr;
    for (const auto& w : view_.windows)
        if (w.title == menu_.window)
            win = &w;
    // The window has gone since the menu was opened: the menu closes and the key is dropped.
    if (!win) {
        menu_ = MenuState{};
        return;
    }
    int menus = static_cast<int>(win->menus.size());
    switch (key) {
    case kEsc:
    case kF10:
        menu_ = MenuState{};
        break;
    case kLeft:
    case kRight:
        menu_.menu = (menu_.menu + (key == kLeft ? menus - 1 : 1)) % menus;
        menu_.item = 0;
        MoveItem(0);
        break;
    case kUp:
    case kDown:
        MoveItem(key == kUp ? -1 : 1);
        break;
    case ' ': {
        // Space toggles a mark. Marks are pairs of menu and item, so they outlast a move to
        // another menu, and they keep the order in which they were set.
        std::pair<int, int> here{menu_.menu, menu_.item};
        auto it = std::find(menu_.marked.begin(), menu_.marked.end(), here);
        if (it == menu_.marked.end())
            menu_.marked.push_back(here);
        else
            menu_.marked.erase(it);
        break;
    }
    case kEnter:
        MenuPick();
        break;
    default:
        if (key & kAltBit) {
            // The menu is closed first, and its marks are lost with it. Shortcut() then searches
            // the active window.
            menu_ = MenuState{};
            Shortcut(static_cast<char>(key & 0xFF));
        }
        break;
    }
}

void Ui::MenuPick()
{
    // Taking the state out closes the menu whatever becomes of the pick; the rest works on the
    // copy.
    MenuState m = std::exchange(menu_, MenuState{});
    std::pair<int, int> here{m.menu, m.item};
    std::string label;
    for (const auto& w : view_.windows)
        if (w.title == m.window)
            label = w.menus.at(m.menu).items.at(m.item).label;
    if (m.marked.empty()) {
        if (!desk_.PickMenu(m.window, m.menu, m.item))
            Fail("\"" + label + "\" cannot be picked now");
        else
            Note("command", "menu: " + MenuName(m.window, m.menu, m.item));
        return;
    }
    // Once there are marks, the item under the cursor joins them: two marked items and the cursor
    // on a third pick three.
    if (std::find(m.marked.begin(), m.marked.end(), here) == m.marked.end())
        m.marked.push_back(here);
    if (!desk_.PickMenus(m.window, m.marked)) {
        Fail("those items cannot be picked together now");
        return;
    }
    std::string all;
    for (auto [menu, item] : m.marked)
        all += (all.empty() ? "" : ", ") + MenuName(m.window, menu, item);
    Note("command", "menu, in one pick: " + all);
}

/* The letter after the first underscore of a label, or 0. */
static char ShortcutOf(const std::string& label)
{
    // "Save _As" gives A, while "Save_" gives 0 because nothing follows the underscore.
    std::size_t u = label.find('_');
    return u != std::string::npos && u + 1 < label.size() ? label[u + 1] : 0;
}

// Gadgets are searched before menus, so a letter found in both presses the gadget.
bool Ui::Shortcut(char c)
{
    const host::WindowView* a = Active();
    // A settings window's gadget by its underlined letter, as the window class
    // does: the first in layout order that has it.
    if (a && !a->gadgets.empty())
        for (std::size_t i = 0; i < a->gadgets.size(); ++i) {
            const host::GadgetView& g = a->gadgets[i];
            char k = ShortcutOf(g.text);
            if (!k || std::tolower(static_cast<unsigned char>(k)) != std::tolower(static_cast<unsigned char>(c)))
                continue;
            // The focus goes to the pressed gadget. A half-typed number belonged to the gadget
            // focused before and is dropped, not entered.
            gadgetFocus_ = i;
            numberEdit_.clear();
            return PressGadget(g);
        }
    if (a && a->hasMenus)
        for (std::size_t m = 0; m < a->menus.size(); ++m)
            for (std::size_t i = 0; i < a->menus[m].items.size(); ++i) {
                const host::MenuItemView& item = a->menus[m].items[i];
                if (item.key.size() == 1 && std::tolower(static_cast<unsigned char>(item.key[0])) ==
                                                std::tolower(static_cast<unsigned char>(c))) {
                    // The first item with this key settles the matter: if it cannot be picked, no
                    // later item with the same key is tried.
                    if (a->menus[m].enabled && item.enabled &&
                        desk_.PickMenu(a->title, static_cast<int>(m), static_cast<int>(i))) {
                        Note("command", std::string("key: Alt+") + static_cast<char>(std::toupper(c)) + ", " +
                                            MenuName(a->title, static_cast<int>(m), static_cast<int>(i)));
                        return true;
                    }
                    Fail("\"" + item.label + "\" cannot be picked now");
                    return false;
                }
            }
    Fail(std::string("no menu item has the shortcut Alt+") + static_cast<char>(std::toupper(c)));
    return false;
}

void Ui::Focus(int step)
{
    const host::WindowView* a = Active();
    if (!a)
        return;
    if (!a->gadgets.empty()) {
        const host::GadgetView& g = a->gadgets[gadgetFocus_];
        // Leaving a number gadget enters what was typed, as Enter would. No reason is asked for,
        // so a refusal is not reported here.
        if (g.kind == host::GadgetKind::Integer && !numberEdit_.empty())
            TypeNumber(g.text, numberEdit_, nullptr);
        numberEdit_.clear();
        std::size_t n = a->gadgets.size();
        gadgetFocus_ = (gadgetFocus_ + (step < 0 ? n - 1 : 1)) % n;
    } else if (!a->panes.empty()) {
        std::size_t n = a->panes.size();
        paneFocus_ = (paneFocus_ + (step < 0 ? n - 1 : 1)) % n;
    }
}

// Relies on Key() having found an active window with gadgets.
void Ui::GadgetKey(int key)
{
    const host::WindowView* a = Active();
    const host::GadgetView& g = a->gadgets[gadgetFocus_];
    std::string why;
    bool ok = true;
    if (g.kind == host::GadgetKind::Integer) {
        if (key >= '0' && key <= '9') {
            // A maxChars of 0 or less sets no limit; with 3, a fourth digit is ignored.
            if (g.maxChars <= 0 || static_cast<int32>(numberEdit_.size()) < g.maxChars)
                numberEdit_ += static_cast<char>(key);
        } else if (key == kBackspace) {
            if (!numberEdit_.empty())
                numberEdit_.pop_back();
        } else if (key == kEnter && !numberEdit_.empty()) {
            ok = TypeNumber(g.text, numberEdit_, &why);
            numberEdit_.clear();
        }
    } else if (g.kind == host::GadgetKind::Chooser) {
        int n = static_cast<int>(g.choices.size());
        // With three choices, Right, Space or Enter on the last goes round to the first, and Left
        // on the first goes to the last.
        if ((key == kLeft || key == kRight || key == ' ' || key == kEnter) && n > 0)
            ok = Choose(g.text, (g.choice + (key == kLeft ? n - 1 : 1)) % n, &why);
    } else if (key == ' ' || key == kEnter) {
        ok = UseGadget(g.text, &why);
    }
    if (!ok)
        Fail(why);
}

void Ui::ScrollKey(int key)
{
    const host::WindowView* w = PaneWindow();
    if (!w) {
        Fail("no pane to scroll");
        return;
    }
    const host::PaneView& p = w->panes[paneFocus_];
    // A page is at least one row, so the page keys still move in a pane that reports none visible.
    // For Page Up by 10, top 12 gives 2 and top 7 gives 0, as the unsigned difference would wrap.
    uint32 page = p.visible ? p.visible : 1;
    if (key == kEnd)
        Scroll(paneFocus_, std::nullopt, nullptr);
    else if (key == kHome)
        Scroll(paneFocus_, 0u, nullptr);
    else if (key == kPageUp)
        Scroll(paneFocus_, p.top > page ? p.top - page : 0, nullptr);
    else
        Scroll(paneFocus_, p.top + page, nullptr);
}

void Ui::Click(const Frame& frame, int x, int y)
{
    // Searched from the end, so where spots overlap the one added last gets the click. A spot at x
    // 10 with width 5 covers 10 to 14.
    for (auto it = frame.spots.rbegin(); it != frame.spots.rend(); ++it)
        if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h) {
            it->act();
            return;
        }
    // A click that hits no spot closes an open menu and drops its marks.
    if (menu_.open)
        menu_ = MenuState{};
}

bool Ui::DragSpotAt(const Frame& frame, int x, int y) const
{
    // Only whether there is a spot matters here, so the order of the search does not, unlike in
    // Drag().
    for (const DragSpot& d : frame.drags)
        if (x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h)
            return true;
    return false;
}

bool Ui::Drag(const Frame& frame, int x0, int y0, int x1, int y1)
{
    // Only the starting point chooses the spot; the drag may end anywhere.
    for (auto it = frame.drags.rbegin(); it != frame.drags.rend(); ++it)
        if (x0 >= it->x && x0 < it->x + it->w && y0 >= it->y && y0 < it->y + it->h) {
            // The distance is turned from cells into pixels: three cells right and one up gives 3
            // * kCellWidth and -kCellHeight.
            it->act((x1 - x0) * kCellWidth, (y1 - y0) * kCellHeight);
            return true;
        }
    return false;
}
/* Up/Down and the page keys move the mark's far end (the pane following
 * it), Space starts the mark afresh there, Enter or y copies the marked lines
 * to the host's clipboard, w saves them to a file, Esc leaves. */
void Ui::MarkKey(int key)
{
    const host::WindowView* w = PaneWindow();
    // The window or the pane may have gone since the last key, and the mark goes with it.
    if (!w || mark_->pane >= w->panes.size()) {
        mark_.reset();
        return;
    }
    Mark& m = *mark_;
    const host::PaneView& p = w->panes[m.pane];
    // Signed, so that a step may pass the first row before it is clamped: row 2 less a page of 10
    // is -8 and becomes 0.
    const long page = std::max<long>(1, p.visible), last = p.total ? p.total - 1 : 0;
    long at = m.cursor;
    switch (key) {
    case kUp: at -= 1; break;
    case kDown: at += 1; break;
    case kPageUp: at -= page; break;
    case kPageDown: at += page; break;
    case kHome: at = 0; break;
    case kEnd: at = last; break;
    case ' ': m.anchor = m.cursor; return;
    case kEsc: mark_.reset(); return;
    case kEnter:
    case 'y': {
        // The ends are passed unsorted: after a move upwards the anchor is the larger one.
        const std::string text = PaneText(m.pane, std::make_pair(m.anchor, m.cursor));
        const long lines = std::count(text.begin(), text.end(), '\n');
        CopyText(text, std::to_string(lines) + (lines == 1 ? " line" : " lines"));
        mark_.reset();
        return;
    }
    case 'w': {
        const std::string file = hooks_.newFile ? hooks_.newFile("pane-" + std::to_string(m.pane + 1)) : std::string();
        std::string why = "no file to save to";
        if (!file.empty() && SavePane(m.pane, file, &why, std::make_pair(m.anchor, m.cursor)))
            Message("lines saved: " + file);
        else
            Fail(why);
        // The mark ends even when the save failed, so another try needs a new mark.
        mark_.reset();
        return;
    }
    default: return;
    }
    // Clamped before the scrolling below uses it. With top 10 and 5 rows visible, a cursor on row
    // 15 scrolls to 15 + 1 - 5 = 11, which makes it the last row in view.
    m.cursor = static_cast<uint32>(std::clamp(at, 0L, last));
    // The pane follows the far end.
    if (m.cursor < p.top)
        Scroll(m.pane, m.cursor, nullptr);
    else if (m.cursor >= p.top + p.visible)
        Scroll(m.pane, m.cursor + 1 - std::min<uint32>(p.visible, m.cursor + 1), nullptr);
    Refresh();
}

void Ui::SaveFocusedPane()
{
    // Panes count from 0 inside and from 1 in file names and messages. No range is passed to
    // SavePane(), unlike the save from the mark mode.
    const std::string file = hooks_.newFile ? hooks_.newFile("pane-" + std::to_string(paneFocus_ + 1)) : std::string();
    std::string why = "no file to save to";
    if (!file.empty() && SavePane(paneFocus_, file, &why))
        Message("pane " + std::to_string(paneFocus_ + 1) + " saved: " + file);
    else
        Fail(why);
}

} // namespace qd
