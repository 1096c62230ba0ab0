/*
 * dos.library: files and locks on the host's file system.
 *
 * A name is "VOLUME:path" through an assign (ENV:, ENVARC:, LIBS:, SYS:, ...) or a
 * path relative to the task's current directory (SYS: when it has none). In a
 * path, '/' separates components and a '/' that starts a component goes to the
 * parent, never above the volume's root. Components match existing entries
 * without regard to case, as the target's file systems do; "." and ".." are not
 * names here (they would mean something else to the host) and are refused.
 * Its 68K entries are dos68k.cpp's; the records both keep are dosfiles.h's.
 */
#include "dosfiles.h"
#include "dosparse.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <ctime>
#include <exec/emulation.h>
#include <interfaces/dos.h>
#include <new>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <poll.h>
#include <algorithm>
#include <utility/tagitem.h>
#include <vector>

namespace host {

namespace fs = std::filesystem;

using namespace dosfs;

namespace dosfs {

// The error code belongs to the calling task, so one task's failure does not disturb what another
// reads through IoErr.
void SetIoErr(System& sys, int32 code) { CurrentTask(sys)->pr_Result2 = code; }

std::mutex localVarsMutex;
// Local variables by task, then by a number and name together. The outer key is the task's
// address, so ReleaseDosOf must erase the entry when the task ends; a later task at the same
// address would otherwise inherit the variables.
std::map<const struct Task*, std::map<std::pair<uint32, std::string>, LocalVar>> localVars;



// Compares as Latin-1, whatever the host's locale: 0xE4 matches 0xC4 just as a matches A. 0xF7 is
// left out because it is the division sign and has no capital, and 0xFF has none in Latin-1
// either.
bool SameNoCase(std::string_view a, std::string_view b)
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
    // An exact match wins, which matters on hosts that can hold "Readme" and "README" side by
    // side. It also spares reading the directory in the usual case.
    if (fs::exists(dir / comp, ec))
        return comp;
    // A directory that is missing or cannot be read ends the loop through ec instead of throwing.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (SameNoCase(n, comp))
            return n;
    }
    // Nothing matches: the name is kept as the caller wrote it, which becomes the spelling of a
    // file about to be created.
    return comp;
}

// Turns a name into a volume root and a list of components, with the host's spelling where an
// entry exists. The last component need not exist; callers check that themselves. On failure the
// task's error code is set and nothing is returned.
std::optional<Place> Resolve(System& sys, CONST_STRPTR name)
{
    if (!name) {
        SetIoErr(sys, ERROR_REQUIRED_ARG_MISSING);
        return std::nullopt;
    }
    // Views into the caller's name: only what the place keeps is copied.
    const std::string_view s(name);
    Place place;
    std::string_view rest;
    // The first colon ends the volume name. It is looked up among the assigns first, so an assign
    // called RAM takes precedence over the built-in RAM: below.
    if (auto colon = s.find(':'); colon != std::string_view::npos) {
        const std::string_view volume = s.substr(0, colon);
        for (char c : volume)
            place.volume += dosparse::UpperOf(c);
        place.root = sys.AssignDir(volume);
        if (place.root.empty() && SameNoCase(volume, "RAM"))
            place.root = "RAM:";
        // An assign may itself point into RAM:. Its components then become the start of the path,
        // and the flag sends all later work to the ram functions instead of the host.
        if (auto in = ram::TargetOf(place.root)) {
            place.root = "RAM:";
            place.comps = std::move(*in);
            place.ram = true;
        } else if (place.root.empty()) {
            SetIoErr(sys, ERROR_DEVICE_NOT_MOUNTED);
            return std::nullopt;
        }
        rest = s.substr(colon + 1);
    } else {
        BPTR cur = CurrentTask(sys)->pr_CurrentDir;
        if (cur) {
            // A copy of the lock's place, so that walking the path below does not change the lock
            // itself. The RAM: flag comes along with it.
            place = reinterpret_cast<FileLock*>(cur)->place;
        } else {
            place.volume = "SYS";
            place.root = sys.AssignDir("SYS");
            if (place.root.empty()) {
                SetIoErr(sys, ERROR_DEVICE_NOT_MOUNTED);
                return std::nullopt;
            }
        }
        rest = s;
    }
    // For "a//b", a is added and the slash after it skipped; the second slash starts a component
    // and removes a again; then b is added, which leaves just b. A trailing slash as in "Dir/" has
    // no effect.
    for (std::size_t i = 0; i < rest.size();) {
        if (rest[i] == '/') { // parent
            // Going up from the root is an error and not ignored, which keeps every name inside
            // its volume.
            if (place.comps.empty()) {
                SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
                return std::nullopt;
            }
            place.comps.pop_back();
            ++i;
            continue;
        }
        std::size_t end = rest.find('/', i);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string comp(rest.substr(i, end - i));
        if (comp == "." || comp == "..") {
            SetIoErr(sys, ERROR_INVALID_COMPONENT_NAME);
            return std::nullopt;
        }
        // Each component is matched inside the directory found so far, so the ones before it must
        // already have the host's spelling. That is why they are resolved from left to right.
        place.comps.push_back(place.ram ? ram::MatchCase(sys, place.comps, std::move(comp))
                                        : MatchCase(place.Host(), comp));
        i = end < rest.size() ? end + 1 : end; // one '/' after a name only separates
    }
    return place;
}


