/*
 * What the window costs, on an X display of the benchmark's own (Xvfb):
 *   - Frames: one frame of the front end's loop (App::Frame: the desktop's
 *     changes drained, read once, the pixel screen brought up to date, the
 *     damage scaled into the window and handed to the display) after one
 *     change a person sees: a console line in a full pane, the menus opened
 *     with the right button, the window dragged by its bar. Beside them in
 *     the same run: a frame after nothing changed (the floor) and one that
 *     repaints the whole screen (what every frame cost before the damage was
 *     followed). Each reports the window pixels it handed on (px/frame) and
 *     its time as a share of the whole one's (of_whole), at --scale 1 and 2.
 *   - Front end's CPU: quorvdesk with both demo clients filling their panes,
 *     measured from outside over a few seconds: the CPU time of the front
 *     end's threads (the loop's, the change watch's, the display library's)
 *     as a share of one core, at --scale 1 and 2, against the same run with
 *     --display none (the loop reading the desktop and drawing nothing) and
 *     the clients' own threads.
 * Without Xvfb each is skipped, saying so.
 */
#include <benchmark/benchmark.h>

#include "PrefsRecord.h"

#include <app.h>
#include <pixeldesk.h>
#include <window.h>

#include <quorvgui/quorvgui.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWindow = std::chrono::seconds(4);

fs::path TempDir(const std::string& what)
{
    static int serial = 0;
    fs::path d = fs::temp_directory_path() / ("qvwindowbench-" + std::to_string(getpid()) + "-" + what + "-" +
                                             std::to_string(serial++));
    fs::create_directories(d);
    return d;
}

/* An X server of our own for the whole run, on a display number it finds free. */
class Xvfb {
public:
    static Xvfb& Get()
    {
        static Xvfb x;
        return x;
    }
    const std::string& display() const { return display_; }
    const std::string& problem() const { return problem_; }
    ~Xvfb()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    Xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            problem_ = "no pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            // The read end may be 3 itself: closed first.
            close(fds[0]);
            if (fds[1] != 3) {
                dup2(fds[1], 3);
                close(fds[1]);
            }
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1800x1400x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        const ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n <= 0) {
            problem_ = "Xvfb is not installed or did not start (make deps installs it)";
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return;
        }
        display_ = ":" + std::string(buf, static_cast<std::size_t>(n)).substr(0, std::string(buf).find('\n'));
    }
    pid_t pid_ = -1;
    std::string display_, problem_;
};

// ---- Frames ----------------------------------------------------------------

/* The front end in this process, showing the window on the Xvfb display at
 * the scale asked for last; the calling thread is also the one client, its
 * pane full (200 lines). One host system a process. */
