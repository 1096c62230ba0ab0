#include "ui.h"

#include <fonts.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace qd {

namespace {

constexpr int kMinWidth = 60, kMinHeight = 16;
constexpr int kSideStep = 8; // columns a pane scrolls sideways by a key

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Pad(std::string s, std::size_t n)
{
    if (s.size() < n)
        s.append(n - s.size(), ' ');
    return s;
}

/* The requester's answer for the button shown at i of n: the last is 0, the
 * others count from 1. */
int AnswerOf(int i, int n) { return i == n - 1 ? 0 : i + 1; }

} // namespace

int KeyByName(const std::string& name)
{
    static const std::pair<const char*, int> named[] = {
        {"up", kUp},         {"down", kDown},         {"left", kLeft},       {"right", kRight},
        {"enter", kEnter},   {"return", kEnter},      {"esc", kEsc},         {"escape", kEsc},
        {"tab", kTab},       {"backtab", kBackTab},   {"pgup", kPageUp},     {"pageup", kPageUp},
        {"pgdn", kPageDown}, {"pagedown", kPageDown}, {"home", kHome},       {"end", kEnd},
        {"f10", kF10},       {"f1", kF1},             {"backspace", kBackspace}, {"ctrl-c", kCtrlC},  {"ctrl-u", kCtrlU},
        {"ctrl-x", kCtrlX},
        {"space", ' '},
    };
    std::string n = Lower(name);
    for (auto [k, v] : named)
        if (n == k)
            return v;
    if (n.size() == 5 && n.rfind("alt-", 0) == 0)
        return Alt(static_cast<unsigned char>(n[4]));
    if (name.size() == 1)
        return static_cast<unsigned char>(name[0]);
    return -1;
}

std::string Shown(std::string_view label)
{
    std::string s;
    for (char c : label)
        if (c != '_')
            s += c;
    return s;
}

DeskView ReadDesk(host::Desktop& desk)
{
    DeskView v;
    v.titleBar = desk.ScreenTitleBar();
    v.windows = desk.Windows();
    v.icons = desk.AppIcons();
    v.tools = desk.ToolsMenuItems();
    v.requester = desk.Requester();
    v.fontRequester = desk.FontRequester();
    return v;
}

const std::vector<std::pair<std::string, int>>& Ui::Fonts() { return qs::InstalledFonts(); }

Ui::Ui(host::Desktop& desk, Hooks hooks, std::string rexxFile)
    : desk_(desk), hooks_(std::move(hooks)), rexxFile_(std::move(rexxFile))
{
    Refresh();
}

void Ui::Message(std::string line, bool toLog)
{
    if (toLog)
        Note("message", line);
    {
        std::lock_guard<std::mutex> g(msgMutex_);
        messages_.push_back({std::chrono::steady_clock::now(), line});
        fresh_.push_back(std::move(line));
        while (messages_.size() > 50)
            messages_.pop_front();
    }
    desk_.Changed(); // the screen shows it: whoever draws it wakes
}

/*
 * When each message is in the message area: from when it was posted, or,
 * where the area's lines are all taken, from when the one it pushes out has
 * been there kMinShown (so that a burst of lines, a REXX script's SAY lines,
 * is shown in turn, not all but the last gone at once), for kMessageSeconds.
 */
std::vector<std::pair<Ui::Clock::time_point, Ui::Clock::time_point>> Ui::MessageTimes() const
{
    std::vector<std::pair<Clock::time_point, Clock::time_point>> times;
    const std::size_t lines = static_cast<std::size_t>(std::max(1, messageLines_));
    for (std::size_t i = 0; i < messages_.size(); ++i) {
        Clock::time_point start = messages_[i].at;
        if (i >= lines)
            start = std::max(start, times[i - lines].first + kMinShown);
        times.push_back({start, start + std::chrono::seconds(kMessageSeconds)});
    }
    return times;
}

std::optional<std::chrono::steady_clock::time_point> Ui::NextMessageExpiry() const
{
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(msgMutex_);
    std::optional<Clock::time_point> next;
    for (const auto& [start, end] : MessageTimes())
        for (Clock::time_point t : {start, end})
            if (t > now && (!next || t < *next))
                next = t;
    return next;
}

void Ui::Note(std::string_view what, std::string_view text)
{
    if (log_)
        log_->Write(what, text);
}

/*
 * How a pane seen now lines up with what was seen before, both times at the
 * end of its list: where, in now, the last row seen before is (-1: before
 * the first), or nullopt when nothing lines up. The views are lined up by the
 * list's totals, or, where the list dropped its oldest lines for new ones (at
 * its limit), by the smallest shift beyond that under which the rows seen
 * before, but for the last (which a client may write over), are the same.
 */
static std::optional<long> LastSeenAt(const std::vector<std::string>& was, uint32 wasTotal,
                                      const std::vector<std::string>& now, uint32 nowTotal)
{
    const long wn = static_cast<long>(was.size()), nn = static_cast<long>(now.size());
    if (wn == 0)
        return std::nullopt;
    // A row at i in was is at i + o in now.
    const long byTotals = (static_cast<long>(wasTotal) - wn) - (static_cast<long>(nowTotal) - nn);
    for (long d = 0; d < wn; ++d) {
        const long o = byTotals - d;
        bool lined = true;
        for (long i = 0; i + 1 < wn && lined; ++i)
            if (i + o >= 0 && i + o < nn)
                lined = was[static_cast<std::size_t>(i)] == now[static_cast<std::size_t>(i + o)];
        if (lined)
            return wn - 1 + o;
    }
    return std::nullopt;
}

/*
 * A line is logged when it appears; one that its client writes over (a
 * progress line) is logged as it ends up, once a line after it appears or the
 * front end ends, so that the log holds what the pane showed without every
 * step between.
 */
