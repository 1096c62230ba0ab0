/*
 * Playing a list of actions without a terminal, one per line, and printing
 * what the screen shows as text (drawn as in the terminal).
 *
 *   snapshot [FILE.png]         print the screen, or draw it as a picture into FILE.png
 *   size W H                    the size snapshots are drawn at (90 28)
 *   key NAME...                 keys as typed: esc, enter, tab, f10, alt-p, up, q, ...
 *   type "TEXT"                 each character as a key
 *   menu "TITLE" "ITEM"         pick a menu item of the window with menus
 *   close | iconify             the active window's gadgets
 *   appicon ["TITLE"]           open an app icon (the first)
 *   tools ["TEXT"]              pick a Tools-menu item (the first)
 *   answer [N]                  the requester's N-th button from the left (the first)
 *   gadget "TEXT"               press a button or toggle a checkbox of the active window
 *   number "LABEL" DIGITS       type a number into a field
 *   choose "LABEL" N            set a chooser
 *   font "NAME" SIZE | cancel   answer the font requester
 *   scroll PANE top|end|ROW     scroll a pane (1 the top one)
 *   rexx WORD...                an ARexx command to the port; prints its RC
 *   rexxfile FILE               run a REXX script and wait for it
 *   wait pane N "TEXT"          until a row in view of pane N holds TEXT
 *   wait last N "TEXT"          until the last row of pane N holds TEXT
 *   wait "TEXT"                 until the screen shows TEXT
 *   wait window|nowindow "T"    until that window is open / is not
 *   wait requester | end        until a requester is up / every client has ended
 *   quit                        detach the clients and end
 *
 * An action that puts input before a program (a key, a pick, a gadget, an
 * answer) ends once the programs have dealt with it and gone back to waiting,
 * so that the next snapshot shows what it did without a wait.
 * A wait gives up after 30 seconds, which fails the script (exit status 1),
 * as does an action that cannot be done.
 */
#include "app.h"
#include "picture.h"

#include <chrono>
#include <iostream>
#include <set>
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
        if (!Act(w, why))
            return false;
        return !kActs.count(w[0]) || Settle(why);
    }
    void Flush()
    {
        for (const std::string& m : ui_.TakeNewMessages())
            out_ << "  | " << m << "\n";
        out_.flush();
    }
    bool quit = false;

private:
    /* The actions that put input before a program. */
    static inline const std::set<std::string> kActs = {"key",    "type",   "menu",   "close",  "iconify", "appicon",
                                                       "tools",  "answer", "gadget", "number", "choose",  "font"};
    bool Act(const std::vector<std::string>& w, std::string* why);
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

