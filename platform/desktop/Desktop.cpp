/* The desktop as a view model: its screen, windows, requesters and icons, and the changes that wake its viewers. */
#include "Desktop.h"

#include <cstdio>
#include <cstdlib>

#include "../system/host.h"
#include "../toolkit/Object.h"
#include "../toolkit/window.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <sys/eventfd.h>
#include <unistd.h>

namespace host {

/* The screen as programs see it, in the shared arena so that its font can be
 * copied and referred to like any of the system's structures. */
struct Desktop::ScreenMem {
    struct Screen screen;
    struct TextAttr font;
    // Screen and TextAttr hold only pointers to their strings, so the text itself lives here
    // beside them. SetScreen cuts a font name at 255 characters and a title at 127.
    char fontName[256];
    char title[128];
};

Desktop& Desktop::Of(System& sys) { return *sys.priv().desktop; }

Desktop::Desktop(System& sys) : sys_(sys)
{
    // Non-blocking, because DrainChanges reads until nothing is left and would otherwise hang on
    // its last read.
    changeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Clients read the Screen; only the desktop writes it.
    screen_ = static_cast<ScreenMem*>(SysAlloc(sys_, sizeof(ScreenMem), true, Arena::Zone::Protected));
    // A desktop therefore starts out with a screen, 800 x 600 in topaz.font 8. It comes after the
    // allocation since SetScreen writes through screen_.
    SetScreen(ScreenSetup{});
    sys_.SetTaskEndHook([this] { Changed(); });
}

Desktop::~Desktop()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        // Set under m_, so that a thread in ShowRequester has either not yet tested closing_ or is
        // already asleep when the notify comes. Set without the lock, it could slip between test
        // and sleep and the wake would be lost.
        closing_ = true;
    }
    reqCv_.notify_all();
    // The system's tasks have been joined and nothing can reply any more.
    CollectRexx(true);
    SysFree(sys_, screen_);
    // The hook captured this, so it may not outlive the desktop.
    sys_.SetTaskEndHook(nullptr);
    if (changeFd_ >= 0)
        close(changeFd_);
}

void Desktop::ChangedInSignal()
{
    // Counted before the descriptor is looked at. If the flag is still seen armed, the reader's
    // disarming is yet to come, and the comparison of Changes() it makes after that finds this
    // change.
    changes_.fetch_add(1, std::memory_order_seq_cst);
    // One write until the reader drains: a pane filling fast costs no system
    // call a line, and no second atomic step while the descriptor is armed
    // (the count above is the barrier DrainChanges pairs with).
    if (changeFd_ >= 0 && !changeFdArmed_.load(std::memory_order_seq_cst) &&
        !changeFdArmed_.exchange(true, std::memory_order_seq_cst)) {
        const uint64_t one = 1;
        ssize_t n = write(changeFd_, &one, sizeof one);
        (void)n; // full only after 2^64 writes
    }
}

// Relaxed is enough: the flag only decides whether a line is noted, and the buffers have their own
// lock. Turning it off leaves lines already noted for the next take.
void Desktop::KeepListLines(bool on) { keepLines_.store(on, std::memory_order_relaxed); }

