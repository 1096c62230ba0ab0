/*
 * The remote view as a display: the RFB server of tools/remote given each
 * frame's pixel screen and damage, and the viewers' events handed to that
 * screen's input, each act logged with the viewer that did it. Beside
 * another display it serves that display's pixel screen (the window's: the
 * viewers see what the window shows) or one of its own (the terminal's and
 * a script's draw no pixels), and a thread of its own makes the desktop's
 * change descriptor readable when a viewer's event comes, so that the other
 * display's wait ends for it.
 */
#include "remote.h"

#include "app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>

#if QV_HAVE_VNC
#include "pixeldesk.h"

#include <qvremote.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace qd {

#if QV_HAVE_VNC

namespace {

qr::Settings SettingsOf(const Options& opt)
{
    qr::Settings s;
    std::string error;
    if (opt.vnc.listen.empty() || !qr::ParseListen(opt.vnc.listen, &s, &error))
        return s;
    s.passwordFile = opt.vnc.passwordFile;
    s.viewOnly = opt.vnc.viewOnly;
    s.web = opt.vnc.web;
    s.cert = opt.vnc.cert;
    s.key = opt.vnc.key;
    return s;
}

class Remote final : public Display {
public:
    Remote(App& app, std::unique_ptr<Display> inner)
        : app_(app), inner_(std::move(inner)),
          server_(SettingsOf(app.options()), [this](const std::string& line) { app_.log().Write("remote", line); })
    {
        if (!inner_ || !inner_->Pixels())
            own_ = std::make_unique<PixelDesk>(app);
        viewerInput_ = std::make_unique<qr::ViewerInput>(Pixels()->input());
    }
    ~Remote() override
    {
        StopWatch();
        for (int fd : stop_)
            if (fd >= 0)
                close(fd);
    }

    bool Open(std::string* why)
    {
        if (pipe2(stop_, O_CLOEXEC) != 0)
            return *why = std::string("no pipe: ") + std::strerror(errno), false;
        qs::PixelScreen& screen = Pixels()->screen();
        if (!server_.Start(screen.width(), screen.height(), why))
            return false;
        const std::string where = server_.address() +
                                  (app_.options().vnc.web ? ", a browser: http://" + server_.address() + "/vnc.html" : "");
        app_.ui().Message("VNC viewers: " + where, false);
        if (!inner_) { // nothing else shows where to look
            std::printf("quorvdesk: VNC viewers: %s\n", where.c_str());
            std::fflush(stdout);
        }
        if (inner_)
            watch_ = std::thread([this] { Watch(); });
        return true;
    }

    Clock::duration Pace() const override { return inner_ ? inner_->Pace() : std::chrono::milliseconds(16); }
    std::optional<Size> ScreenSize() const override { return inner_ ? inner_->ScreenSize() : std::nullopt; }
    PixelDesk* Pixels() override { return own_ ? own_.get() : inner_->Pixels(); }

    void Present(const std::vector<Box>& damage) override
    {
        if (inner_)
            inner_->Present(own_ ? std::vector<Box>{} : damage);
        std::vector<qs::Rect> rects;
        rects.reserve(damage.size());
        for (const Box& b : damage)
            rects.push_back({b.x, b.y, b.width, b.height});
        server_.Present(Pixels()->screen(), rects);
    }

    Woke Wait(const Waiting& w) override
    {
        if (TakeViewers())
            return Woke::kInput;
        if (inner_) {
            const Woke woke = inner_->Wait(w);
            return TakeViewers() && woke != Woke::kGone ? Woke::kInput : woke;
        }
        pollfd fds[2] = {{w.changes ? w.changeFd : -1, POLLIN, 0}, {server_.WakeFd(), POLLIN, 0}};
        int timeout = w.TimeoutMs();
        if (w.changes && w.changeFd < 0)
            timeout = timeout < 0 ? Waiting::kPollMs : std::min(timeout, Waiting::kPollMs);
        const int r = poll(fds, 2, timeout);
        if (r > 0 && (fds[1].revents & POLLIN) && TakeViewers())
            return Woke::kInput;
        return r == 0 ? Woke::kTime : Woke::kChanged; // a change, or a signal (a quit)
    }