// Enters or removes a handle in the counts and in the set of open handles. The maker is noted when
// adding, so closing is charged to the same ledger even if another task does it.
void Track(System& sys, DosObject* h, bool add)
{
    if (add)
        h->maker = LedgerOfCaller(sys);
    if (h->maker)
        (h->kind == DosObject::Kind::File ? h->maker->files : h->maker->locks)
            .fetch_add(add ? 1 : -1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> g(sys.priv().dosMutex);
    if (add)
        sys.priv().dosHandles.insert(h);
    else
        sys.priv().dosHandles.erase(h);
}

// C allows a stream opened for both to change between reading and writing only after a flush or a
// seek. Seeking by 0 meets that rule without moving the position. Each read or write through the
// stream calls this first.
void Switch(FileHandle* fh, bool writing)
{
    if (fh->writing != writing)
        std::fseek(fh->f, 0, SEEK_CUR); // required between reads and writes of one stream
    fh->writing = writing;
}


} // namespace dosfs

// The path may name something that does not exist yet. RAM: files have no host path, so callers
// that need one cannot use them.
std::optional<fs::path> HostPathOf(System& sys, CONST_STRPTR name)
{
    auto place = Resolve(sys, name);
    if (!place)
        return std::nullopt;
    if (place->ram) { // nowhere on the host
        SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return std::nullopt;
    }
    return place->Host();
}

// Reads a whole file, or nothing if it is larger than limit; a size equal to limit still passes.
// It makes no handle, so neither the counts nor the set of open handles change.
std::optional<std::vector<uint8>> ReadDosFile(System& sys, CONST_STRPTR name, std::size_t limit)
{
    auto place = Resolve(sys, name);
    if (!place)
        return std::nullopt;
    if (place->ram)
        return ram::Read(sys, place->comps, limit);
    const fs::path path = place->Host();
    std::error_code ec;
    // Leaves out directories and also things like pipes, which have no fixed size and could block
    // the read.
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > limit)
        return std::nullopt;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::vector<uint8> bytes(static_cast<std::size_t>(size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f)); // it may have shrunk meanwhile
    std::fclose(f);
    return bytes;
}

