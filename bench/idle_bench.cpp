/*
 * What the desktop costs while it only shows: the front end (quorvdesk) in a
 * terminal of its own (a pseudo-terminal this program reads), with both demo
 * clients, measured from outside over a few seconds as the system sees any
 * process: wake-ups a second (context switches, voluntary and not, of all its
 * threads) and CPU time (the time its threads ran, as a share of one core).
 *   - Working: both clients counting, the panes changing;
 *   - Paused: both paused with Pause All (Alt+P), nothing changing;
 * and in the same run, measured the same way, two processes as the floors:
 *   - Sleeper: a process whose one thread waits and nothing wakes it;
 *   - Poller: one that wakes twenty times a second to look, as a loop
 *     with a 50 ms timeout does.
 * QV_IDLE_QUORVDESK names another quorvdesk to measure (an older build, say).
 * Each run has a configuration of its own in a temporary directory.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWindow = std::chrono::seconds(3);

/* What the process's threads have done so far: context switches and
 * nanoseconds on a CPU, summed over the threads alive now. */
struct Usage {
    long switches = 0;
    double cpuNs = 0;
    int threads = 0;
};

long Field(const std::string& status, const char* name)
{
    std::size_t at = status.find(name);
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + std::strlen(name), nullptr, 10);
}

Usage Measure(pid_t pid)
{
    Usage u;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return u;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream st(dir + "/" + e->d_name + "/status");
        std::stringstream status;
        status << st.rdbuf();
        std::ifstream sched(dir + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (!(sched >> ns))
            continue; // the thread has gone
        u.switches += Field(status.str(), "\nvoluntary_ctxt_switches:") + Field(status.str(), "nonvoluntary_ctxt_switches:");
        u.cpuNs += ns;
        ++u.threads;
    }
    closedir(d);
    return u;
}

/* Measures pid over the window and reports it per second. */
void Report(benchmark::State& state, pid_t pid)
{
    for (auto _ : state) {
        Usage a = Measure(pid);
        auto t0 = Clock::now();
        std::this_thread::sleep_for(kWindow);
        Usage b = Measure(pid);
        double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        if (a.threads == 0 || b.threads != a.threads) {
            state.SkipWithError("the process changed under measurement (threads came or went)");
            return;
        }
        state.counters["wakeups/s"] = (b.switches - a.switches) / secs;
        state.counters["cpu%"] = (b.cpuNs - a.cpuNs) / 1e9 / secs * 100;
        state.counters["threads"] = b.threads;
    }
}

/* The front end with both demo clients in a pseudo-terminal; what it draws is
 * read all along (a terminal that is not read would stop it). */
class Desk {
public:
    static Desk& Get()
    {
        static Desk desk;
        return desk;
    }
    pid_t pid() const { return pid_; }
    const std::string& problem() const { return problem_; }

    /* Sends keys and waits until what it draws after them shows text at
     * least n times. */
    bool Type(const std::string& keys, const std::string& text, int n)
    {
        std::size_t from;
        {
            std::lock_guard<std::mutex> g(m_);
            from = out_.size();
        }
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            return false;
        return WaitFor(text, n, from);
    }

    ~Desk()
    {
        if (pid_ > 0) {
            if (write(master_, "q", 1) != 1)
                kill(pid_, SIGTERM);
            auto end = Clock::now() + std::chrono::seconds(30);
            int status = 0;
            while (waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        if (master_ >= 0)
            close(master_);
        std::error_code ec;
        if (!config_.empty())
            std::filesystem::remove_all(config_, ec);
    }

private:
    Desk()
    {
        const char* named = std::getenv("QV_IDLE_QUORVDESK");
        const std::string program = named && *named ? named : QV_QUORVDESK;
        if (access(program.c_str(), X_OK) != 0) {
            problem_ = "no quorvdesk at " + program;
            return;
        }
        char dir[] = "/tmp/qvbenchidle-XXXXXX";
        if (!mkdtemp(dir)) {
            problem_ = "no temporary directory";
            return;
        }
        config_ = dir;
        struct winsize size = {36, 110, 0, 0};
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm", 1);
            // The terminal front end is measured: where there is a display,
            // quorvdesk would open a window instead.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const std::string config = config_.string();
            execl(program.c_str(), program.c_str(), "--config", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) {
            problem_ = "no pseudo-terminal";
            return;
        }
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                struct pollfd p = {master_, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                ssize_t n = read(master_, buf, sizeof buf);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> g(m_);
                out_.append(buf, static_cast<std::size_t>(n));
            }
        });
        // Both clients have finished a unit.
        if (!WaitFor("primes", 4, 0))
            problem_ = "quorvdesk did not show both clients working";
    }

    bool WaitFor(const std::string& text, int n, std::size_t from)
    {
        auto end = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < end) {
            {
                std::lock_guard<std::mutex> g(m_);
                int seen = 0;
                for (std::size_t at = out_.find(text, from); at != std::string::npos; at = out_.find(text, at + 1))
                    ++seen;
                if (seen >= n)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::filesystem::path config_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::string problem_;
    std::mutex m_;
    std::string out_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

/* A child process: one that waits for nothing, or one that looks twenty
 * times a second. */
pid_t Floor(bool polls)
{
    pid_t pid = fork();
    if (pid == 0) {
        for (;;) {
            if (polls)
                poll(nullptr, 0, 50);
            else
                pause();
        }
    }
    return pid;
}

void End(pid_t pid)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void Sleeper(benchmark::State& state)
{
    pid_t pid = Floor(false);
    Report(state, pid);
    End(pid);
}

void Poller(benchmark::State& state)
{
    pid_t pid = Floor(true);
    Report(state, pid);
    End(pid);
}

void Working(benchmark::State& state)
{
    Desk& desk = Desk::Get();
    if (!desk.problem().empty()) {
        state.SkipWithError(desk.problem().c_str());
        return;
    }
    Report(state, desk.pid());
}

void Paused(benchmark::State& state)
{
    Desk& desk = Desk::Get();
    if (!desk.problem().empty()) {
        state.SkipWithError(desk.problem().c_str());
        return;
    }
    // Alt+P, Pause All; both clients say so.
    if (!desk.Type("\033p", "paused", 2)) {
        state.SkipWithError("Pause All did not pause both clients");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the last drawing done
    Report(state, desk.pid());
}

BENCHMARK(Sleeper)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Poller)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Working)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Paused)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
