/*
 * The library's hot paths on the host, each against a floor written in plain
 * C++ beside it and measured in the same run:
 *   - GuiConsoleOut with the window hidden and shown, at several line limits,
 *     against the least a line list can do (allocate a node, copy the text,
 *     link it, free the oldest);
 *   - GuiConsoleOut with every line kept for the front end's log, against
 *     the same without;
 *   - the heap each stored line takes, over its text;
 *   - a 68K entry called through the jump table, against the same call made
 *     through the interface;
 *   - a menu pick for the guest, to the guest's fetch, against a condition
 *     variable ping-pong between two threads;
 *   - a hand-over with no lines and with 9999 stored, and building and tearing
 *     down the GUI.
 * After the runs, one table gives each target as a ratio to its floor.
 */
#include <benchmark/benchmark.h>

#include "PingPong.h"

#include "PrefsRecord.h"

#include <desktop/Desktop.h>
#include <emul/emul.h>
#include <quorvgui/quorvgui.h>
#include <system/System.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <malloc.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const char kLine[] = "unit 5 [500000, 600000): 41538 primes"; // a typical console line

/* A host system with the library, its ENV: holding preferences of our own,
 * with the host's checks and counts on or off. */
struct Host {
    explicit Host(uint16 maxLines, uint32 flags, bool checks)
    {
        static int serial = 0;
        dir = std::filesystem::temp_directory_path() /
              ("qvbench-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        for (const char* d : {"env", "envarc", "sys"})
            std::filesystem::create_directories(dir / d);
        std::ofstream(dir / "env" / "quorvgui_ra.prefs", std::ios::binary)
            << PrefsRecord(0, 0, 535, 160, 2, maxLines, flags, "topaz.font");
        host::SystemConfig cfg;
        cfg.envDir = dir / "env";
        cfg.envarcDir = dir / "envarc";
        cfg.sysDir = dir / "sys";
        cfg.libsDir = QV_LIBS_DIR;
        cfg.checks = checks;
        sys = std::make_unique<host::System>(cfg);
    }
    /* The library expunged and, with the checks off, nothing counted: the
     * figure is then that of a host that checks nothing. */
    void End(benchmark::State& state)
    {
        sys->IExec()->RemLibrary(sys->FindLibrary("quorvgui.library"));
        if (sys->checks())
            return;
        for (const auto& [name, value] : sys->counts().Take())
            if (value != 0)
                state.SkipWithError(("counted with the checks off: " + name).c_str());
    }
    ~Host()
    {
        sys.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    host::Desktop& desk() { return host::Desktop::Of(*sys); }
    std::filesystem::path dir;
    std::unique_ptr<host::System> sys;
};

/* The library opened on the calling task. */
struct Client {
    explicit Client(host::System& sys) : IExec(sys.IExec())
    {
        base = IExec->OpenLibrary("quorvgui.library", 1);
        if (!base)
            throw std::runtime_error("quorvgui.library does not open");
        IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(base, "main", 1, nullptr));
    }
    ~Client()
    {
        IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
        IExec->CloseLibrary(base);
    }
    ExecIFace* IExec;
    struct Library* base = nullptr;
    struct GuiIFace* IGui = nullptr;
};

/* A task that runs what it is given, one job at a time. */
class Worker {
public:
    explicit Worker(host::System& sys)
    {
        std::promise<void> up;
        auto ready = up.get_future();
        thread_ = sys.StartTask("bench worker", [&, this] {
            client_ = std::make_unique<Client>(sys);
            up.set_value();
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock<std::mutex> g(m_);
                    cv_.wait(g, [&] { return quit_ || job_; });
                    if (!job_)
                        break;
                    job = std::move(job_);
                }
                job();
                {
                    std::lock_guard<std::mutex> g(m_);
                    job_ = nullptr;
                    done_ = true;
                }
                cv_.notify_all();
            }
            client_.reset();
        });
        ready.wait();
    }
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_->Join();
    }
    /* Runs fn on the worker's task and waits for it. */
    void Run(std::function<void()> fn)
    {
        std::unique_lock<std::mutex> g(m_);
        job_ = std::move(fn);
        done_ = false;
        cv_.notify_all();
        cv_.wait(g, [&] { return done_; });
    }
    /* Starts fn without waiting. */
    void Start(std::function<void()> fn)
    {
        std::lock_guard<std::mutex> g(m_);
        job_ = std::move(fn);
        done_ = false;
        cv_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return done_; });
    }
    Client& client() { return *client_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> job_;
    bool done_ = false, quit_ = false;
    std::unique_ptr<Client> client_;
    std::unique_ptr<host::System::TaskThread> thread_;
};

