/*
 * A demo client killed at a write: runs one demo client (the native one, or
 * the 68K program) with its work in SYSDIR/work and ends the whole process at
 * once, as a kill would, when the client reaches its n-th call of the DOS
 * operation KIND ("Write" or "Rename"), before that call does anything.
 *
 *     qvkillwrite SYSDIR ppc|68k KIND N
 *
 * Exit status 9: killed there. 3: the client did not get there in time.
 * 4: it could not start (the 68K program is not built: 5).
 */
#include <democlient/runner.h>

#include <system/System.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: qvkillwrite SYSDIR ppc|68k KIND N\n");
        return 2;
    }
    const std::filesystem::path sysDir = argv[1];
    const bool is68K = std::string(argv[2]) == "68k";
    const unsigned long n = std::strtoul(argv[4], nullptr, 10);
    std::filesystem::create_directories(sysDir / "work");
    std::filesystem::create_directories(sysDir / "env");
    std::filesystem::create_directories(sysDir / "envarc");

    host::SystemConfig cfg;
    cfg.envDir = sysDir / "env";
    cfg.envarcDir = sysDir / "envarc";
    cfg.sysDir = sysDir;
    cfg.libsDir = QV_LIBS_DIR;
    host::System sys(cfg);
    sys.AdoptThread("killwrite");
    // No destructor, no buffered data flushed: what a kill leaves.
    sys.faults().OnNth(argv[3], n, [] { std::_Exit(9); });

    demo::ClientSettings s;
    s.workDir = "SYS:work";
    s.tickMs = 1;
    s.saveMs = 50; // as often, in ticks, as the 68K program keeps its work
    std::unique_ptr<demo::RunningClient> client;
    if (is68K) {
        std::string note;
        client = demo::Start68K(sys, s, &note);
        if (!note.empty()) {
            client->Break();
            return 5;
        }
    } else {
        s.unitSize = 2000;
        s.sliceSize = 1000;
        client = demo::StartNative(sys, s);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!client->Done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool ended = client->Done();
    std::fprintf(stderr, "qvkillwrite: %s\n", ended ? client->Ending().c_str() : "not killed in time");
    std::_Exit(ended ? 4 : 3);
}