namespace {

/* The lock of the kept lines, held for a few dozen instructions at a time. */
struct SpinGuard {
    explicit SpinGuard(std::atomic_flag& f) : flag(f)
    {
        // The inner loop only reads, so that waiting threads do not keep claiming the flag's cache
        // line for writing, and it yields so that a holder that lost its processor can finish.
        while (flag.test_and_set(std::memory_order_acquire))
            while (flag.test(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    ~SpinGuard() { flag.clear(std::memory_order_release); }
    std::atomic_flag& flag;
};

} // namespace

// Texts are joined in one buffer and told apart by where each ends: "ab" and then "cde" leave
// "abcde" with the ends 2 and 5. A line from a thread bound to no task is kept with a null task.
void Desktop::NoteListLine(const char* text, std::size_t length)
{
    HostTask* t = BoundTask(sys_);
    const struct Task* task = t ? &t->pr_Task : nullptr;
    // Worked out under the spin lock but acted on after it, since Changed() may take a mutex and
    // make a system call, too long for others to spin.
    bool first;
    {
        SpinGuard g(linesLock_);
        first = lineEnds_.empty();
        lineBytes_.append(text, length);
        lineEnds_.emplace_back(task, lineBytes_.size());
    }
    if (first)
        Changed(); // once a take: the taker wakes for the lot
}

std::vector<Desktop::ListLine> Desktop::TakeListLines()
{
    // Held to the end and not just for the swap: the taken buffers are still being cut up after
    // the writers' lock is released.
    std::lock_guard<std::mutex> taking(takeMutex_);
    // Emptied before the swap, as these buffers become the writers' next ones. Otherwise the lines
    // of the take before would be handed out again.
    takenBytes_.clear();
    takenEnds_.clear();
    {
        SpinGuard g(linesLock_);
        lineBytes_.swap(takenBytes_);
        lineEnds_.swap(takenEnds_);
    }
    std::vector<ListLine> lines;
    lines.reserve(takenEnds_.size());
    std::size_t from = 0;
    // With the ends 2 and 5, the first line is 2 bytes from 0 and the second 3 bytes from 2. An
    // empty line has the same end as the one before it and still gets its entry.
    for (const auto& [task, end] : takenEnds_) {
        lines.push_back({task, takenBytes_.substr(from, end - from)});
        from = end;
    }
    return lines;
}

void Desktop::RowsChanged()
{
    ChangedInSignal();
    // A waiter adds itself before it tests the count, and here the count is raised before the
    // waiters are read. One of the two must see the other, so skipping the notify at zero loses no
    // wake-up. The mutex covers a waiter between its test and its sleep.
    if (changeWaiters_.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> g(changeMutex_);
        changeCv_.notify_all();
    }
}

void Desktop::Changed()
{
    // Before the change is counted, so that whoever wakes for the new count also finds the layout
    // count moved and does not reuse boxes worked out earlier.
    LaidOut();
    ChangedInSignal();
    if (changeWaiters_.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> g(changeMutex_);
        changeCv_.notify_all();
    }
}

// The count is tested before any sleep, so a change that came after the caller read seen gives
// true at once. A timeout of 0 just looks.
bool Desktop::WaitForChange(unsigned long seen, int timeoutMs) const
{
    std::unique_lock<std::mutex> g(changeMutex_);
    changeWaiters_.fetch_add(1, std::memory_order_seq_cst);
    bool changed = changeCv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return Changes() != seen; });
    changeWaiters_.fetch_sub(1, std::memory_order_seq_cst);
    return changed;
}

void Desktop::DrainChanges()
{
    if (changeFd_ < 0)
        return;
    // Read before disarming: a change in between is then either in what was
    // read (and in Changes()) or written anew.
    uint64_t n;
    // The first read returns the counter and sets it to zero; the next one fails, as there is
    // nothing to read, and ends the loop.
    while (read(changeFd_, &n, sizeof n) > 0) {
    }
    changeFdArmed_.store(false, std::memory_order_seq_cst);
}

// The caller must not hold m_ already: the waits release one level of the recursive lock, so with
// a second level held nobody could get in to answer.
int Desktop::ShowRequester(const RequesterView& v)
{
    std::unique_lock<std::recursive_mutex> g(m_);
    // One requester at a time on this desktop: a second waits its turn.
    reqCv_.wait(g, [&] { return !request_ || closing_; });
    if (closing_)
        return 0;
    request_ = v;
    answer_.reset();
    sys_.counts().Add(Res::Requesters, 1);
    // The same condition serves those waiting for a requester to appear, for an answer and for
    // their turn, so each step wakes them all and each tests its own predicate.
    reqCv_.notify_all();
    Changed();
    reqCv_.wait(g, [&] { return answer_.has_value() || closing_; });
    // A desktop that closes without an answer gives 0, the number of the last button.
    int a = answer_.value_or(0);
    // Only now may the next caller put up its own: its wait is for request_ to be empty, and the
    // notify below starts it.
    request_.reset();
    answer_.reset();
    sys_.counts().Add(Res::Requesters, -1);
    reqCv_.notify_all();
    Changed();
    return a;
}

std::optional<RequesterView> Desktop::Requester() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (answer_)
        return std::nullopt; // answered, going away
    return request_;
}

