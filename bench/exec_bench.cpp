/*
 * Message passing between two tasks against a baseline measured in the same run:
 * a plain mutex and condition variable hand-off, the least any signalling
 * between threads costs on this host.
 */
#include <benchmark/benchmark.h>

#include "PingPong.h"
#include <system/System.h>

#include <condition_variable>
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
