/* No display: the desktop runs on a machine with none, until ARexx QUIT ends its clients or a signal asks it to quit. */
#include "app.h"

#include <poll.h>

namespace qd {

namespace {

/* Shows nothing; the loop still reads the desktop a frame a pace, so that
 * the clients' lines reach the log and their ends are noted. */
class Headless final : public Display {
public:
    Clock::duration Pace() const override { return std::chrono::milliseconds(100); }
    void Present(const std::vector<Box>&) override {}
    Woke Wait(const Waiting& w) override
    {
        struct pollfd fd = {w.changeFd, POLLIN, 0};
        const bool watch = w.changes && w.changeFd >= 0;
        const int r = poll(&fd, watch ? 1 : 0, w.TimeoutMs());
        return r == 0 ? Woke::kTime : Woke::kChanged; // a change, or a signal (a quit)
    }
};

} // namespace

std::unique_ptr<Display> NoDisplay(App&) { return std::make_unique<Headless>(); }

} // namespace qd
