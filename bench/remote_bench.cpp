/*
 * What a VNC viewer costs and sees, on a desktop of its own with both
 * clients' panes filling: the bytes a viewer is sent for each console line
 * when each frame's damage is served, against whole frames served the same
 * way in the same run (counter "of_whole"); and a menu pick made through a
 * viewer (its pointer's last event sent to the owner's flags back) against
 * the same pick made at the screen's input directly ("of_direct"); and what
 * serving a frame costs the desktop's thread against drawing it ("of_draw").
 */
#include <benchmark/benchmark.h>

#include "GuiFixture.h"
#include "PrefsRecord.h"
#include "../tests/remote/TestViewer.h"

#include <input.h>
#include <qvremote.h>
#include <screen.h>

#include <chrono>
#include <tuple>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

/* Both clients attached on a host system of its own (ENV: with preferences
 * of ours, both panes shown), the screen drawn and served on the loopback,
 * and a viewer of raw pixels connected. */
struct Scene {
    Scene()
    {
        static int serial = 0;
        dir = std::filesystem::temp_directory_path() /
              ("qvremotebench-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        for (const char* d : {"env", "envarc", "sys"})
            std::filesystem::create_directories(dir / d);
        std::ofstream(dir / "env" / "quorvgui_ra.prefs", std::ios::binary)
            << PrefsRecord(0, 0, 535, 300, 2, 200, 0x1E, "topaz.font");
        host::SystemConfig cfg;
        cfg.envDir = dir / "env";
        cfg.envarcDir = dir / "envarc";
        cfg.libsDir = QV_LIBS_DIR;
        cfg.sysDir = dir / "sys";
        sys = std::make_unique<host::System>(cfg);
        sys->AdoptThread("bench");
        owner = std::make_unique<ClientTask>(*sys, "PPC client");
        guest = std::make_unique<ClientTask>(*sys, "68K client");
        mask = owner->Open(GUI_CPU_PPC, nullptr, "bench PPC 1.0");
        if (!mask || !guest->Open(GUI_CPU_68K, nullptr, "bench 68K 1.0"))
            return;
        input = std::make_unique<qs::ScreenInput>(Desk(), screen);
        viewerInput = std::make_unique<qr::ViewerInput>(*input);
        std::string why;
        if (!screen.Draw(Desk(), {}, &why))
            return;
        qr::Settings s;
        s.enabled = true;
        s.port = 0;
        server = std::make_unique<qr::Server>(s, nullptr);
        if (!server->Start(screen.width(), screen.height(), &why))
            return;
        server->Present(screen, screen.damage());
        if (viewer.Connect(server->port(), "", &why) && viewer.Update(false))
            ready = true;
    }
    ~Scene()
    {
        server.reset();
        if (guest)
            guest->Close();
        if (owner && mask)
            owner->Close();
        guest.reset();
        owner.reset();
        if (struct Library* lib = sys->FindLibrary("quorvgui.library"))
            sys->IExec()->RemLibrary(lib);
        sys.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    host::Desktop& Desk() { return host::Desktop::Of(*sys); }
    /* A line in each pane, unlike the ones before. */
    void Lines()
    {
        char text[64];
        std::snprintf(text, sizeof text, "unit %d [%d00000, %d00000): 41538 primes", unit, unit, unit + 1);
        ++unit;
        owner->ConsoleOut(GUI_CPU_PPC, text);
        guest->ConsoleOut(GUI_CPU_68K, text);
    }
    /* A frame as the front end makes one: drawn, its damage served. */
    void Frame()
    {
        std::string why;
        screen.Draw(Desk(), input->held(), &why);
        std::vector<qs::Rect> damage = input->TakeDamage();
        damage.insert(damage.end(), screen.damage().begin(), screen.damage().end());
        server->Present(screen, damage);
    }
    /* The viewer's events handed on until n have come. */
    void Take(std::size_t n)
    {
        for (std::size_t got = 0; got < n;) {
            pollfd p{server->WakeFd(), POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                return;
            for (const qr::ViewerEvent& e : server->TakeEvents()) {
                viewerInput->Apply(e, 1000);
                ++got;
                Frame();
            }
        }
    }
    std::pair<int, int> Mid(qs::SpotKind kind, const char* text)
    {
        const qs::Spot* s = screen.FindSpot(kind, text);
        return s ? std::pair{s->x + s->width / 2, s->y + s->height / 2} : std::pair{-1, -1};
    }
    uint32 Flags()
    {
        return owner->Run([&] { return owner->IGui->GuiHandleMsgs(sys->IExec()->Wait(mask)); });
    }

    std::filesystem::path dir;
    std::unique_ptr<host::System> sys;
    std::unique_ptr<ClientTask> owner, guest;
    uint32 mask = 0;
    qs::PixelScreen screen;
    std::unique_ptr<qs::ScreenInput> input;
    std::unique_ptr<qr::ViewerInput> viewerInput;
    std::unique_ptr<qr::Server> server;
    TestViewer viewer;
    int unit = 1;
    bool ready = false;
};

double wholeBytesPerLine = 0; // as BM_BytesPerLine/whole:1 last measured it
double directNs = 0;          // as BM_PickDirect last measured it

/* A line in each pane, the frame that shows them served, and the viewer's
 * incremental update read; bytes_per_line is what the viewer read for each
 * line. whole:1 serves each frame whole, as a server that knows no damage
 * would. */
void BM_BytesPerLine(benchmark::State& state)
{
    const bool whole = state.range(0) != 0;
    Scene s;
    if (!s.ready) {
        state.SkipWithError("no desktop served");
        return;
    }
    const long long before = s.viewer.bytesRead;
    long long lines = 0;
    for (auto _ : state) {
        s.Lines();
        if (whole) {
            std::string why;
            s.screen.Draw(s.Desk(), {}, &why);
            s.server->PresentWhole(s.screen);
        } else {
            s.Frame();
        }
        if (!s.viewer.Update(true)) {
            state.SkipWithError("no update came");
            return;
        }
        lines += 2;
    }
    const double perLine = lines ? static_cast<double>(s.viewer.bytesRead - before) / static_cast<double>(lines) : 0;
    state.counters["bytes_per_line"] = perLine;
    if (whole)
        wholeBytesPerLine = perLine;
    else
        state.counters["of_whole"] = wholeBytesPerLine > 0 ? perLine / wholeBytesPerLine : 0;
}
// Whole frames first: the damage's figure is their share.
BENCHMARK(BM_BytesPerLine)->ArgName("whole")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

/* What serving costs the desktop's thread: a line in each pane, the screen
 * drawn (timed as the baseline, "draw_us"), then Present (timed: the damage
 * copied out, the scrolled rows found, all marked), with a viewer taking
 * each update between frames; of_draw is Present's share of the drawing. */
void BM_PresentAfterLines(benchmark::State& state)
{
    Scene s;
    if (!s.ready) {
        state.SkipWithError("no desktop served");
        return;
    }
    double drawn = 0, presented = 0;
    for (auto _ : state) {
        s.Lines();
        std::string why;
        auto t0 = Clock::now();
        s.screen.Draw(s.Desk(), s.input->held(), &why);
        auto t1 = Clock::now();
        std::vector<qs::Rect> damage = s.input->TakeDamage();
        damage.insert(damage.end(), s.screen.damage().begin(), s.screen.damage().end());
        s.server->Present(s.screen, damage);
        auto t2 = Clock::now();
        drawn += std::chrono::duration<double>(t1 - t0).count();
        const double p = std::chrono::duration<double>(t2 - t1).count();
        presented += p;
        state.SetIterationTime(p);
        if (!s.viewer.Update(true)) {
            state.SkipWithError("no update came");
            return;
        }
    }
    if (state.iterations()) {
        state.counters["draw_us"] = drawn * 1e6 / static_cast<double>(state.iterations());
        state.counters["of_draw"] = drawn > 0 ? presented / drawn : 0;
    }
}
BENCHMARK(BM_PresentAfterLines)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

/* Project / Pause All picked each iteration: open(x, y) holds the right
 * button over its item (untimed), pick() lets go; timed from the release to
 * the owner's flags. The mean in ns, 0 when the pick did not come. */
template <class Open, class Pick> double TimePicks(benchmark::State& state, Scene& s, Open open, Pick pick)
{
    double spent = 0;
    for (auto _ : state) {
        int x = 0, y = 0;
        open(&x, &y);
        const auto t0 = Clock::now();
        pick(x, y);
        const uint32 flags = s.Flags();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        spent += seconds;
        s.Frame();
        if (!(flags & (CMD_PAUSE | CMD_UNPAUSE))) {
            state.SkipWithError("the pick did not reach the owner");
            return 0;
        }
    }
    return state.iterations() ? spent * 1e9 / static_cast<double>(state.iterations()) : 0;
}

/* At the screen's input. */
void BM_PickDirect(benchmark::State& state)
{
    Scene s;
    if (!s.ready) {
        state.SkipWithError("no desktop served");
        return;
    }
    directNs = TimePicks(
        state, s,
        [&](int* x, int* y) {
            s.input->Press(qs::ScreenInput::kRight, 400, 300, 1000);
            s.Frame();
            auto [tx, ty] = s.Mid(qs::SpotKind::MenuTitle, "Project");
            s.input->Move(tx, ty);
            s.Frame();
            std::tie(*x, *y) = s.Mid(qs::SpotKind::MenuItem, "Pause All");
            s.input->Move(*x, *y);
            s.Frame();
        },
        [&](int x, int y) { s.input->Release(qs::ScreenInput::kRight, x, y); });
}
BENCHMARK(BM_PickDirect)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

/* Through a viewer: its release sent over RFB, read by the server's thread,
 * handed on by the front end's loop, to the owner's flags. */
void BM_PickThroughViewer(benchmark::State& state)
{
    Scene s;
    if (!s.ready) {
        state.SkipWithError("no desktop served");
        return;
    }
    const double ns = TimePicks(
        state, s,
        [&](int* x, int* y) {
            s.viewer.Pointer(0, 400, 300);
            s.viewer.Pointer(4, 400, 300);
            s.Take(2);
            auto [tx, ty] = s.Mid(qs::SpotKind::MenuTitle, "Project");
            s.viewer.Pointer(4, tx, ty);
            s.Take(1);
            std::tie(*x, *y) = s.Mid(qs::SpotKind::MenuItem, "Pause All");
            s.viewer.Pointer(4, *x, *y);
            s.Take(1);
        },
        [&](int x, int y) {
            s.viewer.Pointer(0, x, y);
            s.Take(1);
        });
    state.counters["of_direct"] = directNs > 0 ? ns / directNs : 0;
}
BENCHMARK(BM_PickThroughViewer)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
