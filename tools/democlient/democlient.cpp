/* The demo client: its work buffers, its prime counting, its clock and its program (RunClient). */
#include "democlient.h"

#include <devices/timer.h>
#include <dos/dos.h>
#include <exec/tasks.h>
#include <quorvgui/quorvgui.h>
#include <workbench/startup.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace demo {

namespace {

// The format attribute lets the compiler check the arguments against fmt, as it does for printf.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    // vsnprintf cuts longer text to 255 characters and a NUL, so a long directory name shortens
    // the line and does not overrun the buffer.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

} // namespace

// Adds a plain "s" for any number but 1: "0 units", "1 unit", "2 units".
static std::string Count(std::size_t n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

const char* CpuName(uint32 cpu) { return cpu == GUI_CPU_68K ? "68K" : "PPC"; }

// The settings are copied, but the buffer is held by reference and must outlive the worker.
Worker::Worker(const ClientSettings& settings, WorkBuffer& buffer, Out out)
    : s_(settings), buf_(buffer), out_(std::move(out))
{
    // With a slice of 0, Slice would count nothing on each tick and a unit would never end.
    if (s_.sliceSize == 0)
        s_.sliceSize = 1;
}

// Clearing the flag makes the next Progress start a new line, so it does not overwrite this one.
void Worker::Say(const std::string& line)
{
    out_(line, false);
    progressIsLast_ = false;
}

void Worker::Progress(const std::string& line)
{
    out_(line, progressIsLast_);
    progressIsLast_ = true;
}

void Worker::Start()
{
    if (!s_.note.empty())
        Say(s_.note);
    Say(Format("%s demo client: %s core, units of %u numbers", CpuName(s_.cpu), CoreName(s_.core), s_.unitSize));
    if (!buf_.in().empty())
        Say(Count(buf_.in().size(), "unit") + " in the in-buffer, " + Count(buf_.out().size(), "result") +
            " in the out-buffer");
}

void Worker::Keep()
{
    // The count restarts even when there was nothing to write or the write failed.
    ticksSinceKept_ = 0;
    if (buf_.unsaved() && !buf_.Save())
        CannotWrite("");
}

void Worker::Fetch(const char* why, bool keepNow)
{
    // Units taken are written at once: a directory that cannot be written
    // stops the client before it counts what it could not keep.
    int n = buf_.Fetch(keepNow || stalled_);
    if (n < 0)
        return CannotWrite(why);
    // Only a fetch that worked ends a stall; neither Flush nor resuming from a pause does.
    stalled_ = false;
    Say(Format("%s%s fetched, %zu in the in-buffer", why, Count(n, "unit").c_str(), buf_.in().size()));
}

/* Work that cannot be kept is not done: the client says so and takes no
 * further unit until a Fetch asked for works. */
void Worker::CannotWrite(const char* what)
{
    stalled_ = true;
    Say(Format("%scannot write to %s: stopped taking units (Fetch tries again)", what, buf_.dir().c_str()));
}

void Worker::Flush(const char* why)
{
    int n = buf_.Flush();
    if (n < 0)
        return CannotWrite("flush: ");
    Say(Format("%s%s sent, out-buffer empty", why, Count(n, "result").c_str()));
}

// Runs to its end on the calling task, so flags and ticks wait meanwhile. It leaves pos_ and
// primes_ alone, so the current unit is not disturbed.
void Worker::Benchmark(Core core)
{
    const uint32 from = 1000000, to = 2000000;
    auto t0 = std::chrono::steady_clock::now();
    uint32 primes = CountPrimes(core, from, to);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Keeps the division below from dividing by zero if the clock shows no time passed.
    if (secs <= 0)
        secs = 1e-9;
    // For example, 1000000 numbers in 0.05 s are shown as 50.0 ms and 20.00 M numbers/s.
    Say(Format("benchmark %s: %u numbers in %.1f ms, %.2f M numbers/s (%u primes)", CoreName(core), to - from,
               secs * 1000, (to - from) / secs / 1e6, primes));
}

void Worker::Test()
{
    for (Core core : kCores) {
        std::string wrong;
        int right = SelfTest(core, &wrong);
        // SelfTest empties the string first and fills it at the first wrong count, so an empty one
        // means that the core passed.
        if (wrong.empty())
            Say(Format("test %s: %d of %d known counts right: passed", CoreName(core), right, kKnownCountCount));
        else
            Say(Format("test %s: FAILED, %s", CoreName(core), wrong.c_str()));
    }
}

void Worker::Config()
{
    Say(Format("config: %s client (id %u), %s core, units of %u numbers counted %u a tick every %u ms",
               CpuName(s_.cpu), s_.cpu, CoreName(s_.core), s_.unitSize, s_.sliceSize, s_.tickMs));
    Say(Format("config: work in %s, in-buffer %zu of %u, out-buffer %zu of %u", buf_.dir().c_str(), buf_.in().size(),
               buf_.inCapacity(), buf_.out().size(), buf_.outCapacity()));
}

// One call may carry several flags, and they are done in the order below, not the order they were
// given in. Restart comes after fetch, so it can act on a unit just fetched, and quit comes last,
// so the other requests are still carried out.
bool Worker::Handle(uint32 flags)
{
    if (flags & CMD_CONFIG)
        Config();
    if (flags & CMD_TEST)
        Test();
    // The flag for all cores wins over the single one, so the client's own core is not timed
    // twice.
    if (flags & CMD_BENCHMARKALL) {
        for (Core core : kCores)
            Benchmark(core);
    } else if (flags & CMD_BENCHMARK) {
        Benchmark(s_.core);
    }
    if (flags & CMD_FETCH)
        Fetch("fetch: ", true);
    if (flags & CMD_FLUSH)
        Flush("flush: ");
    // The current unit is the front of the in-buffer, so without one there is nothing to restart.
    // Position and prime count are zeroed together, as primes_ covers just the first pos_ numbers
    // of the unit.
    if ((flags & CMD_RESTART) && !buf_.in().empty()) {
        pos_ = primes_ = 0;
        Say(Format("unit %u: restarted", buf_.in().front().id));
    }
    // Both bits: the person toggled twice before this fetch, so nothing changed.
    uint32 pause = flags & (CMD_PAUSE | CMD_UNPAUSE);
    if (pause == CMD_PAUSE && !paused_) {
        paused_ = true;
        Keep();
        // The product is taken in 64 bits, because pos_ * 100 would overflow 32 bits once pos_
        // passed 42949672.
        Say(buf_.in().empty() ? std::string("paused")
                              : Format("unit %u: paused at %u%%", buf_.in().front().id,
                                       static_cast<uint32>(uint64(pos_) * 100 / buf_.in().front().count)));
    } else if (pause == CMD_UNPAUSE && paused_) {
        paused_ = false;
        Say("resumed");
    }
    if (flags & CMD_QUIT) {
        Keep();
        return false;
    }
    return true;
}

// One tick's work: write what is due, make sure there is a unit, count the next part of it, and on
// its last part hand in the result. It is kept short so that RunClient gets back to its signals
// between slices.
void Worker::Slice()
{
    if (paused_ || stalled_)
        return;
    // A second's ticks since the files were written: what was done is kept.
    const uint32 keepTicks = std::max<uint32>(1, s_.saveMs / std::max<uint32>(1, s_.tickMs));
    // With saveMs 1000 and tickMs 20 this is due after 50 ticks. The count goes on while nothing
    // is unsaved, so a change made after a long quiet spell is written on the next tick.
    if (++ticksSinceKept_ >= keepTicks && buf_.unsaved()) {
        Keep();
        if (stalled_)
            return;
    }
    if (buf_.in().empty()) {
        Fetch("in-buffer empty: ", true);
        if (stalled_ || buf_.in().empty())
            return;
        pos_ = primes_ = 0;
    }
    const Unit& u = buf_.in().front();
    // Keeps the subtraction below from wrapping round to a huge number.
    if (pos_ >= u.count)
        pos_ = u.count;
    // The last slice may be shorter: a unit of 12000 numbers in slices of 5000 is counted as 5000,
    // 5000 and 2000.
    uint32 n = std::min(s_.sliceSize, u.count - pos_);
    // The upper end is excluded, so neighbouring slices neither overlap nor leave a gap: a unit
    // from 100000 at position 5000 counts [105000, 110000).
    primes_ += CountPrimes(s_.core, u.from + pos_, u.from + pos_ + n);
    pos_ += n;
    if (pos_ < u.count) {
        Progress(Format("unit %u: %u%% (%u of %u)", u.id, static_cast<uint32>(uint64(pos_) * 100 / u.count), pos_,
                        u.count));
        return;
    }
    // The text is made before Complete is called, because u refers into the in-buffer that the
    // call works on.
    std::string result = Format("unit %u [%u, %u): %u primes", u.id, u.from, u.from + u.count, primes_);
    uint32 primes = primes_;
    // Zeroed before Complete, so that counting starts from 0 afterwards whether or not the call
    // succeeds.
    pos_ = primes_ = 0;
    if (!buf_.Complete(primes, false))
        return CannotWrite("");
    // Takes the place of the unit's percentage line, if that is still the last one.
    Progress(result);
    progressIsLast_ = false; // the result stays; the next unit gets a line of its own
    if (buf_.out().size() >= buf_.outCapacity())
        Flush("out-buffer full: ");
}

/* The clock: a request to timer.device for one tick at a time, sent only
 * while there is work to count, so that paused the client sleeps until the
 * person or the system has something for it. */
class Clock {
public:
    explicit Clock(ExecIFace* exec) : exec_(exec)
    {
        // Each step needs the one before it; if one fails, open_ stays false and the destructor
        // releases just what was obtained.
        port_ = exec_->CreateMsgPort();
        if (port_)
            request_ = reinterpret_cast<struct TimeRequest*>(exec_->CreateIORequest(port_, sizeof(struct TimeRequest)));
        open_ = request_ && exec_->OpenDevice(TIMERNAME, UNIT_MICROHZ, &request_->Request, 0) == 0;
    }
    ~Clock()
    {
        // The request must be back from the device before the device is closed and the request
        // freed. The port goes last, since the request's answer is sent to it.
        Stop();
        if (open_)
            exec_->CloseDevice(&request_->Request);
        if (request_)
            exec_->DeleteIORequest(&request_->Request);
        if (port_)
            exec_->DeleteMsgPort(port_);
    }
    // A copy would release the same port and request a second time.
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    bool ok() const { return open_; }
    /* The signal of the tick's answer, while one is asked for. */
    uint32 mask() const { return sent_ ? 1UL << port_->mp_SigBit : 0; }
    /* A tick asked for, ms from now, unless one is already. */
    void Start(uint32 ms)
    {
        // A request still with the device must not be sent again.
        if (sent_)
            return;
        request_->Request.io_Command = TR_ADDREQUEST;
        // Splits milliseconds into the two fields: 1500 becomes 1 second and 500000 microseconds.
        request_->Time.Seconds = ms / 1000;
        request_->Time.Microseconds = (ms % 1000) * 1000;
        exec_->SendIO(&request_->Request);
        sent_ = true;
    }
    /* Whether the tick asked for has come (and is taken). */
    bool Came()
    {
        if (!sent_ || !exec_->CheckIO(&request_->Request))
            return false;
        // Does not block here, as CheckIO found the request finished; it takes the answer off the
        // port so that the request can be used again.
        exec_->WaitIO(&request_->Request);
        sent_ = false;
        return true;
    }
    /* No tick asked for any more; its signal, should its answer have come, cleared. */
    void Stop()
    {
        if (!sent_)
            return;
        // AbortIO only asks for an early end; WaitIO then makes sure that the request has come
        // back.
        exec_->AbortIO(&request_->Request);
        exec_->WaitIO(&request_->Request);
        // A signal left set would wake the Wait after the next Start before its tick was due.
        exec_->SetSignal(0, 1UL << port_->mp_SigBit);
        sent_ = false;
    }

private:
    ExecIFace* exec_;
    struct MsgPort* port_ = nullptr;
    struct TimeRequest* request_ = nullptr;
    // sent_ holds from SendIO until WaitIO has taken the answer, not just until the time is up.
    bool open_ = false, sent_ = false;
};

int32 RunClient(ExecIFace* IExec, const ClientSettings& s)
{
    // Stays 20 unless the main loop was reached and left.
    int32 rc = 20;
    struct Library* guiBase = IExec->OpenLibrary("quorvgui.library", 1);
    struct Library* dosBase = IExec->OpenLibrary("dos.library", 36);
    struct GuiIFace* IGui = guiBase ? reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(guiBase, "main", 1, NULL)) : NULL;
    DOSIFace* IDOS = dosBase ? reinterpret_cast<DOSIFace*>(IExec->GetInterface(dosBase, "main", 1, NULL)) : NULL;
    BPTR drawer = 0;
    // A copy, because wa_Name needs writable characters and s is const; it lives until the
    // function returns.
    std::string iconName = s.wbName;
    struct WBArg wbArg = {0, NULL};
    uint32 mask = 0;

    if (IGui && IDOS) {
        if (!s.wbDrawer.empty()) {
            drawer = IDOS->Lock(s.wbDrawer.c_str(), ACCESS_READ);
            wbArg.wa_Lock = drawer;
            wbArg.wa_Name = iconName.data();
        }
        // If the drawer could not be locked, the client opens as if started from a Shell. A mask
        // of 0 means that the GUI did not open.
        mask = IGui->GuiOpen(s.cpu, NULL, drawer ? &wbArg : NULL, s.name.c_str());
    }
    if (mask) {
        // The clock, buffer and worker live in this inner scope, so they are gone before the GUI
        // is closed and the DOS interface they use is dropped.
        Clock clock(IExec);
        if (clock.ok()) {
            WorkBuffer buffer(IDOS, s.workDir, s.unitSize, s.inCapacity, s.outCapacity);
            Worker worker(s, buffer, [&](const std::string& line, bool replace) {
                IGui->GuiConsoleOut(s.cpu, line.c_str(), replace ? 1 : 0);
            });
            // Not fatal: the client reports it in its pane and goes on to start.
            if (!buffer.Load())
                IGui->GuiConsoleOut(s.cpu, ("cannot read the work buffers in " + s.workDir).c_str(), 0);
            worker.Start();
            for (;;) {
                // Decided afresh on every round, since Handle or Slice may have paused, resumed or
                // stalled the worker.
                if (worker.working())
                    clock.Start(s.tickMs);
                else
                    clock.Stop();
                uint32 got = IExec->Wait(mask | SIGBREAKF_CTRL_C | clock.mask());
                // Checked first, so GUI messages that arrive together with Ctrl-C are not handled.
                if (got & SIGBREAKF_CTRL_C) {
                    worker.Keep();
                    break;
                }
                if ((got & mask) && !worker.Handle(IGui->GuiHandleMsgs(got)))
                    break;
                // Came is asked first, so that a finished tick is taken even if Handle has just
                // paused the worker; the slice is then skipped.
                if (clock.Came() && worker.working())
                    worker.Slice();
            }
            rc = 0;
        }
    }
    // Released in reverse order: the GUI before the drawer lock it was given, the lock while the
    // DOS interface is still held, and each interface before its library.
    if (mask)
        IGui->GuiClose(NULL);
    if (drawer)
        IDOS->UnLock(drawer);
    if (IDOS)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IDOS));
    if (IGui)
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
    if (dosBase)
        IExec->CloseLibrary(dosBase);
    if (guiBase)
        IExec->CloseLibrary(guiBase);
    return rc;
}

} // namespace demo
