/* The person's input: picks, keys, frames, scrolling, app icons, requesters and ARexx, queued as the system would. */
#include "Desktop.h"

#include "../system/host.h"
#include "../toolkit/Object.h"
#include "../toolkit/listbrowser.h"
#include "../toolkit/window.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace host {

// Succeeds only while a requester is up and has no answer yet, so a second click cannot overwrite
// the first. The answer is stored under the lock before the wake-up, so whoever waits on reqCv_
// finds it there.
bool Desktop::AnswerRequester(int button)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!request_ || answer_)
        return false;
    answer_ = button;
    reqCv_.notify_all();
    return true;
}

// Shared by app icons and Tools items, which differ only in the list searched and the message
// type. The first entry with exactly this text is used. False means no such entry, no memory, or a
// port that is gone.
bool Desktop::SendAppMessage(const std::vector<std::unique_ptr<AppEntry>>& entries, std::string_view text,
                             uint16 type)
{
    // The entry's fields are copied out under the lock, because the entry may be removed as soon
    // as the lock is released. From there on only these copies are used.
    struct MsgPort* port = nullptr;
    uint32 id = 0, userData = 0;
    int x = 0, y = 0;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e->text == text; });
        if (it == entries.end())
            return false;
        port = (*it)->port;
        id = (*it)->id;
        userData = (*it)->userData;
        x = mouseX_;
        y = mouseY_;
    }
    ExecIFace* exec = sys_.IExec();
    auto* msg = static_cast<struct AppMessage*>(exec->AllocVec(sizeof(struct AppMessage), MEMF_CLEAR));
    if (!msg)
        return false;
    msg->am_Message.mn_Length = sizeof(struct AppMessage);
    msg->am_Type = type;
    msg->am_ID = id;
    msg->am_UserData = userData;
    msg->am_MouseX = static_cast<int16>(x);
    msg->am_MouseY = static_cast<int16>(y);
    // PutMsg drops a message for a port that is gone; it would never be freed.
    Forbidden f(sys_.priv().forbid);
    // The port was read under a lock that is now released, so it may have been deleted since.
    // Checking and putting under the same Forbid leaves no gap between the two.
    if (!sys_.priv().ports.count(port)) {
        exec->FreeVec(msg);
        return false;
    }
    exec->PutMsg(port, &msg->am_Message);
    return true;
}

bool Desktop::OpenAppIcon(std::string_view title) { return SendAppMessage(appIcons_, title, AMTYPE_APPICON); }

bool Desktop::PickToolsItem(std::string_view text) { return SendAppMessage(toolsItems_, text, AMTYPE_APPMENUITEM); }

// Looks the item up as PickToolsItem does, but lets the caller choose the message type, so a
// program can be sent a type it does not expect from a menu item.
bool Desktop::SendToolsItemMessage(std::string_view text, uint16 type) { return SendAppMessage(toolsItems_, text, type); }

// Sends the number exactly as given. Unlike Pick, it neither looks at the strip nor changes check
// marks or NextSelect, so even a number with no item behind it reaches the program.
bool Desktop::SendMenuNumber(std::string_view window, uint16 number)
{
    return SendInput(window, IDCMP_MENUPICK, number);
}


