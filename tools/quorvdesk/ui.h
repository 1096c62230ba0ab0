#ifndef QUORVDESK_UI_H
#define QUORVDESK_UI_H
/*
 * The front end's view of the desktop and the person's keys and clicks. It
 * draws what host::Desktop shows (never anything of the library's own) and
 * turns input into the desktop's input calls. The terminal and the script
 * player share it, so a script sees exactly what a person sees.
 */
#include "canvas.h"
#include "log.h"
#include "../screen/views.h"

#include <devices/rawkeycodes.h>
#include <desktop/Desktop.h>

#include <chrono>
#include <deque>
#include <map>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qs {
struct TextWindow;
}

namespace qd {

/* Keys, whatever delivered them: printable characters as themselves. */
enum Key : int {
    kUp = 0x2000,
    kDown,
    kLeft,
    kRight,
    kEnter,
    kEsc,
    kTab,
    kBackTab,
    kPageUp,
    kPageDown,
    kHome,
    kEnd,
    kF10,
    kF1,
    kBackspace,
    kCtrlC,
    kCtrlU, // erases the line being typed
    kCtrlX, // stops the running REXX script
};
constexpr int kAltBit = 0x1000; // Alt + a character
constexpr int Alt(int c) { return kAltBit | c; }
/* A key by name ("esc", "f10", "alt-p", "a", "space", ...), or -1. */
int KeyByName(const std::string& name);

constexpr const char* kMainWindow = "Quorvia client";
constexpr const char* kRexxPort = "QUORV.1";
constexpr uint16 kRawEsc = RAWKEY_ESC;

/* What the desktop shows at one moment: what the screen's drawing reads
 * (the screen's size in pixels, which the windows are placed in, among it),
 * and the Tools menu. */
struct DeskView : qs::Views {
    std::vector<std::string> tools;
};
DeskView ReadDesk(host::Desktop& desk);

struct Hotspot {
    int x, y, w, h;
    std::function<void()> act;
};

/* Where a press and its release apart do something: the drag bar, the size
 * gadget. act gets how far the release was from the press, in the screen's
 * pixels (a cell is kCellWidth by kCellHeight of them). */
struct DragSpot {
    int x, y, w, h;
    std::function<void(int dx, int dy)> act;
};

struct Frame {
    Canvas canvas;
    std::vector<Hotspot> spots; // later ones lie on top
    std::vector<DragSpot> drags;
};

/* The screen's pixels in the cells of the front end: a cell is as wide as the
 * screen's 8-pixel font and as high as one row of a pane (the font and 2). */
constexpr int kCellWidth = 8, kCellHeight = 10;

/* A label as shown: the underscores that mark keyboard shortcuts dropped. */
std::string Shown(std::string_view label);

/* A message in rows of at most width cells: broken after the last blank
 * that fits, or in a word longer than a row; the rows after the first
 * indented by two, so that they read as one message. */
std::vector<std::string> WrapMessage(const std::string& text, int width);

class Ui {
public:
    struct Hooks {
        std::function<void(const std::string& word)> arexx;   // send a command to the port, answer later
        std::function<void(const std::string& file)> rexxFile; // run a REXX script
        std::function<void()> quit;
        std::function<void()> stopRexx; // stop the running REXX script
        std::function<void()> picture;  // draw the screen into a picture file
        std::function<bool(const std::string& text, std::string* why)> copy; // to the host's clipboard
        std::function<std::string(const std::string& name)> newFile;         // a text file not there yet
    };
    Ui(host::Desktop& desk, Hooks hooks, std::string rexxFile = {});
    /* Logs the pane lines still to be logged. */
    ~Ui();
    /* Writes the lines the clients have written since the last call to the
     * log (those the desktop keeps: KeepListLines), each with its client as
     * name gives it ("pane M68K"); Refresh does it too. */
    void NoteLines();
    void SetLineNames(std::function<std::string(const struct Task*)> name) { lineName_ = std::move(name); }

    /* Reads the desktop again; the UI's own state follows what went away. */
    void Refresh();
    const DeskView& view() const { return view_; }
    /* Draws it all; the hot spots act on this Ui. */
    Frame Render(int width, int height);

