/*
 * Loading files as segment lists. A loadable library or command is a host shared
 * object: LoadSeg maps it, FindResident scans its loaded, readable segments for a
 * resident tag (the match word followed by a pointer to itself), and RunCommand
 * starts it at its ELF entry point, as the target starts a file at its first code.
 * A program file is thus a shared object of the host's machine linked with an
 * entry point: the host's own stand-in for the target's executable format.
 */
#include "../exec/ExecImpl.h"

#include <cstdio>
#include <cstring>
#include <dos/dos.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace host {

namespace {

struct ScanArgs {
    std::uintptr_t base;
    const struct Resident* found;
};

/* The scan reads every byte of the loaded data, the padding between the
 * module's variables included, which AddressSanitizer would take for overflows. */
__attribute__((no_sanitize_address)) int ScanObject(struct dl_phdr_info* info, std::size_t, void* data)
{
    auto* args = static_cast<ScanArgs*>(data);
    if (info->dlpi_addr != args->base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum && !args->found; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_R) || (ph.p_flags & PF_X))
            continue;
        auto* p = reinterpret_cast<const uint8*>(info->dlpi_addr + ph.p_vaddr);
        std::size_t n = ph.p_memsz;
        for (std::size_t off = 0; off + sizeof(struct Resident) <= n; off += alignof(struct Resident)) {
            auto* r = reinterpret_cast<const struct Resident*>(p + off);
            if (r->rt_MatchWord == RTC_MATCHWORD && r->rt_MatchTag == r) {
                args->found = r;
                break;
            }
        }
    }
    return args->found ? 1 : 0;
}

struct link_map* MapOf(const SegList* s)
{
    struct link_map* lm = nullptr;
    if (dlinfo(s->handle, RTLD_DI_LINKMAP, &lm) != 0)
        return nullptr;
    return lm;
}

} // namespace

namespace {
struct SpanArgs {
    std::uintptr_t base;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>>* spans;
};

int CollectSpans(struct dl_phdr_info* info, std::size_t, void* data)
{
    auto* args = static_cast<SpanArgs*>(data);
    if (info->dlpi_addr != args->base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD) {
            std::uintptr_t lo = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
            args->spans->emplace_back(lo, lo + info->dlpi_phdr[i].p_memsz);
        }
    return 1;
}
} // namespace

bool InLibraryCode(System& sys, const void* pc)
{
    if (!pc)
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(pc);
    Forbidden f(sys.priv().forbid);
    for (const auto& [lib, rec] : sys.priv().libs)
        if (rec.seg)
            for (const auto& [lo, hi] : reinterpret_cast<SegList*>(rec.seg)->spans)
                if (at >= lo && at < hi)
                    return true;
    return false;
}

BPTR LoadSeg(System& sys, const std::filesystem::path& file)
{
    if (sys.faults().Hit("LoadSeg", file.filename().string()))
        return 0;
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return 0;
    auto* s = new SegList{h, file.string(), {}};
    if (struct link_map* lm = MapOf(s)) {
        SpanArgs args{lm->l_addr, &s->spans};
        dl_iterate_phdr(CollectSpans, &args);
    }
    sys.counts().Add(Res::Segments, 1);
    return reinterpret_cast<BPTR>(s);
}

void UnLoadSeg(System& sys, BPTR seg)
{
    auto* s = reinterpret_cast<SegList*>(seg);
    if (!s)
        return;
    dlclose(s->handle);
    delete s;
    sys.counts().Add(Res::Segments, -1);
}

const struct Resident* FindResident(BPTR seg)
{
    auto* s = reinterpret_cast<SegList*>(seg);
    struct link_map* lm = s ? MapOf(s) : nullptr;
    if (!lm)
        return nullptr;
    ScanArgs args{lm->l_addr, nullptr};
    dl_iterate_phdr(ScanObject, &args);
    return args.found;
}

namespace {

/* The program entry point of a loaded file, or nullptr. */
ProgramEntry* EntryOf(BPTR seg)
{
    struct link_map* lm = MapOf(reinterpret_cast<SegList*>(seg));
    // The first loaded segment starts with the file's ELF header.
    const auto* eh = lm ? reinterpret_cast<const ElfW(Ehdr)*>(lm->l_addr) : nullptr;
    if (!eh || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || !eh->e_entry)
        return nullptr;
    return reinterpret_cast<ProgramEntry*>(lm->l_addr + eh->e_entry);
}

/* What this host's own program files are built for. */
#if defined(__x86_64__)
constexpr unsigned kHostMachine = EM_X86_64;
#elif defined(__i386__)
constexpr unsigned kHostMachine = EM_386;
#elif defined(__powerpc64__)
constexpr unsigned kHostMachine = EM_PPC64;
#elif defined(__powerpc__)
constexpr unsigned kHostMachine = EM_PPC;
#elif defined(__aarch64__)
constexpr unsigned kHostMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr unsigned kHostMachine = EM_ARM;
#else
constexpr unsigned kHostMachine = EM_NONE;
#endif
constexpr unsigned char kHostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kHostData = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? ELFDATA2MSB : ELFDATA2LSB;

const char* MachineName(unsigned machine)
{
    switch (machine) {
    case EM_386: return "i386";
    case EM_X86_64: return "x86-64";
    case EM_68K: return "m68k";
    case EM_PPC: return "32-bit PowerPC";
    case EM_PPC64: return "64-bit PowerPC";
    case EM_ARM: return "ARM";
    case EM_AARCH64: return "AArch64";
    default: return "another machine";
    }
}

} // namespace

int32 System::RunCommand(const std::filesystem::path& file, std::string_view args, struct WBArg* wbArg)
{
    BPTR seg = LoadSeg(*this, file);
    if (!seg)
        return -1;
    int32 rc = -1;
    if (ProgramEntry* entry = EntryOf(seg)) {
        std::string a(args);
        try {
            rc = entry(a.c_str(), static_cast<int32>(a.size()), IExec(), wbArg);
        } catch (const TaskStopped&) {
            rc = 20; // stopped at a misuse (strict): a failed command's code
        }
    }
    UnLoadSeg(*this, seg);
    return rc;
}

std::string System::CommandProblem(const std::filesystem::path& file)
{
    ElfW(Ehdr) eh{};
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return "unreadable";
    const std::size_t n = std::fread(&eh, 1, sizeof eh, f);
    std::fclose(f);
    if (n != sizeof eh || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        return "not a program file of this system";
    // The machine in the file's own byte order, which may not be the host's.
    const auto* m = reinterpret_cast<const uint8*>(&eh.e_machine);
    const unsigned machine = eh.e_ident[EI_DATA] == ELFDATA2MSB ? (m[0] << 8) | m[1] : m[0] | (m[1] << 8);
    if (machine != kHostMachine || eh.e_ident[EI_CLASS] != kHostClass || eh.e_ident[EI_DATA] != kHostData)
        return std::string("built for ") + MachineName(machine) + ", not for " + MachineName(kHostMachine);
    if (eh.e_type != ET_DYN)
        return "not a loadable module (link it with -shared)";
    if (eh.e_entry == 0)
        return "no program entry point (link it with -Wl,-e, and its entry's name)";
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        return why ? why : "the loader refuses it";
    }
    SegList probe{h, file.string(), {}};
    const bool library = FindResident(reinterpret_cast<BPTR>(&probe)) != nullptr;
    dlclose(h);
    return library ? "a library, not a program" : "";
}

} // namespace host