namespace {

/* An item a person can choose: text, enabled. Bars have neither. */
bool Choosable(const struct MenuItem* i) { return i && (i->Flags & ITEMTEXT) && (i->Flags & ITEMENABLED); }

/* The item at that place of the strip if a person can pick it, and the first
 * item of its column (for mutual exclusion); nullptr otherwise. */
struct MenuItem* Pickable(struct Menu* strip, int menu, int item, int sub, struct MenuItem** column)
{
    // Each bound is the value that means "none" in a packed menu number, so a real place must lie
    // below it. For sub, NOSUB itself is allowed and means the item is picked directly.
    if (menu < 0 || menu >= NOMENU || item < 0 || item >= NOITEM || (sub != NOSUB && (sub < 0 || sub > NOSUB)))
        return nullptr;
    struct Menu* m = strip;
    for (int k = 0; m && k < menu; ++k)
        m = m->NextMenu;
    // A disabled menu hides its items from the person, whatever their own flags say.
    if (!m || !(m->Flags & MENUENABLED))
        return nullptr;
    struct MenuItem* first = m->FirstItem;
    struct MenuItem* it = first;
    for (int k = 0; it && k < item; ++k)
        it = it->NextItem;
    if (!Choosable(it))
        return nullptr;
    if (sub == NOSUB) {
        if (it->SubItem)
            return nullptr; // its sub-menu opens; the item itself is not picked
        *column = first;
        return it;
    }
    // With a sub-item the column is the sub-menu, so mutual exclusion counts places there and not
    // among the items of the menu.
    first = it->SubItem;
    struct MenuItem* s = first;
    for (int k = 0; s && k < sub; ++k)
        s = s->NextItem;
    if (!Choosable(s))
        return nullptr;
    *column = first;
    return s;
}

/* What picking does to a check mark. */
void Check(struct MenuItem* item, struct MenuItem* column)
{
    if (!(item->Flags & CHECKIT))
        return;
    // Only a toggle item loses its mark when picked again. A checked item without MENUTOGGLE stays
    // checked and goes through the exclusion below once more.
    if ((item->Flags & MENUTOGGLE) && (item->Flags & CHECKED)) {
        item->Flags = static_cast<uint16>(item->Flags & ~CHECKED);
        return;
    }
    item->Flags |= CHECKED;
    // Bit k of MutualExclude stands for place k in the column. A value of 6 (binary 110) unchecks
    // the items at places 1 and 2 and leaves place 0 alone. The mask has 32 bits, so the walk
    // stops after 32 items. The picked item is skipped even if its own bit is set.
    auto exclude = static_cast<uint32>(item->MutualExclude);
    int k = 0;
    for (struct MenuItem* o = column; o && k < 32; o = o->NextItem, ++k)
        if (o != item && (exclude & (1UL << k)))
            o->Flags = static_cast<uint16>(o->Flags & ~CHECKED);
}

/* Waits until one of mask arrives at the calling task or the deadline passes;
 * Exec's Wait has no time limit. The signals seen are taken. */
bool WaitSignalUntil(System& sys, uint32 mask, std::chrono::steady_clock::time_point deadline)
{
    HostTask* t = CurrentTask(sys);
    std::unique_lock<std::mutex> g(t->m);
    // Published under the task's mutex, so that a signaller can see what the task waits for. It is
    // set back to 0 before returning.
    t->pr_Task.tc_SigWait = mask;
    // The condition is tested before sleeping and after each wake-up, so a signal that came
    // earlier returns at once and a spurious wake-up does not count.
    bool got = t->cv.wait_until(g, deadline, [&] { return (t->pr_Task.tc_SigRecvd & mask) != 0; });
    t->pr_Task.tc_SigRecvd &= ~mask;
    t->pr_Task.tc_SigWait = 0;
    return got;
}

} // namespace

// The window if it can take input now: open and not busy. The first window with the title decides;
// if that one is closed or busy, a later one of the same title is not tried. Callers hold the
// desktop's lock, as the list and the returned pointer are only good under it.
WindowObject* Desktop::InputWindow(std::string_view title) const
{
    for (WindowObject* w : windows_)
        if (w->title() == title)
            return w->window() && !w->busy() ? w : nullptr;
    return nullptr;
}

// Takes down what Queue needs, so that the message can be put after the desktop's lock is
// released. The window must be open, since its structure is read here.
Desktop::InputTarget Desktop::TargetOf(WindowObject* w) const
{
    InputTarget t;
    t.window = w->window();
    t.port = t.window->UserPort;
    // Mouse positions in messages are relative to the window: a pointer at x 300 over a window
    // whose left edge is 120 gives 180. Left of or above the window the result is negative.
    t.mouseX = static_cast<int16>(mouseX_ - t.window->LeftEdge);
    t.mouseY = static_cast<int16>(mouseY_ - t.window->TopEdge);
    Forbidden f(sys_.priv().forbid);
    auto it = receiving_.find(t.window);
    // Remembers which opening of the window is meant. Queue compares it again, so input aimed at
    // one opening does not reach a later one that happens to have the same address.
    t.opening = it != receiving_.end() ? it->second : 0;
    return t;
}

