#ifndef HOST_DESKTOP_H
#define HOST_DESKTOP_H
/*
 * The desktop: the simulated screen and the person in front of it. It holds what
 * is on the screen (the default public screen, open windows, Workbench's app
 * icons and Tools-menu items) and shows it to tests and the front end as plain
 * values; input it turns into messages queued on the programs' ports (it never
 * calls into a program). One per System, made on first use.
 *
 * Everything here is guarded by the desktop's own lock. The toolkit's libraries
 * take it for each change; nothing blocks while holding it. Only the record of
 * which windows take input is kept under Forbid (where messages are put), and
 * the ARexx messages in flight under a lock of their own.
 */
#include "../system/OpenTable.h"

#include <exec/ports.h>
#include <graphics/text.h>
#include <intuition/intuition.h>
#include <rexx/storage.h>
#include <workbench/workbench.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace host {

class System;
enum class Res : int;
class WindowObject;
class GadgetObject;

struct MenuItemView {
    std::string label; // empty for a separator bar
    bool bar = false;
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    std::string key; // shortcut used with the command key, or empty
};

struct MenuView {
    std::string title;
    bool enabled = true;
    std::vector<MenuItemView> items;
};

/* A box in pixels, in its window's coordinates (0, 0 the window's outer
 * top-left), as the host's toolkit lays it out. */
struct ViewBox {
    int left = 0, top = 0, width = 0, height = 0;
};

struct WindowView;

/* A label as a person reads it: the underscores that mark keyboard shortcuts
 * dropped. */
std::string ShownLabel(std::string_view label);

/* Where the item a person reads as menuTitle / itemLabel is in the window's
 * strip, as (menu, item) numbers the way PickMenu takes them (bars counted).
 * Labels compare as shown (ShownLabel); the first menu of that title and its
 * first item of that label count, bars never match. Nothing when there is no
 * such menu or item. */
std::optional<std::pair<int, int>> FindMenuItem(const WindowView& window, std::string_view menuTitle,
                                                std::string_view itemLabel);

struct PaneView {
    ViewBox box;                    // the whole gadget: frame, title row, rows, scroller
    int rowHeight = 0;              // pixels a row (the title row too)
    std::string columnTitle;
    bool titlesShown = false;
    bool attached = false;          // a list is attached
    bool readOnly = false;          // rows cannot be selected (GA_ReadOnly)
    std::vector<std::string> rows;  // the rows in view, top first
    uint32 top = 0, total = 0, visible = 0;
    std::string fontName;
    int fontSize = 0;
};

/* The classes of gadget a settings window holds. */
enum class GadgetKind : uint8 { Button, CheckBox, Integer, Chooser, GetFont };

/* A gadget of a settings window, as a person sees it. */
struct GadgetView {
    GadgetKind kind = GadgetKind::Button;
    int id = 0;                  // GA_ID, 0 when it has none
    ViewBox box;
    bool disabled = false;       // GA_Disabled: ghosted, takes no input
    std::string text;            // GA_Text, else the text of its label (CHILD_Label)
    std::string group;           // title of the innermost framed group holding it, or empty
    bool reportsRelease = false; // GA_RelVerify
    bool selected = false;       // checkbox
    int32 number = 0;            // integer
    int32 minimum = 0, maximum = 0, maxChars = 0;
    int choice = 0;              // chooser
    std::vector<std::string> choices;
    std::string fontName;        // getfont: the font it shows
    int fontSize = 0;
};

/* A layout group of a window, outermost first (depth first). */
struct GroupView {
    std::string title;      // LAYOUT_Label, or empty
    ViewBox box;
    bool vertical = false;
    bool framed = false;    // a bevel frame around it
    int depth = 0;          // 0 for the root layout
    int weightedWidth = 100, weightedHeight = 100; // as a child of its parent
};