void Ui::NotePaneLines()
{
    if (!log_)
        return;
    for (const auto& w : view_.windows)
        for (std::size_t i = 0; i < w.panes.size(); ++i) {
            const host::PaneView& p = w.panes[i];
            PaneSeen& seen = seen_[w.title + "\n" + std::to_string(i)];
            if (seen.who.empty())
                seen.who = "pane " + (p.columnTitle.empty() ? std::to_string(i + 1) : Utf8FromLatin1(p.columnTitle));
            const bool atEnd = p.top + p.rows.size() >= p.total;
            if (!atEnd || (p.total == seen.total && p.rows == seen.rows))
                continue;
            const long n = static_cast<long>(p.rows.size());
            std::optional<long> last = LastSeenAt(seen.rows, seen.total, p.rows, p.total);
            long from = last ? *last + 1 : 0;
            if (from < n && last && *last >= 0 && *last < n && p.rows[*last] != seen.logged)
                Note(seen.who, Utf8FromLatin1(p.rows[*last])); // written over, and now followed
            for (long r = std::max(0L, from); r < n; ++r)
                Note(seen.who, Utf8FromLatin1(p.rows[r]));
            if (from < n)
                seen.logged = p.rows.back();
            seen.rows = p.rows;
            seen.total = p.total;
        }
}

Ui::~Ui()
{
    for (auto& [key, seen] : seen_)
        if (!seen.rows.empty() && seen.rows.back() != seen.logged)
            Note(seen.who, Utf8FromLatin1(seen.rows.back()));
}

std::vector<std::string> Ui::TakeNewMessages()
{
    std::lock_guard<std::mutex> g(msgMutex_);
    return std::exchange(fresh_, {});
}

const host::WindowView* Ui::Active() const
{
    for (const auto& w : view_.windows)
        if (w.active)
            return &w;
    return nullptr;
}

const host::WindowView* Ui::PaneWindow() const
{
    for (const auto& w : view_.windows)
        if (!w.panes.empty())
            return &w;
    return nullptr;
}

std::string Ui::ActiveTitle() const
{
    const host::WindowView* w = Active();
    return w ? w->title : std::string();
}

void Ui::Refresh()
{
    view_ = ReadDesk(desk_);
    NotePaneLines();
    if (menu_.open) {
        auto it = std::find_if(view_.windows.begin(), view_.windows.end(),
                               [&](const host::WindowView& w) { return w.title == menu_.window; });
        if (it == view_.windows.end() || !it->hasMenus || it->menus.empty())
            menu_ = MenuState{};
        else if (menu_.menu >= static_cast<int>(it->menus.size()))
            menu_.menu = 0;
    }
    if (const host::WindowView* p = PaneWindow())
        paneFocus_ = std::min(paneFocus_, p->panes.empty() ? 0 : p->panes.size() - 1);
    // The gadget focus belongs to the active window; another one starts afresh.
    const host::WindowView* a = Active();
    std::string active = a ? a->title : std::string();
    if (active != gadgetWindow_) {
        gadgetWindow_ = active;
        gadgetFocus_ = 0;
        numberEdit_.clear();
    }
    if (a && !a->gadgets.empty())
        gadgetFocus_ = std::min(gadgetFocus_, a->gadgets.size() - 1);
    if (!view_.requester)
        requesterChoice_ = 0;
    if (!view_.fontRequester)
        fontChoice_ = 0;
}

// ---- Input -----------------------------------------------------------------