// Builds the message first and only then takes Forbid, which keeps the time under it short. If the
// window has stopped receiving in the meantime, the message is freed here and the result is false.
// Once put, it belongs to the receiving program until that replies.
bool Desktop::Queue(const InputTarget& t, uint32 cls, uint16 code, APTR address)
{
    ExecIFace* exec = sys_.IExec();
    auto* im = static_cast<struct IntuiMessage*>(exec->AllocVec(sizeof(struct IntuiMessage), MEMF_CLEAR));
    if (!im)
        return false;
    im->ExecMessage.mn_Length = sizeof(struct IntuiMessage);
    im->Class = cls;
    im->Code = code;
    im->IAddress = address;
    im->MouseX = t.mouseX;
    im->MouseY = t.mouseY;
    auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // One clock reading is split in two, so both parts fit together: 5250000 microseconds become 5
    // seconds and 250000 micros.
    im->Seconds = static_cast<uint32>(now / 1000000);
    im->Micros = static_cast<uint32>(now % 1000000);
    im->IDCMPWindow = t.window;
    {
        // A window closing strips its messages under Forbid once it is off
        // receiving_: what is put here is either stripped or never put.
        Forbidden f(sys_.priv().forbid);
        auto it = receiving_.find(t.window);
        if (it != receiving_.end() && it->second == t.opening && sys_.priv().ports.count(t.port)) {
            exec->PutMsg(t.port, &im->ExecMessage);
            return true;
        }
    }
    exec->FreeVec(im);
    return false;
}

// Common path for keys, gadgets and raw menu numbers. If a gadget test is given, the window must
// have that gadget, as a person cannot click what is not there. The target is taken under the lock
// and the message put after it is released.
bool Desktop::SendInput(std::string_view title, uint32 cls, uint16 code, bool (WindowObject::*gadget)() const)
{
    InputTarget t;
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        WindowObject* w = InputWindow(title);
        if (!w || (gadget && !(w->*gadget)()))
            return false;
        t = TargetOf(w);
    }
    return Queue(t, cls, code);
}

// Several picks model a person selecting more than one item before letting the menu button go. The
// program gets a single message with the first number and finds the others through NextSelect. All
// picks must be possible, or none is carried out.
bool Desktop::Pick(std::string_view title, const std::vector<MenuPick>& picks)
{
    if (picks.empty())
        return false;
    InputTarget t;
    uint16 first = MENUNULL;
    {
        // Checked, toggled and chained in one go, so that neither the desktop's
        // views nor a refused pick ever leave the strip half changed.
        std::lock_guard<std::recursive_mutex> g(m_);
        WindowObject* w = InputWindow(title);
        if (!w || !w->window()->MenuStrip)
            return false;
        w->CheckStrip("as a person opened it");
        // A pick that passed the checks, kept with its column and packed number so that the second
        // loop need not walk the strip again.
        struct Picked {
            struct MenuItem* item;
            struct MenuItem* column;
            uint16 number;
        };
        std::vector<Picked> picked;
        for (const MenuPick& p : picks) {
            struct MenuItem* column = nullptr;
            struct MenuItem* item = Pickable(w->window()->MenuStrip, p.menu, p.item, p.sub, &column);
            // An item has only one NextSelect, so it can stand in the chain once. With picks A, B,
            // A the last write would end the chain at A, and B would never be reached.
            if (!item || std::any_of(picked.begin(), picked.end(), [&](const Picked& q) { return q.item == item; }))
                return false;
            // The three places are packed into 16 bits, menu lowest, then item, then sub-item.
            // Menu 1, item 2 without a sub-item gives 1 + 64 + 63488 = 63553.
            picked.push_back({item, column, static_cast<uint16>(FULLMENUNUM(p.menu, p.item, p.sub))});
        }
        // Runs only after every pick has been accepted. Check marks change in the order of the
        // picks, so where two picks exclude each other the later one stays checked.
        for (std::size_t k = 0; k < picked.size(); ++k) {
            Check(picked[k].item, picked[k].column);
            // The program may be reading the chain of an earlier pick right now:
            // a link that stays the same is left unwritten.
            uint16 next = k + 1 < picked.size() ? picked[k + 1].number : MENUNULL;
            if (picked[k].item->NextSelect != next)
                picked[k].item->NextSelect = next;
        }
        w->MarkStrip();
        Changed();
        first = picked.front().number;
        t = TargetOf(w);
    }
    return Queue(t, IDCMP_MENUPICK, first);
}

