/* REXX for the front end: scripts run against the library's ARexx port. */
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
thread_local int tlsMissed = 0; // commands of this script to hosts not there
std::atomic<bool> halting{false};
std::atomic<bool> stopping{false}; // the running script is to stop, the others go on
thread_local bool tlsHaltSet = false; // a halt was asked for this thread's script
} // namespace

#ifdef QV_HAVE_REGINA

namespace {

std::string FromRx(const RXSTRING& s) { return s.strptr ? std::string(s.strptr, s.strlength) : std::string(); }

/* On the script's thread: true when it is to stop. The halt is asked for once
 * (each request would stay pending for the thread's next script). */
bool Halted()
{
    if (!tlsHaltSet && (halting || stopping)) {
        RexxSetHalt(getpid(), gettid()); // only a halt set on the script's own thread reaches it
        tlsHaltSet = true;
    }
    return tlsHaltSet;
}

/* A script of one clause, run to take up a halt that its script ended before. */
void RunQuietly(const char* what)
{
    RXSTRING source[2];
    char text[] = "return 0";
    MAKERXSTRING(source[0], text, std::strlen(text));
    MAKERXSTRING(source[1], nullptr, 0);
    RXSTRING result{0, nullptr};
    SHORT rc = 0;
    RexxStart(0, nullptr, what, source, "QUORV", RXCOMMAND, nullptr, &rc, &result);
    if (result.strptr)
        RexxFreeMemory(result.strptr);
    if (source[1].strptr)
        RexxFreeMemory(source[1].strptr);
}

void SetString(RXSTRING* s, const std::string& text)
{
    // The interpreter hands in a buffer of its own (256 bytes); a longer text
    // gets memory it frees.
    if (!s->strptr || s->strlength < text.size())
        s->strptr = static_cast<PCH>(RexxAllocateMemory(static_cast<ULONG>(text.size() + 1)));
    std::memcpy(s->strptr, text.data(), text.size());
    s->strlength = text.size();
}

/* Every command of the script, whatever its ADDRESS: the host of that name
 * gets it; RC is the answer. The return string must always be set, or RC is
 * whatever the buffer held. */
LONG APIENTRY HostCommand(LONG code, LONG subcode, PEXIT parm)
{
    if (code != RXCMD || subcode != RXCMDHST)
        return RXEXIT_NOT_HANDLED;
    auto* p = reinterpret_cast<RXCMDHST_PARM*>(parm);
    std::string host(reinterpret_cast<const char*>(p->rxcmd_address), p->rxcmd_addressl);
    std::string cmd = FromRx(p->rxcmd_command);
    const bool halted = Halted();
    RexxHost::Answer a;
    if (tlsSend && !halted)
        a = (*tlsSend)(host, cmd);
    int32 value = a.kind == RexxHost::Answer::Rc ? a.rc : a.kind == RexxHost::Answer::NoHost ? 30 : -1;
    if (a.kind == RexxHost::Answer::NoHost && !halted) {
        ++tlsMissed;
        if (tlsSay)
            (*tlsSay)("ADDRESS " + host + ": no such host, \"" + cmd + "\" failed (RC 30)");
    }
    p->rxcmd_flags.rxfcfail = a.kind != RexxHost::Answer::Rc;
    p->rxcmd_flags.rxfcerr = a.kind == RexxHost::Answer::Rc && value != 0;
    SetString(&p->rxcmd_retc, std::to_string(value));
    return RXEXIT_HANDLED;
}

/* Terminal input and output of the script: SAY and trace lines become lines
 * for the front end; the script reads nothing from the terminal. */
LONG APIENTRY Io(LONG code, LONG subcode, PEXIT parm)
{
    if (code != RXSIO)
        return RXEXIT_NOT_HANDLED;
    const bool halted = Halted();
    switch (subcode) {
    case RXSIOSAY:
    case RXSIOTRC: {
        std::string text = FromRx(reinterpret_cast<RXSIOSAY_PARM*>(parm)->rxsio_string);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (tlsSay && !halted)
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
    RXSYSEXIT exits[] = {{const_cast<char*>("QVSIO"), RXSIO}, {const_cast<char*>("QVCMD"), RXCMD}, {nullptr, RXENDLST}};
    std::string name = file.substr(file.find_last_of('/') + 1);
    tlsMissed = 0;
    tlsHaltSet = false;
    RXSTRING result{0, nullptr};
    SHORT rc = 0;
    out.status = static_cast<int>(
        RexxStart(0, nullptr, file.c_str(), nullptr, "QUORV", RXCOMMAND, exits, &rc, &result));
    out.result = FromRx(result);
    out.missedHosts = tlsMissed;
    if (tlsHaltSet)
        RunQuietly("take up the halt");
    if (result.strptr)
        RexxFreeMemory(result.strptr);
    if (out.status == -3)
        out.summary = "REXX " + name + ": cannot be read";
    else if (out.status > 0)
        out.summary = "REXX " + name + ": the interpreter did not start it (" + std::to_string(out.status) + ")";
    else if (out.status < 0 && stopping)
        out.summary = "REXX " + name + ": stopped";
    else if (out.status < 0)
        out.summary = "REXX " + name + ": stopped by error " + std::to_string(-out.status);
    else if (out.missedHosts)
        out.summary = "REXX " + name + ": done, but " + std::to_string(out.missedHosts) +
                      (out.missedHosts == 1 ? " command" : " commands") + " went to no host";
    else
        out.summary = "REXX " + name + ": done" + (out.result.empty() ? "" : ", result " + out.result);
    return out;
}

void RexxHost::BeginInterpreter()
{
    RexxRegisterExitExe("QVSIO", reinterpret_cast<RexxExitHandler*>(Io), nullptr);
    RexxRegisterExitExe("QVCMD", reinterpret_cast<RexxExitHandler*>(HostCommand), nullptr);
    tlsSend = &send_;
    tlsSay = &say_;
    RunQuietly("warmup"); // the first call, which installs the interpreter's signal handlers
}

void RexxHost::EndInterpreter()
{
    RexxDeregisterExit("QVCMD", nullptr);
    RexxDeregisterExit("QVSIO", nullptr);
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
        running_ = job.first;
        stopping = false;
        g.unlock();
        Outcome out = RunNow(job.first);
        stopping = false;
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

std::string RexxHost::Running()
{
    std::lock_guard<std::mutex> g(m_);
    return busy_ ? running_ : std::string();
}

bool RexxHost::StopRunning()
{
    std::lock_guard<std::mutex> g(m_);
    if (!busy_)
        return false;
    stopping = true;
    return true;
}

bool RexxHost::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return jobs_.empty() && !busy_; });
}

} // namespace qd