/* The font requester on screen, as the platform's: a list of the fonts'
 * names beside a list of the chosen one's sizes, each a number of rows with a
 * scroller, the size also a field that takes any size typed (an outline font
 * is drawn at whatever size is asked), a sample, OK and Cancel. */
struct FontRequestView {
    std::string title;
    std::string fontName; // the font it starts from
    int fontSize = 0;
    std::string windowTitle;

    std::vector<std::string> names; // the fonts offered ("DejaVu Sans.font")
    int name = 0;                   // the one chosen
    std::vector<int> sizes;         // the sizes listed for it
    bool scalable = false;          // it is an outline font, drawn at any size
    std::string sizeText;           // the size field: the size chosen, as typed
    int nameTop = 0, sizeTop = 0;   // the first row in view of each list
    int focus = 0;                  // the list the keys move in: 0 names, 1 sizes
    static constexpr int kRows = 8; // the rows each list shows
    /* What OK would answer now: the chosen name, and the size of the field
     * (0 while it holds no size). */
    std::string ChosenName() const { return name >= 0 && name < static_cast<int>(names.size()) ? names[name] : fontName; }
    int ChosenSize() const;
};

struct WindowView {
    std::string title;
    std::string screenTitle;
    int left = 0, top = 0;                 // outer box
    int width = 0, height = 0;
    int innerWidth = 0, innerHeight = 0;
    int borderLeft = 0, borderTop = 0, borderRight = 0, borderBottom = 0;
    bool closeGadget = false, iconifyGadget = false, depthGadget = false, sizeGadget = false, dragBar = false;
    int position = 0;                      // the placement asked for (WPOS_* or 0)
    bool busy = false;
    bool active = false;
    bool outOfDate = false;                // a gadget changed and not drawn since: it shows its old look
    bool hasMenus = false;
    bool menusLaidOut = false;             // laid out (LayoutMenus) with a visual info still held
    std::vector<MenuView> menus;
    std::vector<PaneView> panes;           // list browsers, top to bottom
    std::vector<GadgetView> gadgets;       // other gadgets, in layout order
    std::vector<GroupView> groups;         // its layout groups
};

struct AppIconView {
    std::string title;
    uint32 id = 0;
    /* Its image: the icon the program gave (its size), or, without one,
     * Workbench's default image. */
    bool ownImage = false;
    int imageWidth = 0, imageHeight = 0;
    /* Placed by Workbench where there is room (both positions NO_ICON_POSITION,
     * or no icon of its own), else at the icon's stored place. */
    bool freePosition = true;
    int32 x = NO_ICON_POSITION, y = NO_ICON_POSITION;
    /* Its classic images as pens of the Workbench palette, a byte a pixel,
     * row by row (imageWidth x imageHeight each); the selected one empty
     * when the icon has none. Empty without an image of its own. */
    std::vector<uint8> image, selectedImage;
};

struct RequesterView {
    std::string title;
    std::string body;
    std::vector<std::string> buttons;
    std::string windowTitle; // the window it is shown over
};

struct ScreenSetup {
    std::string fontName = "topaz.font";
    int fontSize = 8;
    int width = 800, height = 600;
    std::string title = "Workbench Screen";
};

class Desktop {
public:
    static Desktop& Of(System& sys);
    explicit Desktop(System& sys);
    ~Desktop();
    System& sys() { return sys_; }

    /* The default public screen; absent until set or after Remove. */
    void SetScreen(const ScreenSetup& setup);
    /* The person makes the screen another size (the host's window that shows
     * it resized): the setup kept otherwise, and each open window moved, then
     * made smaller where it must be, so that it lies inside the new size. */
    void ResizeScreen(int width, int height);
    void RemoveScreen();
    bool HasScreen() const;
    /* The screen's size, font and title as set; nullopt when there is none. */
    std::optional<ScreenSetup> ScreenShown() const;
    void SetMouse(int x, int y);