bool Desktop::PickMenu(std::string_view window, int menu, int item, int sub)
{
    return Pick(window, {{menu, item, sub}});
}

// Takes pairs of menu and item places. Sub-items cannot be named this way, and an item that has a
// sub-menu makes the whole pick fail.
bool Desktop::PickMenus(std::string_view window, const std::vector<std::pair<int, int>>& items)
{
    std::vector<MenuPick> picks;
    for (auto [menu, item] : items)
        picks.push_back({menu, item, NOSUB});
    return Pick(window, picks);
}

// Drops each underscore, so "_Save As" and "Save As" compare equal and callers may write labels
// with or without the shortcut marker.
std::string ShownLabel(std::string_view label)
{
    std::string s;
    for (char c : label)
        if (c != '_')
            s += c;
    return s;
}

// Finds places by label, ignoring underscores but not case. Bars never match, yet they count as
// places: in a menu of Open, a bar and Quit, Quit is item 2.
std::optional<std::pair<int, int>> FindMenuItem(const WindowView& window, std::string_view menuTitle,
                                                std::string_view itemLabel)
{
    const std::string title = ShownLabel(menuTitle), label = ShownLabel(itemLabel);
    for (std::size_t m = 0; m < window.menus.size(); ++m) {
        if (ShownLabel(window.menus[m].title) != title)
            continue;
        const auto& items = window.menus[m].items;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (!items[i].bar && ShownLabel(items[i].label) == label)
                return std::pair<int, int>{static_cast<int>(m), static_cast<int>(i)};
        // The first menu with the title settles the search; a second one of the same name is not
        // looked at.
        return std::nullopt;
    }
    return std::nullopt;
}

bool Desktop::PickMenuItem(std::string_view window, std::string_view menuTitle, std::string_view itemLabel)
{
    return PickMenuItems(window, {{menuTitle, itemLabel}});
}

// Translates all labels to places from a view of the window and gives up at the first one not
// found, before anything is picked. The strip may change between the view and the pick, so Pick
// checks the places again on the live strip.
bool Desktop::PickMenuItems(std::string_view window,
                            const std::vector<std::pair<std::string_view, std::string_view>>& items)
{
    auto w = FindWindow(window);
    if (!w)
        return false;
    std::vector<MenuPick> picks;
    for (auto [title, label] : items) {
        auto at = FindMenuItem(*w, title, label);
        if (!at)
            return false;
        picks.push_back({at->first, at->second, NOSUB});
    }
    return Pick(window, picks);
}

bool Desktop::KeyDown(std::string_view window, uint16 rawCode) { return SendInput(window, IDCMP_RAWKEY, rawCode); }

bool Desktop::KeyUp(std::string_view window, uint16 rawCode)
{
    // A key going up has the same raw code with the up bit set: 0x45 is sent as 0xC5.
    return SendInput(window, IDCMP_RAWKEY, static_cast<uint16>(rawCode | IECODE_UP_PREFIX));
}

// Only tells the program; the window stays open until the program itself closes it.
bool Desktop::ClickCloseGadget(std::string_view window)
{
    return SendInput(window, IDCMP_CLOSEWINDOW, 0, &WindowObject::hasCloseGadget);
}

bool Desktop::ClickIconifyGadget(std::string_view window)
{
    return SendInput(window, IDCMP_EXTENDED, ICONIFY_CODE, &WindowObject::hasIconifyGadget);
}