bool Desktop::Settled(const std::vector<const struct Task*>& programs, SettleMark* mark) const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if ((request_ && !answer_) || (fontRequest_ && !fontAnswered_))
        return true;
    std::vector<const struct Task*> tasks = programs;
    // Besides testing the port, this adds the task that the port reports to the list, so that the
    // owners of windows and icons are checked along with the programs given.
    auto empty = [&](struct MsgPort* port) {
        const struct Task* t = nullptr;
        if (!sys_.PortEmpty(port, &t))
            return false;
        if (t && std::find(tasks.begin(), tasks.end(), t) == tasks.end())
            tasks.push_back(t);
        return true;
    };
    bool quiet = true;
    for (WindowObject* w : windows_)
        if (w->window() && !empty(w->window()->UserPort))
            quiet = false;
    for (const auto* entries : {&appIcons_, &toolsItems_})
        for (const auto& e : *entries)
            if (e->port && !empty(e->port))
                quiet = false;
    // An untaken message voids the mark, so the counts start afresh from the first call that finds
    // the ports empty again.
    if (!quiet) {
        mark->set = false;
        return false;
    }
    // The baseline, taken once per quiet spell and kept across calls. Taking it anew each time
    // would mean that a busy program never got two ahead of it.
    if (!mark->set) {
        mark->wakeUps.clear();
        mark->polls.clear();
        for (const struct Task* t : tasks) {
            mark->wakeUps[t] = sys_.WakeUps(t);
            mark->polls[t] = sys_.LooksOf(t).polls;
        }
        mark->set = true;
    }
    for (const struct Task* t : tasks) {
        if (sys_.TaskSleeps(t))
            continue;
        auto it = mark->wakeUps.find(t);
        if (it == mark->wakeUps.end()) {
            mark->wakeUps[t] = sys_.WakeUps(t); // a port's task seen only now
            mark->polls[t] = sys_.LooksOf(t).polls;
            return false;
        }
        // With 7 wake-ups at the mark, 8 may be just the return that fetched the input; at 9 the
        // program has come back for more and so is done with it.
        if (sys_.WakeUps(t) >= it->second + 2)
            continue;
        // A program that never waits: one that polls has dealt with its
        // input once it has looked twice since; one that never even looks
        // has nothing to come back to.
        const System::Looks looks = sys_.LooksOf(t);
        if (looks.waits == 0 && (looks.polls == 0 || looks.polls >= mark->polls[t] + 2))
            continue;
        return false;
    }
    return true;
}

bool Desktop::WaitForRequester(int timeoutMs) const
{
    std::unique_lock<std::recursive_mutex> g(m_);
    return reqCv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return request_ && !answer_; });
}

