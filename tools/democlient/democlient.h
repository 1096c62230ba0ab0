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

#include <functional>
#include <string>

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
    /* Work done is written at most this often (counted in ticks), and at
     * once on a pause, a flush or a quit: a crash loses at most that much
     * counting, never a unit or a result. */
    uint32 saveMs = 1000;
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
    /* Whether a slice would count anything: not paused, and not stopped for
     * want of a work directory it can write. Only then does it need its clock. */
    bool working() const { return !paused_ && !stalled_; }
    uint32 position() const { return pos_; } // numbers done of the current unit
    /* Writes the work done that the files do not hold yet (as it pauses,
     * flushes or quits, and at most once a saveMs while it counts). */
    void Keep();

private:
    void Say(const std::string& line);     // a line of its own
    void Progress(const std::string& line); // the unit's line, replaced in place
    void Benchmark(Core core);
    void Test();
    void Config();
    void Fetch(const char* why, bool keepNow);
    void Flush(const char* why);
    void CannotWrite(const char* what);

    ClientSettings s_;
    WorkBuffer& buf_;
    Out out_;
    bool paused_ = false;
    bool progressIsLast_ = false; // the pane's last line is the current unit's
    bool stalled_ = false;        // the work directory could not be written
    uint32 pos_ = 0, primes_ = 0;
    uint32 ticksSinceKept_ = 0;
};

/* The program. Its exit code: 0 after a quit, 20 when it could not start
 * (no library, no GUI, no timer.device). */
int32 RunClient(ExecIFace* IExec, const ClientSettings& settings);

} // namespace demo

#endif