void Ui::Key(int key)
{
    // The screen says only that it is too small: nothing else is there to act on.
    if (tooSmall_ && key != kCtrlC && key != 'q')
        return;
    if (logOpen_ && key != kCtrlC)
        return LogKey(key);
    if (help_ && key != kCtrlC) {
        help_ = false; // any key closes it, and does nothing else
        return;
    }
    if (key == kF1 || (key == '?' && prompt_ == Prompt::None && !menu_.open)) {
        help_ = true;
        return;
    }
    if (key == kCtrlC || (key == 'q' && prompt_ == Prompt::None && !menu_.open)) {
        if (hooks_.quit)
            hooks_.quit();
        return;
    }
    if (key == kCtrlX) {
        if (hooks_.stopRexx)
            hooks_.stopRexx();
        return;
    }
    if (mode_ != Mode::None) {
        int dx = key == kLeft ? -1 : key == kRight ? 1 : 0, dy = key == kUp ? -1 : key == kDown ? 1 : 0;
        std::string why;
        if (dx || dy) {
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
    if (view_.fontRequester) {
        int n = static_cast<int>(Fonts().size());
        if (key == kUp || key == kDown)
            fontChoice_ = (fontChoice_ + (key == kUp ? n - 1 : 1)) % n;
        else if (key == kEnter)
            AnswerFont(Fonts()[fontChoice_], nullptr);
        else if (key == kEsc)
            AnswerFont(std::nullopt, nullptr);
        return;
    }
    if (view_.requester) {
        int n = static_cast<int>(view_.requester->buttons.size());
        if ((key == kLeft || key == kRight) && n > 0)
            requesterChoice_ = (requesterChoice_ + (key == kLeft ? n - 1 : 1)) % n;
        else if (key == kEnter || key == ' ')
            AnswerRequester(requesterChoice_, nullptr);
        else if (key == kEsc)
            AnswerRequester(n - 1, nullptr); // the last button: the one that cancels
        return;
    }
    if (key & kAltBit) {
        Shortcut(static_cast<char>(key & 0xFF));
        return;
    }
    std::string why;
    switch (key) {
    case kF10:
        OpenMenus();
        return;
    case kEsc: {
        std::string title = ActiveTitle();
        if (title.empty() || !desk_.KeyDown(title, kRawEsc) || !desk_.KeyUp(title, kRawEsc))
            Fail("no window takes the Esc key now");
        else
            Note("command", "key: Esc to \"" + title + "\"");
        return;
    }
    case 'l':
        logOpen_ = true;
        logBack_ = 0;
        return;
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
        prompt_ = Prompt::ARexx;
        promptText_.clear();
        return;
    case 'p':
        if (hooks_.picture)
            hooks_.picture();
        return;
    case 'm':
    case 's':
        if (!PaneWindow() || !PaneWindow()->innerWidth)
            Fail("no window to move or size now");
        else
            mode_ = key == 'm' ? Mode::Move : Mode::Size;
        return;
    case 'x':
        prompt_ = Prompt::Script;
        promptText_ = rexxFile_;
        return;
    case 'c':
        if (!CloseGadget(&why))
            Fail(why);
        return;
    case 'i':
        if (!IconifyGadget(&why))
            Fail(why);
        return;
    case 'o':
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
    const host::WindowView* a = Active();
    if (a && !a->gadgets.empty())
        return GadgetKey(key);
    if (a && !a->panes.empty() && (key == kLeft || key == kRight))
        return SideKey(key);
    if (a && !a->panes.empty() && (key == kUp || key == kDown)) {
        const host::PaneView& p = a->panes[paneFocus_];
        uint32 top = key == kUp ? (p.top ? p.top - 1 : 0) : p.top + 1;
        Scroll(paneFocus_, top, nullptr);
    }
}

void Ui::SideKey(int key)
{
    const host::WindowView* a = Active();
    int& off = side_[paneFocus_];
    // At most as far as the longest row in view goes on, where no drawing has
    // yet said how far that is.
    int most = 0;
    if (auto m = sideMax_.find(paneFocus_); m != sideMax_.end())
        most = m->second;
    else
        for (const std::string& row : a->panes[paneFocus_].rows)
            most = std::max(most, static_cast<int>(ExpandTabs(row).size()));
    off = std::clamp(off + (key == kRight ? kSideStep : -kSideStep), 0, most);
}

void Ui::LogKey(int key)
{
    const std::size_t page = static_cast<std::size_t>(std::max(1, logPage_));
    switch (key) {
    case kEsc:
    case 'l':
        logOpen_ = false;
        break;
    case kUp: ++logBack_; break;
    case kDown: logBack_ = logBack_ ? logBack_ - 1 : 0; break;
    case kPageUp: logBack_ += page; break;
    case kPageDown: logBack_ = logBack_ > page ? logBack_ - page : 0; break;
    case kHome: logBack_ = Log::kRecent; break;
    case kEnd: logBack_ = 0; break;
    default: break; // the log window takes no other key
    }
}

void Ui::PromptKey(int key)
{
    if (key == kEsc) {
        prompt_ = Prompt::None;
    } else if (key == kEnter) {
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
    menu_.window = a->title;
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
            menu_ = MenuState{};
            Shortcut(static_cast<char>(key & 0xFF));
        }
        break;
    }
}

void Ui::MenuPick()
{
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

/* A menu item as the log names it: its menu and its label, and the window. */
std::string Ui::MenuName(const std::string& window, int menu, int item) const
{
    for (const auto& w : view_.windows)
        if (w.title == window && menu >= 0 && menu < static_cast<int>(w.menus.size()) && item >= 0 &&
            item < static_cast<int>(w.menus[menu].items.size()))
            return "\"" + Shown(w.menus[menu].title) + "\" / \"" + Shown(w.menus[menu].items[item].label) +
                   "\" in \"" + window + "\"";
    return "item " + std::to_string(item) + " of menu " + std::to_string(menu) + " in \"" + window + "\"";
}

/* The letter after the first underscore of a label, or 0. */
static char ShortcutOf(const std::string& label)
{
    std::size_t u = label.find('_');
    return u != std::string::npos && u + 1 < label.size() ? label[u + 1] : 0;
}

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
            gadgetFocus_ = i;
            numberEdit_.clear();
            std::string why;
            bool ok = true;
            if (g.kind == "chooser" && !g.choices.empty())
                ok = Choose(g.text, (g.choice + 1) % static_cast<int>(g.choices.size()), &why);
            else if (g.kind != "integer") // a number field only takes the focus
                ok = UseGadget(g.text, &why);
            if (!ok)
                Fail(why);
            return ok;
        }
    if (a && a->hasMenus)
        for (std::size_t m = 0; m < a->menus.size(); ++m)
            for (std::size_t i = 0; i < a->menus[m].items.size(); ++i) {
                const host::MenuItemView& item = a->menus[m].items[i];
                if (item.key.size() == 1 && std::tolower(static_cast<unsigned char>(item.key[0])) ==
                                                std::tolower(static_cast<unsigned char>(c))) {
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
        if (g.kind == "integer" && !numberEdit_.empty())
            TypeNumber(g.text, numberEdit_, nullptr);
        numberEdit_.clear();
        std::size_t n = a->gadgets.size();
        gadgetFocus_ = (gadgetFocus_ + (step < 0 ? n - 1 : 1)) % n;
    } else if (!a->panes.empty()) {
        std::size_t n = a->panes.size();
        paneFocus_ = (paneFocus_ + (step < 0 ? n - 1 : 1)) % n;
    }
}

void Ui::GadgetKey(int key)
{
    const host::WindowView* a = Active();
    const host::GadgetView& g = a->gadgets[gadgetFocus_];
    std::string why;
    bool ok = true;
    if (g.kind == "integer") {
        if (key >= '0' && key <= '9') {
            if (g.maxChars <= 0 || static_cast<int32>(numberEdit_.size()) < g.maxChars)
                numberEdit_ += static_cast<char>(key);
        } else if (key == kBackspace) {
            if (!numberEdit_.empty())
                numberEdit_.pop_back();
        } else if (key == kEnter && !numberEdit_.empty()) {
            ok = TypeNumber(g.text, numberEdit_, &why);
            numberEdit_.clear();
        }
    } else if (g.kind == "chooser") {
        int n = static_cast<int>(g.choices.size());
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
    for (auto it = frame.spots.rbegin(); it != frame.spots.rend(); ++it)
        if (x >= it->x && x < it->x + it->w && y >= it->y && y < it->y + it->h) {
            it->act();
            return;
        }
    if (menu_.open)
        menu_ = MenuState{};
}

bool Ui::DragSpotAt(const Frame& frame, int x, int y) const
{
    for (const DragSpot& d : frame.drags)
        if (x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h)
            return true;
    return false;
}

bool Ui::Drag(const Frame& frame, int x0, int y0, int x1, int y1)
{
    for (auto it = frame.drags.rbegin(); it != frame.drags.rend(); ++it)
        if (x0 >= it->x && x0 < it->x + it->w && y0 >= it->y && y0 < it->y + it->h) {
            it->act(x1 - x0, y1 - y0);
            return true;
        }
    return false;
}

// ---- Named actions ---------------------------------------------------------

static bool Why(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
    return false;
}

bool Ui::PickMenu(const std::string& menuTitle, const std::string& itemLabel, std::string* why)
{
    const host::WindowView* a = Active();
    const host::WindowView* w = a && a->hasMenus ? a : nullptr;
    for (const auto& v : view_.windows)
        if (!w && v.hasMenus)
            w = &v;
    if (!w)
        return Why(why, "no window with menus is open");
    for (std::size_t m = 0; m < w->menus.size(); ++m) {
        if (Shown(w->menus[m].title) != Shown(menuTitle))
            continue;
        for (std::size_t i = 0; i < w->menus[m].items.size(); ++i)
            if (!w->menus[m].items[i].bar && Shown(w->menus[m].items[i].label) == Shown(itemLabel)) {
                if (desk_.PickMenu(w->title, static_cast<int>(m), static_cast<int>(i))) {
                    Note("command", "menu: " + MenuName(w->title, static_cast<int>(m), static_cast<int>(i)));
                    return true;
                }
                return Why(why, "\"" + itemLabel + "\" cannot be picked now");
            }
        return Why(why, "the menu \"" + menuTitle + "\" has no item \"" + itemLabel + "\"");
    }
    return Why(why, "no menu \"" + menuTitle + "\"");
}

bool Ui::CloseGadget(std::string* why)
{
    std::string t = ActiveTitle();
    if (!t.empty() && desk_.ClickCloseGadget(t)) {
        Note("command", "close gadget of \"" + t + "\"");
        return true;
    }
    return Why(why, t.empty() ? "no active window" : "\"" + t + "\" has no close gadget to click now");
}

bool Ui::IconifyGadget(std::string* why)
{
    std::string t = ActiveTitle();
    if (!t.empty() && desk_.ClickIconifyGadget(t)) {
        Note("command", "iconify gadget of \"" + t + "\"");
        return true;
    }
    return Why(why, t.empty() ? "no active window" : "\"" + t + "\" has no iconify gadget to click now");
}

bool Ui::OpenAppIcon(const std::string& title, std::string* why)
{
    if (!desk_.OpenAppIcon(title))
        return Why(why, "no app icon \"" + title + "\"");
    Note("command", "app icon \"" + title + "\" opened");
    return true;
}

bool Ui::PickTools(const std::string& text, std::string* why)
{
    if (!desk_.PickToolsItem(text))
        return Why(why, "no Tools-menu item \"" + text + "\"");
    Note("command", "Tools menu: \"" + text + "\"");
    return true;
}

bool Ui::AnswerRequester(int displayIndex, std::string* why)
{
    if (!view_.requester)
        return Why(why, "no requester is up");
    int n = static_cast<int>(view_.requester->buttons.size());
    if (displayIndex < 0 || displayIndex >= std::max(n, 1))
        return Why(why, "the requester has no such button");
    return desk_.AnswerRequester(AnswerOf(displayIndex, n)) || Why(why, "the requester went away");
}

/* A gadget's text as the window has it, for a text given with or without its
 * underscores (as menu picks are matched). */
std::string Ui::GadgetLabel(const std::string& text) const
{
    if (const host::WindowView* a = Active())
        for (const host::GadgetView& g : a->gadgets)
            if (g.text == text)
                return text;
    if (const host::WindowView* a = Active())
        for (const host::GadgetView& g : a->gadgets)
            if (Shown(g.text) == Shown(text))
                return g.text;
    return text;
}

bool Ui::UseGadget(const std::string& text, std::string* why)
{
    std::string t = ActiveTitle();
    return desk_.ClickGadget(t, GadgetLabel(text)) || Why(why, "\"" + Shown(text) + "\" cannot be used now");
}

bool Ui::TypeNumber(const std::string& label, const std::string& digits, std::string* why)
{
    std::string t = ActiveTitle();
    return desk_.TypeNumber(t, GadgetLabel(label), digits) || Why(why, "cannot type into \"" + Shown(label) + "\"");
}

bool Ui::Choose(const std::string& label, int choice, std::string* why)
{
    std::string t = ActiveTitle();
    return desk_.Choose(t, GadgetLabel(label), choice) || Why(why, "cannot choose in \"" + Shown(label) + "\"");
}

bool Ui::AnswerFont(std::optional<std::pair<std::string, int>> font, std::string* why)
{
    return desk_.AnswerFontRequester(std::move(font)) || Why(why, "no font requester is up");
}

bool Ui::Scroll(std::size_t pane, std::optional<uint32> top, std::string* why)
{
    const host::WindowView* w = PaneWindow();
    if (!w || pane >= w->panes.size())
        return Why(why, "no such pane");
    bool ok = top ? desk_.ScrollPane(w->title, pane, *top) : desk_.ScrollPaneToEnd(w->title, pane);
    return ok || Why(why, "the pane cannot be scrolled now");
}

bool Ui::MoveWindow(int dx, int dy, std::string* why)
{
    const host::WindowView* w = PaneWindow();
    if (!w)
        return Why(why, "no window to move");
    return desk_.MoveWindow(w->title, w->left + dx * kCellWidth, w->top + dy * kCellHeight) ||
           Why(why, "\"" + w->title + "\" cannot be moved now");
}

bool Ui::SizeWindow(int dx, int dy, std::string* why)
{
    const host::WindowView* w = PaneWindow();
    if (!w)
        return Why(why, "no window to size");
    return desk_.SizeWindow(w->title, w->innerWidth + dx * kCellWidth, w->innerHeight + dy * kCellHeight) ||
           Why(why, "\"" + w->title + "\" cannot be sized now");
}

// ---- Drawing ---------------------------------------------------------------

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
    c.Put(1, 0, view_.titleBar, kReverse);
    f.spots.push_back({0, 0, width, 1, [this] { OpenMenus(); }});

    // Windows, the backmost first. One with panes fills the area; the others
    // sit over it at the size of what they show.
    // Below them: Workbench, the last messages (more of them on a tall
    // terminal) and the keys.
    const int hintLines = static_cast<int>(Hints(width).size());
    int messageLines = std::clamp(height - 24, 2, 6) - (hintLines - 1);
    int areaTop = 1, areaHeight = height - 2 - hintLines - messageLines;
    for (auto it = view_.windows.rbegin(); it != view_.windows.rend(); ++it) {
        if (!it->panes.empty()) {
            // Where the desktop has it, as wide as its box and as tall as its
            // panes' rows in view; kept inside the area.
            int h = 2 + static_cast<int>(it->panes.size()) - 1;
            for (const auto& p : it->panes)
                h += 1 + static_cast<int>(std::max<uint32>(p.visible, 3));
            h = std::min(h, areaHeight);
            int w = std::min(width, it->innerWidth / kCellWidth + 2);
            int x = std::clamp(it->left / kCellWidth, 0, width - w);
            int y = areaTop + std::clamp(it->top / kCellHeight, 0, areaHeight - h);
            DrawWindow(f, *it, x, y, w, h);
            // The drag bar between the gadgets, and the size gadget at the corner.
            f.drags.push_back({x + 4, y, std::max(1, w - 9), 1, [this](int dx, int dy) { MoveWindow(dx, dy, nullptr); }});
            f.drags.push_back({x + w - 1, y + h - 1, 1, 1, [this](int dx, int dy) { SizeWindow(dx, dy, nullptr); }});
        } else {
            // As large as its gadgets, tall or compact, at most the area.
            std::vector<GadgetCell> cells = GadgetLayout(*it, areaHeight - 2);
            int w = static_cast<int>(Shown(it->title).size()) + 12, lines = 0;
            for (const auto& cell : cells) {
                w = std::max(w, cell.col + static_cast<int>(cell.text.size()) + 4);
                lines = std::max(lines, cell.line + 1);
            }
            w = std::min(w, width);
            int h = std::min(lines + 2, areaHeight);
            DrawWindow(f, *it, (width - w) / 2, areaTop + (areaHeight - h) / 2, w, h);
        }
    }
    if (view_.requester)
        DrawRequester(f);
    if (view_.fontRequester)
        DrawFontRequester(f);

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

    // Messages, or the line being typed.
    {
        // Those in the area now, the newest at the bottom.
        const auto now = Clock::now();
        std::lock_guard<std::mutex> g(msgMutex_);
        messageLines_ = messageLines;
        const auto times = MessageTimes();
        int row = 0;
        for (std::size_t i = messages_.size(); i-- > 0 && row < messageLines;)
            if (times[i].first <= now && now < times[i].second) {
                c.Put(0, height - 1 - hintLines - row, Latin1FromUtf8(messages_[i].text), row == 0 ? kNormal : kDim);
                ++row;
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
    else if (logOpen_)
        items = {{"Up/Down PgUp/PgDn Home/End scroll the log", "Up/Down PgUp/PgDn"}, {"Esc or l close", "Esc close"}};
    else if (menu_.open)
        items = {{"Left/Right menus", "Left/Right"}, {"Up/Down items", "Up/Down"}, {"Enter pick", "Enter pick"},
                 {"Space mark more", "Space more"}, {"Esc close", "Esc close"}};
    else if (view_.fontRequester)
        items = {{"Up/Down choose a font", "Up/Down font"}, {"Enter take it", "Enter take"}, {"Esc cancel", "Esc cancel"}};
    else if (view_.requester)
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

void Ui::DrawHelp(Frame& f)
{
    // Each key with a long text and a short one for a small screen.
    static const struct {
        const char* key;
        const char* text;
        const char* brief;
    } keys[] = {
        {"F10, title bar", "the menus: arrows walk them, Enter picks, Space marks more for one pick, Esc closes",
         "menus: arrows, Enter, Space, Esc"},
        {"Alt+letter", "a menu item's shortcut", "menu shortcut"},
        {"Tab, Shift-Tab", "the focus: panes, or a settings window's gadgets", "focus"},
        {"Space, Enter", "use the focused gadget; digits and Enter type a number, Left/Right choose",
         "use a gadget; digits, Left/Right"},
        {"PgUp PgDn, Home End", "scroll the focused pane (Up and Down: a row; Left and Right: sideways, where "
                                "its lines go on past its edge, marked > and <)",
         "scroll a pane; Left/Right sideways"},
        {"Enter, Esc", "answer a requester (Esc: its last button)", "answer a requester"},
        {"Esc", "the Esc key to the window, which quits both clients", "Esc to the window: quits"},
        {"c  i  o  t", "click the close or the iconify gadget, open the app icon, pick the Tools-menu item",
         "close, iconify, icon, Tools; m s move, size"},
        {"m  s", "move or size the window with the arrows (as its drag bar and size gadget do), Enter ends",
         nullptr}, // with the line above
        {":", "an ARexx command to QUORV.1", "ARexx command to QUORV.1"},
        {"p", "draw the screen as a picture into the pictures folder of the configuration", nullptr}, // brief: with F1
        {"l", "the log window: the recent part of the log (quorvdesk.log in the configuration), Up/Down "
              "PgUp/PgDn scroll it, Esc or l closes it",
         nullptr}, // brief: with F1
        {"x  Ctrl-X", "run a REXX script (one started while another runs waits its turn); stop the running one",
         "run, stop a REXX script"},
        {"F1  ?", "this help", "this help; p a picture; l the log"},
        {"q  Ctrl-C", "detach the clients and quit", "quit"},
        {"ARexx words", "QUIT HIDE SHOW PAUSE UNPAUSE UPDATE FETCH FLUSH RESTART, to QUORV.1 (REXX scripts: "
                        "ADDRESS 'QUORV.1', or the default)",
         "QUIT HIDE SHOW PAUSE UNPAUSE UPDATE FETCH FLUSH RESTART"},
    };
    Canvas& c = f.canvas;
    const int w = std::min(c.width(), 100);
    std::vector<std::string> lines;
    for (bool brief : {false, true}) {
        const int keyWidth = brief ? 12 : 20;
        const std::size_t room = static_cast<std::size_t>(std::max(8, w - 4 - keyWidth));
        lines.clear();
        for (const auto& k : keys) {
            if (brief && !k.brief)
                continue;
            // The text wrapped at the box, under itself.
            std::string key = k.key, text = brief ? k.brief : k.text;
            if (brief && key.size() >= static_cast<std::size_t>(keyWidth))
                key = key.substr(0, std::min(key.find(','), static_cast<std::size_t>(keyWidth - 1)));
            for (;;) {
                std::size_t cut = text.size() <= room ? text.size() : text.rfind(' ', room);
                if (cut == std::string::npos || cut == 0)
                    cut = std::min(room, text.size());
                lines.push_back(Pad(key, keyWidth) + text.substr(0, cut));
                key.clear();
                if (cut >= text.size())
                    break;
                text = text.substr(cut + (text[cut] == ' ' ? 1 : 0));
            }
        }
        if (static_cast<int>(lines.size()) + 2 <= c.height())
            break;
    }
    int h = std::min(static_cast<int>(lines.size()) + 2, c.height());
    int x = (c.width() - w) / 2, y = (c.height() - h) / 2;
    c.Box(x, y, w, h, kBold, '=');
    c.Put(x + 2, y, " Keys ", kBold);
    c.Put(x + w - 18, y + h - 1, " any key closes ", kBold);
    for (int i = 0; i < h - 2; ++i)
        c.Put(x + 2, y + 1 + i, lines[i].substr(0, w - 4));
    f.spots.push_back({0, 0, c.width(), c.height(), [this] { help_ = false; }});
}

void Ui::DrawLog(Frame& f)
{
    Canvas& c = f.canvas;
    // Over everything between the screen's title bar and the key hints.
    const int x = 0, y = 1, w = c.width(), h = c.height() - 1 - static_cast<int>(Hints(c.width()).size());
    c.Box(x, y, w, h, kBold, '=');
    std::string title = log_ ? " Log " + log_->file().string() + " " : std::string(" Log ");
    c.Put(x + 2, y, Latin1FromUtf8(title).substr(0, static_cast<std::size_t>(std::max(0, w - 4))), kBold);
    const std::string foot = " Up/Down PgUp/PgDn scroll  Esc or l closes ";
    c.Put(std::max(x + 1, x + w - 2 - static_cast<int>(foot.size())), y + h - 1, foot, kBold);
    std::vector<std::string> lines = log_ ? log_->Recent() : std::vector<std::string>{};
    if (log_ && !log_->problem().empty())
        lines.push_back(log_->problem());
    if (lines.empty())
        lines.push_back("nothing written yet");
    const std::size_t page = static_cast<std::size_t>(std::max(1, h - 2));
    logPage_ = static_cast<int>(page);
    const std::size_t most = lines.size() > page ? lines.size() - page : 0;
    logBack_ = std::min(logBack_, most);
    const std::size_t first = lines.size() > page ? lines.size() - page - logBack_ : 0;
    for (std::size_t i = 0; i < page && first + i < lines.size(); ++i)
        c.Put(x + 1, y + 1 + static_cast<int>(i),
              ExpandTabs(Latin1FromUtf8(lines[first + i])).substr(0, static_cast<std::size_t>(std::max(0, w - 2))));
    f.spots.push_back({0, 0, c.width(), c.height(), [] {}}); // clicks do nothing under it
}

void Ui::DrawWindow(Frame& f, const host::WindowView& w, int x, int y, int width, int height)
{
    Canvas& c = f.canvas;
    uint8 attr = w.active ? kBold : kNormal;
    c.Box(x, y, width, height, attr, w.active ? '=' : '-');
    c.Put(x + 1, y, "[x]", attr);
    f.spots.push_back({x + 1, y, 3, 1, [this, t = w.title] {
                           if (!desk_.ClickCloseGadget(t))
                               Fail("\"" + t + "\" has no close gadget to click now");
                       }});
    std::string title = " " + w.title + (w.busy ? " (busy)" : "") + " ";
    c.Put(x + 5, y, title, attr);
    if (!w.panes.empty()) {
        c.Put(x + width - 4, y, "[_]", attr);
        f.spots.push_back({x + width - 4, y, 3, 1, [this, t = w.title] {
                               if (!desk_.ClickIconifyGadget(t))
                                   Fail("\"" + t + "\" cannot be iconified now");
                           }});
        c.Mark(x, y, width, kTitle);
        DrawPanes(f, w, x + 1, y + 1, width - 2, height - 2);
    } else {
        c.Mark(x, y, width, kTitle);
        DrawGadgets(f, w, x + 1, y + 1, width - 2, height - 2);
    }
}

void Ui::DrawPanes(Frame& f, const host::WindowView& w, int x, int y, int width, int height)
{
    Canvas& c = f.canvas;
    int n = static_cast<int>(w.panes.size());
    // Each pane its rows in view, or an even share when they do not all fit.
    int want = n - 1;
    for (const auto& p : w.panes)
        want += 1 + static_cast<int>(std::max<uint32>(p.visible, 3));
    int each = (height - (n - 1)) / n;
    int top = y;
    for (int i = 0; i < n; ++i) {
        const host::PaneView& p = w.panes[i];
        if (i > 0)
            top += 1;
        int rowsHere = want <= height ? static_cast<int>(std::max<uint32>(p.visible, 3))
                                      : (i == n - 1 ? height - (top - y) : each) - 1;
        if (i > 0)
            c.Fill(x, top - 1, width, 1, '-');
        bool focused = static_cast<std::size_t>(i) == paneFocus_;
        // Which of the rows in view fit: the last ones while the view follows the end.
        int have = static_cast<int>(p.rows.size());
        int shown = std::max(0, std::min(have, rowsHere));
        bool atEnd = p.top + p.visible >= p.total;
        int skip = atEnd ? have - shown : 0;
        std::string where = p.total == 0 ? std::string("empty")
                                         : "lines " + std::to_string(p.top + skip + (shown ? 1 : 0)) + "-" +
                                               std::to_string(p.top + skip + shown) + " of " + std::to_string(p.total);
        std::string head = std::string(focused ? "> " : "  ") + (p.titlesShown ? p.columnTitle : std::string());
        c.Put(x, top, head, p.titlesShown ? kUnderline : kNormal);
        c.Put(x + width - static_cast<int>(where.size()) - 1, top, where, kDim);
        f.spots.push_back({x, top, width, rowsHere + 1, [this, i] { paneFocus_ = i; }});
        // Sideways as far as the key took it, and no further than the longest
        // row goes on; '<' and '>' at the margins where a row goes on.
        const int room = std::max(0, width - 2);
        int longest = 0;
        std::vector<std::string> rows;
        for (int r = 0; r < shown; ++r) {
            rows.push_back(ExpandTabs(p.rows[skip + r]));
            longest = std::max(longest, static_cast<int>(rows.back().size()));
        }
        const int most = std::max(0, longest - room);
        sideMax_[i] = most;
        int& off = side_[i];
        off = std::min(off, most);
        for (int r = 0; r < shown; ++r) {
            const std::string& row = rows[r];
            if (static_cast<int>(row.size()) > off)
                c.Put(x + 1, top + 1 + r, std::string_view(row).substr(off, room));
            if (off > 0 && !row.empty())
                c.Put(x, top + 1 + r, "<", kDim);
            if (static_cast<int>(row.size()) > off + room)
                c.Put(x + width - 1, top + 1 + r, ">", kDim);
        }
        top += rowsHere + 1;
    }
}

std::string Ui::GadgetText(const host::GadgetView& g, bool focused, std::size_t labelWidth) const
{
    std::string text = Shown(g.text);
    if (g.kind == "button")
        return focused ? "[>" + text + "<]" : "[ " + text + " ]";
    if (g.kind == "checkbox")
        return std::string(g.selected ? "[x] " : "[ ] ") + text;
    if (g.kind == "integer") {
        std::string value = focused && !numberEdit_.empty() ? numberEdit_ + "_" : std::to_string(g.number);
        return Pad(text, labelWidth) + "[ " + Pad(value, 6) + "]";
    }
    if (g.kind == "chooser") {
        std::string choice = g.choice >= 0 && g.choice < static_cast<int>(g.choices.size()) ? g.choices[g.choice] : "?";
        return Pad(text, labelWidth) + "< " + choice + " >";
    }
    if (g.kind == "getfont")
        return Pad(text, labelWidth) + "[ " + g.fontName + " " + std::to_string(g.fontSize) + " ]";
    return text;
}

/*
 * A settings window's gadgets as cells of text. Tall: each group's title on a
 * line of its own and each gadget below it, the buttons side by side. Where
 * that is too tall for the box, compact, as the window's layout has them:
 * groups whose parent is a horizontal row side by side, and the gadgets of a
 * horizontal group on one line.
 */
std::vector<Ui::GadgetCell> Ui::GadgetLayout(const host::WindowView& w, int maxLines) const
{
    // Runs of gadgets of one group, in layout order.
    struct Block {
        std::string title;
        std::vector<int> gadgets;
        bool horizontal = false; // its gadgets side by side
        int parent = -1;         // its group's parent group, when that is a horizontal row
    };
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < w.gadgets.size(); ++i) {
        const host::GadgetView& g = w.gadgets[i];
        if (blocks.empty() || blocks.back().title != g.group) {
            Block b;
            b.title = g.group;
            b.horizontal = g.group.empty(); // the button row
            for (std::size_t k = 0; k < w.groups.size(); ++k) {
                if (g.group.empty() || w.groups[k].title != g.group)
                    continue;
                b.horizontal = !w.groups[k].vertical;
                for (std::size_t p = k; p-- > 0;)
                    if (w.groups[p].depth == w.groups[k].depth - 1) {
                        if (!w.groups[p].vertical)
                            b.parent = static_cast<int>(p);
                        break;
                    }
                break;
            }
            blocks.push_back(b);
        }
        blocks.back().gadgets.push_back(static_cast<int>(i));
    }
    const bool focusHere = !w.gadgets.empty() && w.active && w.title == gadgetWindow_;
    auto text = [&](int gi, std::size_t labelWidth) {
        bool focused = focusHere && static_cast<std::size_t>(gi) == gadgetFocus_;
        const host::GadgetView& g = w.gadgets[gi];
        std::string t = GadgetText(g, focused, labelWidth);
        return g.kind == "button" ? t : (focused ? ">" : " ") + std::string(g.group.empty() ? "" : "  ") + t;
    };
    for (bool compact : {false, true}) {
        std::vector<GadgetCell> cells;
        int line = 0;
        for (std::size_t b = 0; b < blocks.size();) {
            // The blocks laid out side by side here: one, or a row of them.
            std::size_t e = b + 1;
            if (compact && blocks[b].parent >= 0)
                while (e < blocks.size() && blocks[e].parent == blocks[b].parent)
                    ++e;
            int col = 0, tallest = 0;
            for (std::size_t k = b; k < e; ++k) {
                const Block& bl = blocks[k];
                std::size_t labelWidth = 18;
                if (compact) {
                    labelWidth = 0;
                    for (int gi : bl.gadgets)
                        if (w.gadgets[gi].kind != "checkbox" && w.gadgets[gi].kind != "button")
                            labelWidth = std::max(labelWidth, Shown(w.gadgets[gi].text).size() + 1);
                }
                int l = line, widest = 0;
                if (!bl.title.empty())
                    cells.push_back({l++, col, Shown(bl.title), -1});
                int x = col;
                for (int gi : bl.gadgets) {
                    std::string t = text(gi, labelWidth);
                    bool beside = (bl.horizontal && (compact || bl.title.empty())) && x > col;
                    if (beside) {
                        x += 2;
                        --l;
                    } else {
                        x = col + (bl.title.empty() ? 1 : 0);
                    }
                    cells.push_back({l++, x, t, gi});
                    x += static_cast<int>(t.size());
                    widest = std::max(widest, x - col);
                }
                tallest = std::max(tallest, l - line);
                col += widest + 2;
            }
            line += tallest;
            b = e;
        }
        if (line <= maxLines || compact)
            return cells;
    }
    return {};
}

void Ui::DrawGadgets(Frame& f, const host::WindowView& w, int x, int y, int width, int height)
{
    // Everything is cut at the box: nothing of it is drawn outside.
    for (const GadgetCell& cell : GadgetLayout(w, height)) {
        int room = width - 2 - cell.col;
        if (cell.line >= height || room <= 0)
            continue;
        std::string t = cell.text.substr(0, room);
        int cx = x + 1 + cell.col, cy = y + cell.line;
        f.canvas.Put(cx, cy, t);
        if (cell.gadget < 0)
            continue;
        const host::GadgetView g = w.gadgets[cell.gadget];
        // Its shortcut letter underlined, as the toolkit draws it.
        if (std::size_t u = g.text.find('_'); u != std::string::npos && u + 1 < g.text.size())
            if (std::size_t at = t.find(Shown(g.text)); at != std::string::npos && at + u < t.size())
                f.canvas.Put(cx + static_cast<int>(at + u), cy, std::string(1, t[at + u]), kUnderline);
        f.spots.push_back({cx, cy, static_cast<int>(t.size()), 1, [this, gi = cell.gadget, g, title = w.title] {
                               Ui* self = this;
                               self->gadgetFocus_ = gi;
                               self->gadgetWindow_ = title;
                               std::string why;
                               bool ok = true;
                               if (g.kind == "chooser" && !g.choices.empty())
                                   ok = self->Choose(g.text, (g.choice + 1) % static_cast<int>(g.choices.size()), &why);
                               else if (g.kind != "integer")
                                   ok = self->UseGadget(g.text, &why);
                               if (!ok)
                                   self->Fail(why);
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
    int x = 1, openX = 1;
    for (std::size_t m = 0; m < win->menus.size(); ++m) {
        const host::MenuView& mv = win->menus[m];
        std::string t = " " + (mv.enabled ? mv.title : "(" + mv.title + ")") + " ";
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
        x += static_cast<int>(t.size()) + 1;
    }
    const host::MenuView& mv = win->menus.at(menu_.menu);
    std::vector<std::string> lines;
    std::size_t labelWidth = 0;
    for (const auto& item : mv.items)
        labelWidth = std::max(labelWidth, item.label.size() + 2);
    for (std::size_t i = 0; i < mv.items.size(); ++i) {
        const host::MenuItemView& item = mv.items[i];
        if (item.bar) {
            lines.push_back(std::string(labelWidth + 13, '-'));
            continue;
        }
        bool marked = std::find(menu_.marked.begin(), menu_.marked.end(),
                                std::pair<int, int>{menu_.menu, static_cast<int>(i)}) != menu_.marked.end();
        std::string s = static_cast<int>(i) == menu_.item ? ">" : " ";
        s += marked ? "+" : " ";
        s += item.checkable ? (item.checked ? "[x] " : "[ ] ") : "    ";
        bool usable = item.enabled && mv.enabled;
        s += Pad(usable ? item.label : "(" + item.label + ")", labelWidth);
        s += item.key.empty() ? std::string(5, ' ') : "Alt+" + item.key;
        lines.push_back(s);
    }
    int w = static_cast<int>(labelWidth) + 15, h = static_cast<int>(lines.size()) + 2;
    int bx = std::min(openX, c.width() - w);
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

void Ui::DrawRequester(Frame& f)
{
    const host::RequesterView& r = *view_.requester;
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
    int x = (c.width() - w) / 2, y = 1 + (c.height() - 5 - h) / 2;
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
    const host::FontRequestView& r = *view_.fontRequester;
    Canvas& c = f.canvas;
    const auto& fonts = Fonts();
    int w = 40, h = static_cast<int>(fonts.size()) + 6;
    int x = (c.width() - w) / 2, y = 1 + std::max(0, (c.height() - 5 - h) / 2);
    c.Box(x, y, w, h, kBold, '=');
    c.Put(x + 2, y, " " + (r.title.empty() ? std::string("Font") : r.title) + " ", kBold);
    c.Put(x + 2, y + 1, "now: " + r.fontName + " " + std::to_string(r.fontSize));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        bool chosen = static_cast<int>(i) == fontChoice_;
        c.Put(x + 2, y + 2 + static_cast<int>(i),
              std::string(chosen ? "> " : "  ") + fonts[i].first + " " + std::to_string(fonts[i].second),
              chosen ? kReverse : kNormal);
        f.spots.push_back({x + 1, y + 2 + static_cast<int>(i), w - 2, 1, [this, i] {
                               AnswerFont(Fonts()[i], nullptr);
                           }});
    }
    int by = y + h - 2;
    c.Put(x + 2, by, "[ OK ]   [ Cancel ]", kBold);
    f.spots.push_back({x + 2, by, 6, 1, [this] { AnswerFont(Fonts()[fontChoice_], nullptr); }});
    f.spots.push_back({x + 11, by, 10, 1, [this] { AnswerFont(std::nullopt, nullptr); }});
}

} // namespace qd
