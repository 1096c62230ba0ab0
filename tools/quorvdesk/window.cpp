/*
 * The window, a display of pixels: SDL2's window surface, with a frame of the
 * screen and the strip below it at one pixel a pixel beside it. A frame
 * copies into the frame only what the drawing repainted (the strip only when
 * its text changed), scales those rectangles by nearest neighbour, so that
 * the ROM font stays sharp, into the window surface, and hands only them to
 * the display: what a frame costs grows with what changed, not with the
 * window's size.
 *
 * On X11 it waits in one poll on the display's connection and the desktop's
 * change descriptor. Elsewhere it waits in SDL_WaitEvent: a thread of its own
 * sleeps in poll on the change descriptor while the loop waits for changes
 * and pushes one event at the first. Either way nothing wakes while nothing
 * changes; the loop paces frames for changes alone at one in kFrame.
 *
 * The host's keys reach the active window as the platform's raw keys, but
 * for those the front end keeps: F1 and Help (its help), and Ctrl with A, R,
 * X, L, P, Q and C (the ARexx prompt, a REXX script, stopping it, the log,
 * a picture, quit), since the letters alone belong to the platform.
 */
#include "window.h"

#include "app.h"
#include "pixeldesk.h"
#include "help.h"

#include <cstdlib>

#if QV_HAVE_SDL
#include <input.h>
#include <placement.h>
#include <screen.h>

#include <SDL.h>
#include <cairo.h>
#include <surface.h>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace qd {

/* The descriptor of the X connection the window is on; -1 on another display (xconnection.cpp). */
int X11ConnectionOf(SDL_Window* window);

bool OpenDisplay(std::string* why)
{
    // The process's own handlers ask to quit: SDL's would only post SDL_QUIT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    // A window on the person's display only: not one of SDL's drivers
    // without a display (offscreen, the console's), which it falls back on
    // where none opens, unless one is asked for by name (SDL_VIDEODRIVER).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((!asked || !*asked) && driver != "x11" && driver != "wayland") {
        *why = "no X11 or Wayland display could be opened (SDL found only \"" + driver + "\")";
        SDL_Quit();
        return false;
    }
    return true;
}

namespace {

using Clock = std::chrono::steady_clock;
/* The shortest time between two frames for the desktop's changes alone
 * (input is answered at once): a frame of pixels costs the loop about half a
 * millisecond while both panes fill, so ten a second keep the window near
 * half a percent of a core (bench/window_bench.cpp measures it). */
constexpr auto kFrame = std::chrono::milliseconds(100);
/* The strip below the screen: two lines of messages (the prompt in the
 * lower one) and one of keys, each a row of the ROM font. */
constexpr int kRow = 10, kStripRows = 3, kStripHeight = kStripRows * kRow + 2;

/* Text in the ROM font on a surface of its own: the strip below the screen. */
class Text {
public:
    bool Make(int w, int h, std::string* why)
    {
        cairo_font_face_t* face = qs::RomFontFace(why);
        if (!face)
            return false;
        if (s_.Make(w, h)) {
            qs::CrispDrawing(s_.cr);
            cairo_set_font_face(s_.cr, face);
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, 16, 8); // the face's glyphs are half an em wide: 8x8 pixels
            cairo_set_font_matrix(s_.cr, &m);
        }
        return true;
    }
    void Fill(uint32_t c, int x, int y, int w, int h)
    {
        s_.Pen(c);
        cairo_rectangle(s_.cr, x, y, w, h);
        cairo_fill(s_.cr);
    }
    /* Latin-1 text with the top of its row at y, cut at the right edge. */
    void Put(uint32_t c, int x, int y, const std::string& latin1)
    {
        std::string s = latin1.substr(0, static_cast<std::size_t>(std::max(0, (s_.width - x) / 8)));
        if (s.empty())
            return;
        s_.Pen(c);
        cairo_move_to(s_.cr, x, y + 1 + 7);
        cairo_show_text(s_.cr, qs::Utf8FromLatin1(s).c_str());
    }
    /* Copies the surface into 32-bit pixels at (left, top), which it fits in. */
    void CopyTo(uint8_t* pixels, int pitch, int left, int top) const
    {
        s_.CopyTo(pixels, pitch, 0, 0, s_.width, s_.height, left, top);
    }
    int width() const { return s_.width; }

private:
    qs::Surface s_;
};

