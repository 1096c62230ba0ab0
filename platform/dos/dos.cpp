/*
 * dos.library: files and locks on the host's file system.
 *
 * A name is "VOLUME:path" through an assign (ENV:, ENVARC:, LIBS:, SYS:, ...) or a
 * path relative to the task's current directory (SYS: when it has none). In a
 * path, '/' separates components and a '/' that starts a component goes to the
 * parent, never above the volume's root. Components match existing entries
 * without regard to case, as the target's file systems do; "." and ".." are not
 * names here (they would mean something else to the host) and are refused.
 */
#include "../exec/ExecImpl.h"

#include <cstdio>
#include <interfaces/dos.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace host {

namespace fs = std::filesystem;

namespace {

struct Place {
    fs::path root;
    std::vector<std::string> comps;
    fs::path Host() const
    {
        fs::path p = root;
        for (const auto& c : comps)
            p /= c;
        return p;
    }
};

struct FileHandle {
    std::FILE* f = nullptr;
    bool writing = false; // the last access, so a switch can reposition first
};

struct FileLock {
    Place place;
    bool dir = false;
};

void SetIoErr(System& sys, int32 code) { CurrentTask(sys)->pr_Result2 = code; }

bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](unsigned char c) {
            return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 0x20 : c;
        };
        if (up(static_cast<unsigned char>(a[i])) != up(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

/* The entry's name as the host spells it, when one matches without case. */
std::string MatchCase(const fs::path& dir, const std::string& comp)
{
    std::error_code ec;
    if (fs::exists(dir / comp, ec))
        return comp;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (SameNoCase(n, comp))
            return n;
    }
    return comp;
}

std::optional<Place> Resolve(System& sys, CONST_STRPTR name)
{
    if (!name) {
        SetIoErr(sys, ERROR_REQUIRED_ARG_MISSING);
        return std::nullopt;
    }
    std::string s(name);
    Place place;
    std::string rest;
    if (auto colon = s.find(':'); colon != std::string::npos) {
        place.root = sys.AssignDir(s.substr(0, colon));
        if (place.root.empty()) {
            SetIoErr(sys, ERROR_DEVICE_NOT_MOUNTED);
            return std::nullopt;
        }
        rest = s.substr(colon + 1);
    } else {
        BPTR cur = CurrentTask(sys)->pr_CurrentDir;
        if (cur) {
            place = reinterpret_cast<FileLock*>(cur)->place;
        } else {
            place.root = sys.AssignDir("SYS");
            if (place.root.empty()) {
                SetIoErr(sys, ERROR_DEVICE_NOT_MOUNTED);
                return std::nullopt;
            }
        }
        rest = s;
    }
    for (std::size_t i = 0; i < rest.size();) {
        if (rest[i] == '/') { // parent
            if (place.comps.empty()) {
                SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
                return std::nullopt;
            }
            place.comps.pop_back();
            ++i;
            continue;
        }
        std::size_t end = rest.find('/', i);
        if (end == std::string::npos)
            end = rest.size();
        std::string comp = rest.substr(i, end - i);
        if (comp == "." || comp == ".." || comp.find('\0') != std::string::npos) {
            SetIoErr(sys, ERROR_INVALID_COMPONENT_NAME);
            return std::nullopt;
        }
        place.comps.push_back(MatchCase(place.Host(), comp));
        i = end < rest.size() ? end + 1 : end; // one '/' after a name only separates
    }
    return place;
}

template <class T> T* Known(System& sys, BPTR h)
{
    std::lock_guard<std::mutex> g(sys.priv().dosMutex);
    return h && sys.priv().dosHandles.count(reinterpret_cast<const void*>(h)) ? reinterpret_cast<T*>(h) : nullptr;
}

void Track(System& sys, const void* h, bool add)
{
    std::lock_guard<std::mutex> g(sys.priv().dosMutex);
    if (add)
        sys.priv().dosHandles.insert(h);
    else
        sys.priv().dosHandles.erase(h);
}

void Switch(FileHandle* fh, bool writing)
{
    if (fh->writing != writing)
        std::fseek(fh->f, 0, SEEK_CUR); // required between reads and writes of one stream
    fh->writing = writing;
}

} // namespace