// ---- The floor of a console line ------------------------------------------------

struct FloorLine {
    FloorLine *next, *prev;
    char text[1];
};

/* A list of lines with a limit, in plain C++: one allocation per line holding
 * the node and its text, linked at the tail, the head freed when full. */
class FloorList {
public:
    explicit FloorList(std::size_t limit) : limit_(limit) {}
    ~FloorList()
    {
        while (head_)
            Drop();
    }
    void Add(const char* text)
    {
        std::size_t n = std::strlen(text);
        auto* l = static_cast<FloorLine*>(std::malloc(sizeof(FloorLine) + n));
        std::memcpy(l->text, text, n + 1);
        l->next = nullptr;
        l->prev = tail_;
        (tail_ ? tail_->next : head_) = l;
        tail_ = l;
        if (++count_ > limit_)
            Drop();
    }

private:
    void Drop()
    {
        FloorLine* l = head_;
        head_ = l->next;
        (head_ ? head_->prev : tail_) = nullptr;
        std::free(l);
        --count_;
    }
    std::size_t limit_, count_ = 0;
    FloorLine *head_ = nullptr, *tail_ = nullptr;
};

void BM_Floor_LineList(benchmark::State& state)
{
    FloorList list(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i)
        list.Add(kLine);
    for (auto _ : state) {
        list.Add(kLine);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Floor_LineList)->Arg(200)->Arg(9999);

/* The least a line can cost in the library: the list above, under one
 * uncontended ObtainSemaphore and ReleaseSemaphore of the host's own
 * semaphores (every line takes the GUI's), the checks off. */
void BM_Floor_LineListUnderSemaphore(benchmark::State& state)
{
    Host h(200, 0x1E | 0x01, false);
    h.sys->AdoptThread("bench");
    ExecIFace* IExec = h.sys->IExec();
    struct SignalSemaphore sem;
    std::memset(&sem, 0, sizeof sem);
    IExec->InitSemaphore(&sem);
    FloorList list(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < static_cast<std::size_t>(state.range(0)); ++i)
        list.Add(kLine);
    for (auto _ : state) {
        IExec->ObtainSemaphore(&sem);
        list.Add(kLine);
        IExec->ReleaseSemaphore(&sem);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Floor_LineListUnderSemaphore)->Arg(200)->Arg(9999);

// ---- GuiConsoleOut ----------------------------------------------------------------

/* Lines from the PPC client into a full pane of the limit given, the window
 * shown (1) or hidden (0). */
void BM_GuiConsoleOut(benchmark::State& state)
{
    const auto limit = static_cast<uint16>(state.range(0));
    const bool shown = state.range(1) != 0;
    Host h(limit, shown ? 0x1E : 0x1E | 0x01, state.range(2) != 0);
    h.sys->AdoptThread("bench");
    {
        Client c(*h.sys);
        if (c.IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench client 1.0") == 0)
            throw std::runtime_error("GuiOpen failed");
        for (uint32 i = 0; i < limit; ++i)
            c.IGui->GuiConsoleOut(GUI_CPU_PPC, kLine, 0);
        for (auto _ : state)
            c.IGui->GuiConsoleOut(GUI_CPU_PPC, kLine, 0);
        c.IGui->GuiClose(nullptr);
    }
    h.End(state);
}
BENCHMARK(BM_GuiConsoleOut)
    ->ArgNames({"limit", "shown", "checks"})
    ->ArgsProduct({{200, 9999}, {0}, {1, 0}})
    ->ArgsProduct({{10, 200, 1000, 9999}, {1}, {1, 0}});

/* A pane scrolled back to the middle of its lines, the window shown: one
 * line in (the view stays where it is) and the window's view built, as a
 * frame draws it. Its cost must not grow with the number of lines. */
void BM_ScrolledBackLineAndView(benchmark::State& state)
{
    const auto lines = static_cast<uint16>(state.range(0));
    Host h(lines, 0x1E, state.range(1) != 0);
    h.sys->AdoptThread("bench");
    {
        Client c(*h.sys);
        if (c.IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench client 1.0") == 0)
            throw std::runtime_error("GuiOpen failed");
        for (uint32 i = 0; i < lines; ++i)
            c.IGui->GuiConsoleOut(GUI_CPU_PPC, kLine, 0);
        if (!h.desk().ScrollPane("Quorvia client", 0, lines / 2))
            state.SkipWithError("the pane did not scroll");
        std::size_t rows = 0;
        for (auto _ : state) {
            c.IGui->GuiConsoleOut(GUI_CPU_PPC, kLine, 0);
            auto w = h.desk().FindWindow("Quorvia client");
            if (!w || w->panes.empty() || w->panes[0].top + w->panes[0].visible >= w->panes[0].total)
                state.SkipWithError("the view did not stay scrolled back");
            else
                rows = w->panes[0].rows.size();
            benchmark::DoNotOptimize(rows);
        }
        state.counters["rows"] = static_cast<double>(rows);
        c.IGui->GuiClose(nullptr);
    }
    h.End(state);
}
BENCHMARK(BM_ScrolledBackLineAndView)->ArgNames({"lines", "checks"})->ArgsProduct({{200, 9999}, {1, 0}});

/* The same, limit 200, with the desktop keeping every line for a front end's
 * log (1) or not (0), and a thread that takes them as the front end's loop
 * does, at most once a frame (10 ms) and as soon as the desktop says it has
 * changed: the client's call must cost no more. */
void BM_GuiConsoleOutKept(benchmark::State& state)
{
    const bool kept = state.range(0) != 0, shown = state.range(1) != 0;
    Host h(200, shown ? 0x1E : 0x1E | 0x01, state.range(2) != 0);
    h.sys->AdoptThread("bench");
    host::Desktop& desk = host::Desktop::Of(*h.sys);
    desk.KeepListLines(kept);
    std::atomic<bool> stop{false};
    std::size_t taken = 0;
    std::thread taker([&] {
        while (!stop) {
            const unsigned long seen = desk.Changes();
            taken += desk.TakeListLines().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            desk.WaitForChange(seen, 10);
        }
        taken += desk.TakeListLines().size();
    });
    {
        Client c(*h.sys);
        if (c.IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench client 1.0") == 0)
            throw std::runtime_error("GuiOpen failed");
        for (auto _ : state)
            c.IGui->GuiConsoleOut(GUI_CPU_PPC, kLine, 0);
        c.IGui->GuiClose(nullptr);
    }
    stop = true;
    taker.join();
    if (kept && taken < static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("lines were lost on the way to the taker");
    desk.KeepListLines(false);
    h.End(state);
}
BENCHMARK(BM_GuiConsoleOutKept)->ArgNames({"kept", "shown", "checks"})->ArgsProduct({{0, 1}, {0, 1}, {1, 0}});

/* The heap a stored line takes beyond its text, as the allocator counts it. */
void BM_HeapPerLine(benchmark::State& state)
{
    constexpr uint32 kLines = 5000;
    double perLine = 0;
    for (auto _ : state) {
        Host h(9999, 0x1E | 0x01, state.range(0) != 0);
        h.sys->AdoptThread("bench");
        {
            Client c(*h.sys);
            c.IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench client 1.0");
            c.IGui->GuiConsoleOut(GUI_CPU_PPC, kLine, 0);
            std::size_t before = mallinfo2().uordblks;
            for (uint32 i = 0; i < kLines; ++i)
                c.IGui->GuiConsoleOut(GUI_CPU_PPC, kLine, 0);
            std::size_t after = mallinfo2().uordblks;
            perLine = static_cast<double>(after - before) / kLines - static_cast<double>(sizeof kLine);
            c.IGui->GuiClose(nullptr);
        }
        h.End(state);
    }
    state.counters["bytes_over_text"] = perLine;
}
BENCHMARK(BM_HeapPerLine)->ArgName("checks")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- A 68K entry called natively through the jump table ------------------------------

/* GuiHandleMsgs (entry 7, -42) and GuiConsoleOut (entry 8, -48) of the owner of
 * a hidden GUI, through the jump table (trap path: 1) or the interface (0). */
void BM_Entry(benchmark::State& state)
{
    const bool trap = state.range(0) != 0;
    const int entry = static_cast<int>(state.range(1));
    Host h(200, 0x1E | 0x01, state.range(2) != 0);
    h.sys->AdoptThread("bench");
    {
        Client c(*h.sys);
        c.IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench client 1.0");
        // The line where 68K code could hand it over.
        auto* text = static_cast<char*>(c.IExec->AllocVec(sizeof kLine, MEMF_CLEAR));
        std::memcpy(text, kLine, sizeof kLine);
        uint32 regs[REG68K_COUNT] = {};
        for (auto _ : state) {
            if (trap) {
                regs[REG68K_D0] = GUI_CPU_PPC;
                regs[REG68K_D1] = 0;
                regs[REG68K_A0] = emul::Addr68K(text);
                if (!emul::Call68K(*h.sys, c.base, entry, regs))
                    state.SkipWithError("the entry refused the call");
            } else if (entry == 7) {
                benchmark::DoNotOptimize(c.IGui->GuiHandleMsgs(0));
            } else {
                c.IGui->GuiConsoleOut(GUI_CPU_PPC, text, 0);
            }
        }
        c.IExec->FreeVec(text);
        c.IGui->GuiClose(nullptr);
    }
    h.End(state);
}
BENCHMARK(BM_Entry)->ArgNames({"trap", "entry", "checks"})->ArgsProduct({{0, 1}, {7, 8}, {1, 0}});

// ---- A menu pick to the guest's wake-up -------------------------------------------

void BM_Floor_CondvarPingPong(benchmark::State& state) { CondvarPingPong(state); }
BENCHMARK(BM_Floor_CondvarPingPong)->MeasureProcessCPUTime()->UseRealTime();

/* The 68K client owns and serves; the bench is the PPC guest, which picks its
 * own "Restart", waits for its signal and fetches the flag. */
void BM_MenuPickToGuestFetch(benchmark::State& state)
{
    Host h(200, 0x1E, state.range(0) != 0);
    h.sys->AdoptThread("bench");
    Worker owner(*h.sys);
    uint32 ownerMask = 0;
    owner.Run([&] { ownerMask = owner.client().IGui->GuiOpen(GUI_CPU_68K, nullptr, nullptr, "bench 68K 1.0"); });
    std::atomic<bool> stop{false};
    {
        Client me(*h.sys);
        uint32 mask = me.IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench PPC 1.0");
        const uint32 stopSig = SIGBREAKF_CTRL_C;
        struct Task* ownerTask = nullptr;
        owner.Start([&] {
            ExecIFace* ex = owner.client().IExec;
            ownerTask = ex->FindTask(nullptr);
            while (!stop) {
                uint32 got = ex->Wait(ownerMask | stopSig);
                owner.client().IGui->GuiHandleMsgs(got);
            }
        });
        while (!ownerTask)
            std::this_thread::yield();
        // The item found by its labels once, as a person finds it: the pick
        // itself is what is timed.
        const auto window = h.desk().FindWindow("Quorvia client");
        const auto restart = window ? host::FindMenuItem(*window, "PPC Client", "Restart") : std::nullopt;
        if (!restart)
            state.SkipWithError("no PPC Client / Restart in the window's strip");
        ExecIFace* ex = me.IExec;
        for (auto _ : state) {
            if (!restart || !h.desk().PickMenu("Quorvia client", restart->first, restart->second))
                state.SkipWithError("the pick was refused");
            uint32 got = ex->Wait(mask);
            if (me.IGui->GuiHandleMsgs(got) != CMD_RESTART)
                state.SkipWithError("the guest did not get its flag");
        }
        stop = true;
        ex->Signal(ownerTask, stopSig);
        owner.Wait();
        me.IGui->GuiClose(nullptr);
    }
    owner.Run([&] { owner.client().IGui->GuiClose(nullptr); });
    h.End(state);
}
BENCHMARK(BM_MenuPickToGuestFetch)->ArgName("checks")->Arg(1)->Arg(0)->MeasureProcessCPUTime()->UseRealTime();

// ---- Hand-over, building and tearing down -----------------------------------------

/* The owner leaves and the guest takes over, each pane full: the departed one
 * comes back as guest, untimed, and the roles swap. */
void BM_HandOver(benchmark::State& state)
{
    const auto lines = static_cast<uint32>(state.range(0));
    Host h(9999, 0x1E, state.range(1) != 0);
    h.sys->AdoptThread("bench");
    Worker other(*h.sys);
    Client me(*h.sys);
    auto fill = [&](Client& c, uint32 cpu) {
        for (uint32 i = 0; i < lines; ++i)
            c.IGui->GuiConsoleOut(cpu, kLine, 0);
    };
    me.IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench PPC 1.0");
    fill(me, GUI_CPU_PPC);
    other.Run([&] {
        other.client().IGui->GuiOpen(GUI_CPU_68K, nullptr, nullptr, "bench 68K 1.0");
        fill(other.client(), GUI_CPU_68K);
    });
    bool meOwns = true;
    for (auto _ : state) {
        double seconds = 0;
        auto leave = [&](Client& c, uint32 cpu) {
            auto t0 = std::chrono::steady_clock::now();
            c.IGui->GuiClose(nullptr);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            c.IGui->GuiOpen(cpu, nullptr, nullptr, "bench 1.0");
        };
        if (meOwns)
            leave(me, GUI_CPU_PPC);
        else
            other.Run([&] { leave(other.client(), GUI_CPU_68K); });
        meOwns = !meOwns;
        state.SetIterationTime(seconds);
    }
    // The guest first, so that the last close takes the GUI down.
    if (meOwns) {
        other.Run([&] { other.client().IGui->GuiClose(nullptr); });
        me.IGui->GuiClose(nullptr);
    } else {
        me.IGui->GuiClose(nullptr);
        other.Run([&] { other.client().IGui->GuiClose(nullptr); });
    }
    h.End(state);
}
BENCHMARK(BM_HandOver)->ArgNames({"lines", "checks"})->ArgsProduct({{0, 9999}, {1, 0}})->UseManualTime();

void BM_BuildAndDestroyGui(benchmark::State& state)
{
    Host h(200, 0x1E, state.range(0) != 0);
    h.sys->AdoptThread("bench");
    {
        Client c(*h.sys);
        for (auto _ : state) {
            if (c.IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench client 1.0") == 0)
                state.SkipWithError("GuiOpen failed");
            c.IGui->GuiClose(nullptr);
        }
    }
    h.End(state);
}
BENCHMARK(BM_BuildAndDestroyGui)->ArgName("checks")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// ---- The table ----------------------------------------------------------------------

/* Keeps each run's time per iteration (and counters) by name, and prints the
 * console report as usual. Run with repetitions, a benchmark's figure is the
 * median of them (a repetition disturbed by the machine's other work moves
 * it least); once, its one run. */
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median")
                    continue;
                medians_.insert(name);
            } else if (medians_.count(name)) {
                continue;
            }
            ns[name] = r.GetAdjustedRealTime() * ToNs(r.time_unit);
            cpu[name] = r.GetAdjustedCPUTime() * ToNs(r.time_unit);
            for (const auto& [k, c] : r.counters)
                counters[name + "/" + k] = c.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static double ToNs(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
    std::map<std::string, double> ns, cpu, counters;

private:
    std::set<std::string> medians_; // the names whose median has come
};

/* Each figure twice: with the host's checks and counts on (as the tests and
 * the desktop run) and off (as the platform runs the library), each against
 * the floor measured in the same run. */
void PrintTable(const Collector& c)
{
    // A figure whose benchmark did not run (filtered out, or failed) is NaN.
    auto t = [&](const std::string& name) {
        auto it = c.ns.find(name);
        return it == c.ns.end() ? std::nan("") : it->second;
    };
    auto counter = [&](const std::string& name) {
        auto it = c.counters.find(name);
        return it == c.counters.end() ? std::nan("") : it->second;
    };
    // A figure of a benchmark with the checks on (1) or off (0); the floors
    // do not depend on them.
    using Figure = std::function<double(int checks)>;
    auto on = [](const std::string& name) { return [name](int checks) { return name + std::to_string(checks); }; };
    const auto out = [&](const char* limit, int shown) {
        return on(std::string("BM_GuiConsoleOut/limit:") + limit + "/shown:" + std::to_string(shown) + "/checks:");
    };
    auto ratio = [&](std::function<std::string(int)> a, std::function<std::string(int)> b) -> Figure {
        return [=](int checks) { return t(a(checks)) / t(b(checks)); };
    };
    auto floor = [&](const char* name) { return [name](int) { return std::string(name); }; };
    auto kept = [&](int keep, int shown) {
        return on("BM_GuiConsoleOutKept/kept:" + std::to_string(keep) + "/shown:" + std::to_string(shown) + "/checks:");
    };
    // CPU time of the whole process (both threads of a hand-over): the wall
    // time of a wake-up is the scheduler's.
    auto cpuRatio = [&](std::function<std::string(int)> a, std::function<std::string(int)> b) -> Figure {
        return [=, &c](int checks) {
            auto at = c.cpu.find(a(checks)), bt = c.cpu.find(b(checks));
            return at == c.cpu.end() || bt == c.cpu.end() ? std::nan("") : at->second / bt->second;
        };
    };
    // Registered with the real time used: their names carry it.
    auto real = [](std::function<std::string(int)> f) {
        return [f](int checks) { return f(checks) + "/process_time/real_time"; };
    };
    auto entry = [&](int trap, int e) {
        return on("BM_Entry/trap:" + std::to_string(trap) + "/entry:" + std::to_string(e) + "/checks:");
    };
    struct Row {
        std::string what;
        Figure value;
        double target;
        const char* unit;
    };
    std::vector<Row> rows = {
        {"GuiConsoleOut hidden, limit 200 / floor", ratio(out("200", 0), floor("BM_Floor_LineListUnderSemaphore/200")), 1.5, "x"},
        {"GuiConsoleOut hidden, limit 9999 / floor", ratio(out("9999", 0), floor("BM_Floor_LineListUnderSemaphore/9999")), 1.5, "x"},
        {"GuiConsoleOut shown, limit 200 / floor", ratio(out("200", 1), floor("BM_Floor_LineListUnderSemaphore/200")), 2, "x"},
        {"GuiConsoleOut shown, limit 9999 / floor", ratio(out("9999", 1), floor("BM_Floor_LineListUnderSemaphore/9999")), 2, "x"},
        {"GuiConsoleOut shown / hidden, limit 200", ratio(out("200", 1), out("200", 0)), 1.5, "x"},
        {"GuiConsoleOut shown, limit 9999 / limit 200", ratio(out("9999", 1), out("200", 1)), 1.5, "x"},
        {"scrolled back: a line and the view, 9999 / 200 lines",
         ratio(on("BM_ScrolledBackLineAndView/lines:9999/checks:"), on("BM_ScrolledBackLineAndView/lines:200/checks:")),
         1.5, "x"},
        // Hidden, the call draws nothing: the copy of the line is what it costs.
        {"GuiConsoleOut hidden, lines kept for the log / not", ratio(kept(1, 0), kept(0, 0)), 1.5, "x"},
        {"GuiConsoleOut shown, lines kept for the log / not", ratio(kept(1, 1), kept(0, 1)), 1.1, "x"},
        {"heap per stored line over its text",
         [&](int checks) {
             return counter("BM_HeapPerLine/checks:" + std::to_string(checks) + "/iterations:1/bytes_over_text");
         },
         64, "B"},
        {"GuiHandleMsgs through the 68K jump table / direct", ratio(entry(1, 7), entry(0, 7)), 1.2, "x"},
        {"GuiConsoleOut through the 68K jump table / direct", ratio(entry(1, 8), entry(0, 8)), 1.2, "x"},
        {"menu pick to the guest's fetch / condvar ping-pong, wall",
         ratio(real(on("BM_MenuPickToGuestFetch/checks:")), real(floor("BM_Floor_CondvarPingPong"))), 2, "x"},
        {"menu pick to the guest's fetch / condvar ping-pong, CPU",
         cpuRatio(real(on("BM_MenuPickToGuestFetch/checks:")), real(floor("BM_Floor_CondvarPingPong"))), 2, "x"},
    };
    auto cell = [](double v, const char* unit) {
        char buf[32];
        if (std::isnan(v))
            std::snprintf(buf, sizeof buf, "%10s", "not run");
        else
            std::snprintf(buf, sizeof buf, "%9.2f%s", v, unit);
        return std::string(buf);
    };
    std::printf("\n%-52s %10s %10s %8s\n", "target", "checks on", "off", "at most");
    for (const Row& r : rows) {
        const double v1 = r.value(1), v0 = r.value(0);
        // Met as the platform runs the library: with the host's checks off.
        const bool missed = !std::isnan(v0) && v0 > r.target;
        std::printf("%-52s %s %s %7.1f%s%s\n", r.what.c_str(), cell(v1, r.unit).c_str(), cell(v0, r.unit).c_str(),
                    r.target, r.unit, missed ? "  MISSED" : "");
    }
    struct Cost {
        std::string what;
        std::function<std::string(int)> name;
    };
    std::vector<Cost> costs = {
        {"GuiConsoleOut hidden, limit 200", out("200", 0)},
        {"GuiConsoleOut hidden, limit 9999", out("9999", 0)},
    };
    for (const char* limit : {"10", "200", "1000", "9999"})
        costs.push_back({std::string("GuiConsoleOut shown, limit ") + limit, out(limit, 1)});
    costs.push_back({"GuiConsoleOut through the 68K jump table", entry(1, 8)});
    costs.push_back({"GuiHandleMsgs through the 68K jump table", entry(1, 7)});
    costs.push_back({"hand-over, no lines", on("BM_HandOver/lines:0/checks:")});
    costs.push_back({"hand-over, 9999 lines in each list", on("BM_HandOver/lines:9999/checks:")});
    costs.push_back({"BuildGui and DestroyGui (first open, last close)", on("BM_BuildAndDestroyGui/checks:")});
    std::printf("\n%-52s %10s %10s %8s\n", "cost, ns", "checks on", "off", "on/off");
    for (const Cost& k : costs) {
        // The hand-over is timed by hand: its runs carry that in their name.
        auto ns = [&](int checks) {
            const std::string n = k.name(checks);
            const double v = t(n);
            return std::isnan(v) ? t(n + "/manual_time") : v;
        };
        const double v1 = ns(1), v0 = ns(0);
        std::printf("%-52s %10.0f %10.0f %7.2fx\n", k.what.c_str(), v1, v0, v1 / v0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTable(collector);
    benchmark::Shutdown();
    return 0;
}