// Opens on the host or in RAM: and wraps the stream in a tracked handle. Existing content survives
// MODE_OLDFILE and MODE_READWRITE and is cut to nothing by MODE_NEWFILE.
BPTR DosImpl::Open(Self* self, CONST_STRPTR name, int32 accessMode)
{
    System& sys = SysOf(self);
    // Tested before Resolve, which would look for an assign of that name and fail.
    if (name && SameNoCase(name, "NIL:")) // reads nothing, swallows writes
        return StreamFile68K(sys, -1, nullptr);
    auto place = Resolve(sys, name);
    if (!place)
        return 0;
    sys.TraceEvent("Open", name);
    // Comes after the name is resolved but before anything is opened or created, so a simulated
    // failure leaves the disk as it was.
    if (sys.faults().Hit("Open", name)) {
        SetIoErr(sys, ERROR_NO_FREE_STORE);
        return 0;
    }
    std::FILE* f = nullptr;
    if (place->ram) {
        // The flags passed to ram::Open are derived from the mode by comparison, so an unknown
        // mode has to be refused first or it would pass for one of the others.
        if (accessMode != MODE_OLDFILE && accessMode != MODE_NEWFILE && accessMode != MODE_READWRITE) {
            SetIoErr(sys, ERROR_ACTION_NOT_KNOWN);
            return 0;
        }
        int32 err = 0;
        f = ram::Open(sys, place->comps, accessMode != MODE_OLDFILE, accessMode == MODE_NEWFILE, &err);
        if (!f) {
            SetIoErr(sys, err);
            return 0;
        }
        // NewFile takes over the stream and closes it itself on failure, so there is nothing to
        // clean up here.
        const BPTR h = NewFile(sys, f, name);
        if (h)
            reinterpret_cast<FileHandle*>(h)->place = std::move(*place);
        return h;
    }
    fs::path p = place->Host();
    std::error_code ec;
    bool exists = fs::exists(p, ec);
    // The host can open a directory for reading, so it is refused here explicitly.
    if (exists && fs::is_directory(p, ec)) {
        SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    // The owner's write bit is the file's write protection; it holds even where
    // the host would let this process write regardless (running as root).
    const bool writable = !exists || (fs::status(p, ec).permissions() & fs::perms::owner_write) != fs::perms::none;
    switch (accessMode) {
    case MODE_OLDFILE:
        if (!exists) {
            SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
            return 0;
        }
        // Opened for update first, as a handle may be written to whatever the mode was. "r+b"
        // neither creates nor shortens the file.
        f = writable ? std::fopen(p.c_str(), "r+b") : nullptr;
        if (!f)
            f = std::fopen(p.c_str(), "rb"); // a read-only file can still be read
        break;
    case MODE_NEWFILE:
        f = writable ? std::fopen(p.c_str(), "w+b") : nullptr;
        break;
    case MODE_READWRITE:
        // An existing file must not go through "w+b", which would empty it; that mode serves only
        // to create one.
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
    const BPTR h = NewFile(sys, f, name);
    if (h)
        reinterpret_cast<FileHandle*>(h)->place = std::move(*place);
    return h;
}

namespace dosfs {
// Owns the stream from the call on: it ends up either in the handle or closed. The place is left
// for the caller to fill in, since a stream such as "*" has none.
BPTR NewFile(System& sys, std::FILE* f, CONST_STRPTR name)
{
    auto* fh = NewInArena<FileHandle>(sys, f, std::string(name));
    if (!fh) {
        std::fclose(f);
        SetIoErr(sys, ERROR_NO_FREE_STORE);
        return 0;
    }
    Track(sys, fh, true);
    sys.counts().Add(Res::Files, 1);
    return reinterpret_cast<BPTR>(fh);
}
} // namespace dosfs

// Closing no file counts as success, while a handle not known here is refused. Tracking and the
// file count are undone as NewFile did them.
int32 DosImpl::Close(Self* self, BPTR file)
{
    System& sys = SysOf(self);
    if (!file)
        return DOSTRUE;
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh)
        return DOSFALSE;
    Track(sys, fh, false);
    // Closing writes out what is still buffered, so a write that seemed to succeed can fail here.
    // The handle is gone in either case and must not be closed again.
    int rc = std::fclose(fh->f);
    DeleteInArena(sys, fh);
    sys.counts().Add(Res::Files, -1);
    return rc == 0 ? DOSTRUE : DOSFALSE;
}

int32 DosImpl::FRead(Self* self, BPTR file, APTR buffer, uint32 blockLen, uint32 blocks)
{
    auto* fh = Known<FileHandle>(SysOf(self), file);
    // A null buffer matters only if something would be read into it; with a zero length or count
    // the result is 0.
    if (!fh || (!buffer && blockLen && blocks))
        return -1;
    if (!blockLen || !blocks)
        return 0;
    // Reads from the descriptor directly, because fread would wait until all the bytes asked for
    // are there. With 256 asked for and "hi" plus a newline typed, this returns 3 at once. An
    // interrupted read is simply repeated.
    if (fh->stream && blockLen == 1) { // what the terminal has, a line at the most
        ssize_t got;
        do
            got = ::read(fileno(fh->f), buffer, blocks);
        while (got < 0 && errno == EINTR);
        return got < 0 ? -1 : static_cast<int32>(got);
    }
    Switch(fh, false);
    // Counts whole blocks only: a file of 10 bytes read as 3 blocks of 4 gives 2.
    return static_cast<int32>(std::fread(buffer, blockLen, blocks, fh->f));
}

/* A write fault is a full disk: nothing is written. */
int32 DosImpl::FWrite(Self* self, BPTR file, CONST_APTR buffer, uint32 blockLen, uint32 blocks)
{
    System& sys = SysOf(self);
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh || (!buffer && blockLen && blocks))
        return -1;
    if (!blockLen || !blocks)
        return 0;
    // Tested before the stream is touched, so a simulated full disk leaves position and content
    // alone.
    if (sys.faults().Hit("Write", fh->name)) {
        SetIoErr(sys, ERROR_DISK_FULL);
        return -1;
    }
    Switch(fh, true);
    return static_cast<int32>(std::fwrite(buffer, blockLen, blocks, fh->f));
}