    /* What a person sees. */
    std::vector<WindowView> Windows() const; // open windows, frontmost first
    std::optional<WindowView> FindWindow(std::string_view title) const;
    std::string ScreenTitleBar() const;      // the active window's screen title, or the screen's
    std::vector<AppIconView> AppIcons() const;
    std::vector<std::string> ToolsMenuItems() const;
    /* The requester on screen, if any. */
    std::optional<RequesterView> Requester() const;
    /* Whether the screen has caught up with the person: every message queued
     * for an open window, an app icon or a Tools-menu item has been taken,
     * and the program of each, and each of the programs given, has done what
     * it was woken for, so what it did about them (a window closed or opened,
     * an app icon added, a pane's line) is on the screen. A program has done
     * so when it sleeps in Wait with nothing received (System::TaskSleeps),
     * or, busy with a clock that is always due (a slow machine), when it has
     * come back from Wait twice since its ports were first seen empty (the
     * first return may be the one that brings the input). A program that
     * never calls Wait has done so when it has polled its signals
     * (SetSignal) twice since, or at once when it never even polls: there is
     * no Wait it could come back to. A requester on
     * screen, not yet answered, is settled too: its program waits for the
     * person. For one who acts and then keeps looking, without a fixed pause:
     * mark keeps the count across calls, and a message that comes meanwhile
     * starts it over. */
    struct SettleMark {
        bool set = false;
        std::map<const struct Task*, long> wakeUps, polls;
    };
    bool Settled(const std::vector<const struct Task*>& programs, SettleMark* mark) const;

    /* The person's answer to the requester on screen: the button's index, as the
     * requester class numbers them (the last button 0, the others from 1).
     * False when there is none. */
    bool AnswerRequester(int button);
    /* Waits (bounded) until a requester is on screen. */
    bool WaitForRequester(int timeoutMs) const;

    /* The person opens the app icon of that title, or picks the Tools-menu item
     * of that text (the first such). Either queues an AppMessage (AMTYPE_APPICON
     * or AMTYPE_APPMENUITEM, am_ID and am_UserData from the entry, no arguments)
     * on the entry's port and returns at once. The message is AllocVec'd from the
     * shared arena and has no reply port: the receiver FreeVecs it when done.
     * False when there is no such entry or its port is gone. */
    bool OpenAppIcon(std::string_view title);
    bool PickToolsItem(std::string_view text);
    /* What another program could put on a port it found, for how a program
     * takes what a person cannot send: an AppMessage of any type on the port
     * of the Tools-menu item of that text, and a menu pick that carries number
     * as it is (one that names no item of the strip included). False as for
     * PickToolsItem and PickMenu. */
    bool SendToolsItemMessage(std::string_view text, uint16 type);
    bool SendMenuNumber(std::string_view window, uint16 number);

    /* More of what a person does at the screen, each queued as a message on the
     * window's port (an IntuiMessage allocated with AllocVec from the shared
     * arena, no reply port, IDCMPWindow the window, the mouse relative to it;
     * freed by the window class once handled) and returning at once. window
     * names a window by its title (the frontmost of that title). All give false
     * when the window, item, gadget or pane is not there, or when the window
     * cannot take input: closed (iconified included), or busy with a requester
     * (WA_BusyPointer). A window that closes before its message is queued gets
     * none. */

