#ifndef BENCH_PINGPONG_H
#define BENCH_PINGPONG_H
/* The least any signalling between two threads costs on this host: a mutex and
 * condition variable hand-off, the floor that message passing is measured by. */
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

inline void CondvarPingPong(benchmark::State& state)
{
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;
    bool stop = false;
    std::thread peer([&] {
        std::unique_lock<std::mutex> g(m);
        for (;;) {
            cv.wait(g, [&] { return turn == 1 || stop; });
            if (stop)
                return;
            turn = 0;
            cv.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> g(m);
        turn = 1;
        cv.notify_all();
        cv.wait(g, [&] { return turn == 0; });
    }
    {
        std::lock_guard<std::mutex> g(m);
        stop = true;
    }
    cv.notify_all();
    peer.join();
}

#endif