// The end of the file and an error both give -1. Bytes come back as 0 to 255, so 0xFF cannot be
// mistaken for either.
int32 DosImpl::FGetC(Self* self, BPTR file)
{
    auto* fh = Known<FileHandle>(SysOf(self), file);
    if (!fh)
        return -1;
    Switch(fh, false);
    int c = std::fgetc(fh->f);
    return c == EOF ? -1 : c;
}

/* A write fault as FWrite's: the byte is not written. */
int32 DosImpl::FPutC(Self* self, BPTR file, int32 character)
{
    System& sys = SysOf(self);
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh)
        return -1;
    if (sys.faults().Hit("Write", fh->name)) {
        SetIoErr(sys, ERROR_DISK_FULL);
        return -1;
    }
    Switch(fh, true);
    // Only the low 8 bits are written and returned: 0x141 writes 0x41 and gives 65.
    int c = std::fputc(static_cast<unsigned char>(character), fh->f);
    return c == EOF ? -1 : c;
}

// The access mode is ignored, so a lock here names an existing file or directory but does not keep
// others from using it.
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
    const ram::Kind kind = place->ram ? ram::Stat(sys, place->comps) : ram::Kind::None;
    if (place->ram ? kind == ram::Kind::None : !fs::exists(p, ec)) {
        SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
        return 0;
    }
    const bool dir = place->ram ? kind == ram::Kind::Dir : fs::is_directory(p, ec);
    // The place is moved into the lock, so everything that depends on it, such as dir, must be
    // worked out before this line.
    auto* lock = NewInArena<FileLock>(sys, std::move(*place), dir);
    if (!lock) {
        SetIoErr(sys, ERROR_NO_FREE_STORE);
        return 0;
    }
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
    // Taken out of the set before the memory is freed, so that nobody walking the set meets a dead
    // lock.
    Track(sys, l, false);
    DeleteInArena(sys, l);
    sys.counts().Add(Res::Locks, -1);
}

// Returns the lock that was current before, and the caller still has to unlock it in the end.
// Passing none is allowed; relative names then start at SYS:.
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

// Only meaningful right after a failure: the calls here do not reset the code when they succeed.
int32 DosImpl::IoErr(Self* self) { return CurrentTask(SysOf(self))->pr_Result2; }