// Counts messages the program has not fetched yet. A busy window is counted too, as its messages
// stay queued, while a closed or unknown one gives 0.
int Desktop::QueuedInput(std::string_view title) const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    for (WindowObject* w : windows_) {
        if (w->title() != title)
            continue;
        struct Window* win = w->window();
        if (!win)
            return 0;
        int n = 0;
        Forbidden f(sys_.priv().forbid);
        // The list ends at its tail node, the one without a successor. Windows may share a port,
        // so only messages naming this window count. Forbid keeps the list from changing during
        // the walk.
        for (struct Node* m = win->UserPort->mp_MsgList.lh_Head; m->ln_Succ; m = m->ln_Succ)
            n += reinterpret_cast<struct IntuiMessage*>(m)->IDCMPWindow == win;
        return n;
    }
    return 0;
}

// Asks about the window's port without requiring the window to be ready for input, so a busy one
// is looked at as well. A closed or unknown window gives false.
bool Desktop::InputWaitsInVain(std::string_view title) const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    for (WindowObject* w : windows_)
        if (w->title() == title)
            return w->window() && sys_.WaitsInVain(w->window()->UserPort);
    return false;
}

bool Desktop::MoveWindow(std::string_view window, int left, int top)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    WindowObject* w = InputWindow(window);
    if (!w || !w->hasDragBar())
        return false;
    // ChangeBox takes an inner size, so the present inner size is passed back to move the window
    // without resizing it.
    bool moved = w->ChangeBox(left, top, w->window()->GZZWidth, w->window()->GZZHeight);
    Changed();
    return moved;
}

bool Desktop::SizeWindow(std::string_view window, int innerWidth, int innerHeight)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    WindowObject* w = InputWindow(window);
    if (!w || !w->hasSizeGadget())
        return false;
    // The edges are passed back unchanged: sizing keeps the top left corner in place.
    bool sized = w->ChangeBox(w->window()->LeftEdge, w->window()->TopEdge, innerWidth, innerHeight);
    Changed();
    return sized;
}

bool Desktop::ClickIntoWindow(std::string_view window)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    WindowObject* w = InputWindow(window);
    if (!w)
        return false;
    Activate(w);
    return true;
}

bool Desktop::ClickDepthGadget(std::string_view window)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    WindowObject* w = InputWindow(window);
    if (!w)
        return false;
    // The front of windows_ is the frontmost window. Clicking its depth gadget sends it to the
    // back, so A, B, C becomes B, C, A; any other window comes to the front.
    if (windows_.front() == w) {
        std::rotate(windows_.begin(), windows_.begin() + 1, windows_.end());
        Changed();
    } else {
        ToFront(w);
    }
    return true;
}

bool Desktop::Scroll(std::string_view title, std::size_t pane, uint32 top)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    WindowObject* w = InputWindow(title);
    if (!w)
        return false;
    std::vector<ListBrowserObject*> panes = w->Panes();
    if (pane >= panes.size())
        return false;
    panes[pane]->ScrollTo(top);
    Changed();
    return true;
}

bool Desktop::ScrollPane(std::string_view window, std::size_t pane, uint32 top) { return Scroll(window, pane, top); }

// Reading is not input, so a busy window is read as well. A missing window or pane gives an empty
// list, the same as a pane without rows in that range.
std::vector<std::string> Desktop::PaneText(std::string_view window, std::size_t pane, uint32 first, uint32 last) const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    for (WindowObject* w : windows_)
        if (w->title() == window && w->window()) {
            std::vector<ListBrowserObject*> panes = w->Panes();
            return pane < panes.size() ? panes[pane]->RowTexts(first, last) : std::vector<std::string>{};
        }
    return {};
}

// Passes the largest uint32, 4294967295, as the top row and leaves it to ScrollTo to settle where
// the pane ends.
bool Desktop::ScrollPaneToEnd(std::string_view window, std::size_t pane) { return Scroll(window, pane, ~0u); }

