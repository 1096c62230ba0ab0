#ifndef FUZZ_SYSTEM_H
#define FUZZ_SYSTEM_H
/*
 * The one host system a fuzzer runs all its inputs on: made at the first input
 * with a private ENV:, ENVARC: and SYS: under the temporary directory, the
 * fuzzer's thread adopted as a task. Kept for the life of the process, so
 * that each input costs only what it exercises.
 */
#include <system/System.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzz {

inline std::filesystem::path& Root()
{
    static std::filesystem::path root;
    return root;
}

inline host::System& Sys()
{
    static host::System* sys = [] {
        Root() = std::filesystem::temp_directory_path() / ("qvfuzz-" + std::to_string(getpid()));
        for (const char* d : {"env", "envarc", "sys"})
            std::filesystem::create_directories(Root() / d);
        host::SystemConfig cfg;
        cfg.envDir = Root() / "env";
        cfg.envarcDir = Root() / "envarc";
        cfg.sysDir = Root() / "sys";
        cfg.libsDir = QV_LIBS_DIR;
        auto* s = new host::System(cfg);
        s->AdoptThread("fuzzer");
        // The directory goes with the process; the system itself is left to
        // the exit, as a fuzzer's process ends anywhere.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Root(), ec);
        });
        return s;
    }();
    return *sys;
}

inline void WriteFile(const std::filesystem::path& p, const uint8_t* data, size_t size)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

/* An invariant broken: say which, and stop so that the fuzzer keeps the input. */
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                                                                  \
    do {                                                                                                                  \
        if (!(cond))                                                                                                      \
            ::fuzz::Fail(#cond);                                                                                          \
    } while (0)

} // namespace fuzz

#endif