    void Key(int key);
    void Click(const Frame& frame, int x, int y);
    void SetPictureHook(std::function<void()> hook) { hooks_.picture = std::move(hook); }
    void SetCopyHook(std::function<bool(const std::string&, std::string*)> hook) { hooks_.copy = std::move(hook); }
    /* Text (UTF-8) to the host's clipboard through that hook, what it is
     * ("3 lines") said in the message area and the log; a failure says why. */
    void CopyText(const std::string& text, const std::string& what);
    /* The mark mode's selection: the focused pane's rows anchor to cursor. */
    struct Mark {
        std::size_t pane = 0;
        uint32 anchor = 0, cursor = 0;
    };
    const std::optional<Mark>& mark() const { return mark_; }
    /* The menu held open (an index into the active window's menus) and its
     * item under the pointer; {-1, -1} while none is. */
    std::pair<int, int> HeldMenu() const { return menu_.open ? std::pair{menu_.menu, menu_.item} : std::pair{-1, -1}; }
    /* A press at (x0, y0) released at (x1, y1): true when a drag spot took it. */
    bool Drag(const Frame& frame, int x0, int y0, int x1, int y1);
    bool DragSpotAt(const Frame& frame, int x, int y) const;

    /* A line for the message area (from any thread): shown there for
     * kMessageSeconds, and written to the log unless toLog is false (for one
     * the caller logs itself, in other words). */
    void Message(std::string line, bool toLog = true);
    static constexpr int kMessageSeconds = 5;
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kMinShown = std::chrono::milliseconds(1500); // before a newer one pushes it out
    /* When the message area next changes by itself (a message leaving it), or
     * nullopt while it shows none: a loop that sleeps wakes then. */
    std::optional<std::chrono::steady_clock::time_point> NextMessageExpiry() const;
    /* Where what the person does and what the desktop shows is written; the
     * key l opens its recent part. Null: no log. */
    void SetLog(Log* log) { log_ = log; }
    /* An entry of the log, when there is one. */
    void Note(std::string_view what, std::string_view text);
    /* Lines posted since the last call (for the script player's output). */
    std::vector<std::string> TakeNewMessages();

    /* Named actions, for scripts and hot spots; each says why when it fails. */
    bool PickMenu(const std::string& menuTitle, const std::string& itemLabel, std::string* why);
    bool CloseGadget(std::string* why);
    bool IconifyGadget(std::string* why);
    bool OpenAppIcon(const std::string& title, std::string* why);
    bool PickTools(const std::string& text, std::string* why);
    bool AnswerRequester(int displayIndex, std::string* why);
    bool UseGadget(const std::string& text, std::string* why);
    bool TypeNumber(const std::string& label, const std::string& digits, std::string* why);
    bool Choose(const std::string& label, int choice, std::string* why);
    bool AnswerFont(std::optional<std::pair<std::string, int>> font, std::string* why);
    bool Scroll(std::size_t pane, std::optional<uint32> top, std::string* why); // nullopt: to the end
    /* A pane's lines (of the window with panes), or some of them, in UTF-8 a
     * line each, into a file, or as one text to copy. */
    bool SavePane(std::size_t pane, const std::string& file, std::string* why,
                  std::optional<std::pair<uint32, uint32>> rows = std::nullopt);
    std::string PaneText(std::size_t pane, std::optional<std::pair<uint32, uint32>> rows = std::nullopt) const;
    /* The window with panes moved, or sized, by so many of the screen's pixels. */
    bool MoveWindow(int dx, int dy, std::string* why);
    bool SizeWindow(int dx, int dy, std::string* why);
    /* What the front end itself offers, whatever shows it: the ARexx prompt
     * (a command to the port), the REXX prompt (a script to run, the last
     * one offered), stopping the running script, the log window, a picture
     * of the screen into the pictures folder, and quitting. */
    void OpenARexxPrompt();
    void OpenScriptPrompt();
    void StopRexx();
    void OpenLog();
    void CloseLog();
    /* The log window scrolled by so many entries, older for more than 0. */
    void ScrollLog(int entries);
    void TakePicture();
    void Quit();

    /* For a front end that draws the desktop itself (a window of the host):
     * whether the log window is open (it takes the keys then; LogWindow is
     * what to draw), the line being typed at the prompt with its label
     * (nullopt while none is open), and the message area's lines now, newest
     * last. */
    bool LogOpen() const { return logOpen_; }
    /* The log window laid out in columns x rows of text, for whatever draws
     * it (the terminal's cells, a window of the pixel screen): its title, its
     * foot (the find prompt, else its keys), and its rows, with those of the
     * entry found and of the marked ones lit. Each entry is whole, wrapped at
     * columns (its rows after the first indented), the newest in view at the
     * foot; one longer than rows is cut with a mark. The scroll is kept
     * within what there is to show. Latin-1. */
    struct LogLayout {
        std::string title, foot;
        std::vector<std::string> rows;
        std::vector<bool> lit; // a flag for each row
    };
    LogLayout LayOutLog(int columns, int rows);
    /* The log window as a window of the pixel screen, the screen's size as read last. */
    qs::TextWindow LogWindow();
    std::optional<std::string> PromptLine() const;
    std::vector<std::string> MessagesShown() const;

