/*
 * What the pixel screen costs: painting the whole surface once (the first
 * Draw, or one after Invalidate) against bringing it up to date after one
 * console line in the shown pane, on the same desktop in the same run: a
 * line added (every row moves) or replacing the last one (one row changes),
 * and a Draw when nothing changed. Each of those reports its time as
 * a share of the whole paint's (counter "of_whole").
 */
#include <benchmark/benchmark.h>

#include "PrefsRecord.h"

#include <desktop/Desktop.h>
#include <quorvgui/quorvgui.h>
#include <screen.h>
#include <system/System.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

/* The main window shown with its pane full (200 lines, the limit), on a host system of its own
 * whose ENV: holds preferences of ours. The calling thread is the client. */
struct Scene {
    Scene()
    {
        static int serial = 0;
        dir = std::filesystem::temp_directory_path() /
              ("qvscreenbench-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        for (const char* d : {"env", "envarc", "sys"})
            std::filesystem::create_directories(dir / d);
        std::ofstream(dir / "env" / "quorvgui_ra.prefs", std::ios::binary)
            << PrefsRecord(0, 0, 535, 160, 2, 200, 0x1E, "topaz.font");
        host::SystemConfig cfg;
        cfg.envDir = dir / "env";
        cfg.envarcDir = dir / "envarc";
        cfg.libsDir = QV_LIBS_DIR;
        cfg.sysDir = dir / "sys";
        sys = std::make_unique<host::System>(cfg);
        sys->AdoptThread("bench");
        IExec = sys->IExec();
        base = IExec->OpenLibrary("quorvgui.library", 1);
        if (base)
            IGui = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(base, "main", 1, nullptr));
        if (IGui && IGui->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench PPC 1.0") != 0)
            for (int i = 0; i < 200; ++i)
                Line();
    }
    ~Scene()
    {
        if (IGui) {
            IGui->GuiClose(nullptr);
            IExec->DropInterface(reinterpret_cast<struct Interface*>(IGui));
        }
        if (base)
            IExec->CloseLibrary(base);
        sys.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    bool Shown() { return IGui && Desk().FindWindow("Quorvia client").has_value(); }
    host::Desktop& Desk() { return host::Desktop::Of(*sys); }
    /* A console line unlike the one before, as a client's work units are. */
    void Line(int32 overwrite = 0)
    {
        char text[64];
        std::snprintf(text, sizeof text, "unit %d [%d00000, %d00000): 41538 primes", unit, unit, unit + 1);
        ++unit;
        IGui->GuiConsoleOut(GUI_CPU_PPC, text, overwrite);
    }

    std::filesystem::path dir;
    std::unique_ptr<host::System> sys;
    ExecIFace* IExec = nullptr;
    struct Library* base = nullptr;
    struct GuiIFace* IGui = nullptr;
    int unit = 1;
    qs::PixelScreen screen;
};

double wholeNs = 0; // a whole paint, as BM_WholePaint last measured it

/* Times only timed() in each iteration (as the manual time), and gives the
 * mean in ns. */
template <class Untimed, class Timed> double Measure(benchmark::State& state, Untimed untimed, Timed timed)
{
    double spent = 0;
    for (auto _ : state) {
        untimed();
        auto t0 = std::chrono::steady_clock::now();
        timed();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        spent += seconds;
    }
    return state.iterations() ? spent * 1e9 / static_cast<double>(state.iterations()) : 0;
}

bool Draw(benchmark::State& state, Scene& s)
{
    std::string why;
    if (s.screen.Draw(s.Desk(), {}, &why))
        return true;
    state.SkipWithError(why.c_str());
    return false;
}

void BM_WholePaint(benchmark::State& state)
{
    Scene s;
    if (!s.Shown() || !Draw(state, s)) {
        state.SkipWithError("the window is not shown");
        return;
    }
    wholeNs = Measure(state, [&] { s.screen.Invalidate(); }, [&] { Draw(state, s); });
}
BENCHMARK(BM_WholePaint)->UseManualTime()->Unit(benchmark::kMicrosecond);

/* One line added at the pane's end (every row moves) or put in place of the
 * last one (that row alone changes, as a client's progress line does), then
 * the Draw that shows it; the line itself untimed. */
void BM_RedrawAfterOneLine(benchmark::State& state)
{
    const int32 overwrite = static_cast<int32>(state.range(0));
    Scene s;
    if (!s.Shown() || !Draw(state, s)) {
        state.SkipWithError("the window is not shown");
        return;
    }
    const double ns = Measure(state, [&] { s.Line(overwrite); }, [&] { Draw(state, s); });
    if (s.screen.damage().empty())
        state.SkipWithError("the line was not drawn");
    state.counters["of_whole"] = wholeNs > 0 ? ns / wholeNs : 0;
}
BENCHMARK(BM_RedrawAfterOneLine)->ArgName("overwrite")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DrawWithNoChange(benchmark::State& state)
{
    Scene s;
    if (!s.Shown() || !Draw(state, s)) {
        state.SkipWithError("the window is not shown");
        return;
    }
    const double ns = Measure(state, [] {}, [&] { Draw(state, s); });
    if (!s.screen.damage().empty())
        state.SkipWithError("a Draw with nothing changed repainted");
    state.counters["of_whole"] = wholeNs > 0 ? ns / wholeNs : 0;
}
BENCHMARK(BM_DrawWithNoChange)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