class Front {
public:
    static Front& At(int scale)
    {
        if (!front)
            front.reset(new Front());
        front->Show(scale);
        return *front;
    }
    /* The window closed, the client gone, the system down. */
    static void Close() { front.reset(); }
    ~Front()
    {
        display_.reset();
        if (opened_) {
            IGui_->GuiClose(nullptr);
        }
        if (IGui_)
            app_->sys().IExec()->DropInterface(reinterpret_cast<struct Interface*>(IGui_));
        if (base_)
            app_->sys().IExec()->CloseLibrary(base_);
        app_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const std::string& problem() const { return problem_; }
    qd::App& app() { return *app_; }
    qd::Display& display() { return *display_; }
    qd::PixelDesk& pixels() { return *display_->Pixels(); }
    void Line()
    {
        char text[64];
        std::snprintf(text, sizeof text, "unit %d [%d00000, %d00000): 41538 primes", unit_, unit_, unit_ + 1);
        ++unit_;
        IGui_->GuiConsoleOut(GUI_CPU_PPC, text, 0);
    }
    /* The main window's title bar as last drawn. */
    const qs::Spot* TitleBar() { return pixels().screen().FindSpot(qs::SpotKind::TitleBar, "Quorvia client"); }

private:
    Front()
    {
        if (!Xvfb::Get().problem().empty()) {
            problem_ = Xvfb::Get().problem();
            return;
        }
        setenv("DISPLAY", Xvfb::Get().display().c_str(), 1);
        std::string why;
        static bool opened = qd::OpenDisplay(&why);
        if (!opened) {
            problem_ = "no window: " + why;
            return;
        }
        dir_ = TempDir("frames");
        std::string config = dir_.string();
        char* argv[] = {const_cast<char*>("quorvdesk"), const_cast<char*>("--config"), config.data()};
        qd::Options opt;
        bool help = false;
        if (!qd::ParseOptions(3, argv, &opt, &help, &why)) {
            problem_ = why;
            return;
        }
        opt.libsDir = QV_LIBS_DIR;
        fs::create_directories(opt.envarcDir);
        std::ofstream(opt.envarcDir / "quorvgui_ra.prefs", std::ios::binary)
            << PrefsRecord(0, 0, 535, 160, 2, 200, 0x1E, "topaz.font");
        app_ = std::make_unique<qd::App>(opt);
        ExecIFace* IExec = app_->sys().IExec();
        base_ = IExec->OpenLibrary("quorvgui.library", 1);
        if (base_)
            IGui_ = reinterpret_cast<struct GuiIFace*>(IExec->GetInterface(base_, "main", 1, nullptr));
        if (!IGui_ || IGui_->GuiOpen(GUI_CPU_PPC, nullptr, nullptr, "bench PPC 1.0") == 0) {
            problem_ = "the GUI did not open";
            return;
        }
        opened_ = true;
        for (int i = 0; i < 200; ++i)
            Line();
    }
    void Show(int scale)
    {
        if (!problem_.empty() || (display_ && scale == scale_))
            return;
        std::string why;
        display_.reset();
        display_ = qd::OpenWindow(*app_, scale, &why);
        if (!display_) {
            problem_ = "no window: " + why;
            return;
        }
        scale_ = scale;
        app_->Frame(*display_);
        if (!TitleBar())
            problem_ = "the main window is not drawn";
    }

    static inline std::unique_ptr<Front> front;
    fs::path dir_;
    std::unique_ptr<qd::App> app_;
    std::unique_ptr<qd::Display> display_;
    struct Library* base_ = nullptr;
    struct GuiIFace* IGui_ = nullptr;
    int unit_ = 0;
    int scale_ = 0;
    bool opened_ = false;
    std::string problem_;
};

/* What each kind of frame is after; the change made before each frame. */
enum Change { kNothing, kWhole, kConsoleLine, kMenuOpened, kWindowDragged };

/* The time of a whole frame at each scale, in this run: each other frame's of_whole. */
std::map<int, double> wholeNs;

void BM_Frame(benchmark::State& state, Change change)
{
    const int scale = static_cast<int>(state.range(0));
    Front& f = Front::At(scale);
    if (!f.problem().empty()) {
        state.SkipWithError(f.problem().c_str());
        return;
    }
    qs::ScreenInput& input = f.pixels().input();
    long long pixels = 0;
    int dragBy = 16;
    uint32_t ms = 0;
    double spent = 0; // ns in the timed part, as the benchmark's own clock would have it
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        switch (change) {
        case kNothing: break;
        case kWhole:
            f.pixels().screen().Invalidate();
            f.pixels().Invalidate();
            break;
        case kConsoleLine: f.Line(); break;
        case kMenuOpened:
            state.PauseTiming();
            // Closed again before the next: the frame timed is the one that shows them open.
            input.Release(qs::ScreenInput::kRight, 2, 300);
            f.app().Frame(f.display());
            state.ResumeTiming();
            t0 = Clock::now();
            input.Press(qs::ScreenInput::kRight, 10, 5, ms += 1000);
            break;
        case kWindowDragged: {
            const qs::Spot* bar = f.TitleBar();
            const int x = bar->x + bar->width / 2, y = bar->y + bar->height / 2;
            input.Press(qs::ScreenInput::kLeft, x, y, ms += 1000);
            input.Release(qs::ScreenInput::kLeft, x + dragBy, y + dragBy);
            dragBy = -dragBy;
            break;
        }
        }
        f.app().Frame(f.display());
        spent += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        pixels += f.display().PixelsShown();
    }
    if (change == kMenuOpened) {
        input.Release(qs::ScreenInput::kRight, 2, 300);
        f.app().Frame(f.display());
    }
    const double perFrame = state.iterations() ? spent / static_cast<double>(state.iterations()) : 0;
    if (change == kWhole)
        wholeNs[scale] = perFrame;
    if (wholeNs[scale] > 0)
        state.counters["of_whole"] = perFrame / wholeNs[scale];
    state.counters["px/frame"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
    state.counters["screen_px"] = static_cast<double>(f.pixels().screen().width() * scale) *
                                  (f.pixels().screen().height() * scale);
}


// ---- The front end's CPU ----------------------------------------------------

/* A thread's CPU time so far (ns) and its name. */
struct ThreadUse {
    double ns = 0;
    std::string name;
};

std::map<long, ThreadUse> Threads(pid_t pid)
{
    std::map<long, ThreadUse> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        ThreadUse u;
        std::ifstream sched(dir + "/" + e->d_name + "/schedstat");
        std::ifstream comm(dir + "/" + e->d_name + "/comm");
        if (!(sched >> u.ns) || !std::getline(comm, u.name))
            continue; // the thread has gone
        out[std::strtol(e->d_name, nullptr, 10)] = u;
    }
    closedir(d);
    return out;
}

