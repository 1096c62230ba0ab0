/*
 * The RFB server. libvncserver keeps the viewers, their threads and their
 * encodings; this file listens itself, so that one port serves both the
 * viewers (plain RFB, or RFB over libvncserver's WebSocket, TLS included)
 * and the browser page's files: a connection that opens with an HTTP GET
 * that is not a WebSocket upgrade is answered with a file of the page's
 * directory, every other one is handed to libvncserver as it came (only
 * peeked at). libvncserver's own web server cannot share the RFB port.
 *
 * The frame buffer holds the screen's own 0x00RRGGBB words, the padding
 * byte opaque: a viewer that asks for that format (most do) is sent the
 * bytes as they are, and one that keeps a fourth channel reads it as alpha.
 */
#include "qvremote.h"

#include <screen.h>

#include <rfb/rfb.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace qr {

namespace {

/* libvncserver's log is one for the process: its errors go to every
 * server's log, its chatter (each encoding it chose) nowhere. */
std::mutex logsMutex;
std::set<Server::Impl*> servers;
void QuietLog(const char*, ...) {}
void ErrorLog(const char* format, ...);

uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

/* The screen's format: red in the third byte, blue in the first. */
void ScreenFormat(rfbScreenInfoPtr s)
{
    s->serverFormat.redShift = 16;
    s->serverFormat.greenShift = 8;
    s->serverFormat.blueShift = 0;
}

using Clock = std::chrono::steady_clock;

const char* ContentType(const fs::path& p)
{
    const std::string e = p.extension().string();
    if (e == ".html")
        return "text/html; charset=utf-8";
    if (e == ".js")
        return "application/javascript"; // module scripts need it
    if (e == ".css")
        return "text/css";
    if (e == ".svg")
        return "image/svg+xml";
    if (e == ".png")
        return "image/png";
    if (e == ".ico")
        return "image/x-icon";
    if (e == ".json")
        return "application/json";
    if (e == ".oga" || e == ".ogg")
        return "audio/ogg";
    if (e == ".mp3")
        return "audio/mpeg";
    return "application/octet-stream";
}

bool SendAll(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        ssize_t k = send(fd, data, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        data += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

struct Server::Impl {
    Settings settings;
    LogFn log;
    rfbScreenInfoPtr rfb = nullptr;
    std::vector<uint32_t> frame;                 // what the viewers are sent
    std::vector<uint32_t> next;                  // the screen's pixels where this frame changed it
    std::deque<std::vector<uint32_t>> oldFrames; // a viewer's thread may still read one after a resize
    int width = 0, height = 0;
    bool filled = false; // the first frame is copied whole, whatever its damage
    std::string desktopName = "quorvdesk", certFile, keyFile;
    std::string password;
    char* passwords[2] = {nullptr, nullptr};

    std::vector<int> listenFds;
    int stopPipe[2] = {-1, -1};
    int wakePipe[2] = {-1, -1};
    int boundPort = 0;
    std::thread acceptThread;
    std::mutex connMutex; // the connections' threads, and rfbNewClient one at a time
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections;
    std::atomic<bool> stopping{false};

    std::mutex eventsMutex;
    std::vector<ViewerEvent> events;

    std::atomic<int> nextViewer{1}, viewers{0}, connects{0};
    std::atomic<long long> bytesOfGone{0}, updatesOfGone{0}, rectsMarked{0};

    struct Viewer {
        Impl* impl;
        int id;
        Clock::time_point since;
    };

    void Say(const std::string& line)
    {
        if (log)
            log(line);
    }

    bool Listen(std::string* why)
    {
        in_addr v4{};
        in6_addr v6{};
        const bool isV4 = inet_pton(AF_INET, settings.address.c_str(), &v4) == 1;
        if (!isV4 && inet_pton(AF_INET6, settings.address.c_str(), &v6) != 1)
            return *why = "not a numeric address: " + settings.address, false;
        int fd = socket(isV4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return *why = std::string("no socket: ") + std::strerror(errno), false;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        int rc;
        if (isV4) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(settings.port));
            a.sin_addr = v4;
            rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(settings.port));
            a.sin6_addr = v6;
            rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        if (rc != 0 || listen(fd, 16) != 0) {
            *why = "cannot listen on " + Where(settings.port) + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
        boundPort = ntohs(ss.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                                  : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
        listenFds.push_back(fd);
        return true;
    }

    std::string Where(int port) const
    {
        const bool v6 = settings.address.find(':') != std::string::npos;
        return (v6 ? "[" + settings.address + "]" : settings.address) + ":" + std::to_string(port);
    }

    void AcceptLoop()
    {
        ourThread = true;
        for (;;) {
            std::vector<pollfd> fds;
            fds.push_back({stopPipe[0], POLLIN, 0});
            for (int fd : listenFds)
                fds.push_back({fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[0].revents || stopping)
                return;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                int c = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    continue;
                JoinEnded(); // those that left meanwhile, so that they do not pile up

                if (!settings.web) {
                    Hand(c);
                    continue;
                }
                // Which kind it is shows only in what it sends first: found on a thread of its own.
                std::lock_guard<std::mutex> g(connMutex);
                for (auto it = connections.begin(); it != connections.end();)
                    if (*it->done) {
                        it->thread.join();
                        it = connections.erase(it);
                    } else {
                        ++it;
                    }
                if (connections.size() >= 32) {
                    close(c); // more page requests at once than a browser makes
                    continue;
                }
                auto done = std::make_shared<std::atomic<bool>>(false);
                connections.push_back({std::thread([this, c, done] {
                                           ourThread = true;
                                           Sort(c);
                                           *done = true;
                                       }),
                                       done});
            }
        }
    }

    /* A viewer's connection to libvncserver, which runs it on threads of its own. */
    void Hand(int fd)
    {
        std::lock_guard<std::mutex> g(newClientMutex);
        if (stopping) {
            close(fd);
            return;
        }
        rfbClientPtr cl = rfbNewClient(rfb, fd);
        if (cl && !cl->onHold)
            rfbStartOnHoldClient(cl);
    }
    std::mutex newClientMutex;

    /* A connection on the page's port: an HTTP GET of a file, or a viewer
     * (plain RFB sends nothing first; a WebSocket opens with an upgrade;
     * TLS with its hello). */
    void Sort(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            Hand(fd); // a viewer waiting for the server's greeting
            return;
        }
        char buf[8192];
        std::string head;
        const auto end = Clock::now() + std::chrono::seconds(3);
        for (;;) {
            ssize_t n = recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT);
            if (n == 0) {
                close(fd);
                return;
            }
            if (n > 0)
                head.assign(buf, static_cast<std::size_t>(n));
            if (head.size() >= 4 && head.compare(0, 4, "GET ") != 0)
                break; // not a request of a page
            if (head.find("\r\n\r\n") != std::string::npos || head.size() >= sizeof buf || Clock::now() > end ||
                stopping)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (head.compare(0, 4, "GET ") != 0 || Lower(head).find("upgrade: websocket") != std::string::npos) {
            Hand(fd);
            return;
        }
        // The request read off the socket, then the file.
        const std::size_t headEnd = head.find("\r\n\r\n");
        std::size_t left = headEnd == std::string::npos ? head.size() : headEnd + 4;
        while (left > 0) {
            ssize_t n = recv(fd, buf, std::min(left, sizeof buf), 0);
            if (n <= 0)
                break;
            left -= static_cast<std::size_t>(n);
        }
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        ServeFile(fd, head.substr(4, head.find(' ', 4) - 4));
        close(fd);
    }

    /* A file of the page's directory, and nothing outside it. */
    void ServeFile(int fd, std::string target)
    {
        target = target.substr(0, target.find_first_of("?#"));
        if (target == "/")
            target = "/vnc.html";
        auto answer = [&](const char* status, const std::string& type, const std::string& body) {
            std::string h = std::string("HTTP/1.0 ") + status + "\r\nContent-Type: " + type +
                            "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\nCache-Control: no-cache\r\n\r\n";
            SendAll(fd, h.data(), h.size()) && SendAll(fd, body.data(), body.size());
        };
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(settings.webDir, ec);
        // Resolved first ("..", links), then held to the directory.
        fs::path file = target.empty() || target[0] != '/' ? fs::path() : fs::weakly_canonical(root / target.substr(1), ec);
        const std::string r = root.string() + "/";
        if (file.empty() || file.string().compare(0, r.size(), r) != 0 || !fs::is_regular_file(file, ec)) {
            answer("404 Not Found", "text/plain", "not found\n");
            return;
        }
        std::ifstream in(file, std::ios::binary);
        std::ostringstream body;
        body << in.rdbuf();
        answer("200 OK", ContentType(file), body.str());
    }

    /* A damaged box split into bands of rows: those that show rows from
     * elsewhere in the box as the viewer has them, moved up or down by dy
     * (the same for the whole band), from the box's left edge over at least
     * half its width (a pane's rows, beside a scroller whose knob moved),
     * and those that are new (dy 0); rows the viewer already has where they
     * are are left out. Each row is tried at the shift found last, then at
     * each up to 64 rows, the nearest first. */
    struct Band {
        int x0, y0, x1, y1, dy;
    };
    std::vector<Band> Moved(int x0, int y0, int x1, int y1) const
    {
        const int n = x1 - x0;
        auto newRow = [&](int y) { return next.data() + static_cast<std::size_t>(y) * width + x0; };
        auto oldRow = [&](int y) { return frame.data() + static_cast<std::size_t>(y) * width + x0; };
        // The pixels from the left that row y shows of the old row y - dy.
        auto prefix = [&](int y, int dy, int most) {
            if (y - dy < y0 || y - dy >= y1)
                return 0;
            const uint32_t *a = newRow(y), *b = oldRow(y - dy);
            int k = 0;
            while (k < most && a[k] == b[k])
                ++k;
            return k;
        };
        auto same = [&](int y, int dy, int len) {
            return y - dy >= y0 && y - dy < y1 && std::memcmp(newRow(y), oldRow(y - dy), len * 4u) == 0;
        };
        auto unchanged = [&](int y) { return same(y, 0, n); };
        const int most = std::min(64, y1 - y0 - 1), least = std::max(1, n / 2);
        int last = 0; // the shift found last: rows of one scrolled pane share it
        auto shiftOf = [&](int y, int* len) { // 0 when the row is not elsewhere in the box
            if (last && same(y, last, std::min(n, 8)) && (*len = prefix(y, last, n)) >= least)
                return last;
            for (int k = 1; k <= most; ++k)
                for (int cand : {-k, k})
                    if (same(y, cand, std::min(n, 8)) && (*len = prefix(y, cand, n)) >= least)
                        return cand;
            return 0;
        };
        std::vector<Band> out;
        auto add = [&](int bx0, int by0, int bx1, int by1, int dy) {
            for (Band& b : out)
                if (b.dy == dy && b.x0 == bx0 && b.x1 == bx1 && b.y1 == by0) {
                    b.y1 = by1;
                    return;
                }
            out.push_back({bx0, by0, bx1, by1, dy});
        };
        int y = y0;
        while (y < y1) {
            int end = y + 1, len = 0, dy = 0;
            if (unchanged(y)) {
                while (end < y1 && unchanged(end))
                    ++end; // the viewer has these
            } else if ((dy = shiftOf(y, &len)) != 0) {
                last = dy;
                while (end < y1 && same(end, dy, len))
                    ++end;
                if (end - y < 3) {
                    add(x0, y, x1, end, 0); // a copy's header costs what a row or two of pixels do
                } else {
                    add(x0, y, x0 + len, end, dy);
                    if (len < n)
                        add(x0 + len, y, x1, end, 0);
                }
            } else {
                int ignored = 0;
                while (end < y1 && !unchanged(end) && !shiftOf(end, &ignored))
                    ++end;
                add(x0, y, x1, end, 0);
            }
            y = end;
        }
        return out;
    }

    static Impl* Of(rfbClientPtr cl) { return static_cast<Impl*>(cl->screen->screenData); }

    void Push(const ViewerEvent& e)
    {
        std::lock_guard<std::mutex> g(eventsMutex);
        const bool wasEmpty = events.empty();
        // A pointer moved with the same buttons replaces its last move: a
        // viewer's motion never piles up behind a busy frame.
        if (!events.empty() && e.kind == ViewerEvent::kPointer && events.back().kind == ViewerEvent::kPointer &&
            events.back().viewer == e.viewer && events.back().buttons == e.buttons)
            events.back() = e;
        else
            events.push_back(e);
        if (wasEmpty && write(wakePipe[1], "x", 1) < 0) {
        }
    }

    static int ViewerId(rfbClientPtr cl) { return cl->clientData ? static_cast<Viewer*>(cl->clientData)->id : 0; }

    static void OnPointer(int buttons, int x, int y, rfbClientPtr cl)
    {
        Impl* d = Of(cl);
        if (d->settings.viewOnly)
            return;
        ViewerEvent e;
        e.kind = ViewerEvent::kPointer;
        e.viewer = ViewerId(cl);
        e.x = x, e.y = y, e.buttons = buttons;
        d->Push(e);
    }

    static void OnKey(rfbBool down, rfbKeySym keysym, rfbClientPtr cl)
    {
        Impl* d = Of(cl);
        if (d->settings.viewOnly)
            return;
        ViewerEvent e;
        e.kind = ViewerEvent::kKey;
        e.viewer = ViewerId(cl);
        e.keysym = keysym;
        e.down = down;
        d->Push(e);
    }

    static void OnCutText(char*, int, rfbClientPtr) {} // the viewer's clipboard is not the platform's

    static enum rfbNewClientAction OnNewClient(rfbClientPtr cl)
    {
        Impl* d = Of(cl);
        auto* v = new Viewer{d, d->nextViewer++, Clock::now()};
        cl->clientData = v;
        cl->clientGoneHook = OnGone;
        ++d->viewers;
        ++d->connects;
        d->Say("viewer " + std::to_string(v->id) + " connected from " + std::string(cl->host ? cl->host : "?") +
               (d->settings.viewOnly ? " (view only)" : ""));
        return RFB_CLIENT_ACCEPT;
    }

    /* Called on the viewer's own thread as it ends (on ours only for one
     * that never got one): that thread is noted, to be joined. */
    static void OnGone(rfbClientPtr cl)
    {
        auto* v = static_cast<Viewer*>(cl->clientData);
        if (!v)
            return;
        Impl* d = v->impl;
        const long long bytes = rfbStatGetSentBytes(cl);
        d->bytesOfGone += bytes;
        d->updatesOfGone += rfbStatGetMessageCountSent(cl, rfbFramebufferUpdate);
        const double s = std::chrono::duration<double>(Clock::now() - v->since).count();
        char secs[32];
        std::snprintf(secs, sizeof secs, "%.1f", s);
        d->Say("viewer " + std::to_string(v->id) + " left after " + secs + " s, " + std::to_string(bytes) +
               " bytes sent to it");
        cl->clientData = nullptr;
        delete v;
        std::lock_guard<std::mutex> g(d->goneMutex);
        if (!ourThread)
            d->ended.push_back(pthread_self());
        --d->viewers; // the last this thread does with the server
    }
    std::mutex goneMutex;
    std::vector<pthread_t> ended; // viewers' threads that have ended, or are about to
    void JoinEnded()
    {
        std::vector<pthread_t> done;
        {
            std::lock_guard<std::mutex> g(goneMutex);
            done.swap(ended);
        }
        for (pthread_t t : done)
            pthread_join(t, nullptr);
    }
    static thread_local bool ourThread;
};

thread_local bool Server::Impl::ourThread = false;

namespace {

void ErrorLog(const char* format, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    std::lock_guard<std::mutex> g(logsMutex);
    for (Server::Impl* d : servers)
        d->Say("libvncserver: " + s);
}

} // namespace

Server::Server(Settings settings, LogFn log) : impl_(std::make_unique<Impl>())
{
    impl_->settings = std::move(settings);
    impl_->log = std::move(log);
}

Server::~Server()
{
    Impl& d = *impl_;
    d.stopping = true;
    if (d.acceptThread.joinable()) {
        if (write(d.stopPipe[1], "x", 1) < 0) {
        }
        d.acceptThread.join();
    }
    {
        std::lock_guard<std::mutex> g(d.connMutex);
        for (auto& c : d.connections)
            c.thread.join();
        d.connections.clear();
    }
    if (d.rfb) {
        // Each viewer's threads end it themselves once its socket is shut:
        // libvncserver's shutdown would end a viewer with threads twice.
        rfbClientIteratorPtr it = rfbGetClientIterator(d.rfb);
        while (rfbClientPtr cl = rfbClientIteratorNext(it))
            if (cl->sock != RFB_INVALID_SOCKET)
                shutdown(cl->sock, SHUT_RDWR);
        rfbReleaseClientIterator(it);
        auto left = [&] {
            std::lock_guard<std::mutex> g(d.goneMutex);
            return d.viewers.load();
        };
        for (int i = 0; i < 500 && left() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d.JoinEnded();
        rfbShutdownServer(d.rfb, TRUE);
        rfbScreenCleanup(d.rfb);
    }
    {
        std::lock_guard<std::mutex> g(logsMutex);
        servers.erase(&d);
    }
    for (int fd : d.listenFds)
        close(fd);
    for (int* p : {d.stopPipe, d.wakePipe})
        for (int i : {0, 1})
            if (p[i] >= 0)
                close(p[i]);
}

bool Server::Start(int width, int height, std::string* why)
{
    Impl& d = *impl_;
    if (!CheckSettings(d.settings, why))
        return false;
    if (!d.settings.passwordFile.empty() && !ReadPassword(d.settings.passwordFile, &d.password, why))
        return false;
    if (pipe2(d.stopPipe, O_CLOEXEC) != 0 || pipe2(d.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return *why = std::string("no pipe: ") + std::strerror(errno), false;
    if (!d.Listen(why))
        return false;
    {
        std::lock_guard<std::mutex> g(logsMutex);
        servers.insert(&d);
        rfbLog = QuietLog;
        rfbErr = ErrorLog;
    }
    d.width = std::max(1, width), d.height = std::max(1, height);
    d.frame.assign(static_cast<std::size_t>(d.width) * d.height, 0);
    rfbScreenInfoPtr s = rfbGetScreen(nullptr, nullptr, d.width, d.height, 8, 3, 4);
    if (!s)
        return *why = "libvncserver made no screen", false;
    d.rfb = s;
    s->frameBuffer = reinterpret_cast<char*>(d.frame.data());
    ScreenFormat(s);
    s->desktopName = d.desktopName.c_str();
    s->screenData = &d;
    s->alwaysShared = TRUE; // several viewers at once, none pushing another out
    s->ptrAddEvent = Impl::OnPointer;
    s->kbdAddEvent = Impl::OnKey;
    s->setXCutText = Impl::OnCutText;
    s->newClientHook = Impl::OnNewClient;
    // A pointer of one clear pixel: a viewer shows its own, and what one
    // that asks the server to draw it is sent stays the screen's picture.
    // (libvncserver needs a cursor to move with copies.)
    static char clear[] = " ";
    s->cursor = rfbMakeXCursor(1, 1, clear, clear);
    if (!d.password.empty()) {
        if (d.password.size() > 8)
            d.Say("the password is longer than the 8 characters VNC authentication compares: only those count");
        d.passwords[0] = d.password.data();
        s->authPasswdData = d.passwords;
        s->passwordCheck = rfbCheckPasswordByList;
    }
    if (!d.settings.cert.empty()) {
        d.certFile = d.settings.cert.string();
        d.keyFile = d.settings.key.string();
        s->sslcertfile = d.certFile.data();
        s->sslkeyfile = d.keyFile.data();
    }
    // libvncserver listens on nothing itself: the connections come from AcceptLoop.
    s->socketState = RFB_SOCKET_READY;
    rfbInitServer(s);
    rfbRunEventLoop(s, -1, TRUE);
    d.acceptThread = std::thread([&d] { d.AcceptLoop(); });
    d.Say("serving the screen to VNC viewers on " + d.Where(d.boundPort) +
          (d.password.empty() ? "" : ", with a password") + (d.settings.viewOnly ? ", view only" : "") +
          (d.settings.web ? ", the browser page at http://" + d.Where(d.boundPort) + "/vnc.html" : ""));
    return true;
}

void Server::Present(const qs::PixelScreen& screen, const std::vector<qs::Rect>& damage)
{
    Impl& d = *impl_;
    if (!d.rfb)
        return;
    const int w = screen.width(), h = screen.height();
    if (w <= 0 || h <= 0)
        return;
    if (w != d.width || h != d.height) {
        // A buffer of the new size; the old one kept a while, as a viewer's
        // thread may be sending from it still.
        d.oldFrames.push_back(std::move(d.frame));
        if (d.oldFrames.size() > 8)
            d.oldFrames.pop_front();
        d.frame.assign(static_cast<std::size_t>(w) * h, 0);
        d.width = w, d.height = h;
        rfbNewFramebuffer(d.rfb, reinterpret_cast<char*>(d.frame.data()), w, h, 8, 3, 4);
        // It sets its own default format again: the screen's back.
        ScreenFormat(d.rfb);
        d.filled = false;
    }
    if (!d.filled) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                d.frame[static_cast<std::size_t>(y) * w + x] = Opaque(screen.At(x, y));
        d.filled = true;
        rfbMarkRectAsModified(d.rfb, 0, 0, w, h);
        ++d.rectsMarked;
        return;
    }
    // What moved is sent as a copy of what the viewer has (a pane's rows
    // scrolled by whole rows): found against the frame as it was, before
    // any of this frame's pixels are copied in.
    std::vector<qs::Rect> boxes;
    long long area = 0;
    for (const qs::Rect& r : damage) {
        const int x0 = std::max(0, r.x), x1 = std::min(w, r.x + r.width);
        const int y0 = std::max(0, r.y), y1 = std::min(h, r.y + r.height);
        if (x0 < x1 && y0 < y1) {
            boxes.push_back({x0, y0, x1 - x0, y1 - y0});
            area += static_cast<long long>(x1 - x0) * (y1 - y0);
        }
    }
    if (boxes.empty())
        return;
    // The screen's new pixels where it changed, opaque as the frame's: the
    // whole surface at once when much changed (rows copied), else pixel by pixel.
    d.next.resize(d.frame.size());
    const bool whole = area * 16 > static_cast<long long>(w) * h;
    if (whole)
        screen.CopyPixels(reinterpret_cast<uint8_t*>(d.next.data()), w * 4);
    for (const qs::Rect& b : boxes)
        for (int y = b.y; y < b.y + b.height; ++y) {
            uint32_t* row = d.next.data() + static_cast<std::size_t>(y) * w;
            if (whole)
                for (int x = b.x; x < b.x + b.width; ++x)
                    row[x] = Opaque(row[x]);
            else
                for (int x = b.x; x < b.x + b.width; ++x)
                    row[x] = Opaque(screen.At(x, y));
        }
    std::vector<Impl::Band> bands;
    for (const qs::Rect& b : boxes)
        for (const Impl::Band& band : d.Moved(b.x, b.y, b.x + b.width, b.y + b.height))
            bands.push_back(band);
    // A viewer is sent one copy's offset at a time (libvncserver sends the
    // copies of another offset as pixels): the one that moves the most.
    std::map<int, long long> moved;
    for (const Impl::Band& b : bands)
        if (b.dy)
            moved[b.dy] += static_cast<long long>(b.x1 - b.x0) * (b.y1 - b.y0);
    int best = 0;
    for (const auto& [dy, area] : moved)
        if (!best || area > moved[best])
            best = dy;
    for (Impl::Band& b : bands)
        if (b.dy != best)
            b.dy = 0;
    for (const Impl::Band& b : bands)
        for (int y = b.y0; y < b.y1; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * w + b.x0;
            std::memcpy(d.frame.data() + at, d.next.data() + at, static_cast<std::size_t>(b.x1 - b.x0) * 4);
        }
    for (const Impl::Band& b : bands) {
        if (b.dy)
            rfbScheduleCopyRect(d.rfb, b.x0, b.y0, b.x1, b.y1, 0, b.dy);
        else
            rfbMarkRectAsModified(d.rfb, b.x0, b.y0, b.x1, b.y1);
        ++d.rectsMarked;
    }
}

void Server::PresentWhole(const qs::PixelScreen& screen)
{
    impl_->filled = false;
    Present(screen, {});
}

int Server::WakeFd() const { return impl_->wakePipe[0]; }

std::vector<ViewerEvent> Server::TakeEvents()
{
    Impl& d = *impl_;
    std::lock_guard<std::mutex> g(d.eventsMutex);
    char buf[64];
    while (d.wakePipe[0] >= 0 && read(d.wakePipe[0], buf, sizeof buf) > 0) {
    }
    return std::exchange(d.events, {});
}

int Server::port() const { return impl_->boundPort; }
std::string Server::address() const { return impl_->Where(impl_->boundPort); }

Traffic Server::traffic() const
{
    const Impl& d = *impl_;
    Traffic t;
    t.bytesSent = d.bytesOfGone;
    t.updatesSent = d.updatesOfGone;
    if (d.rfb) {
        rfbClientIteratorPtr it = rfbGetClientIterator(d.rfb);
        while (rfbClientPtr cl = rfbClientIteratorNext(it)) {
            t.bytesSent += rfbStatGetSentBytes(cl);
            t.updatesSent += rfbStatGetMessageCountSent(cl, rfbFramebufferUpdate);
        }
        rfbReleaseClientIterator(it);
    }
    t.rectsMarked = d.rectsMarked;
    t.viewers = d.viewers;
    t.connects = d.connects;
    return t;
}

} // namespace qr
