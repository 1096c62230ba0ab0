#ifndef QUORVDESK_REMOTE_H
#define QUORVDESK_REMOTE_H
/*
 * The desktop served to VNC viewers and browsers (--vnc), beside the window
 * or the terminal or alone: a pixel screen of its own, drawn at each change
 * and its damage served, and the viewers' pointer and keys as the window's.
 */
#include <memory>
#include <string>

namespace qd {

class App;

class RemoteView {
public:
    explicit RemoteView(App& app);
    ~RemoteView();
    /* Listens as the options say; false with *why. */
    bool Open(std::string* why);
    /* Draws the screen and serves what changed. */
    void Frame();
    /* Readable while viewers' events wait. */
    int InputFd() const;
    /* The viewers' events handed on; true when the screen is to be drawn again. */
    bool HandleInput();
    /* What the server has sent, for a log line at the end. */
    std::string Summary() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

struct Options;
/* The --vnc options as a whole (where it may listen, the password file, the
 * page); false with *error. */
bool CheckRemoteOptions(const Options& opt, std::string* error);
/* Whether this build serves VNC viewers. */
bool RemoteBuilt();

/* The desktop without a display of its own (--display none): the remote
 * view only, when there is one, until the clients end or the person quits
 * (a viewer's pick, ARexx, a signal). The process's exit status. */
int RunHeadless(App& app, RemoteView* remote);

} // namespace qd

#endif
