#include "Desktop.h"

#include "../system/host.h"
#include "../toolkit/Object.h"
#include "../toolkit/window.h"

#include <algorithm>
#include <cstring>

namespace host {

/* The screen as programs see it, in the shared arena so that its font can be
 * copied and referred to like any of the system's structures. */
struct Desktop::ScreenMem {
    struct Screen screen;
    struct TextAttr font;
    char fontName[256];
    char title[128];
};

Desktop& Desktop::Of(System& sys) { return *sys.priv().desktop; }

Desktop::Desktop(System& sys) : sys_(sys)
{
    screen_ = static_cast<ScreenMem*>(SysAlloc(sys_, sizeof(ScreenMem), true));
    SetScreen(ScreenSpec{});
}

Desktop::~Desktop()
{
    {
        std::lock_guard<std::recursive_mutex> g(m_);
        closing_ = true;
    }
    reqCv_.notify_all();
    SysFree(sys_, screen_);
}

int Desktop::ShowRequester(const RequesterView& v)
{
    std::unique_lock<std::recursive_mutex> g(m_);
    // One requester at a time on this desktop: a second waits its turn.
    reqCv_.wait(g, [&] { return !request_ || closing_; });
    if (closing_)
        return 0;
    request_ = v;
    answer_.reset();
    sys_.counts().Add("Requesters", 1);
    reqCv_.notify_all();
    reqCv_.wait(g, [&] { return answer_.has_value() || closing_; });
    int a = answer_.value_or(0);
    request_.reset();
    answer_.reset();
    sys_.counts().Add("Requesters", -1);
    reqCv_.notify_all();
    return a;
}

std::optional<RequesterView> Desktop::Requester() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (answer_)
        return std::nullopt; // answered, going away
    return request_;
}

bool Desktop::AnswerRequester(int button)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!request_ || answer_)
        return false;
    answer_ = button;
    reqCv_.notify_all();
    return true;
}

bool Desktop::WaitForRequester(int timeoutMs) const
{
    std::unique_lock<std::recursive_mutex> g(m_);
    return reqCv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return request_ && !answer_; });
}

void Desktop::SetScreen(const ScreenSpec& spec)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    spec_ = spec;
    struct Screen& s = screen_->screen;
    std::snprintf(screen_->fontName, sizeof screen_->fontName, "%s", spec.fontName.c_str());
    std::snprintf(screen_->title, sizeof screen_->title, "%s", spec.title.c_str());
    screen_->font.ta_Name = screen_->fontName;
    screen_->font.ta_YSize = static_cast<uint16>(spec.fontSize);
    screen_->font.ta_Style = FS_NORMAL;
    screen_->font.ta_Flags = FPF_DISKFONT;
    s.Width = static_cast<int16>(spec.width);
    s.Height = static_cast<int16>(spec.height);
    s.Title = screen_->title;
    s.DefaultTitle = screen_->title;
    s.BarHeight = static_cast<int8>(spec.fontSize + 3);
    s.Font = &screen_->font;
    s.MouseX = static_cast<int16>(mouseX_);
    s.MouseY = static_cast<int16>(mouseY_);
}

void Desktop::RemoveScreen()
{
    std::lock_guard<std::recursive_mutex> g(m_);
    spec_.reset();
}

bool Desktop::HasScreen() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    return spec_.has_value();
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
    if (!spec_)
        return nullptr;
    ++screenLocks_;
    sys_.counts().Add("ScreenLocks", 1);
    return &screen_->screen;
}

void Desktop::UnlockScreen(struct Screen* s)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (s != &screen_->screen || screenLocks_ == 0)
        return;
    --screenLocks_;
    sys_.counts().Add("ScreenLocks", -1);
}

void Desktop::WindowOpened(WindowObject* w)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
    windows_.insert(windows_.begin(), w);
    sys_.counts().Add("Windows", 1);
}

void Desktop::WindowClosed(WindowObject* w)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = std::find(windows_.begin(), windows_.end(), w);
    if (it == windows_.end())
        return;
    windows_.erase(it);
    if (active_ == w)
        active_ = windows_.empty() ? nullptr : windows_.front();
    sys_.counts().Add("Windows", -1);
}

void Desktop::ToFront(WindowObject* w)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = std::find(windows_.begin(), windows_.end(), w);
    if (it != windows_.end())
        std::rotate(windows_.begin(), it, it + 1);
}

void Desktop::Activate(WindowObject* w)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (std::find(windows_.begin(), windows_.end(), w) != windows_.end())
        active_ = w;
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
    for (auto& v : Windows())
        if (v.title == title)
            return v;
    return std::nullopt;
}

std::string Desktop::ScreenTitleBar() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (!spec_)
        return {};
    if (active_) {
        std::string t = active_->View().screenTitle;
        if (!t.empty())
            return t;
    }
    return spec_->title;
}

std::vector<AppIconView> Desktop::AppIcons() const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    std::vector<AppIconView> out;
    for (const auto& e : appIcons_)
        out.push_back({e->text, e->id});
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

void* Desktop::AddAppIcon(AppEntry e)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    appIcons_.push_back(std::make_unique<AppEntry>(std::move(e)));
    sys_.counts().Add("AppIcons", 1);
    return appIcons_.back().get();
}

bool Desktop::RemoveAppIcon(void* handle)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = std::find_if(appIcons_.begin(), appIcons_.end(), [&](const auto& p) { return p.get() == handle; });
    if (it == appIcons_.end())
        return false;
    appIcons_.erase(it);
    sys_.counts().Add("AppIcons", -1);
    return true;
}

void* Desktop::AddToolsItem(AppEntry e)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    toolsItems_.push_back(std::make_unique<AppEntry>(std::move(e)));
    sys_.counts().Add("ToolsMenuItems", 1);
    return toolsItems_.back().get();
}

bool Desktop::RemoveToolsItem(void* handle)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    auto it = std::find_if(toolsItems_.begin(), toolsItems_.end(), [&](const auto& p) { return p.get() == handle; });
    if (it == toolsItems_.end())
        return false;
    toolsItems_.erase(it);
    sys_.counts().Add("ToolsMenuItems", -1);
    return true;
}

bool Desktop::SendAppMessage(const std::vector<std::unique_ptr<AppEntry>>& entries, std::string_view text,
                             uint16 type)
{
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
    if (!sys_.priv().ports.count(port)) {
        exec->FreeVec(msg);
        return false;
    }
    exec->PutMsg(port, &msg->am_Message);
    return true;
}

bool Desktop::OpenAppIcon(std::string_view title) { return SendAppMessage(appIcons_, title, AMTYPE_APPICON); }

bool Desktop::PickToolsItem(std::string_view text) { return SendAppMessage(toolsItems_, text, AMTYPE_APPMENUITEM); }

void Desktop::ObjectCreated(void* obj, const char* className)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    objects_.insert(obj);
    sys_.counts().Add(std::string("Object:") + className, 1);
}

void Desktop::ObjectDisposed(void* obj, const char* className)
{
    std::lock_guard<std::recursive_mutex> g(m_);
    if (objects_.erase(obj))
        sys_.counts().Add(std::string("Object:") + className, -1);
}

bool Desktop::IsObject(const void* obj) const
{
    std::lock_guard<std::recursive_mutex> g(m_);
    return objects_.count(obj) != 0;
}

} // namespace host
