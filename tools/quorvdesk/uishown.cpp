/* What the UI shows beside the desktop, for a front end that draws the
 * desktop itself. */
#include "ui.h"

namespace qd {

// Empty when no prompt is open; the window also tests this to decide where keys go.
std::optional<std::string> Ui::PromptLine() const
{
    if (prompt_ == Prompt::None)
        return std::nullopt;
    // Any open prompt but ARexx gets the script wording.
    return (prompt_ == Prompt::ARexx ? std::string("ARexx command for ") + kRexxPort + ": "
                                     : std::string("REXX script to run: ")) +
           promptText_ + "_";
}

std::vector<std::string> Ui::MessagesShown() const
{
    const auto now = Clock::now();
    std::lock_guard<std::mutex> g(msgMutex_);
    // Runs with msgMutex_ held, so it must not lock it again; times[i] goes with messages_[i].
    const auto times = MessageTimes();
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < messages_.size(); ++i)
        if (times[i].first <= now && now < times[i].second)
            shown.push_back(messages_[i].text);
    const std::size_t lines = static_cast<std::size_t>(std::max(1, messageLines_));
    // Keeps the last ones: of five due with two lines, the first three go.
    if (shown.size() > lines)
        shown.erase(shown.begin(), shown.end() - static_cast<long>(lines));
    return shown;
}

} // namespace qd
