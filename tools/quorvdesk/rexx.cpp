#include "rexx.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#ifdef QV_HAVE_REGINA
#define INCL_RXSUBCOM
#define INCL_RXSYSEXIT
#define INCL_RXARI
#include <rexxsaa.h>
#endif

namespace qd {

namespace {
/* The host of the script running on this thread (scripts run on one thread). */
thread_local RexxHost::Send* tlsSend = nullptr;
thread_local RexxHost::Say* tlsSay = nullptr;
std::atomic<bool> halting{false};
} // namespace

#ifdef QV_HAVE_REGINA

namespace {

std::string FromRx(const RXSTRING& s) { return s.strptr ? std::string(s.strptr, s.strlength) : std::string(); }

/* Every command of the script: sent to the port; RC is the answer. The return
 * string must always be set, or RC is whatever the buffer held. */
APIRET APIENTRY Command(PRXSTRING command, PUSHORT flags, PRXSTRING retc)
{
    std::string cmd = FromRx(*command);
    if (halting)
        RexxSetHalt(getpid(), gettid()); // only a halt set on the script's own thread reaches it
    std::optional<int32> rc = (tlsSend && !halting) ? (*tlsSend)(cmd) : std::nullopt;
    // No answer (no port, or none in time) is a failure of the host, RC -1.
    int32 value = rc ? *rc : -1;
    *flags = !rc ? RXSUBCOM_FAILURE : value == 0 ? RXSUBCOM_OK : RXSUBCOM_ERROR;
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    std::memcpy(retc->strptr, buf, n);
    retc->strlength = n;
    return 0;
}

/* Terminal input and output of the script: SAY and trace lines become lines
 * for the front end; the script reads nothing from the terminal. */
LONG APIENTRY Io(LONG code, LONG subcode, PEXIT parm)
{
    if (code != RXSIO)
        return RXEXIT_NOT_HANDLED;
    if (halting)
        RexxSetHalt(getpid(), gettid());
    switch (subcode) {
    case RXSIOSAY:
    case RXSIOTRC: {
        std::string text = FromRx(reinterpret_cast<RXSIOSAY_PARM*>(parm)->rxsio_string);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (tlsSay && !halting)
            (*tlsSay)(text);
        return RXEXIT_HANDLED;
    }
    case RXSIOTRD:
        reinterpret_cast<RXSIOTRD_PARM*>(parm)->rxsiotrd_retc.strlength = 0;
        return RXEXIT_HANDLED;
    case RXSIODTR:
        reinterpret_cast<RXSIODTR_PARM*>(parm)->rxsiodtr_retc.strlength = 0;
        return RXEXIT_HANDLED;
    default:
        return RXEXIT_NOT_HANDLED;
    }
}

} // namespace

bool RexxHost::Built() { return true; }

RexxHost::Outcome RexxHost::RunNow(const std::string& file)
{
    Outcome out;
    RXSYSEXIT exits[] = {{const_cast<char*>("QVSIO"), RXSIO}, {nullptr, RXENDLST}};
    RXSTRING result{0, nullptr};
    SHORT rc = 0;
    out.status = static_cast<int>(
        RexxStart(0, nullptr, file.c_str(), nullptr, "QUORV", RXCOMMAND, exits, &rc, &result));
    out.result = FromRx(result);
    if (result.strptr)
        RexxFreeMemory(result.strptr);
    std::string name = file.substr(file.find_last_of('/') + 1);
    if (out.status == -3)
        out.summary = "REXX " + name + ": cannot be read";
    else if (out.status > 0)
        out.summary = "REXX " + name + ": the interpreter did not start it (" + std::to_string(out.status) + ")";
    else if (out.status < 0)
        out.summary = "REXX " + name + ": stopped by error " + std::to_string(-out.status);
    else
        out.summary = "REXX " + name + ": done" + (out.result.empty() ? "" : ", result " + out.result);
    return out;
}

void RexxHost::BeginInterpreter()
{
    RexxRegisterSubcomExe("QUORV", reinterpret_cast<RexxSubcomHandler*>(Command), nullptr);
    RexxRegisterExitExe("QVSIO", reinterpret_cast<RexxExitHandler*>(Io), nullptr);
    tlsSend = &send_;
    tlsSay = &say_;
    {
        // The first call, which installs the interpreter's signal handlers.
        RXSTRING source[2];
        char text[] = "return 0";
        MAKERXSTRING(source[0], text, std::strlen(text));
        MAKERXSTRING(source[1], nullptr, 0);
        RXSTRING result{0, nullptr};
        SHORT rc = 0;
        RexxStart(0, nullptr, "warmup", source, "QUORV", RXCOMMAND, nullptr, &rc, &result);
        if (result.strptr)
            RexxFreeMemory(result.strptr);
        if (source[1].strptr)
            RexxFreeMemory(source[1].strptr);
    }
}

void RexxHost::EndInterpreter()
{
    RexxDeregisterExit("QVSIO", nullptr);
    RexxDeregisterSubcom("QUORV", nullptr);
}

#else

bool RexxHost::Built() { return false; }

RexxHost::Outcome RexxHost::RunNow(const std::string& file)
{
    Outcome out;
    out.status = -1;
    out.summary = "REXX is not built in (no interpreter was found): " + file + " not run";
    return out;
}

void RexxHost::BeginInterpreter() {}
void RexxHost::EndInterpreter() {}

#endif

/* Scripts run one after another on this one thread: the interpreter's state
 * belongs to the thread that registered with it. */
void RexxHost::Loop()
{
    BeginInterpreter();
    std::unique_lock<std::mutex> g(m_);
    ready_ = true;
    cv_.notify_all();
    for (;;) {
        cv_.wait(g, [&] { return stop_ || !jobs_.empty(); });
        if (stop_)
            break;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        g.unlock();
        Outcome out = RunNow(job.first);
        if (job.second)
            job.second(out);
        g.lock();
        busy_ = false;
        cv_.notify_all();
    }
    g.unlock();
    EndInterpreter();
    g.lock();
    finished_ = true;
    cv_.notify_all();
}

RexxHost::RexxHost(Send send, Say say) : send_(std::move(send)), say_(std::move(say))
{
    halting = false;
    thread_ = std::thread([this] { Loop(); });
}

RexxHost::~RexxHost()
{
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
        jobs_.clear();
    }
    halting = true;
    cv_.notify_all();
    // A script that neither says nor commands anything cannot be halted: it is
    // left to the end of the process rather than waited for.
    std::unique_lock<std::mutex> g(m_);
    if (cv_.wait_for(g, std::chrono::seconds(5), [&] { return finished_; })) {
        g.unlock();
        thread_.join();
    } else {
        g.unlock();
        thread_.detach();
    }
}

void RexxHost::WaitReady()
{
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return ready_; });
}

void RexxHost::Run(const std::string& file, std::function<void(const Outcome&)> done)
{
    std::lock_guard<std::mutex> g(m_);
    jobs_.push_back({file, std::move(done)});
    cv_.notify_all();
}

bool RexxHost::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return jobs_.empty() && !busy_; });
}

} // namespace qd
