/*
 * The log window: its filters, its find, its mark and its keys, and the
 * layout of its rows that the terminal's cells and the pixel screen's window
 * both draw.
 */
#include "ui.h"

#include <placement.h>
#include <screen.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace qd {

namespace {
/* The log window's filters: a name, and what an entry's kind (the word or
 * words after its time) starts with; empty for all. */
struct LogFilter {
    const char* name;
    std::vector<const char*> kinds;
};
const std::vector<LogFilter>& LogFilters()
{
    static const std::vector<LogFilter> filters = {
        {"all", {}},
        {"pane lines", {"pane "}},
        {"commands", {"command:"}},
        {"reports", {"report:", "client:", "desktop:", "message:", "rexx:"}},
        {"M68K", {"pane M68K:"}},
        {"PowerPC", {"pane PowerPC:"}},
    };
    return filters;
}
/* An entry's kind: what follows its time ("2027-01-04 10:28:38.503  "). */
std::string_view KindOf(const std::string& entry)
{
    const std::size_t at = entry.find("  ");
    return at == std::string::npos ? std::string_view(entry) : std::string_view(entry).substr(at + 2);
}
} // namespace

std::string Ui::LogFilterName() const { return LogFilters()[logFilter_ % LogFilters().size()].name; }

std::vector<std::string> Ui::LogShown() const
{
    std::vector<std::string> lines = log_ ? log_->Recent() : std::vector<std::string>{};
    const LogFilter& f = LogFilters()[logFilter_ % LogFilters().size()];
    if (f.kinds.empty())
        return lines;
    std::vector<std::string> kept;
    for (std::string& l : lines)
        for (const char* k : f.kinds)
            if (KindOf(l).rfind(k, 0) == 0) {
                kept.push_back(std::move(l));
                break;
            }
    return kept;
}

/* The next entry holding the text found, older or newer than the one found
 * last (or than the view's last line): the view scrolled to it. */
void Ui::LogSearch(bool older)
{
    if (logFound_.empty())
        return;
    const std::vector<std::string> lines = LogShown();
    const std::size_t n = lines.size();
    std::size_t from = logHit_ ? *logHit_ : logBack_ ? logBack_ - 1 : std::size_t(-1);
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string want = lower(logFound_);
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t back = older ? from + step : from - step; // counted from the end
        if (back >= n)
            break;
        if (lower(lines[n - 1 - back]).find(want) != std::string::npos) {
            logHit_ = back;
            const std::size_t page = static_cast<std::size_t>(std::max(1, logPage_));
            // The entry in view: kept where it is when it already is.
            if (back < logBack_ || back >= logBack_ + page)
                logBack_ = back >= page / 2 ? back - page / 2 : 0;
            return;
        }
    }
    Message("\"" + logFound_ + "\" is not in the log " + (older ? "before" : "after") + " this");
}

std::string Ui::LogText(std::size_t newer, std::size_t older) const
{
    const std::vector<std::string> lines = LogShown();
    std::string text;
    for (std::size_t back = std::min(older, lines.size()); back-- > newer;)
        text += lines[lines.size() - 1 - back] + "\n";
    return text;
}

void Ui::LogMarkKey(int key)
{
    LogMark& m = *logMark_;
    const std::size_t n = LogShown().size(), page = static_cast<std::size_t>(std::max(1, logPage_));
    const std::size_t last = n ? n - 1 : 0;
    switch (key) {
    case kUp: m.cursor = std::min(last, m.cursor + 1); break;
    case kDown: m.cursor = m.cursor ? m.cursor - 1 : 0; break;
    case kPageUp: m.cursor = std::min(last, m.cursor + page); break;
    case kPageDown: m.cursor = m.cursor > page ? m.cursor - page : 0; break;
    case kHome: m.cursor = last; break;
    case kEnd: m.cursor = 0; break;
    case ' ': m.anchor = m.cursor; return;
    case kEsc: logMark_.reset(); return;
    case kEnter:
    case 'y':
    case 'w': {
        const std::size_t newer = std::min(m.anchor, m.cursor), older = std::max(m.anchor, m.cursor) + 1;
        const std::string text = LogText(newer, older);
        const std::size_t count = older - newer;
        const std::string what = std::to_string(count) + (count == 1 ? " log entry" : " log entries");
        if (key == 'w')
            SaveText(text, "log", what);
        else
            CopyText(text, what);
        logMark_.reset();
        return;
    }
    default: return;
    }
    // The view follows the far end.
    if (m.cursor < logBack_)
        logBack_ = m.cursor;
    else if (m.cursor >= logBack_ + page)
        logBack_ = m.cursor - page + 1;
}

