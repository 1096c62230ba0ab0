#ifndef DEMOCLIENT_DEMOCLIENT_H
#define DEMOCLIENT_DEMOCLIENT_H
/*
 * The demo compute client: a program of this system that counts primes in work
 * units and shows its progress in its pane of quorvgui.library's window, doing
 * what each command flag asks.
 *
 * RunClient is the program: it runs on the calling task (a task of its own),
 * returns when told to quit (CMD_QUIT, or Ctrl-C) and leaves nothing behind.
 * Worker is its work and its answers to the flags, without the GUI or the
 * timer, so that they can be driven one step at a time.
 */
#include "primes.h"
#include "workbuffer.h"

#include <interfaces/exec.h>
#include <quorvgui/quorvgui_ids.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace demo {

struct ClientSettings {
    uint32 cpu = GUI_CPU_PPC;
    std::string name = "Quorvia PPC demo client 1.0";
    std::string workDir = "SYS:work/ppc"; // DOS name of an existing directory
    /* Started from Workbench: its icon's drawer (a DOS name) and the icon's
     * name without ".info". No drawer: started from a Shell. */
    std::string wbDrawer, wbName;
    std::string note; // a first line for its pane, when not empty
    Core core = Core::Sieve;
    uint32 unitSize = 100000;
    uint32 sliceSize = 5000; // numbers counted each tick
    uint32 tickMs = 20;
    uint32 inCapacity = 4, outCapacity = 8;
};

/* The id the client shows itself by. */
const char* CpuName(uint32 cpu);

class Worker {
public:
    /* A line for the pane; replace: it takes the place of the last one. */
    using Out = std::function<void(const std::string& line, bool replace)>;
    Worker(const ClientSettings& settings, WorkBuffer& buffer, Out out);

    /* The opening lines. */
    void Start();
    /* Does what the flags ask; false when one of them is CMD_QUIT. */
    bool Handle(uint32 flags);
    /* Counts one slice of the current unit (fetching when the in-buffer is
     * empty), unless paused. */
    void Slice();

    bool paused() const { return paused_; }
    uint32 position() const { return pos_; } // numbers done of the current unit

private:
    void Say(const std::string& line);     // a line of its own
    void Progress(const std::string& line); // the unit's line, replaced in place
    void Benchmark(Core core);
    void Test();
    void Config();
    void Fetch(const char* why);
    void Flush(const char* why);
    void CannotWrite(const char* what);

    ClientSettings s_;
    WorkBuffer& buf_;
    Out out_;
    bool paused_ = false;
    bool progressIsLast_ = false; // the pane's last line is the current unit's
    bool stalled_ = false;        // the work directory could not be written
    uint32 pos_ = 0, primes_ = 0;
};

/* A client's clock: a host thread that signals the task every period, as a
 * timer device would. */
class Ticker {
public:
    Ticker(ExecIFace* exec, struct Task* task, uint32 mask, uint32 periodMs)
        : thread_([=, this] {
              std::unique_lock<std::mutex> g(m_);
              while (!cv_.wait_for(g, std::chrono::milliseconds(periodMs), [&] { return stop_; }))
                  exec->Signal(task, mask);
          })
    {
    }
    ~Ticker()
    {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

/* The program. Its exit code: 0 after a quit, 20 when it could not start
 * (no library, no GUI, no signal). */
int32 RunClient(ExecIFace* IExec, const ClientSettings& settings);

} // namespace demo

#endif