// The one Screen is rewritten in place, so a pointer a program got from LockScreen stays good and
// shows the new values.
void Desktop::SetScreen(const ScreenSetup& setup)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    setup_ = setup;
    struct Screen& s = screen_->screen;
    std::snprintf(screen_->fontName, sizeof screen_->fontName, "%s", setup.fontName.c_str());
    std::snprintf(screen_->title, sizeof screen_->title, "%s", setup.title.c_str());
    screen_->font.ta_Name = screen_->fontName;
    screen_->font.ta_YSize = static_cast<uint16>(setup.fontSize);
    screen_->font.ta_Style = FS_NORMAL;
    screen_->font.ta_Flags = FPF_DISKFONT;
    s.Width = static_cast<int16>(setup.width);
    s.Height = static_cast<int16>(setup.height);
    s.Title = screen_->title;
    s.DefaultTitle = screen_->title;
    s.BarHeight = static_cast<int8>(setup.fontSize + 3);
    s.Font = &screen_->font;
    s.MouseX = static_cast<int16>(mouseX_);
    s.MouseY = static_cast<int16>(mouseY_);
    Changed();
}

void Desktop::ResizeScreen(int width, int height)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!setup_)
        return;
    // A copy, so that font and title carry over when SetScreen replaces the setup. The height is
    // held to at least the title bar, 11 for a font of size 8.
    ScreenSetup setup = *setup_;
    setup.width = std::max(width, 1);
    setup.height = std::max(height, setup.fontSize + 3);
    SetScreen(setup);
    for (WindowObject* w : windows_) {
        struct Window* win = w->window();
        if (!win)
            continue;
        // On a screen 640 wide, a window at 500 with 200 inside and borders of 8 keeps its width
        // and moves to 640 - 208 = 432. With 700 inside it is cut to 632 and moves to 0.
        const int bw = win->BorderLeft + win->BorderRight, bh = win->BorderTop + win->BorderBottom;
        // Moved towards the top-left first; only what still does not fit is cut.
        const int innerW = std::min<int>(win->GZZWidth, setup.width - bw);
        const int innerH = std::min<int>(win->GZZHeight, setup.height - bh);
        const int left = std::min<int>(win->LeftEdge, setup.width - (innerW + bw));
        const int top = std::min<int>(win->TopEdge, setup.height - (innerH + bh));
        // The toolkit sizes a window where it is: moved there first.
        w->ChangeBox(left, top, win->GZZWidth, win->GZZHeight);
        w->ChangeBox(left, top, innerW, innerH);
    }
    // SetScreen has already counted a change, but before the windows were moved; this one tells
    // viewers of their new boxes.
    Changed();
}

void Desktop::RemoveScreen()
{
    std::lock_guard<std::recursive_mutex> g(m_);
    // Only the setup goes. The Screen's memory stays until the desktop ends, so pointers from
    // earlier locks still point to something.
    setup_.reset();
    Changed();
}

std::optional<ScreenSetup> Desktop::ScreenShown() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    return setup_;
}

bool Desktop::HasScreen() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    return setup_.has_value();
}

void Desktop::SetMouse(int x, int y)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    mouseX_ = x;
    mouseY_ = y;
    screen_->screen.MouseX = static_cast<int16>(x);
    screen_->screen.MouseY = static_cast<int16>(y);
}

struct Screen* Desktop::LockScreen()
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!setup_)
        return nullptr;
    ++screenLocks_;
    sys_.counts().Add(Res::ScreenLocks, 1);
    return &screen_->screen;
}

void Desktop::UnlockScreen(struct Screen* s)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    // A foreign pointer or one unlock too many is ignored, so the count cannot fall below zero.
    if (s != &screen_->screen || screenLocks_ == 0)
        return;
    --screenLocks_;
    sys_.counts().Add(Res::ScreenLocks, -1);
}

void Desktop::WindowOpened(WindowObject* w)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    // Taken out first if it is already listed, so that the list holds a window once.
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    windows_.insert(windows_.begin(), w);
    {
        Forbidden f(sys_.priv().forbid);
        // The first opening is number 1, so the 0 of an InputTarget not filled in matches no
        // window.
        receiving_[w->window()] = ++openings_;
    }
    sys_.counts().Add(Res::Windows, 1);
    Changed();
}

