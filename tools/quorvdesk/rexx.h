#ifndef QUORVDESK_REXX_H
#define QUORVDESK_REXX_H
/*
 * REXX scripts for the front end, run by the embedded interpreter on a thread
 * of their own. A script's commands (ADDRESS QUORV, which is also where
 * commands go by default) are sent to the ARexx port; RC is the host's answer.
 * What the script says, and the interpreter's error messages, come out as lines.
 */
#include <exec/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qd {

class RexxHost {
public:
    using Send = std::function<std::optional<int32>(const std::string& command)>;
    using Say = std::function<void(const std::string& line)>;
    /* Where the interpreter is built in. */
    static bool Built();

    RexxHost(Send send, Say say);
    /* Stops a running script at its next clause and ends the thread. */
    ~RexxHost();

    /* Waits until the interpreter has been called once on its thread: it sets
     * its own signal handlers then, which a caller may want to put back. */
    void WaitReady();

    /* Queues a script file; done gets the interpreter's return (0, or minus
     * the error number), the script's result and a one-line summary. */
    struct Outcome {
        int status = 0;       // 0 run; negative: the interpreter's error
        std::string result;   // what the script returned
        std::string summary;
    };
    void Run(const std::string& file, std::function<void(const Outcome&)> done);
    /* Waits (bounded) until nothing is queued or running. */
    bool WaitIdle(int timeoutMs);

private:
    void Loop();
    void BeginInterpreter();
    void EndInterpreter();
    Outcome RunNow(const std::string& file);

    Send send_;
    Say say_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::pair<std::string, std::function<void(const Outcome&)>>> jobs_;
    bool busy_ = false, stop_ = false, ready_ = false, finished_ = false;
    std::thread thread_;
};

} // namespace qd

#endif