    /* Picks one item (FULLMENUNUM numbering, sub-item NOSUB for none) of the
     * strip the window has now. A CHECKIT|MENUTOGGLE item changes its check mark
     * before the pick is sent, a CHECKIT item without MENUTOGGLE becomes
     * checked; one that becomes checked clears the items of its column named in
     * its MutualExclude. Refused: a disabled menu or item, a bar, an item whose
     * sub-menu opens instead, a window whose strip the program has taken off. */
    bool PickMenu(std::string_view window, int menu, int item, int sub = NOSUB);
    /* Several items (menu, item) picked in one menu operation, in that order:
     * one message whose code is the first item's number, each item's NextSelect
     * the next one's, the last's MENUNULL. Each is checked as by PickMenu; if
     * any cannot be picked (or one is named twice) nothing is done at all. */
    bool PickMenus(std::string_view window, const std::vector<std::pair<int, int>>& items);
    /* The same by labels, as a person reads them: each item named by its menu's
     * title and its own label (FindMenuItem), in the strip the window has now.
     * False also when a label names nothing. */
    bool PickMenuItem(std::string_view window, std::string_view menuTitle, std::string_view itemLabel);
    bool PickMenuItems(std::string_view window,
                       const std::vector<std::pair<std::string_view, std::string_view>>& items);
    /* A raw key going down (Code rawCode) or up (rawCode | IECODE_UP_PREFIX),
     * as IDCMP_RAWKEY. */
    bool KeyDown(std::string_view window, uint16 rawCode);
    bool KeyUp(std::string_view window, uint16 rawCode);
    /* IDCMP_CLOSEWINDOW, and IDCMP_EXTENDED with Code ICONIFY_CODE; only for a
     * window that has that gadget (WA_CloseGadget, WINDOW_IconifyGadget). */
    bool ClickCloseGadget(std::string_view window);
    bool ClickIconifyGadget(std::string_view window);
    /* How many of the messages queued for the window (by title, the frontmost
     * of that title) its program has not taken yet; 0 when it is not open. */
    int QueuedInput(std::string_view window) const;
    /* Whether that input waits in vain: its program sleeps without having been
     * signalled for it (see System::WaitsInVain). */
    bool InputWaitsInVain(std::string_view window) const;
    /* The person drags the window by its drag bar to a new outer top-left, or
     * its size gadget to a new inner size, in pixels; the window stays on the
     * screen and its layout follows at once (see WindowObject::ChangeBox).
     * Only for a window with that gadget. */
    bool MoveWindow(std::string_view window, int left, int top);
    bool SizeWindow(std::string_view window, int innerWidth, int innerHeight);
    /* The person clicks into the window (its drag bar): it becomes the active
     * window, and stays where it is in the depth order, as on the platform,
     * where a click activates and only the depth gadget raises. Its program
     * is sent nothing. */
    bool ClickIntoWindow(std::string_view window);
    /* The person clicks the window's depth gadget: the frontmost window goes
     * behind all others, any other comes to the front. Which window is
     * active does not change. Its program is sent nothing. */
    bool ClickDepthGadget(std::string_view window);
    /* Scrolls the window's n-th pane (top to bottom) as its scroller does: to a
     * row, or so that the last row is in view; the pane keeps the last row in
     * view either way. Nothing is sent to the program. */
    bool ScrollPane(std::string_view window, std::size_t pane, uint32 top);
    bool ScrollPaneToEnd(std::string_view window, std::size_t pane);
    /* The texts of a pane's rows first to last (as far as it has them), for
     * the host's copy and save; empty when there is no such pane. */
    std::vector<std::string> PaneText(std::string_view window, std::size_t pane, uint32 first = 0,
                                      uint32 last = ~0u) const;

    /* Using a settings window's gadgets. A button is pressed, a checkbox
     * toggled (found by GA_Text or its label's text, the underscore included);
     * a number typed into an integer field (the field takes at most its
     * INTEGER_MaxChars characters and holds the number to its range); a chooser
     * set to a choice. Each sends IDCMP_GADGETUP (IAddress the gadget, Code the
     * checkbox's new state, or the number, or the choice) when the gadget
     * reports its release. */
    bool ClickGadget(std::string_view window, std::string_view text);
    bool TypeNumber(std::string_view window, std::string_view label, std::string_view typed);
    bool Choose(std::string_view window, std::string_view label, int choice);