bool Player::Act(const std::vector<std::string>& w, std::string* why)
{
    const std::string& a = w[0];
    auto need = [&](std::size_t n) {
        if (w.size() >= n + 1)
            return true;
        *why = a + " needs " + std::to_string(n) + (n == 1 ? " argument" : " arguments");
        return false;
    };
    ui_.Refresh();
    if (a == "snapshot" && w.size() > 1) {
        if (!WritePicture(ui_.Render(width_, height_).canvas, w[1], why))
            return false;
        out_ << "  | picture " << w[1] << "\n";
        return true;
    }
    if (a == "snapshot") {
        std::string text = Screen();
        out_ << "--- snapshot " << ++snapshots_ << " " << std::string(width_ > 20 ? width_ - 16 : 4, '-') << "\n"
             << text << std::string(width_, '-') << "\n";
        return true;
    }
    if (a == "size") {
        long cw, ch;
        if (!need(2) || !Number(w[1], &cw) || !Number(w[2], &ch) || cw < 1 || ch < 1 || cw > 1000 || ch > 1000)
            return *why = "size takes a width and a height", false;
        width_ = static_cast<int>(cw);
        height_ = static_cast<int>(ch);
        return true;
    }
    if (a == "key") {
        if (!need(1))
            return false;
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
    if (a == "type") {
        if (!need(1))
            return false;
        for (std::size_t i = 0; i < w[1].size(); ++i) {
            ui_.Refresh();
            ui_.Key(static_cast<unsigned char>(w[1][i]));
            if (i + 1 < w[1].size() && !Settle(why))
                return false;
        }
        return true;
    }
    if (a == "menu")
        return need(2) && ui_.PickMenu(w[1], w[2], why);
    if (a == "close")
        return ui_.CloseGadget(why);
    if (a == "iconify")
        return ui_.IconifyGadget(why);
    if (a == "appicon") {
        if (w.size() < 2 && ui_.view().icons.empty())
            return *why = "no app icon on Workbench", false;
        return ui_.OpenAppIcon(w.size() > 1 ? w[1] : ui_.view().icons.front().title, why);
    }
    if (a == "tools") {
        if (w.size() < 2 && ui_.view().tools.empty())
            return *why = "no item in the Tools menu", false;
        return ui_.PickTools(w.size() > 1 ? w[1] : ui_.view().tools.front(), why);
    }
    if (a == "answer") {
        long n = 1;
        if (w.size() > 1 && !Number(w[1], &n))
            return *why = "answer takes a button number", false;
        std::string over = ui_.view().requester ? ui_.view().requester->windowTitle : std::string();
        if (!ui_.AnswerRequester(static_cast<int>(n) - 1, why))
            return false;
        // Answered once it is gone and its window takes input again.
        if (!WaitFor([&] {
                if (ui_.view().requester)
                    return false;
                for (const auto& win : ui_.view().windows)
                    if (win.title == over && win.busy)
                        return false;
                return true;
            }))
            return *why = "the requester stays", false;
        return true;
    }
    if (a == "gadget")
        return need(1) && ui_.UseGadget(w[1], why);
    if (a == "number")
        return need(2) && ui_.TypeNumber(w[1], w[2], why);
    if (a == "choose") {
        long n;
        if (!need(2) || !Number(w[2], &n))
            return *why = "choose takes a label and a number", false;
        return ui_.Choose(w[1], static_cast<int>(n), why);
    }
    if (a == "font") {
        if (!need(1))
            return false;
        if (w[1] == "cancel")
            return ui_.AnswerFont(std::nullopt, why);
        long size;
        if (!need(2) || !Number(w[2], &size))
            return *why = "font takes a name and a size, or cancel", false;
        return ui_.AnswerFont(std::pair<std::string, int>{w[1], static_cast<int>(size)}, why);
    }
    if (a == "scroll") {
        long pane, row = 0;
        if (!need(2) || !Number(w[1], &pane) || pane < 1 ||
            (w[2] != "top" && w[2] != "end" && !Number(w[2], &row)))
            return *why = "scroll takes a pane (1 the top one) and top, end or a row", false;
        std::optional<uint32> top;
        if (w[2] != "end")
            top = static_cast<uint32>(w[2] == "top" ? 0 : row);
        return ui_.Scroll(static_cast<std::size_t>(pane - 1), top, why);
    }
    if (a == "rexx") {
        if (!need(1))
            return false;
        std::string cmd;
        for (std::size_t i = 1; i < w.size(); ++i)
            cmd += (i > 1 ? " " : "") + w[i];
        std::optional<int32> rc = app_.SendARexx(cmd);
        std::string answer = rc ? "RC " + std::to_string(*rc) : std::string("no answer");
        ui_.Note("command", "ARexx from the script: \"" + cmd + "\" to " + kRexxPort + ": " + answer);
        out_ << "  | ARexx " << cmd << ": " << answer << "\n";
        return true;
    }
    if (a == "rexxfile") {
        if (!need(1))
            return false;
        Ui* ui = &ui_;
        app_.rexx().Run(w[1], [ui](const RexxHost::Outcome& o) { ui->Message(o.summary); });
        if (!app_.rexx().WaitIdle(kWaitSeconds * 2000))
            return *why = "the REXX script did not end", false;
        return true;
    }
    if (a == "wait") {
        if (!need(1))
            return false;
        std::string what = w[1];
        bool ok;
        if (what == "pane" || what == "last") {
            long pane;
            if (!need(3) || !Number(w[2], &pane) || pane < 1)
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
            if (!need(2))
                return false;
            ok = WaitFor([&] {
                bool open = false;
                for (const auto& win : ui_.view().windows)
                    open |= win.title == w[2];
                return open == (what == "window");
            });
        } else if (what == "requester") {
            ok = WaitFor([&] { return ui_.view().requester.has_value() || ui_.view().fontRequester.has_value(); });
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
    if (a == "quit") {
        quit = true;
        return true;
    }
    *why = "no action " + a;
    return false;
}

} // namespace

int RunScript(App& app, std::istream& in, const std::string& name, std::ostream& out)
{
    Player player(app, out);
    std::string line;
    int number = 0;
    int status = 0;
    player.Flush();
    while (!player.quit && !app.QuitRequested() && std::getline(in, line)) {
        ++number;
        std::vector<std::string> words;
        std::string why;
        if (!Split(line, &words, &why)) {
            std::cerr << name << ":" << number << ": " << why << "\n";
            status = 1;
            break;
        }
        if (words.empty())
            continue;
        out << "> " << line.substr(line.find_first_not_of(" \t")) << std::endl; // seen before a long wait
        bool ok = player.Do(words, &why);
        app.ReportEndings();
        player.Flush();
        if (!ok) {
            std::cerr << name << ":" << number << ": " << why << "\n";
            status = 1;
            break;
        }
    }
    app.StopClients();
    app.ReportEndings();
    player.Flush();
    return status;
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