    /* The fonts the font requester offers. */
    static const std::vector<std::pair<std::string, int>>& Fonts();

private:
    const host::WindowView* Active() const;
    const host::WindowView* PaneWindow() const;
    std::string ActiveTitle() const;
    void OpenMenus();
    void MenuKey(int key);
    void MenuPick();
    void MoveItem(int step);
    void PromptKey(int key);
    void GadgetKey(int key);
    void ScrollKey(int key);
    void Focus(int step);
    bool Shortcut(char c);
    std::string GadgetLabel(const std::string& text) const;
    bool PressGadget(const host::GadgetView& g);
    bool ClickTitleGadget(bool (host::Desktop::*click)(std::string_view), const char* name, std::string* why);
    void Fail(const std::string& why) { Message(why); }

    void DrawWindow(Frame& f, const host::WindowView& w, int x, int y, int width, int height);
    void DrawPanes(Frame& f, const host::WindowView& w, int x, int y, int width, int height);
    void DrawGadgets(Frame& f, const host::WindowView& w, int x, int y, int width, int height);
    void DrawMenus(Frame& f);
    std::pair<int, int> RequesterCells(const std::string& over, int w, int h, int width, int height) const;
    void DrawRequester(Frame& f);
    void DrawFontRequester(Frame& f);
    void DrawHelp(Frame& f);
    void DrawLog(Frame& f);
    void LogKey(int key);
    void SideKey(int key);
    std::string MenuName(const std::string& window, int menu, int item) const;
    /* The key hints for what is on screen, in as many lines as they need at
     * this width (at most two). */
    std::vector<std::string> Hints(int width) const;
    std::string GadgetText(const host::GadgetView& g, bool focused, int room) const;

    host::Desktop& desk_;
    Hooks hooks_;
    std::string rexxFile_;
    DeskView view_;

    struct MenuState {
        bool open = false;
        std::string window;
        int menu = 0, item = 0;
        std::vector<std::pair<int, int>> marked;
    } menu_;
    std::size_t paneFocus_ = 0;
    std::size_t gadgetFocus_ = 0;
    std::string gadgetWindow_;
    std::string numberEdit_; // digits typed into the focused number field, not yet entered
    int requesterChoice_ = 0;
    enum class Prompt { None, ARexx, Script } prompt_ = Prompt::None;
    bool help_ = false; // the help's window over the screen, until Esc or its close gadget
    bool tooSmall_ = false; // the last drawing said "Terminal too small": keys wait for room
    bool logOpen_ = false;  // the log window over the screen
    std::size_t logBack_ = 0; // entries scrolled back from the log's end
    /* The log window's find prompt (open while editing), the text found last
     * and the entry it is in (counted from the end, shown lit), and the filter
     * its entries are shown through (an index into LogFilters). */
    std::optional<std::string> logFind_;
    std::string logFound_;
    std::optional<std::size_t> logHit_;
    std::size_t logFilter_ = 0;
    std::vector<std::string> LogShown() const;
    std::string LogFilterName() const;
    void LogSearch(bool older);
    /* The log window's mark: the entries from anchor to cursor (counted from
     * the end, as logBack_) to copy or save. */
    struct LogMark {
        std::size_t anchor = 0, cursor = 0;
    };
    std::optional<LogMark> logMark_;
    void LogMarkKey(int key);
    /* The entries shown through the filter from newer to older (counted from
     * the end), oldest first, a line each; copied or saved to a file. */
    std::string LogText(std::size_t newer, std::size_t older) const;
    void SaveText(const std::string& text, const std::string& name, const std::string& what);
    int logPage_ = 10;        // entries the log window shows
    Log* log_ = nullptr;
    std::function<std::string(const struct Task*)> lineName_;
    /* Columns each pane is scrolled sideways by, and the most each can be. */
    std::map<std::size_t, int> side_;
    std::map<std::size_t, int> sideMax_;
    enum class Mode { None, Move, Size } mode_ = Mode::None; // arrows move or size the window
    std::optional<Mark> mark_;
    void MarkKey(int key);
    void SaveFocusedPane();
    std::string promptText_;

    mutable std::mutex msgMutex_;
    struct Posted {
        std::chrono::steady_clock::time_point at;
        std::string text;
    };
    std::deque<Posted> messages_;
    int messageLines_ = 2; // lines of the message area, as last drawn
    /* When each message enters the area and leaves it (msgMutex_ held). */
    std::vector<std::pair<Clock::time_point, Clock::time_point>> MessageTimes() const;
    std::vector<std::string> fresh_;
};

} // namespace qd

#endif
