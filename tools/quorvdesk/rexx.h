#ifndef QUORVDESK_REXX_H
#define QUORVDESK_REXX_H
/*
 * REXX scripts for the front end, run by the embedded interpreter on a thread
 * of their own. A script's commands go to the host its ADDRESS names, as on
 * the platform: a public port of that name ('QUORV.1'), or QUORV, the default,
 * which is the library's port; RC is the host's answer. A command to a host
 * that is not there fails (RC 30) and is shown with the host's name. What the
 * script says, and the interpreter's error messages, come out as lines.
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
    /* A command to a host: its RC; NoHost when there is no such host, NoAnswer
     * when it did not answer. */
    struct Answer {
        enum Kind { Rc, NoHost, NoAnswer } kind = NoAnswer;
        int32 rc = 0;
    };
    using Send = std::function<Answer(const std::string& host, const std::string& command)>;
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
        int missedHosts = 0;  // commands to hosts that are not there
        std::string summary;
    };
    void Run(const std::string& file, std::function<void(const Outcome&)> done);
    /* The script running now, or empty. */
    std::string Running();
    /* Stops the running script at its next command or line; the queued ones
     * go on. False when none runs. */
    bool StopRunning();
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
    std::string running_;
    std::thread thread_;
};

} // namespace qd

#endif
