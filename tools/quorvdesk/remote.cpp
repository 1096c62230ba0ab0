/*
 * The remote view: a pixel screen of its own (the window's, when there is
 * one, holds what its own person holds open), the RFB server of
 * tools/remote, and the viewers' acts logged as the window's are.
 */
#include "remote.h"

#include "app.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#if QV_HAVE_VNC
#include <input.h>
#include <qvremote.h>
#include <screen.h>
#endif

namespace qd {

namespace {
using Clock = std::chrono::steady_clock;
/* A frame at most this often: a viewer gets what a person at the window would. */
constexpr auto kFrame = std::chrono::milliseconds(16);
} // namespace

#if QV_HAVE_VNC

bool RemoteBuilt() { return true; }

namespace {

qr::Settings SettingsOf(const Options& opt, std::string* error)
{
    qr::Settings s;
    if (opt.vnc.listen.empty())
        return s;
    qr::ParseListen(opt.vnc.listen, &s, error);
    s.passwordFile = opt.vnc.passwordFile;
    s.viewOnly = opt.vnc.viewOnly;
    s.web = opt.vnc.web;
    s.cert = opt.vnc.cert;
    s.key = opt.vnc.key;
    return s;
}

} // namespace

bool CheckRemoteOptions(const Options& opt, std::string* error)
{
    if (opt.vnc.listen.empty())
        return true;
    qr::Settings s;
    if (!qr::ParseListen(opt.vnc.listen, &s, error))
        return false;
    s = SettingsOf(opt, error);
    return qr::CheckSettings(s, error);
}

struct RemoteView::Impl {
    explicit Impl(App& a)
        : app(a), input(a.desk(), screen), viewerInput(input), server(SettingsOf(a.options(), &unused),
                                                                      [this](const std::string& line) {
                                                                          app.log().Write("remote", line);
                                                                      })
    {
    }
    App& app;
    std::string unused;
    qs::PixelScreen screen;
    qs::ScreenInput input;
    qr::ViewerInput viewerInput;
    qr::Server server;
    std::set<std::string> notes; // the drawing's notes already said
    Clock::time_point start = Clock::now();
};

RemoteView::RemoteView(App& app) : impl_(std::make_unique<Impl>(app)) {}
RemoteView::~RemoteView() = default;

bool RemoteView::Open(std::string* why)
{
    Impl& d = *impl_;
    if (!d.screen.Draw(d.app.desk(), {}, why))
        return false;
    if (!d.server.Start(d.screen.width(), d.screen.height(), why))
        return false;
    d.server.Present(d.screen, d.screen.damage());
    d.app.ui().Message("VNC viewers: " + d.server.address() + (d.app.options().vnc.web ? " (a browser: http://" + d.server.address() + "/vnc.html)" : ""), false);
    return true;
}

void RemoteView::Frame()
{
    Impl& d = *impl_;
    std::string why;
    if (!d.screen.Draw(d.app.desk(), d.input.held(), &why)) {
        d.app.ui().Message(why);
        return;
    }
    for (const std::string& note : d.screen.notes())
        if (d.notes.insert(note).second)
            d.app.ui().Message(note);
    std::vector<qs::Rect> damage = d.input.TakeDamage();
    damage.insert(damage.end(), d.screen.damage().begin(), d.screen.damage().end());
    d.server.Present(d.screen, damage);
}

int RemoteView::InputFd() const { return impl_->server.WakeFd(); }

bool RemoteView::HandleInput()
{
    Impl& d = *impl_;
    bool redraw = false;
    for (const qr::ViewerEvent& e : d.server.TakeEvents()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - d.start).count();
        d.viewerInput.Apply(e, static_cast<uint32_t>(ms));
        for (const std::string& act : d.input.TakeActs())
            d.app.ui().Note("command", "viewer " + std::to_string(e.viewer) + ": " + act);
        if (std::string note = d.input.TakeNote(); !note.empty())
            d.app.ui().Message(note);
        if (d.input.TakeRedraw()) {
            // What the act opened (a menu) is drawn before the next act meets it.
            Frame();
            redraw = true;
        }
    }
    return redraw;
}

std::string RemoteView::Summary() const
{
    const qr::Traffic t = impl_->server.traffic();
    return std::to_string(t.connects) + (t.connects == 1 ? " viewer, " : " viewers, ") + std::to_string(t.bytesSent) +
           " bytes sent in " + std::to_string(t.updatesSent) + " updates";
}

#else // without libvncserver

bool RemoteBuilt() { return false; }
bool CheckRemoteOptions(const Options& opt, std::string* error)
{
    if (opt.vnc.listen.empty())
        return true;
    *error = "--vnc: quorvdesk was built without libvncserver (Debian's libvncserver-dev)";
    return false;
}
struct RemoteView::Impl {};
RemoteView::RemoteView(App&) {}
RemoteView::~RemoteView() = default;
bool RemoteView::Open(std::string* why)
{
    *why = "quorvdesk was built without libvncserver";
    return false;
}
void RemoteView::Frame() {}
int RemoteView::InputFd() const { return -1; }
bool RemoteView::HandleInput() { return false; }
std::string RemoteView::Summary() const { return {}; }

#endif

int RunHeadless(App& app, RemoteView* remote)
{
    host::Desktop& desk = app.desk();
    unsigned long seen = desk.Changes() - 1; // the first frame at once
    bool dirty = true;
    Clock::time_point drawnAt = Clock::now() - kFrame;
    while (!app.QuitRequested()) {
        app.ReportEndings();
        if (app.ClientsDone())
            break;
        // Drain, compare, then sleep: no change is lost between the two.
        desk.DrainChanges();
        if (desk.Changes() != seen)
            dirty = true;
        if (dirty && remote && Clock::now() >= drawnAt + kFrame) {
            seen = desk.Changes(); // a change from here on comes again
            app.ui().Refresh();
            remote->Frame();
            drawnAt = Clock::now();
            dirty = false;
        }
        // The clients' ends and a quit are looked for at least each second.
        int timeout = 1000;
        if (dirty && remote)
            timeout = static_cast<int>(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(drawnAt + kFrame - Clock::now()).count(), 0, 1000));
        pollfd fds[2] = {{desk.ChangeFd(), POLLIN, 0}, {remote ? remote->InputFd() : -1, POLLIN, 0}};
        if (desk.ChangeFd() < 0)
            timeout = std::min(timeout, 16);
        poll(fds, 2, timeout);
        if (remote && (fds[1].revents & POLLIN))
            dirty |= remote->HandleInput();
    }
    const bool ended = app.ClientsDone() && !app.QuitRequested();
    app.StopClients();
    if (remote)
        app.log().Write("remote", remote->Summary());
    std::printf("quorvdesk: %s\n", ended ? "the clients have quit" : "the clients were told to quit and have");
    return 0;
}

} // namespace qd
