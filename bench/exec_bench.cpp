/*
 * Message passing between two tasks against a baseline measured in the same run:
 * a plain mutex and condition variable hand-off, the least any signalling
 * between threads costs on this host.
 */
#include <benchmark/benchmark.h>

#include "PingPong.h"
#include <system/System.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

static void BM_Baseline_CondvarPingPong(benchmark::State& state) { CondvarPingPong(state); }
BENCHMARK(BM_Baseline_CondvarPingPong);

static void BM_Exec_PutMsgReplyMsg(benchmark::State& state)
{
    host::SystemConfig cfg;
    cfg.sysDir = std::filesystem::temp_directory_path();
    cfg.checks = state.range(0) != 0; // the host's checks and counts, on or off
    host::System sys(cfg);
    ExecIFace* IExec = sys.IExec();
    struct MsgPort* reply = IExec->CreateMsgPort();
    struct MsgPort* volatile serverPort = nullptr;
    std::atomic<bool> ready{false};
    auto server = sys.StartTask("server", [&] {
        struct MsgPort* port = IExec->CreateMsgPort();
        serverPort = port;
        ready = true;
        for (;;) {
            struct Message* msg = IExec->WaitPort(port);
            (void)msg;
            msg = IExec->GetMsg(port);
            bool quit = msg->mn_Length == 0;
            IExec->ReplyMsg(msg);
            if (quit)
                break;
        }
        IExec->DeleteMsgPort(port);
    });
    while (!ready)
        std::this_thread::yield();
    struct Message msg {};
    msg.mn_ReplyPort = reply;
    msg.mn_Length = sizeof msg;
    for (auto _ : state) {
        IExec->PutMsg(serverPort, &msg);
        IExec->WaitPort(reply);
        IExec->GetMsg(reply);
    }
    msg.mn_Length = 0;
    IExec->PutMsg(serverPort, &msg);
    IExec->WaitPort(reply);
    IExec->GetMsg(reply);
    server->Join();
    IExec->DeleteMsgPort(reply);
}
BENCHMARK(BM_Exec_PutMsgReplyMsg)->ArgName("checks")->Arg(1)->Arg(0);

/* AllocVec and FreeVec (the arena's best fit, its walls, the fill of what is
 * freed, the frees it remembers) against the host's malloc and free in the
 * same run: one block at a time, and 64 held at once and freed in turn. */
static void AllocFreeLoop(benchmark::State& state, void* (*alloc)(void*, uint32), void (*free)(void*, void*),
                          void* ctx)
{
    const auto size = static_cast<uint32>(state.range(0));
    const bool batch = state.range(1) != 0;
    void* held[64];
    for (auto _ : state) {
        if (!batch) {
            void* p = alloc(ctx, size);
            benchmark::DoNotOptimize(p);
            free(ctx, p);
            continue;
        }
        for (void*& p : held)
            p = alloc(ctx, size);
        benchmark::DoNotOptimize(held);
        for (void* p : held)
            free(ctx, p);
    }
}

static void BM_Baseline_MallocFree(benchmark::State& state)
{
    AllocFreeLoop(
        state, [](void*, uint32 n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }, nullptr);
}
BENCHMARK(BM_Baseline_MallocFree)->ArgNames({"size", "batch"})->ArgsProduct({{32, 1024}, {0, 1}});

static void BM_Exec_AllocVecFreeVec(benchmark::State& state)
{
    host::SystemConfig cfg;
    cfg.sysDir = std::filesystem::temp_directory_path();
    host::System sys(cfg);
    AllocFreeLoop(
        state, [](void* e, uint32 n) { return static_cast<ExecIFace*>(e)->AllocVec(n, MEMF_ANY); },
        [](void* e, void* p) { static_cast<ExecIFace*>(e)->FreeVec(p); }, sys.IExec());
}
BENCHMARK(BM_Exec_AllocVecFreeVec)->ArgNames({"size", "batch"})->ArgsProduct({{32, 1024}, {0, 1}});
