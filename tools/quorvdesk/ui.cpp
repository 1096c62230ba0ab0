/*
 * The front end's state over the desktop: what it read last (Refresh), the
 * message area and the log of pane lines. Input (ui_input.cpp), the named
 * actions (ui_actions.cpp) and the terminal's drawing (ui_draw.cpp) work on it.
 */
#include "ui.h"

#include <fonts.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace qd {

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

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

std::string Shown(std::string_view label) { return host::ShownLabel(label); }

DeskView ReadDesk(host::Desktop& desk)
{
    DeskView v;
    static_cast<qs::Views&>(v) = qs::ReadViews(desk);
    v.tools = desk.ToolsMenuItems();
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

void Ui::NoteLines()
{
    std::vector<host::Desktop::ListLine> lines = desk_.TakeListLines();
    if (!log_ || lines.empty())
        return;
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(lines.size());
    for (const host::Desktop::ListLine& l : lines)
        entries.emplace_back(lineName_ ? lineName_(l.task) : std::string("pane"), Utf8FromLatin1(l.text));
    log_->WriteAll(entries);
}

Ui::~Ui() { NoteLines(); }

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
    NoteLines();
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
    if (!view_.request)
        requesterChoice_ = 0;
}
} // namespace qd
