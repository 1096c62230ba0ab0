/* The terminal's display: draws the UI with curses when what it shows changes, and hands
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
 * take it (xterm and those like it, tmux, screen). The text is the panes'
 * Latin-1 made UTF-8, in base64. */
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
    const std::string utf8 = qs::Utf8FromLatin1(text);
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

/* The shortest time between two drawings for changes alone: a pane filling
 * fast is drawn twenty times a second, not at every line. */
constexpr auto kFrame = std::chrono::milliseconds(50);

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

/* The terminal as a display of cells: curses draws the Ui's canvas where it
 * changed, and keys and clicks go to the Ui. */
class CursesDisplay final : public Display {
public:
    explicit CursesDisplay(App& app) : ui_(app.ui())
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
        resizedDesk = &app.desk();
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_sigaction = OnResize;
        sa.sa_flags = SA_SIGINFO;
        sigaction(SIGWINCH, &sa, &cursesWinch);
        ui_.SetCopyHook([](const std::string& text, std::string* why) { return CopyByTerminal(text, why); });
    }
    ~CursesDisplay() override { Close(); }

    Clock::duration Pace() const override { return kFrame; }

    void Present(const std::vector<Box>&) override
    {
        Frame next = ui_.Render(COLS, LINES);
        if (!drawn_ || !(next.canvas == frame_.canvas)) {
            Draw(next.canvas);
            drawn_ = true;
        }
        frame_ = std::move(next);
    }

    /* A key or a click is answered at once; between them it sleeps in poll
     * on the terminal and (when the loop waits for changes) the desktop's
     * change descriptor. */
    Woke Wait(const Waiting& w) override
    {
        for (;;) {
            const int ch = getch(); // the terminal is read without waiting
            if (ch != ERR) {
                if (Take(ch))
                    return Woke::kInput;
                continue;
            }
            const short gone = POLLHUP | POLLERR | POLLNVAL;
            struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {w.changeFd, POLLIN, 0}};
            const nfds_t n = w.changes && w.changeFd >= 0 ? 2 : 1;
            const int r = poll(fds, n, w.TimeoutMs());
            if (r == 0)
                return Woke::kTime;
            if (r < 0)
                return Woke::kChanged; // a signal: a resize, a quit
            if (fds[0].revents & POLLIN)
                continue;
            if (fds[0].revents & gone)
                return Woke::kGone; // the terminal hung up: nothing will come from it again
            return Woke::kChanged;
        }
    }

    void Close() override
    {
        if (closed_)
            return;
        closed_ = true;
        ui_.SetCopyHook(nullptr);
        sigaction(SIGWINCH, &cursesWinch, nullptr);
        resizedDesk = nullptr;
        endwin();
        TerminalInUse(false);
    }

private:
    /* One key or mouse event; true when it may show. */
    bool Take(int ch)
    {
        if (ch == KEY_RESIZE) {
            drawn_ = false; // everything again, at the new size
            clear();
            return true;
        }
        if (ch == KEY_MOUSE) {
            MEVENT ev;
            if (getmouse(&ev) != OK)
                return false;
            if (ev.bstate & BUTTON1_PRESSED && ui_.DragSpotAt(frame_, ev.x, ev.y))
                dragging_ = true, dragX_ = ev.x, dragY_ = ev.y;
            else if (ev.bstate & BUTTON1_RELEASED && dragging_)
                ui_.Drag(frame_, dragX_, dragY_, ev.x, ev.y), dragging_ = false;
            else if (ev.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED))
                ui_.Click(frame_, ev.x, ev.y);
            return true;
        }
        const int key = Translate(ch);
        if (key < 0)
            return false;
        ui_.Key(key);
        return true;
    }

    Ui& ui_;
    Frame frame_;  // as drawn last: where its spots are
    bool drawn_ = false;
    bool dragging_ = false; // a press on a drag spot, until its release
    int dragX_ = 0, dragY_ = 0;
    bool closed_ = false;
};

} // namespace

std::unique_ptr<Display> TerminalDisplay(App& app) { return std::make_unique<CursesDisplay>(app); }

} // namespace qd
