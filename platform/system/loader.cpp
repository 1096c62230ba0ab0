/*
 * Loading files as segment lists. A loadable library or command is a host shared
 * object: LoadSeg maps it, FindResident scans its loaded, readable segments for a
 * resident tag (the match word followed by a pointer to itself), and RunCommand
 * starts it at its ELF entry point, as the target starts a file at its first code.
 */
#include "../exec/ExecImpl.h"

#include <cstring>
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

BPTR LoadSeg(System& sys, const std::filesystem::path& file)
{
    if (sys.faults().Hit("LoadSeg", file.filename().string()))
        return 0;
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return 0;
    auto* s = new SegList{h, file.string()};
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

int32 System::RunCommand(const std::filesystem::path& file, std::string_view args)
{
    BPTR seg = LoadSeg(*this, file);
    if (!seg)
        return -1;
    int32 rc = -1;
    struct link_map* lm = MapOf(reinterpret_cast<SegList*>(seg));
    // The first loaded segment starts with the file's ELF header.
    const auto* eh = lm ? reinterpret_cast<const ElfW(Ehdr)*>(lm->l_addr) : nullptr;
    if (eh && std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_entry) {
        using Entry = int32 (*)(CONST_STRPTR, int32);
        auto entry = reinterpret_cast<Entry>(lm->l_addr + eh->e_entry);
        std::string a(args);
        rc = entry(a.c_str(), static_cast<int32>(a.size()));
    }
    UnLoadSeg(*this, seg);
    return rc;
}

} // namespace host