    /* The font requester, which a getfont gadget's GFONT_REQUEST shows and which
     * blocks its caller until answered: with a font (name, size, style), or
     * nullopt for Cancel. */
    std::optional<FontRequestView> FontRequester() const;
    bool WaitForFontRequester(int timeoutMs) const;
    bool AnswerFontRequester(std::optional<std::pair<std::string, int>> font, uint8 style = 0);
    /* The fonts a requester offers: each name with the sizes it lists (a
     * bitmap font's own sizes; an outline font's usual ones, though any size
     * typed goes). Set by the front end that knows the host's fonts; without
     * them the requester offers the font it starts from. */
    struct FontEntry {
        std::string name;
        std::vector<int> sizes;
        bool scalable = false; // an outline font
    };
    void SetFonts(std::vector<FontEntry> fonts);
    /* The person at the requester: picking a name or a size row (by its index
     * in the whole list; twice, a double-click, is OK as well), turning the
     * wheel over a list (0 names, 1 sizes), a key, a character typed into the
     * size field (digits; others are ignored). False while none is up. */
    enum class FontKey { kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kTab, kReturn, kEsc, kBackspace };
    bool FontRequesterPick(int list, int index, bool twice = false);
    bool FontRequesterScroll(int list, int rows);
    bool FontRequesterKey(FontKey key);
    bool FontRequesterType(char c);

    /* Another program's ARexx command: a RexxMsg (RXCOMM, the command copied to
     * rm_Args[0]), both AllocVec'd from the shared arena, put to the public port
     * of that name. With wait, blocks the calling thread (a task of the system,
     * adopted if need be) until the host has answered, at most timeoutMs, and
     * gives rm_Result1; without, gives 0 at once. nullopt when there is no such
     * port, or no answer in time.
     * A message not answered while waited for, or not waited for at all, stays
     * the desktop's until the host has replied: each later SendARexx (even one
     * to a port that is not there) frees those replied by then, and the desktop
     * frees whatever is left when it goes. */
    std::optional<int32> SendARexx(std::string_view port, std::string_view command, bool wait = true,
                                   int timeoutMs = 30000);

    /* ---- Sleeping until the screen changes ----
     * What a person could see change counts: a window opened, closed, moved
     * or brought to the front, an attribute set on an object or a method done
     * on one (a pane's lines, a window's title or busy pointer), a menu
     * changed, a requester shown or answered, an app icon or Tools-menu item
     * added or removed, and a task's end (a front end tells who has gone).
     * Those who show the desktop sleep until one comes instead of looking
     * again and again. Counting a change is a few atomic steps unless someone
     * sleeps on it. */
    /* How many changes so far; it wraps round, so compare it for equality only. */
    unsigned long Changes() const { return changes_.load(std::memory_order_seq_cst); }
    /* A change, from any thread (those above count themselves; a front end
     * counts what it shows beside the desktop, a line for its messages). */
    void Changed();
    /* Counts a change and makes ChangeFd readable, without waking those in
     * WaitForChange: what a signal handler may do. */
    void ChangedInSignal();
    /* A change of the rows a list shows and of nothing else (no box, font or
     * window moved): what a list browser says as a list comes back. Counted
     * and woken as Changed() is, in one atomic step while nobody sleeps. */
    void RowsChanged();
    /* Counts changes that may move a box or change a font: Changed() and each
     * layout. A gadget keeps what it worked out from its box under the count
     * it saw, and works it out again once the count has moved. */
    unsigned long LayoutCount() const { return layouts_.load(std::memory_order_acquire); }
    void LaidOut() { layouts_.fetch_add(1, std::memory_order_acq_rel); }
    /* Waits until Changes() is not seen, at most timeoutMs; false when none
     * came. Any number of threads may wait. */
    bool WaitForChange(unsigned long seen, int timeoutMs) const;
    /* A descriptor to poll (with a terminal's, say): readable once a change
     * has come since the last DrainChanges. For one reader: it drains, then
     * compares Changes() with what it has shown, then polls. -1 when the host
     * could not make one (then wait with WaitForChange). */
    int ChangeFd() const { return changeFd_; }
    void DrainChanges();

