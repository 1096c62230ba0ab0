/*
 * Library calls from real 68K code through the emulated CPU's trap stubs,
 * against a baseline measured in the same run: the same 68K loop calling a bare
 * RTS of its own. Each run of a loop program is timed twice, with N calls and
 * with none, so that loading the program, making its engine and (for the GUI)
 * GuiOpen and GuiClose do not count. GuiHandleMsgs is timed with no GUI (its
 * early return) and from the owner of an open GUI (its real work).
 *
 * And the 68K demo client's counting (count68k.c: its sieve, in slices with a
 * look at the break signal between) run as a program of the host against the
 * same code run by Unicorn alone, with no host: the emulator's limit, in the
 * same run.
 */
#include <benchmark/benchmark.h>

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>
#include <system/System.h>

#include <system/hunks.h>

#include <unicorn/unicorn.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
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
    /* Seconds a run of the program (loop.68k unless named) takes, start to
     * end; its return code in *code, else it must be 0. */
    double Run(const std::string& args, int32* code = nullptr, const char* program = "loop.68k")
    {
        auto t0 = std::chrono::steady_clock::now();
        auto task = machine.Start("68K loop", {std::filesystem::path(QV_M68K_DIR) / program, args, {}, {}});
        const emul::Exit68K& e = task->Wait();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (e.faulted || (code ? (*code = e.code) < 0 : e.code != 0))
            throw std::runtime_error(std::string("the program ") + program + " failed: " + e.report);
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

// ---- the demo client's counting: the host against the emulator alone ----------

constexpr uint32 kCountFrom = 1000000, kCountNumbers = 2000000, kCountStep = 20000; // the client's benchmark

uint32 BE32(const uint8* p) { return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | p[3]; }
void PutBE32(uint8* p, uint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8>(v >> (24 - 8 * i));
}

/*
 * count68k.68k's CountSlice on a bare Unicorn engine: its hunks laid out as
 * the host lays them (each hunk's bytes 8 into a page of its own), relocated,
 * in one mapping of memory the engine allocates, with a stack; no hooks, no
 * system, nothing between two slices but the return to an address where the
 * run stops. What the CPU emulator costs with nothing else, to the number.
 */
class BareCount {
public:
    BareCount()
    {
        const auto path = std::filesystem::path(QV_M68K_DIR) / "count68k.68k";
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (std::string why = host::ReadHunks(file.data(), file.size(), &image_); !why.empty())
            throw std::runtime_error(path.string() + ": " + why);
        uint32 at = kImage;
        for (const auto& h : image_.hunks) {
            starts_.push_back(at + 8);
            at += (h.size + 8 + kPage - 1) / kPage * kPage;
        }
        if (at > kStack - kStackSize)
            throw std::runtime_error("count68k.68k does not fit the bare engine's memory");
        for (std::size_t i = 0; i < image_.hunks.size(); ++i)
            for (const auto& [offset, name] : image_.hunks[i].symbols)
                if (name == "CountSlice")
                    entry_ = starts_[i] + offset;
        if (!entry_)
            throw std::runtime_error("count68k.68k names no CountSlice");
    }

    /* Seconds CountSlice takes for the slices of [from, from + n) on a fresh
     * engine (its translation included, as a program's first run has it);
     * the primes found in *found. */
    double Run(uint32 from, uint32 n, uint32 step, uint32* found)
    {
        uc_engine* uc = nullptr;
        if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) != UC_ERR_OK)
            throw std::runtime_error("no Unicorn engine");
        std::vector<uint8> mem(kMemory, 0);
        for (std::size_t i = 0; i < image_.hunks.size(); ++i) {
            const auto& h = image_.hunks[i];
            std::memcpy(&mem[starts_[i]], h.bytes.data(), h.bytes.size());
            for (const auto& r : h.relocs) {
                uint8* w = &mem[starts_[i] + r.offset];
                PutBE32(w, BE32(w) + starts_[r.target]);
            }
        }
        const uint16 stop = 0x4AFC; // ILLEGAL, never reached: the run stops before it
        mem[kStop] = stop >> 8, mem[kStop + 1] = stop & 0xFF;
        uint32 sr = 0x2700;
        bool ok = uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020) == UC_ERR_OK &&
                  uc_mem_map(uc, 0, kMemory, UC_PROT_ALL) == UC_ERR_OK &&
                  uc_mem_write(uc, 0, mem.data(), mem.size()) == UC_ERR_OK &&
                  uc_reg_write(uc, UC_M68K_REG_SR, &sr) == UC_ERR_OK;
        *found = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (uint32 at = from; ok && at < from + n; at += step) {
            // CountSlice(at, end) called as C calls it: the arguments on the
            // stack above the return address, the result in D0.
            uint8 frame[12];
            PutBE32(frame, kStop);
            PutBE32(frame + 4, at);
            PutBE32(frame + 8, from + n - at < step ? from + n : at + step);
            uint32 sp = kStack - sizeof frame, d0 = 0, pc = 0;
            ok = uc_mem_write(uc, sp, frame, sizeof frame) == UC_ERR_OK &&
                 uc_reg_write(uc, UC_M68K_REG_A7, &sp) == UC_ERR_OK &&
                 uc_emu_start(uc, entry_, kStop, 0, 0) == UC_ERR_OK &&
                 uc_reg_read(uc, UC_M68K_REG_PC, &pc) == UC_ERR_OK && pc == kStop &&
                 uc_reg_read(uc, UC_M68K_REG_D0, &d0) == UC_ERR_OK;
            *found += d0;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        uc_close(uc);
        if (!ok)
            throw std::runtime_error("CountSlice did not run to its end on the bare engine");
        return s;
    }

private:
    static constexpr uint32 kPage = 0x1000, kImage = 0x10000, kMemory = 0x400000;
    static constexpr uint32 kStackSize = 0x10000, kStack = kMemory - kPage, kStop = kMemory - kPage;
    host::HunkImage image_;
    std::vector<uint32> starts_;
    uint32 entry_ = 0;
};

/* Numbers counted a second by the client's code as a program of the host (its
 * run less a run that counts nothing) and on the bare engine, and the first
 * over the second: 1 is the emulator's limit. */
void BM_68KCountAgainstBareEngine(benchmark::State& state)
{
    Rig rig(state.range(0) != 0);
    BareCount bare;
    const std::string args = std::to_string(kCountFrom) + " " + std::to_string(kCountNumbers) + " " +
                             std::to_string(kCountStep);
    const std::string none = std::to_string(kCountFrom) + " 0 " + std::to_string(kCountStep);
    double hostSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        int32 hostFound = 0, nothing = 0;
        uint32 bareFound = 0;
        const double h = rig.Run(args, &hostFound, "count68k.68k") - rig.Run(none, &nothing, "count68k.68k");
        const double b = bare.Run(kCountFrom, kCountNumbers, kCountStep, &bareFound);
        if (uint32(hostFound) != bareFound || nothing != 0) {
            state.SkipWithError("the host and the bare engine counted differently");
            return;
        }
        hostSeconds += h;
        bareSeconds += b;
        state.SetIterationTime(h);
    }
    const double n = static_cast<double>(state.iterations()) * kCountNumbers;
    state.counters["host_numbers_per_s"] = n / hostSeconds;
    state.counters["bare_numbers_per_s"] = n / bareSeconds;
    state.counters["host_of_bare"] = bareSeconds / hostSeconds;
}
BENCHMARK(BM_68KCountAgainstBareEngine)
    ->ArgName("checks")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
#endif
