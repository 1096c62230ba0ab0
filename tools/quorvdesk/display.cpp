/* What every display shares: the wait's timeout and the line that says how the run ended. */
#include "display.h"

#include <algorithm>
#include <cstdio>

namespace qd {

int Waiting::TimeoutMs() const
{
    int ms = -1;
    if (until) {
        const long long left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
        ms = static_cast<int>(std::clamp<long long>(left, 0, 60000));
    }
    if (changes && changeFd < 0)
        ms = ms < 0 ? kPollMs : std::min(ms, kPollMs);
    return ms;
}

void Display::Ended(bool quitByThemselves)
{
    std::printf("quorvdesk: %s\n", quitByThemselves ? "the clients have quit" : "the clients were told to quit and have");
    std::fflush(stdout);
}

} // namespace qd
