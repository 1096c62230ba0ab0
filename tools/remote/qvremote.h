#ifndef QVREMOTE_REMOTE_H
#define QVREMOTE_REMOTE_H
/*
 * The pixel screen served to VNC viewers (RFB, libvncserver): each frame's
 * damage rectangles become framebuffer updates, and what the viewers do with
 * their pointer and keys comes back as events that a ViewerInput hands to
 * the screen's input, as the window's mouse and keys are.
 *
 * The desktop's thread only copies the damaged pixels into the server's
 * frame buffer and marks them modified: each viewer has its own threads
 * (libvncserver's), which send what is modified once the viewer asks for
 * it. A viewer that stops reading holds only its own thread; what changes
 * meanwhile is merged into its modified region, never queued, and it is
 * dropped when its socket stays full past libvncserver's client wait.
 *
 * Safe by default: the server listens on 127.0.0.1 unless told otherwise,
 * and any other address needs a password file only its owner can read.
 */
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qs {
class PixelScreen;
class ScreenInput;
struct Rect;
} // namespace qs

namespace qr {

/* What the options ask of the remote view. */
struct Settings {
    bool enabled = false;
    std::string address = "127.0.0.1"; // numeric, IPv4 or IPv6
    int port = 5900;                   // 0: any free port (the log says which)
    std::filesystem::path passwordFile;
    bool viewOnly = false;
    bool web = false;                  // the browser page on the same port
    std::filesystem::path webDir = "/usr/share/novnc";
    std::filesystem::path cert, key;   // TLS for the browser's WebSocket
};

/* "[ADDR:]PORT": a port alone listens on 127.0.0.1; an IPv6 address is
 * written in brackets ("[::1]:5900"); "localhost" is 127.0.0.1. False with
 * *error on a mistake. */
bool ParseListen(const std::string& text, Settings* s, std::string* error);
/* Whether the address is one of this machine's loopback addresses. */
bool IsLoopback(const std::string& address);
/* The settings as a whole before anything listens: another address than a
 * loopback one needs a password file; the password file must be a regular
 * file, not readable nor writable by its group or others, with a password
 * on its first line; a certificate needs its key and both must be readable;
 * the page's directory must hold vnc.html. False with *error. */
bool CheckSettings(const Settings& s, std::string* error);
/* The password: the file's first line without its line end. False with
 * *error when the file is refused (as CheckSettings refuses it). */
bool ReadPassword(const std::filesystem::path& file, std::string* password, std::string* error);

/* A viewer's act, as the viewer sent it. */
struct ViewerEvent {
    enum Kind { kPointer, kKey } kind = kPointer;
    int viewer = 0;     // which viewer, numbered from 1 as they come
    int x = 0, y = 0;   // the pointer, in screen pixels
    int buttons = 0;    // the RFB button mask: 1 left, 2 middle, 4 right, 8/16 the wheel
    uint32_t keysym = 0; // the key (X11 key symbol)
    bool down = false;
};

/* What the server has sent, for the log and the benchmarks. */
struct Traffic {
    long long bytesSent = 0;     // to all viewers, of the framebuffer updates and the rest
    long long updatesSent = 0;   // framebuffer update messages
    long long rectsMarked = 0;   // rectangles the frames marked modified
    int viewers = 0;             // connected now
    int connects = 0;            // since the start
};

class Server {
public:
    using LogFn = std::function<void(const std::string&)>;
    /* log gets one line for each viewer that connects or leaves, each
     * refusal, and what libvncserver itself reports; it is called from the
     * server's threads. */
    Server(Settings settings, LogFn log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /* Listens, with a frame buffer of that size (filled by the first
     * Present). False with *why when the address cannot be listened on or
     * the settings are refused. */
    bool Start(int width, int height, std::string* why);
    /* One frame: the damaged boxes of the screen copied out and marked
     * modified, their rows that show other rows moved (a pane scrolled) as
     * copies of what the viewers have; the whole screen at the first frame
     * and when its size changed (the viewers are told the new size). Never
     * waits for a viewer. */
    void Present(const qs::PixelScreen& screen, const std::vector<qs::Rect>& damage);
    /* The whole screen copied out and marked modified, whatever changed. */
    void PresentWhole(const qs::PixelScreen& screen);
    /* Readable while viewers' events wait to be taken. */
    int WakeFd() const;
    /* The viewers' events since the last call, in the order they came. */
    std::vector<ViewerEvent> TakeEvents();

    int port() const;               // the port listened on
    std::string address() const;    // "ADDR:PORT" as listened on
    Traffic traffic() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/* The viewers' events as the person's mouse and keys at the pixel screen:
 * the left and right buttons pressed, moved and let go (the menus, drags,
 * gadgets), the wheel, keys as the platform's raw keys, characters typed
 * into the integer gadget being typed into, the Super, Meta or right Alt
 * key with a character as the command key. Each viewer's buttons and
 * modifiers are its own. */
class ViewerInput {
public:
    explicit ViewerInput(qs::ScreenInput& input) : input_(input) {}
    /* Hands one event on; ms a time in milliseconds for double-clicks. */
    void Apply(const ViewerEvent& e, uint32_t ms);

    struct State {
        int buttons = 0, x = -1, y = -1;
        bool shift = false, command = false;
    };

private:
    void Pointer(State& st, const ViewerEvent& e, uint32_t ms);
    void Key(State& st, const ViewerEvent& e);
    qs::ScreenInput& input_;
    std::vector<std::pair<int, State>> viewers_;
};

/* The platform's raw key of an X11 key symbol; 0 for a key it has not. */
uint16_t RawKeyOf(uint32_t keysym);

} // namespace qr

#endif