    bool EndsWithClients() const override { return inner_ ? inner_->EndsWithClients() : true; }
    void Close() override
    {
        StopWatch();
        if (inner_)
            inner_->Close();
        const qr::Traffic t = server_.traffic();
        app_.log().Write("remote", std::to_string(t.connects) + (t.connects == 1 ? " viewer, " : " viewers, ") +
                                       std::to_string(t.bytesSent) + " bytes sent in " + std::to_string(t.updatesSent) +
                                       " updates");
    }
    void Ended(bool quitByThemselves) override
    {
        if (inner_)
            inner_->Ended(quitByThemselves);
        else
            Display::Ended(quitByThemselves);
    }
    int Status() const override { return inner_ ? inner_->Status() : 0; }

private:
    /* The viewers' events since the last look, given to the screen's input;
     * true when there were any. */
    bool TakeViewers()
    {
        std::vector<qr::ViewerEvent> events = server_.TakeEvents();
        {
            std::lock_guard<std::mutex> g(m_);
            ++taken_;
        }
        cv_.notify_all();
        if (events.empty())
            return false;
        qs::ScreenInput& input = Pixels()->input();
        for (const qr::ViewerEvent& e : events) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
            viewerInput_->Apply(e, static_cast<uint32_t>(ms));
            for (const std::string& act : input.TakeActs())
                app_.ui().Note("command", "viewer " + std::to_string(e.viewer) + ": " + act);
            if (std::string note = input.TakeNote(); !note.empty())
                app_.ui().Message(note);
        }
        return true;
    }

    /* Beside another display: a viewer's event makes the desktop's change
     * descriptor readable, once, until the loop has taken what came. */
    void Watch()
    {
        for (;;) {
            pollfd fds[2] = {{server_.WakeFd(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            std::unique_lock<std::mutex> g(m_);
            const unsigned long seen = taken_;
            app_.desk().Changed();
            // Bounded: a loop that drew a frame and found nothing still looks again.
            cv_.wait_for(g, std::chrono::milliseconds(100), [&] { return taken_ != seen || stopping_; });
            if (stopping_)
                return;
        }
    }
    void StopWatch()
    {
        if (!watch_.joinable())
            return;
        {
            std::lock_guard<std::mutex> g(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        if (write(stop_[1], "x", 1) < 0) {
        }
        watch_.join();
    }

    App& app_;
    std::unique_ptr<Display> inner_;
    std::unique_ptr<PixelDesk> own_;
    qr::Server server_;
    std::unique_ptr<qr::ViewerInput> viewerInput_;
    Clock::time_point start_ = Clock::now();
    std::thread watch_;
    std::mutex m_;
    std::condition_variable cv_;
    unsigned long taken_ = 0;
    bool stopping_ = false;
    int stop_[2] = {-1, -1}; // wakes the watch to end
};

} // namespace

bool CheckRemoteOptions(const Options& opt, std::string* error)
{
    if (opt.vnc.listen.empty())
        return true;
    qr::Settings s;
    if (!qr::ParseListen(opt.vnc.listen, &s, error))
        return false;
    return qr::CheckSettings(SettingsOf(opt), error);
}

std::unique_ptr<Display> RemoteDisplay(App& app, std::unique_ptr<Display> inner, std::string* why)
{
    auto remote = std::make_unique<Remote>(app, std::move(inner));
    if (!remote->Open(why))
        return nullptr;
    return remote;
}

#else // without libvncserver

bool CheckRemoteOptions(const Options& opt, std::string* error)
{
    if (opt.vnc.listen.empty())
        return true;
    *error = "--vnc: quorvdesk was built without libvncserver (Debian's libvncserver-dev) or cairo";
    return false;
}

std::unique_ptr<Display> RemoteDisplay(App&, std::unique_ptr<Display>, std::string* why)
{
    *why = "quorvdesk was built without libvncserver";
    return nullptr;
}

#endif

} // namespace qd
