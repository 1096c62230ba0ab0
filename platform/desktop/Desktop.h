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
 * take it for each change; nothing blocks while holding it.
 */
#include <exec/ports.h>
#include <graphics/text.h>
#include <intuition/intuition.h>
#include <workbench/workbench.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace host {

class System;
class WindowObject;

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

struct PaneView {
    std::string columnTitle;
    bool titlesShown = false;
    bool attached = false;          // a list is attached
    std::vector<std::string> rows;  // the rows in view, top first
    uint32 top = 0, total = 0, visible = 0;
    std::string fontName;
    int fontSize = 0;
};

struct WindowView {
    std::string title;
    std::string screenTitle;
    int left = 0, top = 0;                 // outer box
    int innerWidth = 0, innerHeight = 0;
    int position = 0;                      // the placement asked for (WPOS_* or 0)
    bool busy = false;
    bool active = false;
    bool hasMenus = false;
    std::vector<MenuView> menus;
    std::vector<PaneView> panes;           // list browsers, top to bottom
};

struct AppIconView {
    std::string title;
    uint32 id = 0;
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
    void RemoveScreen();
    bool HasScreen() const;
    void SetMouse(int x, int y);

    /* What a person sees. */
    std::vector<WindowView> Windows() const; // open windows, frontmost first
    std::optional<WindowView> FindWindow(std::string_view title) const;
    std::string ScreenTitleBar() const;      // the active window's screen title, or the screen's
    std::vector<AppIconView> AppIcons() const;
    std::vector<std::string> ToolsMenuItems() const;
    /* The requester on screen, if any. */
    std::optional<RequesterView> Requester() const;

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
    std::unordered_set<const void*> objects_;
    mutable std::condition_variable_any reqCv_;
    std::optional<RequesterView> request_;
    std::optional<int> answer_;
    bool closing_ = false;
};

} // namespace host

#endif