void Desktop::WindowClosed(WindowObject* w)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    {
        // Input is cut off first, and even for a window that is not in the list. The window's
        // Window must still be there, as its address is the key.
        Forbidden f(sys_.priv().forbid);
        receiving_.erase(w->window());
    }
    auto it = std::find(windows_.begin(), windows_.end(), w);
    if (it == windows_.end())
        return;
    windows_.erase(it);
    if (active_ == w)
        active_ = windows_.empty() ? nullptr : windows_.front();
    sys_.counts().Add(Res::Windows, -1);
    Changed();
}

void Desktop::ToFront(WindowObject* w)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = std::find(windows_.begin(), windows_.end(), w);
    // Moves one window and keeps the order of the rest: A B C D with C raised becomes C A B D.
    if (it != windows_.end())
        std::rotate(windows_.begin(), it, it + 1);
    Changed();
}

void Desktop::Activate(WindowObject* w)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    // Only a listed window can become active. As WindowClosed also replaces a closing active
    // window, active_ does not outlast its entry in the list.
    if (std::find(windows_.begin(), windows_.end(), w) != windows_.end())
        active_ = w;
    Changed();
}

std::vector<WindowView> Desktop::Windows() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<WindowView> out;
    for (WindowObject* w : windows_) {
        out.push_back(w->View());
        out.back().active = (w == active_);
    }
    return out;
}

std::optional<WindowView> Desktop::FindWindow(std::string_view title) const
{
    // Windows() takes the lock and returns copies, front first, so of several windows with the
    // same title the frontmost is found.
    for (auto& v : Windows())
        if (v.title == title)
            return std::move(v); // out of a vector about to go: no copy of a whole view
    return std::nullopt;
}

std::string Desktop::ScreenTitleBar() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!setup_)
        return {};
    if (active_) {
        std::string t = active_->View().screenTitle;
        if (!t.empty())
            return t;
    }
    return setup_->title;
}

namespace {
/* A planar image as a pen a pixel, width x height (the icon's size): pixels
 * the image does not cover are pen 0. Empty without an image. */
std::vector<uint8> Pens(const struct Image* im, int width, int height)
{
    if (!im || width <= 0 || height <= 0)
        return {};
    std::vector<uint8> out(static_cast<std::size_t>(width) * height, 0);
    // Each row is padded to whole 16-bit words: a width of 17 takes 2. A plane is that many words
    // times the height, with a negative height counted as 0.
    const int words = (im->Width + 15) / 16;
    const std::size_t plane = static_cast<std::size_t>(words) * std::max<int16>(0, im->Height);
    // The image lies at its LeftEdge and TopEdge within the icon's box; what
    // falls outside the box is not drawn.
    for (int y = std::max(0, -im->TopEdge); y < std::min<int>(height - im->TopEdge, im->Height); ++y)
        for (int x = std::max(0, -im->LeftEdge); x < std::min<int>(width - im->LeftEdge, im->Width); ++x) {
            uint8 pen = 0;
            // ImageData holds only the picked planes. With PlanePick 5 and Depth 2, pen bit 0
            // comes from its first plane and bit 2 from its second, while the other bits are taken
            // from PlaneOnOff.
            int next = 0; // the next plane of ImageData
            for (int p = 0; p < 8; ++p) {
                if (im->PlanePick & (1 << p)) {
                    // A plane picked beyond Depth has no data: its bit stays 0 and nothing is read
                    // past the image.
                    if (next < im->Depth) {
                        uint16 w = im->ImageData[next * plane + static_cast<std::size_t>(y) * words + x / 16];
                        // The leftmost pixel is the top bit of its word, so x = 18 is bit 13 of
                        // the row's second word.
                        pen |= ((w >> (15 - x % 16)) & 1) << p;
                    }
                    ++next;
                } else {
                    pen |= im->PlaneOnOff & (1 << p);
                }
            }
            out[static_cast<std::size_t>(y + im->TopEdge) * width + x + im->LeftEdge] = pen;
        }
    return out;
}
} // namespace