/* The thread that turns the desktop's changes into SDL events: armed for a
 * wait, it pushes one event at the first change, and no more until armed
 * again. */
class ChangeWatch {
public:
    ChangeWatch(host::Desktop& desk, uint32_t event) : desk_(desk), event_(event)
    {
        if (pipe(stop_) != 0)
            stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this] { Run(); });
    }
    ~ChangeWatch()
    {
        {
            std::lock_guard<std::mutex> g(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        if (stop_[1] >= 0 && write(stop_[1], "x", 1) < 0) {
        }
        desk_.Changed(); // where there is no descriptor, it waits on the count
        thread_.join();
        for (int fd : stop_)
            if (fd >= 0)
                close(fd);
    }
    /* The next change (after those the loop has drained) pushes the event. */
    void Arm()
    {
        {
            std::lock_guard<std::mutex> g(m_);
            armed_ = true;
            seen_ = desk_.Changes();
        }
        cv_.notify_all();
    }
    void Disarm()
    {
        std::lock_guard<std::mutex> g(m_);
        armed_ = false;
    }

private:
    void Run()
    {
        // Its own name, so that what the front end costs can be told from its clients' tasks.
        pthread_setname_np(pthread_self(), "qd-changes");
        for (;;) {
            unsigned long seen;
            {
                std::unique_lock<std::mutex> g(m_);
                cv_.wait(g, [&] { return armed_ || stopping_; });
                if (stopping_)
                    return;
                seen = seen_;
            }
            if (desk_.ChangeFd() >= 0) {
                struct pollfd fds[2] = {{desk_.ChangeFd(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
                poll(fds, stop_[0] >= 0 ? 2 : 1, -1);
            } else if (!desk_.WaitForChange(seen, 60000)) {
                continue;
            }
            {
                std::unique_lock<std::mutex> g(m_);
                if (stopping_)
                    return;
                if (!armed_)
                    continue; // the wait it was armed for is over
                armed_ = false;
            }
            SDL_Event e{};
            e.type = event_;
            SDL_PushEvent(&e);
        }
    }

    host::Desktop& desk_;
    uint32_t event_;
    int stop_[2] = {-1, -1};
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false, stopping_ = false;
    unsigned long seen_ = 0;
    std::thread thread_;
};

/* The host's key as the platform's raw key; 0 for one it has not. */
uint16 RawKey(const SDL_Keysym& k)
{
    switch (k.sym) {
    case SDLK_ESCAPE: return qs::rawkey::kEsc;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return qs::rawkey::kReturn;
    case SDLK_BACKSPACE: return qs::rawkey::kBackspace;
    case SDLK_TAB: return qs::rawkey::kTab;
    case SDLK_DELETE: return qs::rawkey::kDel;
    case SDLK_SPACE: return qs::rawkey::kSpace;
    case SDLK_UP: return qs::rawkey::kUp;
    case SDLK_DOWN: return qs::rawkey::kDown;
    case SDLK_LEFT: return qs::rawkey::kLeft;
    case SDLK_RIGHT: return qs::rawkey::kRight;
    case SDLK_HELP: return qs::rawkey::kHelp;
    default: break;
    }
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10)
        return static_cast<uint16>(qs::rawkey::kF1 + (k.sym - SDLK_F1));
    if (k.sym < 0x80)
        return qs::rawkey::OfCharacter(static_cast<char>(k.sym));
    return 0;
}

/* The host's key as the terminal UI's, for its prompt and its log window; -1 for none. */
int UiKey(const SDL_Keysym& k)
{
    switch (k.sym) {
    case SDLK_ESCAPE: return kEsc;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kEnter;
    case SDLK_BACKSPACE: return kBackspace;
    case SDLK_UP: return kUp;
    case SDLK_DOWN: return kDown;
    case SDLK_LEFT: return kLeft;
    case SDLK_RIGHT: return kRight;
    case SDLK_PAGEUP: return kPageUp;
    case SDLK_PAGEDOWN: return kPageDown;
    case SDLK_HOME: return kHome;
    case SDLK_END: return kEnd;
    default: return -1;
    }
}

class WindowDisplay final : public Display {
public:
    WindowDisplay(App& app, int scale) : app_(app), desk_(app.desk()), ui_(app.ui()), pixels_(app), scale_(scale) {}
    ~WindowDisplay() override
    {
        watch_.reset();
        ui_.SetCopyHook(nullptr);
        if (frame_)
            SDL_FreeSurface(frame_);
        if (window_)
            SDL_DestroyWindow(window_);
    }

    bool Open(std::string* why)
    {
        std::optional<host::ScreenSetup> setup = desk_.ScreenShown();
        if (!setup) {
            *why = "the desktop has no screen to show";
            return false;
        }
        if (!qs::RomFontFace(why))
            return false;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // The window's pixels straight to the display (shared memory on X11),
        // not through an OpenGL context and its rasteriser's threads.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        const Size size = Fit({setup->width, setup->height});
        window_ = SDL_CreateWindow(Title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width * scale_,
                                   (size.height + kStripHeight) * scale_, SDL_WINDOW_RESIZABLE);
        if (!window_) {
            *why = SDL_GetError();
            return false;
        }
        xfd_ = X11ConnectionOf(window_);
        if (xfd_ < 0) {
            changed_ = SDL_RegisterEvents(1);
            watch_ = std::make_unique<ChangeWatch>(desk_, changed_);
        }
        SDL_StartTextInput();
        // The help and the log are windows of the screen while they are up.
        pixels_.SetOver([this]() -> std::optional<qs::TextWindow> {
            if (help_)
                return HelpWindow(desk_);
            if (ui_.LogOpen())
                return ui_.LogWindow();
            return std::nullopt;
        });
        // What the front end copies (the selection, the log window's entries) goes to SDL's clipboard.
        ui_.SetCopyHook([](const std::string& utf8, std::string* why) {
            if (SDL_SetClipboardText(utf8.c_str()) == 0)
                return true;
            *why = std::string("the clipboard took nothing: ") + SDL_GetError();
            return false;
        });
        return true;
    }

    /* The window inside the display's usable area: the largest scale up to
     * the one asked for at which the screen and the strip fit, and where
     * even 1:1 does not, a screen made as much smaller as it must be (no
     * smaller than a resize leaves it). Said in the message area. */
    Size Fit(Size screen)
    {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0)
            return screen; // nothing known of the display: as asked
        const int asked = scale_;
        while (scale_ > 1 && (screen.width * scale_ > r.w || (screen.height + kStripHeight) * scale_ > r.h))
            --scale_;
        const std::string display = std::to_string(r.w) + "x" + std::to_string(r.h);
        if (scale_ != asked)
            ui_.Message("--scale " + std::to_string(asked) + " does not fit the display (" + display +
                        "): the window is at scale " + std::to_string(scale_));
        const int w = std::min(screen.width, std::max(320, r.w / scale_));
        const int h = std::min(screen.height, std::max(200, r.h / scale_ - kStripHeight));
        if (w != screen.width || h != screen.height) {
            wanted_ = Size{w, h};
            ui_.Message("the screen does not fit the display (" + display + "): it is " + std::to_string(w) + "x" +
                        std::to_string(h));
        }
        return {w, h};
    }

    Clock::duration Pace() const override { return kFrame; }
    long long PixelsShown() const override { return pixelsTouched_; }
    std::optional<Size> ScreenSize() const override { return wanted_; }
    PixelDesk* Pixels() override { return &pixels_; }

    Woke Wait(const Waiting& w) override
    {
        if (xfd_ >= 0)
            return WaitOnX(w);
        if (w.changes)
            watch_->Arm();
        Woke woke = Woke::kTime;
        for (bool done = false; !done;) {
            const int timeout = w.TimeoutMs();
            SDL_Event e;
            if (!(timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout)))
                break; // the time came
            do {
                if (e.type == changed_) {
                    if (woke != Woke::kInput)
                        woke = Woke::kChanged;
                    done = true;
                } else if (Handle(e) || app_.QuitRequested()) {
                    woke = Woke::kInput;
                    done = true;
                }
            } while (SDL_PollEvent(&e));
        }
        watch_->Disarm();
        return woke;
    }

    /* On X11: one poll on the display's connection and the desktop's change
     * descriptor, with no thread between them. Each turn first takes what
     * SDL has (which reads what Xlib queued), so nothing waits unseen. */
    Woke WaitOnX(const Waiting& w)
    {
        for (;;) {
            bool shows = false;
            for (SDL_Event e; SDL_PollEvent(&e);)
                shows |= Handle(e);
            if (shows || app_.QuitRequested())
                return Woke::kInput;
            struct pollfd fds[2] = {{xfd_, POLLIN, 0}, {w.changeFd, POLLIN, 0}};
            const nfds_t n = w.changes && w.changeFd >= 0 ? 2 : 1;
            const int r = poll(fds, n, w.TimeoutMs());
            if (r == 0)
                return Woke::kTime;
            if (r < 0 || (n == 2 && (fds[1].revents & POLLIN)))
                return Woke::kChanged; // a change, or a signal (a quit)
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                ui_.Quit(); // the display has gone
                return Woke::kInput;
            }
        }
    }

    void Close() override
    {
        watch_.reset();
        SDL_DestroyWindow(std::exchange(window_, nullptr));
    }

private:
    std::string Title() const
    {
        const std::optional<host::ScreenSetup>& s = ui_.view().setup;
        return (s ? s->title : std::string("no screen")) + " - quorvdesk";
    }

    /* Screen pixels of a point in the window. */
    int X(int wx) const { return wx / scale_; }
    int Y(int wy) const { return wy / scale_; }
    bool OnScreen(int wy) const { return Y(wy) < pixels_.screen().height(); }

    /* One event; true when the window is to be drawn again. */
    bool Handle(const SDL_Event& e)
    {
        switch (e.type) {
        case SDL_QUIT:
            ui_.Quit();
            return true;
        case SDL_WINDOWEVENT:
            exposed_ = true; // the window system may have lost what it showed
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // No smaller than --screen takes.
                wanted_ = Size{std::max(320, e.window.data1 / scale_), std::max(200, e.window.data2 / scale_ - kStripHeight)};
            }
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (help_ || ui_.LogOpen()) {
                OverClick(e.button);
                return true;
            }
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT)
                return false;
            const auto b = e.button.button == SDL_BUTTON_LEFT ? qs::ScreenInput::kLeft : qs::ScreenInput::kRight;
            const int x = X(e.button.x), y = std::min(Y(e.button.y), pixels_.screen().height() - 1);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                if (!OnScreen(e.button.y))
                    return false;
                pixels_.input().SetShift(SDL_GetModState() & KMOD_SHIFT);
                pixels_.input().Press(b, x, y, e.button.timestamp);
            } else {
                pixels_.input().Release(b, x, y);
            }
            return After();
        }
        case SDL_MOUSEMOTION:
            pixels_.input().Move(X(e.motion.x), std::min(Y(e.motion.y), pixels_.screen().height() - 1));
            return After();
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            // The wheel turned towards the person scrolls down, three rows (or log entries) a notch.
            const int down = -3 * e.wheel.y * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1);
            if (help_)
                return false;
            if (ui_.LogOpen())
                ui_.ScrollLog(-down);
            else
                pixels_.input().Wheel(X(mx), Y(my), down);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return Key(e.key);
        case SDL_TEXTINPUT:
            return Typed(e.text.text);
        default:
            return false;
        }
    }

    /* The help's or the log's window takes every click: only its close
     * gadget does anything, closing it when let go over it after a press on
     * it, as the platform's gadgets act. */
    void OverClick(const SDL_MouseButtonEvent& b)
    {
        if (b.button != SDL_BUTTON_LEFT)
            return;
        const bool on = pixels_.OnOverClose(X(b.x), Y(b.y));
        if (b.type == SDL_MOUSEBUTTONDOWN) {
            overPressed_ = on;
        } else if (std::exchange(overPressed_, false) && on) {
            if (help_)
                help_ = false;
            else
                ui_.CloseLog();
        }
    }

    /* The selected pane rows to the host's clipboard. */
    void Copy()
    {
        const std::string text = pixels_.input().SelectedText();
        if (text.empty()) {
            ui_.Message("no lines are selected: drag over a pane's rows, or double-click one");
            return;
        }
        const long lines = std::count(text.begin(), text.end(), '\n');
        ui_.CopyText(qs::Utf8FromLatin1(text), std::to_string(lines) + (lines == 1 ? " line" : " lines"));
    }

    /* The pane with the selection (else the first) into a file of its own. */
    void SavePane()
    {
        const std::size_t pane = pixels_.input().held().selection ? pixels_.input().held().selection->pane : 0;
        const std::string file = NewFile(app_, "saved", "pane-" + std::to_string(pane + 1), ".txt").string();
        std::string why;
        ui_.Message(ui_.SavePane(pane, file, &why) ? "pane " + std::to_string(pane + 1) + " saved: " + file : why);
    }

    bool After()
    {
        return pixels_.AfterInput([this] { Copy(); });
    }

    bool Key(const SDL_KeyboardEvent& k)
    {
        const bool down = k.type == SDL_KEYDOWN;
        const SDL_Keysym& s = k.keysym;
        if (help_) {
            // Esc (or the key that opened it) closes the help's window; the others do nothing.
            if (down && (s.sym == SDLK_ESCAPE || s.sym == SDLK_F1 || s.sym == SDLK_HELP))
                help_ = false;
            return true;
        }
        // The page keys, which the platform's keyboard lacks, page the font
        // requester's lists; its other keys reach it as raw keys.
        if (desk_.FontRequester() && !ui_.PromptLine() && !ui_.LogOpen()) {
            using K = host::Desktop::FontKey;
            const std::optional<K> page = s.sym == SDLK_PAGEUP     ? std::optional<K>(K::kPageUp)
                                          : s.sym == SDLK_PAGEDOWN ? std::optional<K>(K::kPageDown)
                                          : s.sym == SDLK_HOME     ? std::optional<K>(K::kHome)
                                          : s.sym == SDLK_END      ? std::optional<K>(K::kEnd)
                                                                   : std::nullopt;
            if (page) {
                if (down)
                    desk_.FontRequesterKey(*page);
                return true;
            }
        }
        // The prompt and the log window are the terminal UI's: they take the keys.
        if (ui_.PromptLine() || ui_.LogOpen()) {
            if (down) {
                if (int key = UiKey(s); key >= 0)
                    ui_.Key(key);
                else if ((s.mod & KMOD_CTRL) && s.sym == SDLK_u)
                    ui_.Key(kCtrlU);
                else if ((s.mod & KMOD_CTRL) && s.sym == SDLK_c)
                    ui_.Key(kCtrlC);
                else if (ui_.LogOpen() && s.sym == SDLK_l && !CapitalLetter(s))
                    ui_.Key('l'); // a capital L comes as text
            }
            return true;
        }
        if (s.mod & KMOD_CTRL) {
            if (!down || k.repeat)
                return false;
            if (s.sym == SDLK_c && (s.mod & KMOD_SHIFT)) {
                Copy();
                return true;
            }
            switch (s.sym) {
            case SDLK_s: SavePane(); return true;
            case SDLK_a: ui_.OpenARexxPrompt(); return true;
            case SDLK_r: ui_.OpenScriptPrompt(); return true;
            case SDLK_x: ui_.StopRexx(); return true;
            case SDLK_l: ui_.OpenLog(); return true;
            case SDLK_p: ui_.TakePicture(); return true;
            case SDLK_q:
            case SDLK_c: ui_.Quit(); return true;
            default: return false;
            }
        }
        if (down && (s.sym == SDLK_F1 || s.sym == SDLK_HELP)) {
            help_ = true;
            return true;
        }
        // The platform's command key: the Super keys, or the right Alt.
        if ((s.mod & (KMOD_GUI | KMOD_RALT)) && s.sym < 0x80 && std::isalnum(s.sym)) {
            if (down && !k.repeat && !pixels_.input().CommandKey(static_cast<char>(s.sym)))
                ui_.Message(std::string("no menu item has the shortcut ") +
                            static_cast<char>(std::toupper(s.sym)));
            return After();
        }
        if (const uint16 raw = RawKey(s)) {
            // A character's raw key goes with its text, which an integer
            // gadget being typed into takes instead.
            if (!pixels_.input().Typing() || s.sym >= 0x80 || !std::isalnum(s.sym))
                pixels_.input().Key(raw, down);
            return After();
        }
        return false;
    }

    /* Whether a letter key gives its capital: Shift or Caps Lock, not both. */
    static bool CapitalLetter(const SDL_Keysym& s) { return !(s.mod & KMOD_SHIFT) != !(s.mod & KMOD_CAPS); }

    bool Typed(const char* text)
    {
        if (help_ || (SDL_GetModState() & (KMOD_GUI | KMOD_RALT)))
            return false; // the character of a shortcut, not typed; or the help's, which takes no text
        if (ui_.PromptLine() || ui_.LogOpen()) {
            // The log window's l comes as its key (it closes the window, or is typed into the find prompt).
            for (const char* p = text; *p; ++p)
                if (static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x7F &&
                    !(ui_.LogOpen() && *p == 'l'))
                    ui_.Key(*p);
            return true;
        }
        bool any = false;
        for (const char* p = text; *p; ++p)
            any |= pixels_.input().Type(*p);
        return any;
    }

    void Present(const std::vector<Box>& damage) override
    {
        const qs::PixelScreen& screen = pixels_.screen();
        std::string why;
        const int w = screen.width(), h = screen.height();
        bool whole = std::exchange(exposed_, false);
        if (!frame_ || w != frame_->w || h + kStripHeight != frame_->h) {
            whole = true;
            if (frame_)
                SDL_FreeSurface(frame_);
            frame_ = SDL_CreateRGBSurfaceWithFormat(0, w, h + kStripHeight, 32, SDL_PIXELFORMAT_RGB888);
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            if (frame_ && (ww != w * scale_ || wh != frame_->h * scale_))
                SDL_SetWindowSize(window_, w * scale_, frame_->h * scale_);
        }
        if (std::string title = Title(); title != title_) {
            SDL_SetWindowTitle(window_, title.c_str());
            title_ = std::move(title);
        }
        SDL_Surface* shown = SDL_GetWindowSurface(window_);
        if (!frame_ || !shown)
            return;
        if (shown != shown_ || shown->w != shownW_ || shown->h != shownH_)
            whole = true; // a new surface (the window was sized) holds nothing yet
        shown_ = shown, shownW_ = shown->w, shownH_ = shown->h;
        auto* rows = static_cast<uint8_t*>(frame_->pixels);
        const int pitch = frame_->pitch;
        std::vector<SDL_Rect> changed;
        if (whole) {
            screen.CopyPixels(rows, pitch);
            changed.push_back({0, 0, w, h + kStripHeight});
        } else {
            for (const Box& r : damage) {
                screen.CopyPixels(rows, pitch, {r.x, r.y, r.width, r.height});
                changed.push_back({r.x, r.y, r.width, r.height});
            }
        }
        // The strip drawn again only when what it says changed.
        std::vector<std::string> says = StripLines(w);
        if (whole || says != stripSaid_) {
            if (strip_.Make(w, kStripHeight, &why)) {
                DrawStrip(says);
                strip_.CopyTo(rows, pitch, 0, h);
                changed.push_back({0, h, w, kStripHeight});
            }
            stripSaid_ = std::move(says);
        }
        pixelsTouched_ = 0;
        for (SDL_Rect& r : changed) {
            SDL_Rect to{r.x * scale_, r.y * scale_, r.w * scale_, r.h * scale_};
            SDL_BlitScaled(frame_, &r, shown, &to);
            r = to;
            pixelsTouched_ += static_cast<long long>(to.w) * to.h;
        }
        if (!changed.empty())
            SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
    }

    /* What the strip says: its two rows of messages (wrapped at its width,
     * the last two rows shown) and its line of keys, for a strip of width. */
    std::vector<std::string> StripLines(int width) const
    {
        std::vector<std::string> lines = ui_.MessagesShown();
        while (lines.size() < 2)
            lines.insert(lines.begin(), std::string());
        lines.resize(2);
        if (auto typing = pixels_.input().Typing())
            lines[1] = "typing into " + typing->first + ": " + typing->second + "_";
        if (auto prompt = ui_.PromptLine())
            lines[1] = *prompt;
        const std::size_t columns = static_cast<std::size_t>(std::max(1, (width - 8) / 8));
        std::vector<std::string> rows;
        for (const std::string& l : lines) {
            std::string line = Latin1FromUtf8(l);
            do {
                rows.push_back(line.substr(0, columns));
                line.erase(0, std::min(columns, line.size()));
            } while (!line.empty());
        }
        return {rows[rows.size() - 2], rows[rows.size() - 1], KeysLine(columns)};
    }

    void DrawStrip(const std::vector<std::string>& lines)
    {
        Text& t = strip_;
        t.Fill(qs::kBlack, 0, 0, t.width(), 2);
        t.Fill(qs::kGrey, 0, 2, t.width(), kStripHeight - 2);
        for (int i = 0; i < 2; ++i)
            t.Put(qs::kBlack, 4, 2 + i * kRow, lines[static_cast<std::size_t>(i)]);
        t.Fill(qs::kBlue, 0, 2 + 2 * kRow, t.width(), kRow);
        t.Put(qs::kWhite, 4, 2 + 2 * kRow, lines[2]);
    }

    /* The keys' line, the long form of each hint while all fit, else the
     * short, else as many whole hints as fit: never a hint cut. */
    std::string KeysLine(std::size_t columns) const
    {
        std::vector<std::pair<const char*, const char*>> hints;
        if (ui_.PromptLine())
            hints = {{"Return send", "Ret"}, {"Esc cancel", "Esc"}, {"Backspace erase", "Bksp"}, {"Ctrl-U erase all", "^U"}};
        else if (help_)
            hints = {{"Esc or the close gadget: close the help", "Esc close"}};
        else if (ui_.LogOpen())
            hints = {{"Up/Down PgUp/PgDn Home/End wheel scroll the log", "scroll"}, {"/ find  n N next  f filter", "/ n f"},
                     {"v mark  Return copy  w save", "v w"}, {"Esc or the close gadget: close", "Esc close"}};
        else if (ui_.view().fontRequest)
            hints = {{"click pick  double-click OK", "click"}, {"Up/Down PgUp/PgDn move", "keys"}, {"Tab other list", "Tab"},
                     {"digits size", "0-9"}, {"Return OK  Esc cancel", "Ret/Esc"}};
        else
            hints = {{"F1 help", "F1 help"},         {"right button menus", "R-button menus"}, {"Ctrl-A ARexx", "^A ARexx"},
                     {"Ctrl-R REXX", "^R REXX"},     {"Ctrl-L log", "^L log"},                {"Ctrl-P picture", "^P picture"},
                     {"Ctrl-Q quit", "^Q quit"}};
        for (bool longForm : {true, false}) {
            std::string line;
            for (const auto& h : hints)
                line += (line.empty() ? "" : "  ") + std::string(longForm ? h.first : h.second);
            if (line.size() <= columns)
                return line;
        }
        std::string line;
        for (const auto& h : hints) {
            std::string next = line + (line.empty() ? "" : " ") + h.second;
            if (next.size() > columns)
                break;
            line = next;
        }
        return line;
    }

    App& app_;
    host::Desktop& desk_;
    Ui& ui_;
    PixelDesk pixels_;
    int scale_;
    std::optional<Size> wanted_;    // the screen's size the window has room for, once it differs from the first
    uint32_t changed_ = 0;          // the event of a change on the desktop
    std::unique_ptr<ChangeWatch> watch_; // where the display's connection cannot be polled
    int xfd_ = -1;                        // the X display's connection, where it can
    SDL_Window* window_ = nullptr;
    SDL_Surface* frame_ = nullptr;  // the screen and the strip, one pixel a pixel
    SDL_Surface* shown_ = nullptr;  // the window's surface as last drawn into
    int shownW_ = 0, shownH_ = 0;
    bool exposed_ = false;          // the window system asked for everything again
    std::string title_;
    std::vector<std::string> stripSaid_;
    long long pixelsTouched_ = 0;   // window pixels the last frame handed to the display
    Text strip_;
    bool help_ = false;
    bool overPressed_ = false;      // the left button went down on the help's or the log's close gadget
};

} // namespace

std::unique_ptr<Display> OpenWindow(App& app, int scale, std::string* why)
{
    auto shown = std::make_unique<WindowDisplay>(app, std::max(1, scale));
    if (!shown->Open(why))
        return nullptr;
    return shown;
}

void CloseDisplay() { SDL_Quit(); }

} // namespace qd

#else // without SDL2: no window

namespace qd {

/* The descriptor of the X connection the window is on; -1 on another display (xconnection.cpp). */
int X11ConnectionOf(SDL_Window* window);

bool OpenDisplay(std::string* why)
{
    *why = "quorvdesk was built without SDL2";
    return false;
}

std::unique_ptr<Display> OpenWindow(App&, int, std::string* why)
{
    *why = "quorvdesk was built without SDL2";
    return nullptr;
}

void CloseDisplay() {}

} // namespace qd

#endif

namespace qd {

bool DisplayNamed()
{
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* s = std::getenv(v); s && *s)
            return true;
    return false;
}

} // namespace qd