// Frees messages nobody waits for any more. Normally only those marked as replied are taken, since
// the others are still with their host; with all set, every pending one is taken.
void Desktop::CollectRexx(bool all)
{
    std::vector<struct RexxMsg*> done;
    {
        std::lock_guard<std::mutex> g(rexxMutex_);
        Forbidden f(sys_.priv().forbid); // ReplyMsg marks a message under it
        // Messages to keep move to the front in their old order, and those from keep onwards are
        // handed to done. They are freed only after both locks are released.
        auto keep = std::stable_partition(rexxPending_.begin(), rexxPending_.end(), [&](struct RexxMsg* m) {
            return !all && m->rm_Node.mn_Node.ln_Type != NT_REPLYMSG;
        });
        done.assign(keep, rexxPending_.end());
        rexxPending_.erase(keep, rexxPending_.end());
    }
    for (struct RexxMsg* m : done) {
        // The command text hangs on the message, so it goes first, while the pointer to it can
        // still be read.
        SysFree(sys_, m->rm_Args[0]);
        SysFree(sys_, m);
    }
}

// Gives the host's result code when waiting, 0 when merely sent, and nothing when memory is short,
// the port does not exist or the time runs out. After a timeout the message lives on in
// rexxPending_, as the host may still use it.
std::optional<int32> Desktop::SendARexx(std::string_view port, std::string_view command, bool wait, int timeoutMs)
{
    CollectRexx(false);
    ExecIFace* exec = sys_.IExec();
    auto* msg = static_cast<struct RexxMsg*>(exec->AllocVec(sizeof(struct RexxMsg), MEMF_CLEAR));
    auto* text = static_cast<char*>(exec->AllocVec(static_cast<uint32>(command.size() + 1), MEMF_CLEAR));
    // Without a reply port, replying only marks the message, and that mark is what CollectRexx
    // looks for.
    struct MsgPort* reply = wait ? exec->CreateMsgPort() : nullptr;
    auto release = [&] {
        exec->FreeVec(text);
        exec->FreeVec(msg);
        if (reply)
            exec->DeleteMsgPort(reply);
    };
    if (!msg || !text || (wait && !reply)) {
        release();
        return std::nullopt;
    }
    // The block is one byte longer than the command and was cleared, so the text ends in a zero
    // byte without writing one.
    std::memcpy(text, command.data(), command.size());
    msg->rm_Node.mn_Length = sizeof(struct RexxMsg);
    msg->rm_Node.mn_ReplyPort = reply;
    msg->rm_Action = RXCOMM;
    msg->rm_Args[0] = text;
    const std::string name(port);
    bool sent = false;
    {
        // Found and put in one Forbid: a public port cannot go in between.
        Forbidden f(sys_.priv().forbid);
        if (struct MsgPort* to = exec->FindPort(name.c_str())) {
            exec->PutMsg(to, &msg->rm_Node);
            sent = true;
        }
    }
    if (!sent) {
        release();
        return std::nullopt;
    }
    if (!wait) {
        std::lock_guard<std::mutex> g(rexxMutex_);
        rexxPending_.push_back(msg);
        return 0;
    }

    // A negative timeout counts as 0: the port is looked at, but the wait ends at once unless the
    // signal is already there.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    const uint32 bit = 1UL << reply->mp_SigBit;
    bool answered = false;
    for (;;) {
        // The port is checked before each wait and again after each signal. A signal says only
        // that something may have come, so without a message the loop waits on, up to the same
        // deadline.
        if (exec->GetMsg(reply)) {
            answered = true;
            break;
        }
        if (!WaitSignalUntil(sys_, bit, deadline))
            break;
    }
    if (!answered) {
        // Too late: unless the answer has just come, the host still has the
        // message, and its reply is only to mark it from now on.
        Forbidden f(sys_.priv().forbid);
        if (exec->GetMsg(reply))
            answered = true;
        else
            msg->rm_Node.mn_ReplyPort = nullptr;
    }
    // Comes after the message has either been fetched or lost its reply port, so a late answer
    // cannot go to a deleted port. Clearing reply keeps release from deleting it again.
    exec->DeleteMsgPort(reply);
    reply = nullptr;
    if (!answered) {
        std::lock_guard<std::mutex> g(rexxMutex_);
        rexxPending_.push_back(msg);
        return std::nullopt;
    }
    // Read before release, which frees the message holding it.
    int32 rc = msg->rm_Result1;
    release();
    return rc;
}

} // namespace host