std::vector<AppIconView> Desktop::AppIcons() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<AppIconView> out;
    for (const auto& e : appIcons_) {
        AppIconView v;
        v.title = e->text;
        v.id = e->id;
        if (const struct DiskObject* icon = e->icon) {
            v.ownImage = true;
            v.imageWidth = icon->do_GadgetWidth;
            v.imageHeight = icon->do_GadgetHeight;
            v.image = Pens(icon->do_GadgetRender, v.imageWidth, v.imageHeight);
            v.selectedImage = Pens(icon->do_SelectRender, v.imageWidth, v.imageHeight);
            v.x = icon->do_CurrentX;
            v.y = icon->do_CurrentY;
            v.freePosition = v.x == NO_ICON_POSITION && v.y == NO_ICON_POSITION;
        }
        out.push_back(v);
    }
    return out;
}

std::vector<std::string> Desktop::ToolsMenuItems() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<std::string> out;
    for (const auto& e : toolsItems_)
        out.push_back(e->text);
    return out;
}

void* Desktop::AddEntry(std::vector<std::unique_ptr<AppEntry>>& entries, Res counter, AppEntry e)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    entries.push_back(std::make_unique<AppEntry>(std::move(e)));
    sys_.counts().Add(counter, 1);
    Changed();
    // The entry's address is the handle. It stays the same as the list grows or shrinks, because
    // the vector holds pointers and not the entries.
    return entries.back().get();
}

bool Desktop::RemoveEntry(std::vector<std::unique_ptr<AppEntry>>& entries, Res counter, void* handle)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    // The handle is compared and not followed, so null or a handle already removed simply finds
    // nothing.
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& p) { return p.get() == handle; });
    if (it == entries.end())
        return false;
    entries.erase(it);
    sys_.counts().Add(counter, -1);
    Changed();
    return true;
}

void* Desktop::AddAppIcon(AppEntry e) { return AddEntry(appIcons_, Res::AppIcons, std::move(e)); }
bool Desktop::RemoveAppIcon(void* handle) { return RemoveEntry(appIcons_, Res::AppIcons, handle); }
void* Desktop::AddToolsItem(AppEntry e) { return AddEntry(toolsItems_, Res::ToolsMenuItems, std::move(e)); }
bool Desktop::RemoveToolsItem(void* handle) { return RemoveEntry(toolsItems_, Res::ToolsMenuItems, handle); }

void Desktop::ObjectCreated(void* obj, const char* className)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    // Insert gives kEmpty when the table has no room. Going on would leave a live object that
    // IsObject denies, so the program ends here.
    if (objects_.Insert(obj, reinterpret_cast<std::uintptr_t>(obj)) == LiveSet::kEmpty) {
        std::fprintf(stderr, "host: more than %zu toolkit objects\n", LiveSet::kCapacity);
        std::abort();
    }
    if (sys_.checks())
        sys_.counts().Add(std::string("Object:") + className, 1);
}

void Desktop::ObjectDisposed(void* obj, const char* className)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    // Erase stands first so that the object leaves the set whether or not checks are on. One that
    // was not in the set is not counted down either.
    if (objects_.Erase(obj) && sys_.checks())
        sys_.counts().Add(std::string("Object:") + className, -1);
}

bool Desktop::TakeOffStrip(const struct Menu* strip)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    bool shown = false;
    // Goes through all the windows and does not stop at the first, as several may show the same
    // strip.
    for (WindowObject* w : windows_)
        if (w->window() && w->window()->MenuStrip == strip) {
            w->window()->MenuStrip = nullptr;
            w->MarkStrip();
            shown = true;
        }
    return shown;
}

// Only the address is hashed and compared, so obj may be any value and is not read through.
bool Desktop::IsObject(const void* obj) const { return objects_.Find(obj) != LiveSet::kEmpty; }

} // namespace host