int32 DosImpl::DeleteFile(Self* self, CONST_STRPTR name)
{
    System& sys = SysOf(self);
    auto place = Resolve(sys, name);
    // A name without components is the volume's root, which cannot be deleted.
    if (!place || place->comps.empty())
        return DOSFALSE;
    if (place->ram) {
        const int32 err = ram::Delete(sys, place->comps);
        if (err)
            SetIoErr(sys, err);
        return err ? DOSFALSE : DOSTRUE;
    }
    std::error_code ec;
    if (!fs::remove(place->Host(), ec)) {
        // remove gives false without an error when nothing was there, and with one when the host
        // refused, for example because a directory is not empty. The two cases get different
        // codes.
        SetIoErr(sys, ec ? ERROR_OBJECT_IN_USE : ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    return DOSTRUE;
}

/* Both names on one volume. A file renamed over an existing file replaces it
 * in one step, as the later file systems of the platform do, so that a file
 * written anew beside the old one and renamed over it is on disk either whole
 * or as it was. Over a directory, or a directory over a file, it is refused. */
int32 DosImpl::Rename(Self* self, CONST_STRPTR oldName, CONST_STRPTR newName)
{
    System& sys = SysOf(self);
    auto from = Resolve(sys, oldName);
    if (!from)
        return DOSFALSE;
    // The new name is matched against existing entries too: renaming to "Config" where "config"
    // exists replaces that file and keeps its spelling.
    auto to = Resolve(sys, newName);
    if (!to)
        return DOSFALSE;
    if (from->comps.empty() || to->comps.empty()) {
        SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return DOSFALSE;
    }
    // Compares roots and not the names typed, so two assigns for the same directory count as one
    // volume.
    if (from->root != to->root) {
        SetIoErr(sys, ERROR_RENAME_ACROSS_DEVICES);
        return DOSFALSE;
    }
    sys.TraceEvent("Rename", newName);
    if (sys.faults().Hit("Rename", newName)) {
        SetIoErr(sys, ERROR_DISK_FULL);
        return DOSFALSE;
    }
    if (from->ram) {
        const int32 err = ram::Rename(sys, from->comps, to->comps);
        if (err)
            SetIoErr(sys, err);
        return err ? DOSFALSE : DOSTRUE;
    }
    std::error_code ec;
    const fs::path a = from->Host(), b = to->Host();
    if (!fs::exists(a, ec)) {
        SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    // Checked here because the host would accept a directory over an empty directory. If both
    // names mean the same entry, the rename goes ahead.
    if (fs::exists(b, ec) && !fs::equivalent(a, b, ec) && (fs::is_directory(a, ec) || fs::is_directory(b, ec))) {
        SetIoErr(sys, ERROR_OBJECT_EXISTS);
        return DOSFALSE;
    }
    fs::rename(a, b, ec);
    if (ec) {
        SetIoErr(sys, ec == std::errc::no_such_file_or_directory ? ERROR_OBJECT_NOT_FOUND : ERROR_WRITE_PROTECTED);
        return DOSFALSE;
    }
    return DOSTRUE;
}

// Gives a pointer into the caller's own string and not a copy, so it lasts only as long as that
// string. "Work:Dir/File" gives "File", "Dir/" gives an empty string, and a name without
// separators comes back whole.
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

/* Seeking past either end of the file is refused (ERROR_SEEK_ERROR) and the
 * position stays. */
int32 DosImpl::Seek(Self* self, BPTR file, int32 position, int32 mode)
{
    System& sys = SysOf(self);
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh)
        return -1;
    const long old = std::ftell(fh->f);
    // Going to the end gives the size, and it also writes out buffered data, so bytes just written
    // are counted.
    if (old < 0 || std::fseek(fh->f, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(fh->f);
    long target;
    switch (mode) {
    case OFFSET_BEGINNING: target = position; break;
    case OFFSET_CURRENT: target = old + position; break;
    // With 100 bytes, a position of -10 gives 90, and 1 gives 101, which is refused below. An
    // unknown mode becomes -1 and takes the same way out.
    case OFFSET_END: target = size + position; break;
    default: target = -1; break;
    }
    // A file beyond the int32 range is refused altogether, since the old position returned might
    // not fit. The position was moved to find the size, so it is put back first.
    if (target < 0 || target > size || size > 0x7FFFFFFF) {
        std::fseek(fh->f, old, SEEK_SET);
        SetIoErr(sys, ERROR_SEEK_ERROR);
        return -1;
    }
    std::fseek(fh->f, target, SEEK_SET);
    fh->writing = false; // a seek allows either access next
    // On success the result is the position before the seek, not the new one, so seeking by 0 from
    // OFFSET_CURRENT tells where the file stands.
    return static_cast<int32>(old);
}

/* The host's local time. */
struct DateStamp* DosImpl::DateStamp(Self*, struct DateStamp* date)
{
    if (!date)
        return nullptr;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Adding the zone's offset makes the divisions below split at local midnight and not at
    // midnight UTC.
    const int64 secs = int64(t) + local.tm_gmtoff;
    const int64 ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // Eight years of 365 days plus the leap days of 1972 and 1976: 2920 + 2.
    constexpr int64 kDays1970To1978 = 2922;
    date->ds_Days = static_cast<int32>(secs / 86400 - kDays1970To1978);
    date->ds_Minute = static_cast<int32>(secs % 86400 / 60);
    // Ticks count within the minute. At 01:01:01.5 the minute is 61 and the tick 1 * 50 + 500 * 50
    // / 1000 = 75; the highest possible value is 2999.
    date->ds_Tick = static_cast<int32>(secs % 60 * TICKS_PER_SECOND + ms * TICKS_PER_SECOND / 1000);
    return date;
}


// Wraps a host descriptor as a file handle, or the null device if fd is negative. The descriptor
// is duplicated, so Close ends only the copy and the caller keeps its own. A non-null owner makes
// ReleaseDosOf close the handle when that task ends.
BPTR StreamFile68K(System& sys, int fd, struct Task* owner)
{
    const int d = fd >= 0 ? ::dup(fd) : ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (d < 0)
        return 0;
    // The stream must not ask for more than the descriptor allows, so its mode follows the access
    // the descriptor was opened with.
    const int access = ::fcntl(d, F_GETFL) & O_ACCMODE;
    // With a mode taken from the descriptor, fdopen fails only when memory
    // does: the tests make that happen with the fault "StreamFile".
    std::FILE* f = sys.faults().Hit("StreamFile") ? nullptr : ::fdopen(d, access == O_RDONLY ? "rb" : access == O_WRONLY ? "wb" : "r+b");
    if (!f) {
        ::close(d);
        return 0;
    }
    // Without a buffer, output shows at once, and FRead may read the descriptor directly without
    // missing bytes held back in the stream.
    std::setvbuf(f, nullptr, _IONBF, 0);
    const BPTR h = NewFile(sys, f, fd >= 0 ? "*" : "NIL:");
    if (h) {
        // NewFile has already put the handle in the set, where ReleaseDosOf may be reading
        // owner68K under this same mutex.
        std::lock_guard<std::mutex> g(sys.priv().dosMutex);
        reinterpret_cast<FileHandle*>(h)->stream = true;
        reinterpret_cast<FileHandle*>(h)->owner68K = owner;
    }
    return h;
}

// Cleans up after a task that ends: its local variables, then the files and locks that name it as
// owner. Handles without that owner stay open.
void ReleaseDosOf(System& sys, struct Task* task)
{
    {
        std::lock_guard<std::mutex> g(localVarsMutex);
        localVars.erase(task);
    }
    // Collected first and closed after the mutex is released. Close and UnLock take the same mutex
    // in Track, which would block for ever, and they would also change the set during the walk.
    std::vector<DosObject*> left;
    {
        std::lock_guard<std::mutex> g(sys.priv().dosMutex);
        for (const void* h : sys.priv().dosHandles) {
            auto* object = static_cast<DosObject*>(const_cast<void*>(h));
            if (object->owner68K == task)
                left.push_back(object);
        }
    }
    if (left.empty())
        return;
    auto* iface = reinterpret_cast<DOSIFace*>(LibExtension(sys.FindLibrary("dos.library"))->MainIFace);
    HostTask* t = HostOf(task);
    for (DosObject* object : left) {
        const auto h = reinterpret_cast<BPTR>(object);
        // The lock is about to be freed. Left as current directory, it would be read by the next
        // relative name that Resolve is given for this task.
        if (t->pr_CurrentDir == h)
            t->pr_CurrentDir = 0;
        if (object->kind == DosObject::Kind::File)
            DosImpl::Close(iface, h);
        else
            DosImpl::UnLock(iface, h);
    }
}

HOST_LIBRARY(dos, DosImpl, DOS_FUNCS, 0, {CLT_Vector68K, (std::uintptr_t)dosVectors68K},
             {CLT_Pointers68K, (std::uintptr_t)dosPointers68K})

} // namespace host
