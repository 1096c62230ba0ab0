/*
 * quorvdesk: a native client of quorvgui.library on the host system. It boots a
 * system, opens the library through Exec as any client does, shows what the
 * loaded base holds, and closes it again.
 */
#include <system/System.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

static fs::path ConfigDir()
{
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return fs::path(x) / "quorvgui";
    if (const char* h = std::getenv("HOME"); h && *h)
        return fs::path(h) / ".config" / "quorvgui";
    return fs::temp_directory_path() / "quorvgui";
}

static std::string Printable(const char* s)
{
    std::string out;
    for (; s && *s; ++s) {
        if (*s == '\r')
            out += "\\r";
        else if (*s == '\n')
            out += "\\n";
        else
            out += *s;
    }
    return out;
}

static void Usage()
{
    std::puts("usage: quorvdesk [--libs DIR] [--env DIR] [--envarc DIR]\n"
              "  Opens quorvgui.library on the host system and shows its identification.\n"
              "  --libs DIR    where loadable libraries are found (LIBS:)\n"
              "  --env DIR     the directory behind ENV:    (default: ~/.config/quorvgui/env)\n"
              "  --envarc DIR  the directory behind ENVARC: (default: ~/.config/quorvgui/envarc)");
}

int main(int argc, char** argv)
{
    host::SystemConfig cfg;
    cfg.libsDir = QV_LIBS_DIR;
    cfg.envDir = ConfigDir() / "env";
    cfg.envarcDir = ConfigDir() / "envarc";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quorvdesk: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a == "--libs") {
            cfg.libsDir = value();
        } else if (a == "--env") {
            cfg.envDir = value();
        } else if (a == "--envarc") {
            cfg.envarcDir = value();
        } else {
            std::fprintf(stderr, "quorvdesk: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    std::error_code ec;
    fs::create_directories(cfg.envDir, ec);
    fs::create_directories(cfg.envarcDir, ec);
    cfg.sysDir = cfg.envDir.parent_path();

    host::System sys(cfg);
    ExecIFace* IExec = sys.IExec();
    sys.AdoptThread("quorvdesk");

    struct Library* lib = IExec->OpenLibrary("quorvgui.library", 1);
    if (!lib) {
        std::fprintf(stderr, "quorvdesk: cannot open quorvgui.library (looked in %s)\n", cfg.libsDir.c_str());
        return 1;
    }
    std::printf("name:      %s\n", lib->lib_Node.ln_Name);
    std::printf("version:   %u\n", lib->lib_Version);
    std::printf("revision:  %u\n", lib->lib_Revision);
    std::printf("id string: %s\n", Printable(static_cast<const char*>(lib->lib_IdString)).c_str());
    std::printf("openers:   %u\n", lib->lib_OpenCnt);
    IExec->CloseLibrary(lib);
    IExec->RemLibrary(lib);
    std::printf("closed and expunged; %ld libraries, %ld interfaces, %ld segments left open\n",
                sys.counts().Get(host::Res::Libraries), sys.counts().Get(host::Res::Interfaces),
                sys.counts().Get(host::Res::Segments));
    return 0;
}