    /* ---- The lines programs write into lists ----
     * Each row of text a program hands the toolkit for a list (a list
     * browser node made with a text), with the task that made it, in the
     * order made, from the first KeepListLines(true) on: a front end that
     * logs what its clients write gets every line whether or not a pane
     * shows it (scrolled back, the window hidden, a line written over in
     * place: each state of it). The writer pays a copy of the text into a
     * buffer behind a lock held only to append or to swap it; the first line
     * after a take counts as a change (Changed), so that one who sleeps until
     * the screen changes wakes to take them. What is not taken is kept. */
    struct ListLine {
        const struct Task* task = nullptr; // compare it only: the task may have ended
        std::string text;
    };
    void KeepListLines(bool on);
    /* The lines made since the last take, oldest first. */
    std::vector<ListLine> TakeListLines();
    /* The toolkit's note of a row's text (length bytes), made by the calling task. */
    void ListLineMade(const char* text, std::size_t length)
    {
        if (keepLines_.load(std::memory_order_relaxed))
            NoteListLine(text, length);
    }

    // ---- For the toolkit's libraries ----
    std::recursive_mutex& mutex() const { return m_; }

    /* The screen as programs see it (nullptr when there is none), and its locks. */
    struct Screen* LockScreen();
    void UnlockScreen(struct Screen* s);
    int mouseX() const { return mouseX_; }
    int mouseY() const { return mouseY_; }

    /* Open windows, kept in depth order. */
    void WindowOpened(WindowObject* w);
    void WindowClosed(WindowObject* w);
    void Activate(WindowObject* w);
    void ToFront(WindowObject* w);
    WindowObject* ActiveWindow() const { return active_; }
    /* Takes a strip that is being freed off the open windows that show it,
     * so that nothing reads it afterwards; true when one did. */
    bool TakeOffStrip(const struct Menu* strip);

    /* Workbench's app icons and Tools-menu items: what Workbench shows, and where
     * it reports their use. */
    struct AppEntry {
        std::string text;
        uint32 id = 0, userData = 0;
        struct MsgPort* port = nullptr;
        struct DiskObject* icon = nullptr;
    };
    void* AddAppIcon(AppEntry e);
    bool RemoveAppIcon(void* handle);
    void* AddToolsItem(AppEntry e);
    bool RemoveToolsItem(void* handle);

    /* Shows a requester and blocks the caller until it is answered; gives the
     * answer. The desktop's lock is not held while waiting. */
    int ShowRequester(const RequesterView& v);
    /* Shows the font requester and blocks the caller likewise: the font chosen,
     * or nullopt for Cancel (and when the desktop goes). */
    struct FontChoice {
        std::string name;
        int size = 0;
        uint8 style = 0;
    };
    std::optional<FontChoice> ShowFontRequester(const FontRequestView& v);

    /* Counting and validating the toolkit's objects. */
    void ObjectCreated(void* obj, const char* className);
    void ObjectDisposed(void* obj, const char* className);
    bool IsObject(const void* obj) const;

private:
    System& sys_;
    mutable std::recursive_mutex m_;
    std::optional<ScreenSetup> setup_;
    struct ScreenMem; // the Screen, its TextAttr and font name, in the shared arena
    ScreenMem* screen_ = nullptr;
    int screenLocks_ = 0;
    int mouseX_ = 400, mouseY_ = 300;
    std::vector<WindowObject*> windows_; // front first
    WindowObject* active_ = nullptr;
    std::vector<std::unique_ptr<AppEntry>> appIcons_, toolsItems_;
    bool SendAppMessage(const std::vector<std::unique_ptr<AppEntry>>& entries, std::string_view text, uint16 type);
    /* An app icon or a Tools-menu item put in its list (or taken out), counted
     * under counter. */
    void* AddEntry(std::vector<std::unique_ptr<AppEntry>>& entries, Res counter, AppEntry e);
    bool RemoveEntry(std::vector<std::unique_ptr<AppEntry>>& entries, Res counter, void* handle);

