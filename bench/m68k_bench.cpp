/*
 * Library calls from real 68K code through the emulated CPU's trap stubs,
 * against a baseline measured in the same run: the same 68K loop calling a bare
 * RTS of its own. Each run of a loop program is timed twice, with N calls and
 * with none, so that loading the program, making its engine and (for the GUI)
 * GuiOpen and GuiClose do not count. GuiHandleMsgs is timed with no GUI (its
 * early return) and from the owner of an open GUI (its real work).
 */
#include <benchmark/benchmark.h>

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>
#include <system/System.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

constexpr long kCalls = 1000000;

/* checks: the host's checks and counts, on as the desktop runs, or off as
 * the platform runs the library. */
struct Rig {
    explicit Rig(bool checks) : sys(Config(checks)), machine(sys) {}
    static host::SystemConfig Config(bool checks)
    {
        host::SystemConfig c;
        c.libsDir = QV_LIBS_DIR;
        c.checks = checks;
        return c;
    }
    /* Seconds a run of the loop program takes, start to end. */
    double Run(const std::string& args)
    {
        auto t0 = std::chrono::steady_clock::now();
        auto task = machine.Start("68K loop", {std::filesystem::path(QV_M68K_DIR) / "loop.68k", args, {}, {}});
        const emul::Exit68K& e = task->Wait();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (e.faulted || e.code != 0)
            throw std::runtime_error("the loop program failed: " + e.report);
        return s;
    }
    /* Seconds for kCalls calls of that kind alone. */
    double Calls(const std::string& mode) { return Run(mode + " " + std::to_string(kCalls)) - Run(mode + " 0"); }
    host::System sys;
    emul::Machine machine;
};

void BM_68KCalls(benchmark::State& state, const char* mode)
{
    Rig rig(state.range(0) != 0);
    for (auto _ : state)
        state.SetIterationTime(rig.Calls(mode));
    state.SetItemsProcessed(state.iterations() * kCalls);
}
#define BENCH_68K_CALLS(name, mode)                                                                                   \
    BENCHMARK_CAPTURE(BM_68KCalls, name, mode)                                                                       \
        ->ArgName("checks")                                                                                           \
        ->Arg(1)                                                                                                      \
        ->Arg(0)                                                                                                      \
        ->UseManualTime()                                                                                             \
        ->Unit(benchmark::kMillisecond)
BENCH_68K_CALLS(Baseline_BareJsrRts, "bare");
BENCH_68K_CALLS(ExecSetSignal, "setsignal");
BENCH_68K_CALLS(GuiHandleMsgs_NoGui, "handlemsgs");
BENCH_68K_CALLS(GuiHandleMsgs_GuiOpen, "gui");

/* Each library call against the bare loop, as a slowdown: the time of a call
 * over the time of a bare JSR/RTS (1 = as fast, 10 = ten times slower), with
 * the host's checks on and off. */
void BM_68KCallsAgainstBareLoop(benchmark::State& state)
{
    Rig rig(state.range(0) != 0);
    const char* const modes[] = {"setsignal", "handlemsgs", "gui"};
    const char* const names[] = {"setsignal", "handlemsgs_nogui", "handlemsgs_guiopen"};
    double bare = 0, t[3] = {};
    for (auto _ : state) {
        bare += rig.Calls("bare");
        for (int i = 0; i < 3; ++i)
            t[i] += rig.Calls(modes[i]);
    }
    const double n = static_cast<double>(state.iterations() * kCalls);
    state.counters["bare_calls_per_s"] = n / bare;
    for (int i = 0; i < 3; ++i) {
        state.counters[std::string(names[i]) + "_calls_per_s"] = n / t[i];
        state.counters[std::string(names[i]) + "_slowdown"] = t[i] / bare;
    }
}
BENCHMARK(BM_68KCallsAgainstBareLoop)->ArgName("checks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
#endif
