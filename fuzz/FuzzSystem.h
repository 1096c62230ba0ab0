#ifndef FUZZ_SYSTEM_H
#define FUZZ_SYSTEM_H
/*
 * The one host system a fuzzer runs all its inputs on: made at the first input
 * with ENV: and T: on its RAM: (in memory, as on the platform) and a private
 * ENVARC: and SYS: under the temporary directory, the fuzzer's thread adopted
 * as a task. Kept for the life of the process, so that each input costs only
 * what it exercises; each input must leave it as it found it (Clean).
 */
#include <dos/ramdisk.h>
#include <interfaces/dos.h>
#include <system/System.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
        for (const char* d : {"envarc", "sys"})
            std::filesystem::create_directories(Root() / d);
        host::SystemConfig cfg;
        cfg.envDir = "RAM:Env";
        cfg.envarcDir = Root() / "envarc";
        cfg.sysDir = Root() / "sys";
        cfg.libsDir = QV_LIBS_DIR;
        auto* s = new host::System(cfg);
        s->SetAssign("T", "RAM:T");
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

/* An invariant broken: say which, and stop so that the fuzzer keeps the input. */
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

/* dos.library for the fuzzer's own thread, open for the life of the process. */
inline DOSIFace* Dos()
{
    static DOSIFace* dos = [] {
        ExecIFace* exec = Sys().IExec();
        struct Library* base = exec->OpenLibrary("dos.library", 36);
        return base ? reinterpret_cast<DOSIFace*>(exec->GetInterface(base, "main", 1, nullptr)) : nullptr;
    }();
    if (!dos)
        Fail("no dos.library");
    return dos;
}

/* The input as a file, written through DOS as a program writes one. */
inline void WriteFile(const char* name, const uint8_t* data, size_t size)
{
    BPTR f = Dos()->Open(name, MODE_NEWFILE);
    if (!f || (size && Dos()->FWrite(f, data, 1, uint32(size)) != int32(size)))
        Fail("the input could not be written");
    Dos()->Close(f);
}

/* What an input's end must find, each time: every count where it was at the
 * start (start, taken after the first input set the system up), no misuse
 * recorded, no file left on RAM:. A left-over would change what the next input
 * does, so it fails as a leak does. */
inline void Clean(const host::Snapshot& start)
{
    host::System& sys = Sys();
    bool clean = sys.counts().Matches(start);
    const host::Snapshot now = clean ? host::Snapshot{} : sys.counts().Take();
    for (const auto& [name, n] : now)
        if (!start.count(name) || start.at(name) != n) {
            std::fprintf(stderr, "%s: %ld, was %ld\n", name.c_str(), n, start.count(name) ? start.at(name) : 0L);
            clean = false;
        }
    for (const auto& [name, n] : clean ? host::Snapshot{} : start)
        if (!now.count(name)) {
            std::fprintf(stderr, "%s: gone, was %ld\n", name.c_str(), n);
            clean = false;
        }
    if (!clean && now == start)
        std::fprintf(stderr, "counts still moving after the input's end\n");
    if (sys.misuses().Count())
        for (const std::string& what : sys.misuses().Take()) {
            std::fprintf(stderr, "misuse: %s\n", what.c_str());
            clean = false;
        }
    for (const std::string& file : host::ram::Files(sys)) {
        std::fprintf(stderr, "left on RAM: %s\n", file.c_str());
        clean = false;
    }
    if (!clean)
        Fail("the input left the system other than it found it");
}

#define FUZZ_CHECK(cond)                                                                                                  \
    do {                                                                                                                  \
        if (!(cond))                                                                                                      \
            ::fuzz::Fail(#cond);                                                                                          \
    } while (0)

} // namespace fuzz

#endif