    /* Where the input for a window goes, taken under the lock; the message is
     * put later without it, once the window is found still open under Forbid. */
    struct InputTarget {
        struct Window* window = nullptr;
        struct MsgPort* port = nullptr;
        uint64 opening = 0;
        int16 mouseX = 0, mouseY = 0;
    };
    struct MenuPick {
        int menu, item, sub;
    };
    /* The open window of that title that takes input, or nullptr (lock held). */
    WindowObject* InputWindow(std::string_view title) const;
    InputTarget TargetOf(WindowObject* w) const; // lock held
    bool Queue(const InputTarget& t, uint32 cls, uint16 code, APTR address = nullptr);
    bool SendInput(std::string_view title, uint32 cls, uint16 code, bool (WindowObject::*gadget)() const = nullptr);
    bool Pick(std::string_view title, const std::vector<MenuPick>& picks);
    bool Scroll(std::string_view title, std::size_t pane, uint32 top);
    /* The person uses the first gadget of the window that shows that text and
     * that takes this input (a disabled one refuses it); GADGETUP with the code
     * use gives, when the gadget reports its release. */
    bool UseGadget(std::string_view title, std::string_view text, const std::function<bool(const GadgetObject*)>& takes,
                   const std::function<uint16(GadgetObject*)>& use);
    /* Open windows by their Window, with the number of their opening (so that
     * a Window made anew at the same address is not taken for the old one);
     * under Forbid, which the window class holds while it strips a closing
     * window's messages. */
    std::unordered_map<const struct Window*, uint64> receiving_;
    uint64 openings_ = 0;

    /* ARexx messages sent and not yet replied to (or not yet freed). */
    std::mutex rexxMutex_;
    std::vector<struct RexxMsg*> rexxPending_;
    void CollectRexx(bool all);
    /* The live objects, asked about on every call a program makes on one:
     * changed under m_, read without a lock. The words are the objects'
     * addresses; a disposed one's slot is taken again. */
    struct LiveTraits {
        using Key = const void*;
        static std::size_t Hash(const void* p) { return reinterpret_cast<std::uintptr_t>(p) >> 4; }
        static bool Matches(std::uintptr_t w, const void* p) { return w == reinterpret_cast<std::uintptr_t>(p); }
    };
    using LiveSet = OpenTable<LiveTraits, 1 << 14>;
    LiveSet objects_;
    mutable std::condition_variable_any reqCv_;
    std::optional<RequesterView> request_;
    std::optional<int> answer_;
    std::optional<FontRequestView> fontRequest_;
    std::vector<FontEntry> fonts_;
    void FontPickName(FontRequestView& r, int index);
    void FontKeepInView(FontRequestView& r);
    bool FontOK();
    bool fontAnswered_ = false;
    std::optional<FontChoice> fontChoice_;
    bool closing_ = false;

    std::atomic<bool> keepLines_{false};
    void NoteListLine(const char* text, std::size_t length);
    /* Held to append a line or to swap the buffers, a few dozen instructions
     * either way: a spin costs the writer less than a mutex would. */
    std::atomic_flag linesLock_ = ATOMIC_FLAG_INIT;
    std::string lineBytes_;              // the texts one after another
    std::vector<std::pair<const struct Task*, std::size_t>> lineEnds_; // each line's task and its end in lineBytes_
    std::mutex takeMutex_;               // one taker at a time, for the buffers below
    std::string takenBytes_;             // the taker's: swapped in, keeping their room
    std::vector<std::pair<const struct Task*, std::size_t>> takenEnds_;

    std::atomic<unsigned long> changes_{0}; // lock-free on every host, for a signal handler
    std::atomic<unsigned long> layouts_{0};
    int changeFd_ = -1;
    std::atomic<bool> changeFdArmed_{false}; // written to since the last drain
    mutable std::mutex changeMutex_;
    mutable std::condition_variable changeCv_;
    mutable std::atomic<int> changeWaiters_{0};
};

} // namespace host

#endif
