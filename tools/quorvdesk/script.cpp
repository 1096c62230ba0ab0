/*
 * Playing a list of actions without a terminal, one per line, and printing
 * what the screen shows as text (drawn as in the terminal). The actions, each
 * with what it takes and does, are the table Player::kActions below, which
 * --help prints too (ScriptActionsText).
 *
 * An action that puts input before a program (a key, a pick, a gadget, an
 * answer) ends once the programs have dealt with it and gone back to waiting,
 * so that the next snapshot shows what it did without a wait.
 * A wait gives up after 30 seconds, which fails the script (exit status 1),
 * as does an action that cannot be done.
 */
#include "app.h"

#include <chrono>
#include <iostream>
#include <cstring>
#include <string_view>
#include <sstream>

namespace qd {

namespace {

constexpr int kWaitSeconds = 30;

bool Split(const std::string& line, std::vector<std::string>* words, std::string* error)
{
    words->clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    w += line[i + 1];
                    i += 2;
                } else if (line[i] == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    w += line[i++];
                }
            }
            if (!closed) {
                *error = "a quote is not closed";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                w += line[i++];
        }
        words->push_back(w);
    }
    return true;
}

bool Number(const std::string& s, long* v)
{
    try {
        std::size_t used = 0;
        *v = std::stol(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

class Player {
public:
    Player(App& app, std::ostream& out) : app_(app), ui_(app.ui()), out_(out) {}

    /* One action, and what it set going shown; false with *why when it could
     * not be done. */
    bool Do(const std::vector<std::string>& w, std::string* why)
    {
        const Action* a = Find(w[0]);
        if (!a)
            return *why = "no action " + w[0], false;
        if (w.size() < a->needs + 1)
            return *why = w[0] + " needs " + std::to_string(a->needs) + (a->needs == 1 ? " argument" : " arguments"), false;
        ui_.Refresh();
        if (!(this->*a->act)(w, why))
            return false;
        return !a->input || Settle(why);
    }
    void Flush()
    {
        for (const std::string& m : ui_.TakeNewMessages())
            out_ << "  | " << m << "\n";
        out_.flush();
    }
    bool quit = false;

private:
    using Words = std::vector<std::string>;
    /* One action of a script: its word, the least number of words after it,
     * whether it puts input before a program (and so is settled after), what
     * doing it is, and its lines in the list of actions, each "WORDS\tWHAT IT
     * DOES" with WORDS what may follow the action's word. */
    struct Action {
        const char* word;
        std::size_t needs;
        bool input;
        bool (Player::*act)(const Words& w, std::string* why);
        const char* doc;
    };
    static const Action kActions[];
    static const Action* Find(const std::string& word);
    friend std::string qd::ScriptActionsText();

    bool Snapshot(const Words& w, std::string* why);
    bool Size(const Words& w, std::string* why);
    bool Key(const Words& w, std::string* why);
    bool Type(const Words& w, std::string* why);
    bool Menu(const Words& w, std::string* why) { return ui_.PickMenu(w[1], w[2], why); }
    bool Close(const Words&, std::string* why) { return ui_.CloseGadget(why); }
    bool Iconify(const Words&, std::string* why) { return ui_.IconifyGadget(why); }
    bool AppIcon(const Words& w, std::string* why);
    bool Tools(const Words& w, std::string* why);
    bool Answer(const Words& w, std::string* why);
    bool Gadget(const Words& w, std::string* why) { return ui_.UseGadget(w[1], why); }
    bool NumberField(const Words& w, std::string* why) { return ui_.TypeNumber(w[1], w[2], why); }
    bool Choose(const Words& w, std::string* why);
    bool Font(const Words& w, std::string* why);
    bool Scroll(const Words& w, std::string* why);
    bool Rexx(const Words& w, std::string* why);
    bool RexxFile(const Words& w, std::string* why);
    bool Wait(const Words& w, std::string* why);
    bool Quit(const Words&, std::string*)
    {
        quit = true;
        return true;
    }
    /* Until the programs have dealt with all the input and the clients are
     * back in Wait (see Desktop::Settled), so that the next action, a snapshot
     * above all, sees what it did: a window closed, an app icon, a pane's
     * "paused". */
    bool Settle(std::string* why)
    {
        // A client stopped by a fault never comes back: noting its end has the
        // host close its GUI on its behalf, which settles what it left open.
        host::Desktop::SettleMark mark;
        if (WaitFor([&] {
                app_.ReportEndings();
                std::vector<const struct Task*> running;
                for (const auto& c : app_.clients())
                    if (!c->Done())
                        running.push_back(c->task());
                return app_.desk().Settled(running, &mark);
            }) ||
            app_.QuitRequested())
            return true;
        *why = "still not dealt with after " + std::to_string(kWaitSeconds) + " s: a program does not come back for its input";
        return false;
    }
    bool WaitFor(const std::function<bool()>& pred)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        for (;;) {
            ui_.Refresh();
            if (pred())
                return true;
            if (app_.QuitRequested() || std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string Screen() { return ui_.Render(width_, height_).canvas.Text(); }

    App& app_;
    Ui& ui_;
    std::ostream& out_;
    int width_ = 90, height_ = 28;
    int snapshots_ = 0;
};

const Player::Action Player::kActions[] = {
    {"snapshot", 0, false, &Player::Snapshot, "[FILE.png]\tprint the screen, or draw it as a picture into FILE.png"},
    {"size", 0, false, &Player::Size, "W H\tthe size snapshots are drawn at (90 28)"},
    {"key", 1, true, &Player::Key, "NAME...\tkeys as typed: esc, enter, tab, f10, alt-p, up, q, ..."},
    {"type", 1, true, &Player::Type, "\"TEXT\"\teach character as a key"},
    {"menu", 2, true, &Player::Menu, "\"TITLE\" \"ITEM\"\tpick a menu item of the window with menus"},
    {"close", 0, true, &Player::Close, "\tthe active window's close gadget"},
    {"iconify", 0, true, &Player::Iconify, "\tthe active window's iconify gadget"},
    {"appicon", 0, true, &Player::AppIcon, "[\"TITLE\"]\topen an app icon (the first)"},
    {"tools", 0, true, &Player::Tools, "[\"TEXT\"]\tpick a Tools-menu item (the first)"},
    {"answer", 0, true, &Player::Answer, "[N]\tthe requester's N-th button from the left (the first)"},
    {"gadget", 1, true, &Player::Gadget, "\"TEXT\"\tpress a button or toggle a checkbox of the active window"},
    {"number", 2, true, &Player::NumberField, "\"LABEL\" DIGITS\ttype a number into a field"},
    {"choose", 0, true, &Player::Choose, "\"LABEL\" N\tset a chooser"},
    {"font", 1, true, &Player::Font, "\"NAME\" SIZE | cancel\tanswer the font requester"},
    {"scroll", 0, false, &Player::Scroll, "PANE top|end|ROW\tscroll a pane (1 the top one)"},
    {"rexx", 1, false, &Player::Rexx, "WORD...\tan ARexx command to the port; prints its RC"},
    {"rexxfile", 1, false, &Player::RexxFile, "FILE\trun a REXX script and wait for it"},
    {"wait", 1, false, &Player::Wait,
     "pane N \"TEXT\"\tuntil a row in view of pane N holds TEXT\n"
     "last N \"TEXT\"\tuntil the last row of pane N holds TEXT\n"
     "\"TEXT\"\tuntil the screen shows TEXT\n"
     "window|nowindow \"T\"\tuntil that window is open / is not\n"
     "requester | end\tuntil a requester is up / every client has ended"},
    {"quit", 0, false, &Player::Quit, "\tdetach the clients and end"},
};

const Player::Action* Player::Find(const std::string& word)
{
    for (const Action& a : kActions)
        if (word == a.word)
            return &a;
    return nullptr;
}

bool Player::Snapshot(const Words& w, std::string* why)
{
    if (w.size() > 1) {
        if (!app_.WritePicture(w[1], why))
            return false;
        out_ << "  | picture " << w[1] << "\n";
        return true;
    }
    std::string text = Screen();
    out_ << "--- snapshot " << ++snapshots_ << " " << std::string(width_ > 20 ? width_ - 16 : 4, '-') << "\n"
         << text << std::string(width_, '-') << "\n";
    return true;
}

bool Player::Size(const Words& w, std::string* why)
{
    long cw, ch;
    if (w.size() < 3 || !Number(w[1], &cw) || !Number(w[2], &ch) || cw < 1 || ch < 1 || cw > 1000 || ch > 1000)
        return *why = "size takes a width and a height", false;
    width_ = static_cast<int>(cw);
    height_ = static_cast<int>(ch);
    return true;
}

bool Player::Key(const Words& w, std::string* why)
{
    for (std::size_t i = 1; i < w.size(); ++i) {
        int k = KeyByName(w[i]);
        if (k < 0)
            return *why = "no key " + w[i], false;
        ui_.Refresh();
        ui_.Key(k);
        // Each key as the one before left the screen.
        if (i + 1 < w.size() && !Settle(why))
            return false;
    }
    return true;
}

bool Player::Type(const Words& w, std::string* why)
{
    for (std::size_t i = 0; i < w[1].size(); ++i) {
        ui_.Refresh();
        ui_.Key(static_cast<unsigned char>(w[1][i]));
        if (i + 1 < w[1].size() && !Settle(why))
            return false;
    }
    return true;
}

bool Player::AppIcon(const Words& w, std::string* why)
{
    if (w.size() < 2 && ui_.view().icons.empty())
        return *why = "no app icon on Workbench", false;
    return ui_.OpenAppIcon(w.size() > 1 ? w[1] : ui_.view().icons.front().title, why);
}

bool Player::Tools(const Words& w, std::string* why)
{
    if (w.size() < 2 && ui_.view().tools.empty())
        return *why = "no item in the Tools menu", false;
    return ui_.PickTools(w.size() > 1 ? w[1] : ui_.view().tools.front(), why);
}

bool Player::Answer(const Words& w, std::string* why)
{
    long n = 1;
    if (w.size() > 1 && !Number(w[1], &n))
        return *why = "answer takes a button number", false;
    std::string over = ui_.view().request ? ui_.view().request->windowTitle : std::string();
    if (!ui_.AnswerRequester(static_cast<int>(n) - 1, why))
        return false;
    // Answered once it is gone and its window takes input again.
    if (!WaitFor([&] {
            if (ui_.view().request)
                return false;
            for (const auto& win : ui_.view().windows)
                if (win.title == over && win.busy)
                    return false;
            return true;
        }))
        return *why = "the requester stays", false;
    return true;
}

bool Player::Choose(const Words& w, std::string* why)
{
    long n;
    if (w.size() < 3 || !Number(w[2], &n))
        return *why = "choose takes a label and a number", false;
    return ui_.Choose(w[1], static_cast<int>(n), why);
}

bool Player::Font(const Words& w, std::string* why)
{
    if (w[1] == "cancel")
        return ui_.AnswerFont(std::nullopt, why);
    long size;
    if (w.size() < 3 || !Number(w[2], &size))
        return *why = "font takes a name and a size, or cancel", false;
    return ui_.AnswerFont(std::pair<std::string, int>{w[1], static_cast<int>(size)}, why);
}

bool Player::Scroll(const Words& w, std::string* why)
{
    long pane, row = 0;
    if (w.size() < 3 || !Number(w[1], &pane) || pane < 1 || (w[2] != "top" && w[2] != "end" && !Number(w[2], &row)))
        return *why = "scroll takes a pane (1 the top one) and top, end or a row", false;
    std::optional<uint32> top;
    if (w[2] != "end")
        top = static_cast<uint32>(w[2] == "top" ? 0 : row);
    return ui_.Scroll(static_cast<std::size_t>(pane - 1), top, why);
}

bool Player::Rexx(const Words& w, std::string*)
{
    std::string cmd;
    for (std::size_t i = 1; i < w.size(); ++i)
        cmd += (i > 1 ? " " : "") + w[i];
    std::optional<int32> rc = app_.SendARexx(cmd);
    std::string answer = rc ? "RC " + std::to_string(*rc) : std::string("no answer");
    ui_.Note("command", "ARexx from the script: \"" + cmd + "\" to " + kRexxPort + ": " + answer);
    out_ << "  | ARexx " << cmd << ": " << answer << "\n";
    return true;
}

bool Player::RexxFile(const Words& w, std::string* why)
{
    Ui* ui = &ui_;
    app_.rexx().Run(w[1], [ui](const RexxHost::Outcome& o) { ui->Message(o.summary); });
    if (!app_.rexx().WaitIdle(kWaitSeconds * 2000))
        return *why = "the REXX script did not end", false;
    return true;
}

bool Player::Wait(const Words& w, std::string* why)
{
    const std::string& what = w[1];
    bool ok;
    if (what == "pane" || what == "last") {
        long pane;
        if (w.size() < 4 || !Number(w[2], &pane) || pane < 1)
            return *why = "wait " + what + " takes a pane (1 the top one) and a text", false;
        ok = WaitFor([&] {
            for (const auto& win : ui_.view().windows)
                if (!win.panes.empty() && static_cast<std::size_t>(pane) <= win.panes.size()) {
                    const auto& p = win.panes[pane - 1];
                    bool atEnd = p.top + p.rows.size() >= p.total;
                    if (what == "last")
                        return atEnd && !p.rows.empty() && p.rows.back().find(w[3]) != std::string::npos;
                    for (const auto& row : p.rows)
                        if (row.find(w[3]) != std::string::npos)
                            return true;
                }
            return false;
        });
    } else if (what == "window" || what == "nowindow") {
        if (w.size() < 3)
            return *why = "wait needs 2 arguments", false;
        ok = WaitFor([&] {
            bool open = false;
            for (const auto& win : ui_.view().windows)
                open |= win.title == w[2];
            return open == (what == "window");
        });
    } else if (what == "requester") {
        ok = WaitFor([&] { return ui_.view().request.has_value() || ui_.view().fontRequest.has_value(); });
    } else if (what == "end") {
        ok = WaitFor([&] { return app_.ClientsDone(); });
    } else {
        ok = WaitFor([&] { return Screen().find(what) != std::string::npos; });
    }
    if (!ok && app_.QuitRequested()) {
        quit = true; // a signal asked to quit: the script ends here
        return true;
    }
    if (!ok)
        *why = "not seen within " + std::to_string(kWaitSeconds) + " s";
    return ok;
}

} // namespace

std::string ScriptActionsText()
{
    constexpr std::size_t kColumn = 30; // where what an action does begins
    std::string text;
    for (const Player::Action& a : Player::kActions)
        for (const char* line = a.doc; *line;) {
            const char* end = std::strchr(line, '\n');
            std::string_view l(line, end ? static_cast<std::size_t>(end - line) : std::strlen(line));
            const std::size_t tab = l.find('\t');
            std::string head = "  " + std::string(a.word);
            if (tab > 0)
                head += " " + std::string(l.substr(0, tab));
            text += head + std::string(head.size() + 1 < kColumn ? kColumn - head.size() : 1, ' ') +
                    std::string(l.substr(tab + 1)) + "\n";
            line = end ? end + 1 : line + l.size();
        }
    return text;
}

namespace {

/* The script as a display: each wait plays the next action; the run ends
 * with the script (its end, its quit, a failed action), not with the
 * clients, so that it can look at what they left. */
class ScriptPlayer final : public Display {
public:
    ScriptPlayer(App& app, std::istream& in, std::string name, std::ostream& out)
        : app_(app), player_(app, out), in_(in), name_(std::move(name)), out_(out)
    {
    }
    Clock::duration Pace() const override { return Clock::duration::zero(); }
    bool EndsWithClients() const override { return false; }
    void Present(const std::vector<Box>&) override { player_.Flush(); }
    Woke Wait(const Waiting&) override
    {
        std::string line;
        while (!player_.quit && !app_.QuitRequested() && std::getline(in_, line)) {
            ++number_;
            std::vector<std::string> words;
            std::string why;
            if (!Split(line, &words, &why))
                return Fail(why);
            if (words.empty())
                continue;
            out_ << "> " << line.substr(line.find_first_not_of(" \t")) << std::endl; // seen before a long wait
            const bool ok = player_.Do(words, &why);
            app_.ReportEndings();
            player_.Flush();
            return ok ? Woke::kInput : Fail(why);
        }
        return Woke::kGone;
    }
    void Ended(bool) override { player_.Flush(); }
    int Status() const override { return status_; }

private:
    Woke Fail(const std::string& why)
    {
        std::cerr << name_ << ":" << number_ << ": " << why << "\n";
        status_ = 1;
        return Woke::kGone;
    }

    App& app_;
    Player player_;
    std::istream& in_;
    std::string name_;
    std::ostream& out_;
    int number_ = 0;
    int status_ = 0;
};

} // namespace

std::unique_ptr<Display> ScriptDisplay(App& app, std::istream& in, const std::string& name, std::ostream& out)
{
    return std::make_unique<ScriptPlayer>(app, in, name, out);
}

std::string TourScript(const Options& opt)
{
    // A person's own program prints what it likes and answers commands as it
    // likes: its pane is waited for to show anything, and nothing is waited
    // for from it after a command; the demo clients are waited for to count.
    auto own = [&](uint32 cpu) { return !(cpu == GUI_CPU_68K ? opt.program68K : opt.programNative).empty(); };
    std::ostringstream s;
    int panes = static_cast<int>(opt.clients.size());
    for (int p = 1; p <= panes; ++p)
        s << "wait pane " << p << " \"" << (own(opt.clients[p - 1]) ? "" : "primes") << "\"\n";
    s << "snapshot\n";
    // Pause the client of the lower pane only, then everything by ARexx.
    const bool lowerDemo = !own(opt.clients.back());
    const char* menu = opt.clients.back() == GUI_CPU_68K ? "68K Client" : "PPC Client";
    s << "menu \"" << menu << "\" \"Pause\"\n";
    if (lowerDemo)
        s << "wait pane " << panes << " \"paused\"\n";
    s << "menu \"Project\" \"About...\"\n"
      << "wait requester\n"
      << "snapshot\n"
      << "answer\n"
      << "menu \"" << menu << "\" \"Pause\"\n";
    if (lowerDemo)
        s << "wait pane " << panes << " \"resumed\"\n";
    s << "rexx PAUSE\n"
      << "rexx UNPAUSE\n"
      << "rexx EXPLODE\n"
      << "quit\n";
    return s.str();
}

} // namespace qd