/* The front end's threads: the process's first (the loop) and those it or
 * the display library started under names of their own; the clients' tasks
 * keep the process's name. */
bool FrontEnd(pid_t pid, long tid, const ThreadUse& u) { return tid == pid || u.name != "quorvdesk"; }

void BM_FrontEndCpu(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0)); // 0: --display none
    if (!Xvfb::Get().problem().empty()) {
        state.SkipWithError(Xvfb::Get().problem().c_str());
        return;
    }
    const fs::path dir = TempDir("cpu");
    const fs::path log = dir / "cfg" / "quorvdesk.log";
    const std::string config = (dir / "cfg").string(), home = (dir / "home").string();
    fs::create_directories(dir / "home" / ".cache");
    const std::string scaleArg = std::to_string(std::max(1, scale));
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", Xvfb::Get().display().c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        const char* bin = std::getenv("QV_WINDOW_QUORVDESK") ? std::getenv("QV_WINDOW_QUORVDESK") : QV_QUORVDESK;
        if (scale == 0)
            execl(bin, bin, "--config", config.c_str(), "--display", "none", static_cast<char*>(nullptr));
        else
            execl(bin, bin, "--config", config.c_str(), "--display", "window", "--scale", scaleArg.c_str(),
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    // Both panes filling before measuring.
    auto filling = [&] {
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str().find("pane M68K: unit 1 ") != std::string::npos &&
               s.str().find("pane PowerPC: unit 1 ") != std::string::npos;
    };
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!filling() && Clock::now() < end && waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool ready = filling();
    for (auto _ : state) {
        if (!ready) {
            state.SkipWithError("the panes did not fill");
            break;
        }
        const auto a = Threads(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(kWindow);
        const auto b = Threads(pid);
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        double front = 0, clients = 0;
        for (const auto& [tid, u] : b) {
            const auto was = a.find(tid);
            const double ns = u.ns - (was == a.end() ? 0 : was->second.ns);
            (FrontEnd(pid, tid, u) ? front : clients) += ns;
        }
        state.counters["front_cpu%"] = front / 1e9 / secs * 100;
        state.counters["clients_cpu%"] = clients / 1e9 / secs * 100;
    }
    kill(pid, SIGTERM);
    int status = 0;
    const auto stop = Clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace

// The whole frame first at each scale: the others are measured against it.
BENCHMARK_CAPTURE(BM_Frame, whole, kWhole)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, nothing_changed, kNothing)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, console_line, kConsoleLine)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, menu_opened, kMenuOpened)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, window_dragged, kWindowDragged)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrontEndCpu)->ArgName("scale")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Front::Close();
    qd::CloseDisplay();
    benchmark::Shutdown();
    return 0;
}
