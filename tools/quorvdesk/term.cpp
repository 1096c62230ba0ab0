/* The terminal: draws the UI with curses when what it shows changes, and hands
 * keys and clicks to it. Between the two it sleeps: until a key or a click,
 * a change on the desktop, or a signal, with no timer while nothing is due. */
#include "app.h"

#include <chrono>
#include <csignal>
#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <cwchar>
#include <ctime>

namespace qd {

namespace {

/* With colours, the platform's palette: the grey ground with black text,
 * blue for what is highlighted (title bars, the chosen item, the hints), white
 * on blue for the menus' and requesters' choices; without, the terminal's own
 * attributes. */
bool colours = false;
/* Whether the terminal's character set has the platform's Latin-1
 * characters (UTF-8 has them all); where not, they show as '?'. */
bool latin1 = false;
enum Pair : short { kGround = 1, kHighlight, kBlueText };

void StartColours()
{
    colours = has_colors() && start_color() == OK && COLORS >= 8;
    if (!colours)
        return;
    init_pair(kGround, COLOR_BLACK, COLOR_WHITE);
    init_pair(kHighlight, COLOR_WHITE, COLOR_BLUE);
    init_pair(kBlueText, COLOR_BLUE, COLOR_WHITE);
    bkgdset(' ' | COLOR_PAIR(kGround));
}

chtype AttrOf(std::uint8_t a)
{
    chtype c = A_NORMAL;
    if (colours) {
        c = COLOR_PAIR(a & kReverse ? kHighlight : a & kDim ? kBlueText : kGround);
        if (a & kBold)
            c |= A_BOLD;
        if (a & kUnderline)
            c |= A_UNDERLINE;
        return c;
    }
    if (a & kReverse)
        c |= A_REVERSE;
    if (a & kBold)
        c |= A_BOLD;
    if (a & kDim)
        c |= A_DIM;
    if (a & kUnderline)
        c |= A_UNDERLINE;
    return c;
}

void Draw(const Canvas& c)
{
    for (int y = 0; y < c.height(); ++y) {
        move(y, 0);
        for (int x = 0; x < c.width(); ++x) {
            const Cell& cell = c.at(x, y);
            // The last cell of the screen would scroll it: leave it out.
            if (y == c.height() - 1 && x == c.width() - 1)
                break;
            const auto ch = static_cast<unsigned char>(cell.ch);
            const chtype attr = AttrOf(cell.attr);
            if (ch < 0x80) {
                addch(static_cast<chtype>(ch) | attr);
#ifdef QV_WIDE_CURSES
            } else if (latin1) {
                // Latin-1 is the first 256 of Unicode: the character is its code.
                const wchar_t wc[2] = {static_cast<wchar_t>(ch), 0};
                cchar_t cc;
                setcchar(&cc, wc, attr & A_ATTRIBUTES & ~A_COLOR, static_cast<short>(PAIR_NUMBER(attr)), nullptr);
                add_wch(&cc);
#endif
            } else {
                addch(static_cast<chtype>('?') | attr);
            }
        }
    }
    refresh();
}

/* A curses key as the UI's; -1 for none. Esc followed at once by a character
 * is Alt with that character. */
int Translate(int ch)
{
    switch (ch) {
    case KEY_UP: return kUp;
    case KEY_DOWN: return kDown;
    case KEY_LEFT: return kLeft;
    case KEY_RIGHT: return kRight;
    case KEY_ENTER:
    case '\n':
    case '\r': return kEnter;
    case '\t': return kTab;
    case KEY_BTAB: return kBackTab;
    case KEY_PPAGE: return kPageUp;
    case KEY_NPAGE: return kPageDown;
    case KEY_HOME: return kHome;
    case KEY_END: return kEnd;
    case KEY_BACKSPACE:
    case 127:
    case 8: return kBackspace;
    case 3: return kCtrlC;
    case 21: return kCtrlU;
    case 24: return kCtrlX;
    case 27: {
        int next = getch(); // the terminal is read without waiting
        if (next == ERR)
            return kEsc;
        if (next >= 0x20 && next < 0x7F)
            return Alt(next);
        ungetch(next);
        return kEsc;
    }
    default:
        if (ch == KEY_F(10))
            return kF10;
        if (ch == KEY_F(1))
            return kF1;
        if (ch >= 0x20 && ch < 0x7F)
            return ch;
        return -1;
    }
}

/* Whether the terminal's locale can show every Latin-1 character. */
/* Text to the host's clipboard by the terminal's OSC 52, in a terminal that
 * offers it: one whose terminfo names its Ms string, or of a family known to
 * take it (xterm and those like it, tmux, screen). The text is UTF-8 (the
 * panes' Latin-1 made so by the front end), sent in base64. */
bool CopyByTerminal(const std::string& text, std::string* why)
{
    const char* term = std::getenv("TERM");
    const std::string t = term ? term : "";
    char ms[] = "Ms";
    const char* cap = tigetstr(ms);
    const bool offered = (cap && cap != reinterpret_cast<char*>(-1)) || t.rfind("xterm", 0) == 0 ||
                         t.rfind("tmux", 0) == 0 || t.rfind("screen", 0) == 0 || std::getenv("TMUX");
    if (!offered) {
        *why = "this terminal (" + (t.empty() ? std::string("no TERM") : t) +
               ") offers no clipboard: w saves the lines to a file";
        return false;
    }
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string& utf8 = text; // UTF-8 already, as the front end's copies are
    std::string b64;
    for (std::size_t i = 0; i < utf8.size(); i += 3) {
        uint32_t n = static_cast<unsigned char>(utf8[i]) << 16;
        if (i + 1 < utf8.size())
            n |= static_cast<unsigned char>(utf8[i + 1]) << 8;
        if (i + 2 < utf8.size())
            n |= static_cast<unsigned char>(utf8[i + 2]);
        b64 += digits[(n >> 18) & 63];
        b64 += digits[(n >> 12) & 63];
        b64 += i + 1 < utf8.size() ? digits[(n >> 6) & 63] : '=';
        b64 += i + 2 < utf8.size() ? digits[n & 63] : '=';
    }
    const std::string seq = "\033]52;c;" + b64 + "\a";
    std::fwrite(seq.data(), 1, seq.size(), stdout);
    std::fflush(stdout);
    return true;
}

bool LocaleHasLatin1()
{
    std::mbstate_t st{};
    char buf[MB_LEN_MAX];
    for (wchar_t wc : {L'\u00a0', L'\u00fc', L'\u00ff'}) {
        st = {};
        if (std::wcrtomb(buf, wc, &st) == static_cast<std::size_t>(-1))
            return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;
/* The shortest time between two drawings for changes alone: a pane filling
 * fast is drawn twenty times a second, not at every line. */
constexpr auto kFrame = std::chrono::milliseconds(50);

/* Sleeps until there is something to look at: input on the terminal, a
 * change on the desktop since seen (at most once a frame after the last
 * drawing), a signal, or the time until, when something is due then. False
 * when the terminal has gone (hung up): nothing will come from it again. */
bool Sleep(host::Desktop& desk, unsigned long seen, Clock::time_point drawn, std::optional<Clock::time_point> until)
{
    const short gone = POLLHUP | POLLERR | POLLNVAL;
    auto msUntil = [](Clock::time_point t) {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(ms, 0, 60000));
    };
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {desk.ChangeFd(), POLLIN, 0}};
    const nfds_t n = desk.ChangeFd() >= 0 ? 2 : 1;
    if (desk.Changes() == seen) {
        // Without a descriptor to wake it (the host could not make one), it
        // looks again now and then.
        int timeout = until ? msUntil(*until) : n == 2 ? -1 : 100;
        if (poll(fds, n, timeout) <= 0 || (fds[0].revents & POLLIN))
            return true; // input, the time, or a signal (a resize, a quit)
        if (fds[0].revents & gone)
            return false;
    }
    if (Clock::now() < drawn + kFrame && poll(fds, 1, msUntil(drawn + kFrame)) > 0) // typing is answered at once
        return !(fds[0].revents & gone) || (fds[0].revents & POLLIN);
    return true;
}

/* A resize can reach any of the process's threads: whichever takes it, the
 * loop wakes to see it, after curses has noted it. */
host::Desktop* resizedDesk = nullptr;
struct sigaction cursesWinch;

void OnResize(int sig, siginfo_t* info, void* context)
{
    if (cursesWinch.sa_flags & SA_SIGINFO)
        cursesWinch.sa_sigaction(sig, info, context);
    else if (cursesWinch.sa_handler != SIG_DFL && cursesWinch.sa_handler != SIG_IGN)
        cursesWinch.sa_handler(sig);
    if (resizedDesk)
        resizedDesk->ChangedInSignal();
}

} // namespace

int RunTerminal(App& app)
{
    // Only the character type: numbers are written the same in every locale.
    std::setlocale(LC_CTYPE, "");
    latin1 = LocaleHasLatin1();
    initscr();
    TerminalInUse(true);
    StartColours();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
    mouseinterval(0);
    nodelay(stdscr, TRUE);
    host::Desktop& desk = app.desk();
    resizedDesk = &desk;
    {
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_sigaction = OnResize;
        sa.sa_flags = SA_SIGINFO;
        sigaction(SIGWINCH, &sa, &cursesWinch);
    }

    Ui& ui = app.ui();
    Frame frame;
    ui.SetCopyHook([](const std::string& text, std::string* why) { return CopyByTerminal(text, why); });
    ui.SetPictureHook([&] {
        std::string file = PictureFile(app).string(), why;
        ui.Message(app.WritePicture(file, &why) ? "picture saved: " + file : why);
    });
    bool drawn = false;
    bool dragging = false; // a press on a drag spot, until its release
    int dragX = 0, dragY = 0;
    int status = 0;
    Clock::time_point drawnAt;
    while (!app.QuitRequested()) {
        // What changes from here on wakes the sleep below.
        desk.DrainChanges();
        const unsigned long seen = desk.Changes();
        app.ReportEndings();
        if (app.ClientsDone())
            break;
        ui.Refresh();
        Frame next = ui.Render(COLS, LINES);
        if (!drawn || !(next.canvas == frame.canvas)) {
            Draw(next.canvas);
            drawn = true;
        }
        drawnAt = Clock::now();
        frame = std::move(next);
        int ch = getch();
        if (ch == ERR) {
            // A message leaving the message area (or taking its turn there) is due then.
            if (!Sleep(desk, seen, drawnAt, ui.NextMessageExpiry()))
                app.RequestQuit(); // the terminal closed: as q
            continue;
        }
        if (ch == KEY_RESIZE) {
            drawn = false; // everything again, at the new size
            clear();
            continue;
        }
        if (ch == KEY_MOUSE) {
            MEVENT ev;
            if (getmouse(&ev) != OK)
                continue;
            if (ev.bstate & BUTTON1_PRESSED && ui.DragSpotAt(frame, ev.x, ev.y))
                dragging = true, dragX = ev.x, dragY = ev.y;
            else if (ev.bstate & BUTTON1_RELEASED && dragging)
                ui.Drag(frame, dragX, dragY, ev.x, ev.y), dragging = false;
            else if (ev.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED))
                ui.Click(frame, ev.x, ev.y);
            continue;
        }
        int key = Translate(ch);
        if (key >= 0)
            ui.Key(key);
    }
    sigaction(SIGWINCH, &cursesWinch, nullptr);
    resizedDesk = nullptr;
    endwin();
    TerminalInUse(false);
    bool ended = app.ClientsDone() && !app.QuitRequested();
    app.StopClients();
    std::printf("quorvdesk: %s\n", ended ? "the clients have quit" : "the clients were told to quit and have");
    return status;
}

} // namespace qd