void Ui::LogKey(int key)
{
    const std::size_t page = static_cast<std::size_t>(std::max(1, logPage_));
    if (logMark_)
        return LogMarkKey(key);
    if (logFind_) {
        // The find prompt: the text typed, Enter looks back for it, Esc drops it.
        if (key == kEsc) {
            logFind_.reset();
        } else if (key == kEnter) {
            logFound_ = *std::exchange(logFind_, std::nullopt);
            logHit_.reset();
            LogSearch(true);
        } else if (key == kBackspace) {
            if (!logFind_->empty())
                logFind_->pop_back();
        } else if (key >= 0x20 && key < 0x7F) {
            *logFind_ += static_cast<char>(key);
        }
        return;
    }
    switch (key) {
    case '/':
        logFind_ = std::string();
        break;
    case 'n': LogSearch(true); break;
    case 'N': LogSearch(false); break;
    case 'v':
        // From the entry found, else from the newest in view.
        logMark_ = LogMark{logHit_.value_or(logBack_), logHit_.value_or(logBack_)};
        logHit_.reset();
        break;
    case 'w': {
        const std::size_t n = LogShown().size();
        SaveText(LogText(0, n), "log", "the log (" + LogFilterName() + ", " + std::to_string(n) + " entries)");
        break;
    }
    case 'f':
        logFilter_ = (logFilter_ + 1) % LogFilters().size();
        logHit_.reset();
        logBack_ = 0;
        Message(std::string("the log shows: ") + LogFilters()[logFilter_].name);
        break;
    case kEsc:
    case 'l': CloseLog(); break;
    case kUp: ++logBack_; break;
    case kDown: logBack_ = logBack_ ? logBack_ - 1 : 0; break;
    case kPageUp: logBack_ += page; break;
    case kPageDown: logBack_ = logBack_ > page ? logBack_ - page : 0; break;
    case kHome: logBack_ = Log::kRecent; break;
    case kEnd: logBack_ = 0; break;
    default: break; // the log window takes no other key
    }
}

Ui::LogLayout Ui::LayOutLog(int columns, int rows)
{
    LogLayout out;
    out.title = Latin1FromUtf8(log_ ? "Log " + log_->file().string() : std::string("Log"));
    if (logFilter_ != 0)
        out.title += " (" + LogFilterName() + ")";
    out.foot = logFind_    ? "find: " + *logFind_ + "_"
               : logMark_ ? "Up/Down mark  Space from here  Enter copy  w save  Esc leave"
                          : "/ find  n N next  f filter  v mark  w save  Esc or l closes";
    std::vector<std::string> lines = LogShown();
    if (log_ && !log_->problem().empty())
        lines.push_back(log_->problem());
    if (lines.empty())
        lines.push_back("nothing written yet");
    const int page = std::max(1, rows), room = std::max(8, columns);
    const std::size_t n = lines.size();
    auto rowsOf = [&](std::size_t e) { return WrapMessage(ExpandTabs(Latin1FromUtf8(lines[e])), room); };
    std::size_t fitFromStart = 0; // entries from the oldest that fill one page
    for (int used = 0; fitFromStart < n; ++fitFromStart) {
        used += static_cast<int>(rowsOf(fitFromStart).size());
        if (used > page)
            break;
    }
    logBack_ = std::min(logBack_, n - std::max<std::size_t>(1, fitFromStart));
    std::vector<std::pair<std::string, std::size_t>> shown; // rows, and their entry counted from the end
    for (std::size_t back = logBack_; back < n; ++back) {
        std::vector<std::string> entry = rowsOf(n - 1 - back);
        if (!shown.empty() && static_cast<int>(shown.size() + entry.size()) > page)
            break;
        if (static_cast<int>(entry.size()) > page) {
            entry.resize(static_cast<std::size_t>(page));
            entry.back() = entry.back().substr(0, static_cast<std::size_t>(room - 1)) + ">";
        }
        for (auto r = entry.rbegin(); r != entry.rend(); ++r)
            shown.insert(shown.begin(), {*r, back});
    }
    logPage_ = shown.empty() ? 1 : static_cast<int>(shown.front().second - shown.back().second + 1); // entries in view
    for (const auto& [text, back] : shown) {
        out.rows.push_back(text);
        // The entry found lit, and those marked to copy or save.
        out.lit.push_back((logHit_ && back == *logHit_) ||
                          (logMark_ && back >= std::min(logMark_->anchor, logMark_->cursor) &&
                           back <= std::max(logMark_->anchor, logMark_->cursor)));
    }
    return out;
}

/* As large as the screen has room for below its bar, so that it keeps its
 * size as it scrolls; its foot a row below the entries. */
qs::TextWindow Ui::LogWindow()
{
    const std::optional<host::ScreenSetup>& s = view_.setup;
    const qs::TextRoom room =
        qs::TextWindowRoom(s ? s->width : 800, s ? s->height : 600, qs::ScreenBarHeight(s ? s->fontSize : 8));
    const int rows = std::max(1, room.rows - 2);
    LogLayout l = LayOutLog(room.columns, rows);
    qs::TextWindow w;
    w.title = std::move(l.title);
    w.lines = std::move(l.rows);
    w.lit = std::move(l.lit);
    w.foot = std::move(l.foot);
    w.columns = room.columns;
    w.rows = rows;
    return w;
}

} // namespace qd