std::optional<fs::path> HostPathOf(System& sys, CONST_STRPTR name)
{
    auto place = Resolve(sys, name);
    if (!place)
        return std::nullopt;
    return place->Host();
}

struct DosImpl {
    using Self = DOSIFace;
    using Impl = DosImpl;
    INTERFACE_IMPL(DOS_FUNCS)
    static const APTR vectors[];
};

BPTR DosImpl::Open(Self* self, CONST_STRPTR name, int32 accessMode)
{
    System& sys = SysOf(self);
    auto place = Resolve(sys, name);
    if (!place)
        return 0;
    sys.TraceEvent("Open", name);
    if (sys.faults().Hit("Open", name)) {
        SetIoErr(sys, ERROR_NO_FREE_STORE);
        return 0;
    }
    fs::path p = place->Host();
    std::error_code ec;
    bool exists = fs::exists(p, ec);
    if (exists && fs::is_directory(p, ec)) {
        SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    // The owner's write bit is the file's write protection; it holds even where
    // the host would let this process write regardless (running as root).
    const bool writable = !exists || (fs::status(p, ec).permissions() & fs::perms::owner_write) != fs::perms::none;
    std::FILE* f = nullptr;
    switch (accessMode) {
    case MODE_OLDFILE:
        if (!exists) {
            SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
            return 0;
        }
        f = writable ? std::fopen(p.c_str(), "r+b") : nullptr;
        if (!f)
            f = std::fopen(p.c_str(), "rb"); // a read-only file can still be read
        break;
    case MODE_NEWFILE:
        f = writable ? std::fopen(p.c_str(), "w+b") : nullptr;
        break;
    case MODE_READWRITE:
        f = writable ? std::fopen(p.c_str(), exists ? "r+b" : "w+b") : nullptr;
        break;
    default:
        SetIoErr(sys, ERROR_ACTION_NOT_KNOWN);
        return 0;
    }
    if (!f) {
        SetIoErr(sys, exists ? ERROR_WRITE_PROTECTED : ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    auto* fh = new FileHandle{f};
    Track(sys, fh, true);
    sys.counts().Add(Res::Files, 1);
    return reinterpret_cast<BPTR>(fh);
}

int32 DosImpl::Close(Self* self, BPTR file)
{
    System& sys = SysOf(self);
    if (!file)
        return DOSTRUE;
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh)
        return DOSFALSE;
    Track(sys, fh, false);
    int rc = std::fclose(fh->f);
    delete fh;
    sys.counts().Add(Res::Files, -1);
    return rc == 0 ? DOSTRUE : DOSFALSE;
}

int32 DosImpl::FRead(Self* self, BPTR file, APTR buffer, uint32 blockLen, uint32 blocks)
{
    auto* fh = Known<FileHandle>(SysOf(self), file);
    if (!fh || (!buffer && blockLen && blocks))
        return -1;
    if (!blockLen || !blocks)
        return 0;
    Switch(fh, false);
    return static_cast<int32>(std::fread(buffer, blockLen, blocks, fh->f));
}

int32 DosImpl::FWrite(Self* self, BPTR file, CONST_APTR buffer, uint32 blockLen, uint32 blocks)
{
    auto* fh = Known<FileHandle>(SysOf(self), file);
    if (!fh || (!buffer && blockLen && blocks))
        return -1;
    if (!blockLen || !blocks)
        return 0;
    Switch(fh, true);
    return static_cast<int32>(std::fwrite(buffer, blockLen, blocks, fh->f));
}

int32 DosImpl::FGetC(Self* self, BPTR file)
{
    auto* fh = Known<FileHandle>(SysOf(self), file);
    if (!fh)
        return -1;
    Switch(fh, false);
    int c = std::fgetc(fh->f);
    return c == EOF ? -1 : c;
}

int32 DosImpl::FPutC(Self* self, BPTR file, int32 character)
{
    auto* fh = Known<FileHandle>(SysOf(self), file);
    if (!fh)
        return -1;
    Switch(fh, true);
    int c = std::fputc(static_cast<unsigned char>(character), fh->f);
    return c == EOF ? -1 : c;
}

BPTR DosImpl::Lock(Self* self, CONST_STRPTR name, int32)
{
    System& sys = SysOf(self);
    auto place = Resolve(sys, name);
    if (!place)
        return 0;
    if (sys.faults().Hit("Lock", name)) {
        SetIoErr(sys, ERROR_NO_FREE_STORE);
        return 0;
    }
    std::error_code ec;
    fs::path p = place->Host();
    if (!fs::exists(p, ec)) {
        SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    // From the shared arena, so the handle is a 32-bit value that 68K code can hold.
    void* mem = sys.arena().Alloc(sizeof(FileLock), false);
    if (!mem) {
        SetIoErr(sys, ERROR_NO_FREE_STORE);
        return 0;
    }
    auto* lock = new (mem) FileLock{std::move(*place), fs::is_directory(p, ec)};
    Track(sys, lock, true);
    sys.counts().Add(Res::Locks, 1);
    return reinterpret_cast<BPTR>(lock);
}

void DosImpl::UnLock(Self* self, BPTR lock)
{
    System& sys = SysOf(self);
    auto* l = Known<FileLock>(sys, lock);
    if (!l)
        return;
    Track(sys, l, false);
    l->~FileLock();
    sys.arena().Free(l);
    sys.counts().Add(Res::Locks, -1);
}

BPTR DosImpl::CurrentDir(Self* self, BPTR lock)
{
    System& sys = SysOf(self);
    auto* l = lock ? Known<FileLock>(sys, lock) : nullptr;
    if (lock && (!l || !l->dir))
        return CurrentTask(sys)->pr_CurrentDir; // not a directory: nothing changes
    HostTask* t = CurrentTask(sys);
    BPTR old = t->pr_CurrentDir;
    t->pr_CurrentDir = lock;
    return old;
}

int32 DosImpl::IoErr(Self* self) { return CurrentTask(SysOf(self))->pr_Result2; }

int32 DosImpl::DeleteFile(Self* self, CONST_STRPTR name)
{
    System& sys = SysOf(self);
    auto place = Resolve(sys, name);
    if (!place || place->comps.empty())
        return DOSFALSE;
    std::error_code ec;
    if (!fs::remove(place->Host(), ec)) {
        SetIoErr(sys, ec ? ERROR_OBJECT_IN_USE : ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    return DOSTRUE;
}

STRPTR DosImpl::FilePart(Self*, CONST_STRPTR path)
{
    if (!path)
        return nullptr;
    CONST_STRPTR part = path;
    for (CONST_STRPTR p = path; *p; ++p)
        if (*p == '/' || *p == ':')
            part = p + 1;
    return const_cast<STRPTR>(part);
}

const APTR DosImpl::vectors[] = {HOST_STANDARD_VECTORS, INTERFACE_VECTORS(DOS_FUNCS) VECTOR_END};

HOST_LIBRARY_INIT(dos, HostLibBase, DosImpl::vectors)

const struct Resident dosResident = {
    RTC_MATCHWORD, const_cast<struct Resident*>(&dosResident), const_cast<struct Resident*>(&dosResident + 1),
    RTF_AUTOINIT | RTF_NATIVE, 53, NT_LIBRARY, 0, "dos.library", "dos 53.1 (host)\r\n",
    const_cast<struct TagItem*>(dosInitData),
};

} // namespace host
