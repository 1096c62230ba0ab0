/*
 * dos.library's 68K entries: a 68K program's calls, as its description
 * (dos.fd) gives them, on the files and locks of dos.cpp, with what only a
 * 68K program has (its Process and CLI, its local variables, ReadArgs,
 * patterns, its commands).
 */
#include "dosfiles.h"
#include "dosparse.h"
#include "shell68k.h"
#include "../system/format68k.h"
#include "../system/hunks.h"

#include <m68k/dosrecords68k.h>
#include <m68k/process68k.h>
#include <utility/tagitem.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace host {

using namespace dosfs;

/* ---- The 68K entries ----
 * A 68K program has only the base, in A6; each entry calls the main interface
 * with its registers. Pointer arguments have been checked by then. Handles are
 * arena addresses, so they pass through 32-bit registers unchanged. */
namespace {

/* A handle made for the calling 68K task is noted as its own. */
uint32 Owned(DOSIFace* dos, BPTR h)
{
    System& sys = SysOf(dos);
    std::lock_guard<std::mutex> g(sys.priv().dosMutex);
    if (h)
        reinterpret_cast<DosObject*>(h)->owner68K = &CurrentTask(sys)->pr_Task;
    return static_cast<uint32>(h);
}

/* A long word of the calling program's Process (process68k.h), 0 for a task
 * that has none: Input, Output and GetArgStr read what the process holds,
 * which the program may have changed itself, as on the platform. */
uint32 ProcessField(DOSIFace* d, uint32 offset)
{
    const uint32 pr = CurrentTask(SysOf(d))->process68K;
    return pr ? ReadBE32(From68K<const uint8>(pr + offset)) : 0;
}

/* Length bytes at buffer to the file: the count, or -1. */
int32 WriteAll(DOSIFace* d, BPTR file, const void* buffer, uint32 length)
{
    return length ? DosImpl::FWrite(d, file, buffer, 1, length) : 0;
}

/* The line RawDoFmt makes of format and args written to file: its length, or
 * -1. A string argument outside 68K memory stops the program. */
int32 Printf(const char* entry, DOSIFace* d, BPTR file, uint32 format, uint32 args)
{
    Formatted68K line = Format68K(SysOf(d), format, args);
    if (!line.refused.empty()) {
        Refuse68KCall(SysOf(d), std::string(entry) + ": " + line.refused, line.refusedAt);
        return -1;
    }
    const int32 n = WriteAll(d, file, line.text.data(), static_cast<uint32>(line.text.size()));
    return n == static_cast<int32>(line.text.size()) ? n : -1;
}

/* ---- What the 68K entries below share ---- */

/* The calling 68K process's record, or nullptr. */
uint8* Process68(System& sys)
{
    const uint32 pr = CurrentTask(sys)->process68K;
    return pr ? From68K(pr) : nullptr;
}

/* Whether n bytes at a lie in 68K memory, and (write) are memory the calling
 * program may write itself: the arena's open zone or its own stack. A record
 * the entry finds only as it works (a string a record points at, an array a
 * template sizes) is checked so; else the program is stopped at the call. */
bool Memory68(System& sys, uint32 a, uint64 n, bool write, const std::string& entry, const char* what)
{
    Arena& arena = sys.arena();
    const uint64 begin = arena.base(), end = begin + arena.size(), open = begin + arena.protectedSize();
    bool ok = a >= begin && a + n <= end;
    if (ok && write && !(a >= open)) {
        const uint8* pr = Process68(sys);
        const uint32 lo = pr ? ReadBE32(pr + TASK68_SPLOWER) : 0, hi = pr ? ReadBE32(pr + TASK68_SPUPPER) : 0;
        ok = a >= lo && a + n <= hi;
    }
    if (!ok)
        Refuse68KCall(sys, entry + ": " + what + " of " + std::to_string(n) + " bytes at " + Hex68K(a) +
                               (write ? " is not memory 68K code may write" : " is not in 68K memory"),
                      a);
    return ok;
}

bool String68(System& sys, uint32 a, const std::string& entry, const char* what)
{
    Arena& arena = sys.arena();
    const uint64 end = arena.base() + uint64(arena.size());
    if (a >= arena.base() && a < end && std::memchr(From68K<const char>(a), 0, end - a))
        return true;
    Refuse68KCall(sys, entry + ": " + what + " at " + Hex68K(a) + " is not in 68K memory", a);
    return false;
}

/* The CLI of the calling process, or nullptr for one started from an icon. */
uint8* Cli68(System& sys)
{
    const uint8* pr = Process68(sys);
    const uint32 cli = pr ? ReadBE32(pr + PROCESS68_CLI) : 0;
    return cli ? From68K(cli << 2) : nullptr;
}

/* Copies text into the caller's buffer of length bytes, cut to fit and
 * ended with a NUL: whether it all fitted. */
bool CopyOut(uint8* buffer, int32 length, std::string_view text)
{
    if (length <= 0)
        return false;
    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(length) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n == text.size();
}

/* The host's local time of a file time, as a DateStamp's three words. */
void StampOf(std::time_t t, uint8* at)
{
    std::tm local{};
    localtime_r(&t, &local);
    const int64 secs = int64(t) + local.tm_gmtoff;
    constexpr int64 kDays1970To1978 = 2922;
    const int64 days = std::max<int64>(0, secs / 86400 - kDays1970To1978);
    PutBE32(at, static_cast<uint32>(days));
    PutBE32(at + 4, static_cast<uint32>(secs % 86400 / 60));
    PutBE32(at + 8, static_cast<uint32>(secs % 60 * TICKS_PER_SECOND));
}

/* A file's comment and the protection bits its host permissions do not say
 * (archive, pure, script, delete) are kept in extended attributes; the read,
 * write and execute bits are the owner's permissions. */
constexpr const char* kCommentAttr = "user.dos.comment";
constexpr const char* kProtectionAttr = "user.dos.protection";

std::string AttrOf(const fs::path& p, const char* attr)
{
    char b[256];
    const ssize_t n = ::getxattr(p.c_str(), attr, b, sizeof b);
    return n > 0 ? std::string(b, static_cast<std::size_t>(n)) : std::string();
}

uint32 ProtectionOf(const fs::path& p)
{
    std::error_code ec;
    const fs::perms perms = fs::status(p, ec).permissions();
    uint32 bits = 0;
    if (const std::string kept = AttrOf(p, kProtectionAttr); !kept.empty())
        bits = static_cast<uint32>(std::strtoul(kept.c_str(), nullptr, 10)) & ~uint32(FIBF_READ | FIBF_WRITE | FIBF_EXECUTE);
    if ((perms & fs::perms::owner_read) == fs::perms::none)
        bits |= FIBF_READ;
    if ((perms & fs::perms::owner_write) == fs::perms::none)
        bits |= FIBF_WRITE;
    if ((perms & fs::perms::owner_exec) == fs::perms::none && !fs::is_directory(p, ec))
        bits |= FIBF_EXECUTE;
    return bits;
}

/* One entry into a FileInfoBlock: name is what it is listed as. */
void FillFib(System& sys, const Place& place, const std::string& name, uint8* fib)
{
    std::memset(fib, 0, FIB68_RECORD_SIZE);
    const auto type = [&](bool dir) {
        const int32 t = place.comps.empty() ? ST_ROOT : dir ? ST_USERDIR : ST_FILE;
        PutBE32(fib + FIB68_DIRENTRYTYPE, static_cast<uint32>(t));
        PutBE32(fib + FIB68_ENTRYTYPE, static_cast<uint32>(t));
    };
    CopyOut(fib + FIB68_FILENAME, FIB68_NAME_MAX, name);
    if (place.ram) {
        const bool dir = ram::Stat(sys, place.comps) == ram::Kind::Dir;
        type(dir);
        if (!dir) {
            const uint64 size = std::min<uint64>(ram::SizeOf(sys, place.comps), 0x7FFFFFFF);
            PutBE32(fib + FIB68_SIZE, static_cast<uint32>(size));
            PutBE32(fib + FIB68_NUMBLOCKS, static_cast<uint32>((size + 511) / 512));
        }
        StampOf(std::time(nullptr), fib + FIB68_DATE);
        return;
    }
    const fs::path p = place.Host();
    struct stat st{};
    ::stat(p.c_str(), &st);
    const bool dir = S_ISDIR(st.st_mode);
    type(dir);
    PutBE32(fib + FIB68_PROTECTION, ProtectionOf(p));
    if (!dir) {
        PutBE32(fib + FIB68_SIZE, static_cast<uint32>(std::min<int64>(st.st_size, 0x7FFFFFFF)));
        PutBE32(fib + FIB68_NUMBLOCKS, static_cast<uint32>((std::min<int64>(st.st_size, 0x7FFFFFFF) + 511) / 512));
    }
    StampOf(st.st_mtime, fib + FIB68_DATE);
    CopyOut(fib + FIB68_COMMENT, FIB68_COMMENT_MAX, AttrOf(p, kCommentAttr));
}

/* What a place is listed as: its last component, or its volume for a root. */
std::string NameOf(const Place& place) { return place.comps.empty() ? place.volume : place.comps.back(); }

/* "VOLUME:dir/name". */
std::string FullName(const Place& place)
{
    std::string s = place.volume + ":";
    for (std::size_t i = 0; i < place.comps.size(); ++i)
        s += (i ? "/" : "") + place.comps[i];
    return s;
}

/* The place a lock is on, 0 being the root of SYS:. */
std::optional<Place> PlaceOfLock(System& sys, BPTR lock)
{
    if (!lock) {
        Place p;
        p.volume = "SYS";
        p.root = sys.AssignDir("SYS");
        if (p.root.empty())
            return std::nullopt;
        return p;
    }
    auto* l = Known<FileLock>(sys, lock);
    if (!l)
        return std::nullopt;
    return l->place;
}

/* A directory's entries, sorted by name, as ExNext gives them. */
std::vector<std::string> Listing(System& sys, const Place& place)
{
    std::vector<std::string> names;
    if (place.ram) {
        names = ram::Entries(sys, place.comps);
    } else {
        std::error_code ec;
        for (auto it = fs::directory_iterator(place.Host(), ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

BPTR NewLock(System& sys, Place place, bool dir)
{
    auto* lock = NewInArena<FileLock>(sys, std::move(place), dir);
    if (!lock) {
        SetIoErr(sys, ERROR_NO_FREE_STORE);
        return 0;
    }
    Track(sys, lock, true);
    sys.counts().Add(Res::Locks, 1);
    return reinterpret_cast<BPTR>(lock);
}

/* ---- buffered reads ---- */

/* The next byte the buffered reads give, or -1 at the end. */
int32 GetBuffered(FileHandle* fh)
{
    if (fh->ungot) {
        fh->ungot = false;
        if (fh->lastGot == -1)
            return -1;
    }
    if (fh->ahead.empty() && fh->stream) {
        char b[256]; // from a terminal, a line at the most
        ssize_t got;
        do
            got = ::read(fileno(fh->f), b, sizeof b);
        while (got < 0 && errno == EINTR);
        if (got > 0)
            fh->ahead.assign(b, static_cast<std::size_t>(got));
    }
    int32 c;
    if (!fh->ahead.empty()) {
        c = static_cast<uint8>(fh->ahead.front());
        fh->ahead.erase(0, 1);
    } else if (fh->stream) {
        c = -1;
    } else {
        Switch(fh, false);
        const int got = std::fgetc(fh->f);
        c = got == EOF ? -1 : got;
    }
    fh->lastGot = c;
    return c;
}

/* Length bytes into buffer through the buffer: how many came. */
uint32 ReadBuffered(FileHandle* fh, uint8* buffer, uint32 length)
{
    uint32 n = 0;
    while (n < length && (fh->ungot || !fh->ahead.empty())) {
        const int32 c = GetBuffered(fh);
        if (c < 0)
            return n;
        buffer[n++] = static_cast<uint8>(c);
    }
    if (n == length)
        return n;
    if (fh->stream) {
        while (n < length) {
            const int32 c = GetBuffered(fh);
            if (c < 0)
                break;
            buffer[n++] = static_cast<uint8>(c);
        }
        return n;
    }
    Switch(fh, false);
    n += static_cast<uint32>(std::fread(buffer + n, 1, length - n, fh->f));
    if (n)
        fh->lastGot = buffer[n - 1];
    return n;
}

/* A line from file through the buffer, its newline kept (none at the end). */
bool ReadLine(FileHandle* fh, std::string* line, std::size_t limit)
{
    line->clear();
    while (line->size() < limit) {
        const int32 c = GetBuffered(fh);
        if (c < 0)
            return !line->empty();
        *line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    return true;
}

/* ---- DOS objects: a hidden head before the record says what it is ---- */
constexpr uint32 kObjectMagic = 0x444F534F; // "DOSO"
constexpr uint32 kObjectHead = 8;            // magic, then kind (and whether ReadArgs made it)
constexpr uint32 kMadeByReadArgs = 0x100;

uint32 NewDosObject(System& sys, uint32 kind, uint32 size)
{
    auto* block = static_cast<uint8*>(sys.IExec()->AllocVec(kObjectHead + size, MEMF_CLEAR));
    if (!block)
        return 0;
    PutBE32(block, kObjectMagic);
    PutBE32(block + 4, kind);
    return Addr68K(block) + kObjectHead;
}

/* The object's kind, or -1 for what AllocDosObject did not make. */
int64 KindOfObject(System& sys, uint32 object)
{
    if (object < kObjectHead)
        return -1;
    const uint32 block = object - kObjectHead;
    if (block < sys.arena().base() || !sys.arena().BlockSize(From68K(block)))
        return -1;
    const uint8* p = From68K<const uint8>(block);
    return ReadBE32(p) == kObjectMagic ? int64(ReadBE32(p + 4)) : -1;
}

void FreeDosObjectAt(System& sys, uint32 object)
{
    PutBE32(From68K(object - kObjectHead), 0);
    sys.IExec()->FreeVec(From68K(object - kObjectHead));
}

/* The 68K entries as the description (dos.fd) calls them, each with the main
 * interface of the base in A6 and its registers converted; an entry that is
 * the native function itself names it there (calls DosImpl::X). */
struct Dos68K {
    static DOSIFace* Of(const uint32* regs)
    {
        auto* base = From68K<struct Library>(regs[REG68K_A6]);
        return reinterpret_cast<DOSIFace*>(LibExtension(base)->MainIFace);
    }
    static uint32 Open(DOSIFace* d, CONST_STRPTR name, int32 mode) { return Owned(d, DosImpl::Open(d, name, mode)); }
    static int32 Read(DOSIFace* d, BPTR file, APTR buffer, uint32 length)
    {
        return DosImpl::FRead(d, file, buffer, 1, length);
    }
    static int32 Write(DOSIFace* d, BPTR file, CONST_APTR buffer, uint32 length)
    {
        return DosImpl::FWrite(d, file, buffer, 1, length);
    }
    static uint32 Lock(DOSIFace* d, CONST_STRPTR name, int32 mode) { return Owned(d, DosImpl::Lock(d, name, mode)); }
    static uint32 DateStamp(DOSIFace* d, uint32 date);
    static void Delay(DOSIFace* d, int32 ticks);
    static uint32 LoadSeg(DOSIFace* d, CONST_STRPTR name);
    static void UnLoadSeg(DOSIFace* d, uint32 segList) { host::UnLoadSeg68K(SysOf(d), segList); }
    static BPTR Input(DOSIFace* d) { return ProcessField(d, PROCESS68_CIS); }
    static BPTR Output(DOSIFace* d) { return ProcessField(d, PROCESS68_COS); }
    /* Format and args are 68K addresses, followed as the format is read. */
    static int32 VFPrintf(DOSIFace* d, BPTR file, uint32 format, uint32 args)
    {
        return Printf("VFPrintf", d, file, format, args);
    }
    /* What the host buffers for the file written out. */
    static uint32 Flush(DOSIFace* d, BPTR file);
    static int32 SetIoErr(DOSIFace* d, int32 code);
    static uint32 GetArgStr(DOSIFace* d) { return ProcessField(d, PROCESS68_ARGUMENTS); }
    static int32 WriteChars(DOSIFace* d, const void* buffer, uint32 length);
    /* 0 when the whole string went out, else the error. */
    static int32 PutStr(DOSIFace* d, CONST_STRPTR text);
    static int32 VPrintf(DOSIFace* d, uint32 format, uint32 args);
    static BPTR DupLock(DOSIFace* d, BPTR lock);
    static int32 Examine(DOSIFace* d, BPTR lock, uint8* fib);
    static int32 ExNext(DOSIFace* d, BPTR lock, uint8* fib);
    static int32 Info(DOSIFace* d, BPTR lock, uint8* info);
    static BPTR CreateDir(DOSIFace* d, CONST_STRPTR name);
    static int32 SetComment(DOSIFace* d, CONST_STRPTR name, CONST_STRPTR comment);
    static int32 SetProtection(DOSIFace* d, CONST_STRPTR name, int32 mask);
    static int32 WaitForChar(DOSIFace* d, BPTR file, int32 timeout);
    static BPTR ParentDir(DOSIFace* d, BPTR lock);
    static int32 IsInteractive(DOSIFace* d, BPTR file);
    static int32 Execute(DOSIFace* d, CONST_STRPTR command, BPTR input, BPTR output);
    static uint32 AllocDosObject(DOSIFace* d, uint32 type, uint32 tags);
    static void FreeDosObject(DOSIFace* d, uint32 type, uint32 object);
    static int32 FGetC(DOSIFace* d, BPTR file);
    static int32 UnGetC(DOSIFace* d, BPTR file, int32 character);
    static int32 FRead(DOSIFace* d, BPTR file, uint32 block, uint32 blockLen, uint32 number);
    static int32 FWrite(DOSIFace* d, BPTR file, uint32 block, uint32 blockLen, uint32 number);
    static uint32 FGets(DOSIFace* d, BPTR file, uint8* buffer, uint32 length);
    static int32 FPuts(DOSIFace* d, BPTR file, CONST_STRPTR text);
    static int32 ExamineFH(DOSIFace* d, BPTR file, uint8* fib);
    static int32 NameFromLock(DOSIFace* d, BPTR lock, uint8* buffer, int32 length);
    static int32 Fault(DOSIFace* d, int32 code, CONST_STRPTR header, uint8* buffer, int32 length);
    static int32 PrintFault(DOSIFace* d, int32 code, CONST_STRPTR header);
    static int32 RunCommand(DOSIFace* d, uint32 segList, uint32 stackSize, CONST_STRPTR arguments, uint32 length);
    static int32 GetCurrentDirName(DOSIFace* d, uint8* buffer, int32 length);
    static int32 SetProgramName(DOSIFace* d, CONST_STRPTR name);
    static int32 GetProgramName(DOSIFace* d, uint8* buffer, int32 length);
    static int32 SystemTagList(DOSIFace* d, CONST_STRPTR command, uint32 tags);
    static int32 DateToStr(DOSIFace* d, uint8* dateTime);
    static uint32 ReadArgs(DOSIFace* d, CONST_STRPTR argTemplate, uint32 array, uint32 rdArgs);
    static int32 FindArg(DOSIFace*, CONST_STRPTR argTemplate, CONST_STRPTR keyword)
    {
        return dosparse::FindArgItem(argTemplate, keyword);
    }
    static int32 MatchFirst(DOSIFace* d, CONST_STRPTR pattern, uint8* anchor);
    static int32 MatchNext(DOSIFace* d, uint8* anchor);
    static void MatchEnd(DOSIFace* d, uint8* anchor);
    static int32 ParsePattern(DOSIFace* d, CONST_STRPTR source, uint8* dest, int32 length)
    {
        return Parse(d, source, dest, length, false);
    }
    static int32 MatchPattern(DOSIFace* d, CONST_STRPTR pattern, CONST_STRPTR text)
    {
        return Match(d, "MatchPattern", pattern, text, false);
    }
    static void FreeArgs(DOSIFace* d, uint32 rdArgs);
    static int32 ParsePatternNoCase(DOSIFace* d, CONST_STRPTR source, uint8* dest, int32 length)
    {
        return Parse(d, source, dest, length, true);
    }
    static int32 MatchPatternNoCase(DOSIFace* d, CONST_STRPTR pattern, CONST_STRPTR text)
    {
        return Match(d, "MatchPatternNoCase", pattern, text, true);
    }
    static int32 Parse(DOSIFace* d, CONST_STRPTR source, uint8* dest, int32 length, bool noCase);
    static int32 Match(DOSIFace* d, const char* entry, CONST_STRPTR pattern, CONST_STRPTR text, bool noCase);
    static int32 RunLine(DOSIFace* d, std::string_view line, BPTR input, BPTR output, uint32 stackSize);
    static BPTR SelectInput(DOSIFace* d, BPTR file) { return Select(d, PROCESS68_CIS, CLI68_CURRENTINPUT, file); }
    static BPTR SelectOutput(DOSIFace* d, BPTR file) { return Select(d, PROCESS68_COS, CLI68_CURRENTOUTPUT, file); }
    static BPTR Select(DOSIFace* d, uint32 field, uint32 cliField, BPTR file);
    static BPTR DupLockFromFH(DOSIFace* d, BPTR file);
    static BPTR ParentOfFH(DOSIFace* d, BPTR file);
    static int32 SetFileDate(DOSIFace* d, CONST_STRPTR name, const uint8* date);
    static int32 NameFromFH(DOSIFace* d, BPTR file, uint8* buffer, int32 length);
    static int32 SameLock(DOSIFace* d, BPTR lock1, BPTR lock2);
    static int32 SetFileSize(DOSIFace* d, BPTR file, int32 offset, int32 mode);
    static uint32 Cli(DOSIFace* d)
    {
        const uint8* cli = Cli68(SysOf(d));
        return cli ? Addr68K(cli) : 0;
    }
    static uint32 SetArgStr(DOSIFace* d, uint32 text);
    static uint32 CheckSignal(DOSIFace* d, uint32 mask) { return SysOf(d).IExec()->SetSignal(0, mask) & mask; }
    static int32 StrToLong(DOSIFace* d, CONST_STRPTR text, uint8* value);
    static STRPTR PathPart(DOSIFace* d, CONST_STRPTR path);
    static int32 AddPart(DOSIFace* d, uint8* dir, CONST_STRPTR file, uint32 size);
    static int32 SetVar(DOSIFace* d, CONST_STRPTR name, uint32 value, int32 length, uint32 flags);
    static int32 GetVar(DOSIFace* d, CONST_STRPTR name, uint8* buffer, int32 size, uint32 flags);
    static int32 DeleteVar(DOSIFace* d, CONST_STRPTR name, uint32 flags);
};

/* The three longwords, big-endian as 68K code reads them. */
uint32 Dos68K::DateStamp(DOSIFace* d, uint32 date)
{
    struct DateStamp ds;
    DosImpl::DateStamp(d, &ds);
    auto* p = From68K(date);
    PutBE32(p, static_cast<uint32>(ds.ds_Days));
    PutBE32(p + 4, static_cast<uint32>(ds.ds_Minute));
    PutBE32(p + 8, static_cast<uint32>(ds.ds_Tick));
    return date;
}

/*
 * Delay(ticks): the calling task sleeps for ticks fiftieths of a second (none
 * for 0 or less), the system lock given up meanwhile as Wait gives it up. As
 * on the platform, where the wait is on a timer request's system signal, the
 * break signals do not end it early; but the host's stop does: it signals what
 * the task waits for, here SIGF_SINGLE, and the call returns at once so that
 * the program is stopped. A SIGF_SINGLE that comes in is taken, as a wait for
 * it would take it.
 */
void Dos68K::Delay(DOSIFace* d, int32 ticks)
{
    if (ticks <= 0)
        return;
    System& sys = SysOf(d);
    HostTask* t = CurrentTask(sys);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64(ticks) * 1000 / TICKS_PER_SECOND);
    const int depth = sys.priv().forbid.Break();
    {
        std::unique_lock<std::mutex> g(t->m);
        t->pr_Task.tc_SigWait = SIGF_SINGLE;
        t->cv.wait_until(g, until, [&] { return (t->pr_Task.tc_SigRecvd & SIGF_SINGLE) != 0; });
        t->pr_Task.tc_SigRecvd &= ~SIGF_SINGLE;
        t->pr_Task.tc_SigWait = 0;
    }
    sys.priv().forbid.Restore(depth);
}

/*
 * LoadSeg(name): the hunk file read through the DOS, laid out as a segment list
 * (system/hunks.h). A file that is no hunk file is ERROR_FILE_NOT_OBJECT, one
 * the loader refuses ERROR_BAD_HUNK, as IoErr says.
 */
uint32 Dos68K::LoadSeg(DOSIFace* d, CONST_STRPTR name)
{
    System& sys = SysOf(d);
    const BPTR fh = DosImpl::Open(d, name, MODE_OLDFILE);
    if (!fh)
        return 0;
    std::vector<uint8> bytes;
    for (int32 got;;) {
        const size_t at = bytes.size();
        bytes.resize(at + 65536);
        got = DosImpl::FRead(d, fh, bytes.data() + at, 1, 65536);
        bytes.resize(at + static_cast<size_t>(std::max<int32>(got, 0)));
        if (got <= 0 || bytes.size() > kMaxHunkMemory * 2)
            break;
    }
    DosImpl::Close(d, fh);
    HunkImage image;
    if (std::string why = ReadHunks(bytes.data(), bytes.size(), &image); !why.empty()) {
        host::SetIoErr(sys, why == "no hunk file" ? ERROR_FILE_NOT_OBJECT : ERROR_BAD_HUNK);
        return 0;
    }
    const uint32 list = LoadHunks(sys, image, &CurrentTask(sys)->pr_Task);
    if (!list)
        host::SetIoErr(sys, ERROR_NO_FREE_STORE);
    return list;
}

/* What is buffered for the file written out and, for reading, what was read
 * ahead given up, as the platform's Flush drops a handle's buffer: on a
 * stream (Input), typed-ahead lines and the argument line the shell left. */
uint32 Dos68K::Flush(DOSIFace* d, BPTR file)
{
    auto* fh = Known<FileHandle>(SysOf(d), file);
    if (!fh)
        return DOSFALSE;
    // A file keeps its place: what was read ahead of it is there again.
    if (!fh->stream && !fh->ahead.empty() && !fh->writing)
        std::fseek(fh->f, -static_cast<long>(fh->ahead.size()), SEEK_CUR);
    fh->ahead.clear();
    fh->ungot = false;
    return static_cast<uint32>(std::fflush(fh->f) == 0 ? DOSTRUE : DOSFALSE);
}

int32 Dos68K::SetIoErr(DOSIFace* d, int32 code)
{
    HostTask* t = CurrentTask(SysOf(d));
    const int32 old = t->pr_Result2;
    t->pr_Result2 = code;
    return old;
}

int32 Dos68K::WriteChars(DOSIFace* d, const void* buffer, uint32 length)
{
    return WriteAll(d, ProcessField(d, PROCESS68_COS), buffer, length);
}

/* A NULL text is refused where the call is dispatched: the platform would
 * read address 0. */
int32 Dos68K::PutStr(DOSIFace* d, CONST_STRPTR text)
{
    if (!text) {
        Refuse68KCall(SysOf(d), "PutStr: no text (D1 is 0)", 0);
        return ERROR_REQUIRED_ARG_MISSING;
    }
    const auto n = static_cast<uint32>(std::strlen(text));
    if (WriteAll(d, ProcessField(d, PROCESS68_COS), text, n) == static_cast<int32>(n))
        return 0;
    const int32 err = DosImpl::IoErr(d);
    return err ? err : ERROR_OBJECT_WRONG_TYPE;
}

int32 Dos68K::VPrintf(DOSIFace* d, uint32 format, uint32 args)
{
    return Printf("VPrintf", d, ProcessField(d, PROCESS68_COS), format, args);
}

// ---- locks and what they are on ----

/* A FileInfoBlock or InfoData must lie on a long word: the platform's file
 * system writes it through a BPTR, and would write beside one that does not. */
bool Aligned(System& sys, const uint8* record, const char* entry, const char* what)
{
    if (Addr68K(record) % 4 == 0)
        return true;
    sys.misuses().Record(std::string(entry) + " of " + what + " at " + Hex68K(Addr68K(record)) +
                         ", which is not on a long word");
    host::SetIoErr(sys, ERROR_BAD_NUMBER);
    return false;
}

BPTR Dos68K::DupLock(DOSIFace* d, BPTR lock)
{
    System& sys = SysOf(d);
    if (!lock)
        return 0;
    auto* l = Known<FileLock>(sys, lock);
    if (!l) {
        host::SetIoErr(sys, ERROR_INVALID_LOCK);
        return 0;
    }
    return Owned(d, NewLock(sys, l->place, l->dir));
}

int32 Dos68K::Examine(DOSIFace* d, BPTR lock, uint8* fib)
{
    System& sys = SysOf(d);
    if (!Aligned(sys, fib, "Examine", "a FileInfoBlock"))
        return DOSFALSE;
    auto place = PlaceOfLock(sys, lock);
    if (!place) {
        host::SetIoErr(sys, ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    FillFib(sys, *place, NameOf(*place), fib);
    if (auto* l = lock ? Known<FileLock>(sys, lock) : nullptr; l && l->dir) {
        l->listing = Listing(sys, l->place);
        l->examined = true;
    }
    return DOSTRUE;
}

/* fib_DiskKey holds the number of entries given so far. */
int32 Dos68K::ExNext(DOSIFace* d, BPTR lock, uint8* fib)
{
    System& sys = SysOf(d);
    if (!Aligned(sys, fib, "ExNext", "a FileInfoBlock"))
        return DOSFALSE;
    auto* l = Known<FileLock>(sys, lock);
    if (!l || !l->dir) {
        host::SetIoErr(sys, l ? ERROR_OBJECT_WRONG_TYPE : ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    if (!l->examined) {
        sys.misuses().Record("ExNext of a lock not Examined first");
        host::SetIoErr(sys, ERROR_NO_MORE_ENTRIES);
        return DOSFALSE;
    }
    const uint32 key = ReadBE32(fib + FIB68_DISKKEY);
    for (uint32 k = key; k < l->listing.size(); ++k) {
        Place entry = l->place;
        entry.comps.push_back(l->listing[k]);
        std::error_code ec;
        if (!entry.ram && !fs::exists(entry.Host(), ec))
            continue; // gone since the Examine
        FillFib(sys, entry, l->listing[k], fib);
        PutBE32(fib + FIB68_DISKKEY, k + 1);
        return DOSTRUE;
    }
    host::SetIoErr(sys, ERROR_NO_MORE_ENTRIES);
    return DOSFALSE;
}

int32 Dos68K::ExamineFH(DOSIFace* d, BPTR file, uint8* fib)
{
    System& sys = SysOf(d);
    if (!Aligned(sys, fib, "ExamineFH", "a FileInfoBlock"))
        return DOSFALSE;
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh) {
        host::SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return DOSFALSE;
    }
    std::fflush(fh->f);
    if (fh->place) {
        FillFib(sys, *fh->place, NameOf(*fh->place), fib);
        return DOSTRUE;
    }
    // A stream: what the descriptor says.
    std::memset(fib, 0, FIB68_RECORD_SIZE);
    struct stat st{};
    ::fstat(fileno(fh->f), &st);
    PutBE32(fib + FIB68_DIRENTRYTYPE, static_cast<uint32>(ST_FILE));
    PutBE32(fib + FIB68_ENTRYTYPE, static_cast<uint32>(ST_FILE));
    CopyOut(fib + FIB68_FILENAME, FIB68_NAME_MAX, fh->name);
    StampOf(st.st_mtime, fib + FIB68_DATE);
    return DOSTRUE;
}

int32 Dos68K::Info(DOSIFace* d, BPTR lock, uint8* info)
{
    System& sys = SysOf(d);
    if (!Aligned(sys, info, "Info", "an InfoData"))
        return DOSFALSE;
    auto place = PlaceOfLock(sys, lock);
    if (!place) {
        host::SetIoErr(sys, ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    std::memset(info, 0, INFODATA68_SIZE);
    uint64 blockSize = 512, blocks = 0, used = 0;
    bool readOnly = false;
    if (place->ram) {
        for (const std::string& f : ram::Files(sys))
            if (auto in = Resolve(sys, f.c_str()))
                used += (ram::SizeOf(sys, in->comps) + 511) / 512;
        blocks = used;
    } else {
        struct statvfs v{};
        if (sys.priv().statVolume(place->Host().c_str(), &v) != 0) {
            host::SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
            return DOSFALSE;
        }
        blockSize = v.f_frsize ? v.f_frsize : 512;
        blocks = v.f_blocks;
        used = v.f_blocks - v.f_bfree;
        readOnly = (v.f_flag & ST_RDONLY) != 0;
        while (blocks > 0x7FFFFFFF) { // counts in 32 bits: larger blocks
            blocks /= 2;
            used /= 2;
            blockSize *= 2;
        }
    }
    PutBE32(info + INFODATA68_DISKSTATE, readOnly ? ID_WRITE_PROTECTED : ID_VALIDATED);
    PutBE32(info + INFODATA68_NUMBLOCKS, static_cast<uint32>(blocks));
    PutBE32(info + INFODATA68_NUMBLOCKSUSED, static_cast<uint32>(used));
    PutBE32(info + INFODATA68_BYTESPERBLOCK, static_cast<uint32>(blockSize));
    PutBE32(info + INFODATA68_DISKTYPE, static_cast<uint32>(ID_DOS_DISK));
    return DOSTRUE;
}

BPTR Dos68K::CreateDir(DOSIFace* d, CONST_STRPTR name)
{
    System& sys = SysOf(d);
    auto place = Resolve(sys, name);
    if (!place)
        return 0;
    if (place->comps.empty()) {
        host::SetIoErr(sys, ERROR_OBJECT_EXISTS);
        return 0;
    }
    if (place->ram) {
        if (ram::Stat(sys, place->comps) != ram::Kind::None) {
            host::SetIoErr(sys, ERROR_OBJECT_EXISTS);
            return 0;
        }
        ram::MakeDirs(sys, place->comps);
    } else {
        std::error_code ec;
        if (fs::exists(place->Host(), ec)) {
            host::SetIoErr(sys, ERROR_OBJECT_EXISTS);
            return 0;
        }
        if (!fs::create_directory(place->Host(), ec)) {
            host::SetIoErr(sys, ec == std::errc::no_such_file_or_directory ? ERROR_DIR_NOT_FOUND : ERROR_DISK_WRITE_PROTECTED);
            return 0;
        }
    }
    return Owned(d, NewLock(sys, std::move(*place), true));
}

int32 Dos68K::SetComment(DOSIFace* d, CONST_STRPTR name, CONST_STRPTR comment)
{
    System& sys = SysOf(d);
    const std::string_view text = comment ? comment : "";
    if (text.size() >= FIB68_COMMENT_MAX) {
        host::SetIoErr(sys, ERROR_COMMENT_TOO_BIG);
        return DOSFALSE;
    }
    auto place = Resolve(sys, name);
    if (!place)
        return DOSFALSE;
    std::error_code ec;
    if (place->ram || place->comps.empty() || !fs::exists(place->Host(), ec)) {
        host::SetIoErr(sys, place->ram ? ERROR_ACTION_NOT_KNOWN : ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    const int rc = text.empty() ? ::removexattr(place->Host().c_str(), kCommentAttr)
                                : ::setxattr(place->Host().c_str(), kCommentAttr, text.data(), text.size(), 0);
    if (rc != 0 && !(text.empty() && errno == ENODATA)) {
        host::SetIoErr(sys, ERROR_DISK_WRITE_PROTECTED);
        return DOSFALSE;
    }
    return DOSTRUE;
}

int32 Dos68K::SetProtection(DOSIFace* d, CONST_STRPTR name, int32 mask)
{
    System& sys = SysOf(d);
    auto place = Resolve(sys, name);
    if (!place)
        return DOSFALSE;
    std::error_code ec;
    if (place->ram || place->comps.empty() || !fs::exists(place->Host(), ec)) {
        host::SetIoErr(sys, place->ram ? ERROR_ACTION_NOT_KNOWN : ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    const fs::path p = place->Host();
    fs::perms perms = fs::status(p, ec).permissions();
    auto set = [&](int32 bit, fs::perms which) {
        perms = (mask & bit) ? perms & ~which : perms | which;
    };
    set(FIBF_READ, fs::perms::owner_read);
    set(FIBF_WRITE, fs::perms::owner_write);
    if (!fs::is_directory(p, ec))
        set(FIBF_EXECUTE, fs::perms::owner_exec);
    fs::permissions(p, perms, ec);
    const std::string kept = std::to_string(static_cast<uint32>(mask));
    ::setxattr(p.c_str(), kProtectionAttr, kept.data(), kept.size(), 0);
    if (ec) {
        host::SetIoErr(sys, ERROR_DISK_WRITE_PROTECTED);
        return DOSFALSE;
    }
    return DOSTRUE;
}

BPTR Dos68K::ParentDir(DOSIFace* d, BPTR lock)
{
    System& sys = SysOf(d);
    auto place = PlaceOfLock(sys, lock);
    if (!place) {
        host::SetIoErr(sys, ERROR_INVALID_LOCK);
        return 0;
    }
    if (place->comps.empty()) {
        host::SetIoErr(sys, 0);
        return 0;
    }
    place->comps.pop_back();
    return Owned(d, NewLock(sys, std::move(*place), true));
}

int32 Dos68K::NameFromLock(DOSIFace* d, BPTR lock, uint8* buffer, int32 length)
{
    System& sys = SysOf(d);
    auto place = PlaceOfLock(sys, lock);
    if (!place) {
        host::SetIoErr(sys, ERROR_INVALID_LOCK);
        return DOSFALSE;
    }
    if (!CopyOut(buffer, length, FullName(*place))) {
        host::SetIoErr(sys, ERROR_LINE_TOO_LONG);
        return DOSFALSE;
    }
    return DOSTRUE;
}

int32 Dos68K::GetCurrentDirName(DOSIFace* d, uint8* buffer, int32 length)
{
    return NameFromLock(d, CurrentTask(SysOf(d))->pr_CurrentDir, buffer, length);
}

// ---- the CLI's command name ----

/* The CLI's name is a BSTR with room for 255 characters, as the host makes
 * every CLI (emul/m68k.h). */
int32 Dos68K::GetProgramName(DOSIFace* d, uint8* buffer, int32 length)
{
    System& sys = SysOf(d);
    const uint8* cli = Cli68(sys);
    const uint32 bstr = cli ? ReadBE32(cli + CLI68_COMMANDNAME) : 0;
    if (!bstr) {
        CopyOut(buffer, length, "");
        host::SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return DOSFALSE;
    }
    const uint8* name = From68K<const uint8>(bstr << 2);
    if (!CopyOut(buffer, length, std::string_view(reinterpret_cast<const char*>(name + 1), name[0]))) {
        host::SetIoErr(sys, ERROR_LINE_TOO_LONG);
        return DOSFALSE;
    }
    return DOSTRUE;
}

int32 Dos68K::SetProgramName(DOSIFace* d, CONST_STRPTR name)
{
    System& sys = SysOf(d);
    const uint8* cli = Cli68(sys);
    const uint32 bstr = cli ? ReadBE32(cli + CLI68_COMMANDNAME) : 0;
    if (!bstr || !name) {
        host::SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return DOSFALSE;
    }
    uint8* at = From68K(bstr << 2);
    const std::size_t n = std::min<std::size_t>(std::strlen(name), 255);
    at[0] = static_cast<uint8>(n);
    std::memcpy(at + 1, name, n);
    return n == std::strlen(name) ? DOSTRUE : DOSFALSE;
}

// ---- files ----

int32 Dos68K::IsInteractive(DOSIFace* d, BPTR file)
{
    auto* fh = Known<FileHandle>(SysOf(d), file);
    return fh && fh->stream && ::isatty(fileno(fh->f)) ? DOSTRUE : DOSFALSE;
}

/* The host's stop ends the wait early, as it ends a Delay. */
int32 Dos68K::WaitForChar(DOSIFace* d, BPTR file, int32 timeout)
{
    System& sys = SysOf(d);
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh)
        return DOSFALSE;
    if (fh->ungot || !fh->ahead.empty())
        return DOSTRUE;
    if (!fh->stream) {
        const int c = std::fgetc(fh->f);
        if (c == EOF)
            return DOSFALSE;
        std::ungetc(c, fh->f);
        return DOSTRUE;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(std::max(timeout, 0));
    HostTask* t = CurrentTask(sys);
    const int depth = sys.priv().forbid.Break();
    int32 result = DOSFALSE;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        struct pollfd p = {fileno(fh->f), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::clamp<int64>(left.count(), 0, 20))) > 0) {
            result = DOSTRUE;
            break;
        }
        {
            std::lock_guard<std::mutex> g(t->m);
            if (t->pr_Task.tc_SigRecvd & SIGF_SINGLE) {
                t->pr_Task.tc_SigRecvd &= ~SIGF_SINGLE;
                break;
            }
            t->pr_Task.tc_SigWait = SIGF_SINGLE;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    {
        std::lock_guard<std::mutex> g(t->m);
        t->pr_Task.tc_SigWait = 0;
    }
    sys.priv().forbid.Restore(depth);
    return result;
}

int32 Dos68K::FGetC(DOSIFace* d, BPTR file)
{
    auto* fh = Known<FileHandle>(SysOf(d), file);
    return fh ? GetBuffered(fh) : -1;
}

int32 Dos68K::UnGetC(DOSIFace* d, BPTR file, int32 character)
{
    auto* fh = Known<FileHandle>(SysOf(d), file);
    if (!fh || fh->ungot || fh->lastGot == -2)
        return DOSFALSE;
    if (character == -1) {
        fh->ungot = true;
        if (fh->lastGot >= 0)
            fh->ahead.insert(fh->ahead.begin(), static_cast<char>(fh->lastGot));
        return fh->lastGot == -1 ? -1 : fh->lastGot;
    }
    fh->ahead.insert(fh->ahead.begin(), static_cast<char>(character));
    fh->lastGot = character & 0xFF;
    fh->ungot = true;
    return character;
}

int32 Dos68K::FRead(DOSIFace* d, BPTR file, uint32 block, uint32 blockLen, uint32 number)
{
    System& sys = SysOf(d);
    auto* fh = Known<FileHandle>(sys, file);
    const uint64 n = uint64(blockLen) * number;
    if (!fh)
        return -1;
    if (n == 0)
        return 0;
    if (n > 0x7FFFFFFF || !Memory68(sys, block, n, true, "FRead", "the block"))
        return -1;
    const uint32 got = ReadBuffered(fh, From68K(block), static_cast<uint32>(n));
    return static_cast<int32>(got / blockLen);
}

int32 Dos68K::FWrite(DOSIFace* d, BPTR file, uint32 block, uint32 blockLen, uint32 number)
{
    System& sys = SysOf(d);
    const uint64 n = uint64(blockLen) * number;
    if (n == 0)
        return 0;
    if (n > 0x7FFFFFFF || !Memory68(sys, block, n, false, "FWrite", "the block"))
        return -1;
    const int32 put = WriteAll(d, file, From68K(block), static_cast<uint32>(n));
    return put < 0 ? -1 : static_cast<int32>(uint32(put) / blockLen);
}

uint32 Dos68K::FGets(DOSIFace* d, BPTR file, uint8* buffer, uint32 length)
{
    auto* fh = Known<FileHandle>(SysOf(d), file);
    if (!fh || length == 0)
        return 0;
    std::string line;
    if (length < 2 || !ReadLine(fh, &line, length - 1)) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = 0;
    return Addr68K(buffer);
}

int32 Dos68K::FPuts(DOSIFace* d, BPTR file, CONST_STRPTR text)
{
    if (!text) {
        Refuse68KCall(SysOf(d), "FPuts: no text (D2 is 0)", 0);
        return -1;
    }
    const auto n = static_cast<uint32>(std::strlen(text));
    return WriteAll(d, file, text, n) == static_cast<int32>(n) ? 0 : -1;
}

// ---- objects ----

uint32 Dos68K::AllocDosObject(DOSIFace* d, uint32 type, uint32)
{
    System& sys = SysOf(d);
    uint32 size = 0;
    switch (type) {
    case DOS_FIB: size = FIB68_RECORD_SIZE; break;
    case DOS_RDARGS: size = RDARGS68_SIZE; break;
    default: host::SetIoErr(sys, ERROR_NOT_IMPLEMENTED); return 0;
    }
    const uint32 object = NewDosObject(sys, type, size);
    if (!object)
        host::SetIoErr(sys, ERROR_NO_FREE_STORE);
    return object;
}

void Dos68K::FreeDosObject(DOSIFace* d, uint32 type, uint32 object)
{
    System& sys = SysOf(d);
    if (!object)
        return;
    const int64 kind = KindOfObject(sys, object);
    if (kind < 0 || (kind & 0xFF) != type) {
        sys.misuses().Record("FreeDosObject of " + Hex68K(object) + " as kind " + std::to_string(type) + ", " +
                             (kind < 0 ? std::string("which AllocDosObject did not make")
                                       : "made as kind " + std::to_string(kind & 0xFF)));
        return;
    }
    FreeDosObjectAt(sys, object);
}

// ---- errors and dates ----

int32 Dos68K::Fault(DOSIFace*, int32 code, CONST_STRPTR header, uint8* buffer, int32 length)
{
    if (length <= 0)
        return 0;
    if (code == 0) {
        buffer[0] = 0;
        return 0;
    }
    const std::string line = dosparse::FaultLine(code, header);
    CopyOut(buffer, length, line);
    return static_cast<int32>(std::min<std::size_t>(line.size(), std::size_t(length) - 1));
}

int32 Dos68K::PrintFault(DOSIFace* d, int32 code, CONST_STRPTR header)
{
    System& sys = SysOf(d);
    host::SetIoErr(sys, code);
    if (code == 0)
        return DOSTRUE;
    const std::string line = dosparse::FaultLine(code, header) + "\n";
    const int32 n = WriteAll(d, ProcessField(d, PROCESS68_COS), line.data(), static_cast<uint32>(line.size()));
    host::SetIoErr(sys, code);
    return n == static_cast<int32>(line.size()) ? DOSTRUE : DOSFALSE;
}

int32 Dos68K::DateToStr(DOSIFace* d, uint8* dt)
{
    System& sys = SysOf(d);
    struct DateStamp now;
    DosImpl::DateStamp(d, &now);
    const auto text = dosparse::DateText(static_cast<int32>(ReadBE32(dt + DATETIME68_STAMP)),
                                         static_cast<int32>(ReadBE32(dt + DATETIME68_STAMP + 4)),
                                         static_cast<int32>(ReadBE32(dt + DATETIME68_STAMP + 8)),
                                         dt[DATETIME68_FORMAT], dt[DATETIME68_FLAGS], now.ds_Days);
    if (!text)
        return DOSFALSE;
    const std::pair<uint32, const std::string*> out[] = {{DATETIME68_STRDAY, &text->day},
                                                         {DATETIME68_STRDATE, &text->date},
                                                         {DATETIME68_STRTIME, &text->time}};
    for (const auto& [at, s] : out)
        if (const uint32 p = ReadBE32(dt + at); p && !Memory68(sys, p, LEN_DATSTRING, true, "DateToStr", "a string"))
            return DOSFALSE;
    for (const auto& [at, s] : out)
        if (const uint32 p = ReadBE32(dt + at))
            CopyOut(From68K(p), LEN_DATSTRING, *s);
    return DOSTRUE;
}

// ---- patterns ----

/* The parsed form: a mark, whether it was parsed without case, then the
 * pattern (in upper case when it was), so that MatchPattern can tell what
 * ParsePattern made. */
constexpr uint8 kParsedMark = 0x80;

int32 Dos68K::Parse(DOSIFace* d, CONST_STRPTR source, uint8* dest, int32 length, bool noCase)
{
    System& sys = SysOf(d);
    const std::string_view src = source ? source : "";
    if (length < 0 || uint64(length) < 2 * uint64(src.size()) + 2) {
        host::SetIoErr(sys, ERROR_BUFFER_OVERFLOW);
        return -1;
    }
    const auto wild = dosparse::PatternIsWild(src);
    if (!wild) {
        host::SetIoErr(sys, ERROR_BAD_TEMPLATE);
        return -1;
    }
    dest[0] = kParsedMark;
    dest[1] = noCase ? 'N' : 'C';
    for (std::size_t i = 0; i < src.size(); ++i)
        dest[2 + i] = static_cast<uint8>(noCase ? dosparse::UpperOf(src[i]) : src[i]);
    dest[2 + src.size()] = 0;
    return *wild ? 1 : 0;
}

int32 Dos68K::Match(DOSIFace* d, const char* entry, CONST_STRPTR pattern, CONST_STRPTR text, bool noCase)
{
    System& sys = SysOf(d);
    const auto* p = reinterpret_cast<const uint8*>(pattern);
    if (!p || p[0] != kParsedMark || (p[1] != 'N' && p[1] != 'C')) {
        sys.misuses().Record(std::string(entry) + " of a pattern ParsePattern did not make");
        return DOSFALSE;
    }
    return dosparse::MatchPatternText(pattern + 2, text ? text : "", noCase) ? DOSTRUE : DOSFALSE;
}

/*
 * MatchFirst's state lies in the AChain it hangs on the anchor, as on the
 * platform: the directory's lock, the FileInfoBlock ExNext goes on from, and
 * the parsed pattern of the last component, the only one that may be wild.
 * Names are matched without case, as the file systems compare them.
 */
constexpr uint8 kChainSingle = 1; // a name without wild parts: given once
constexpr uint8 kChainGiven = 2;

/* The match's path into ap_Buf when ap_Strlen asks for it. */
int32 PathOut(uint8* anchor, const std::string& dirPart, const char* name)
{
    const int16 room = static_cast<int16>((anchor[ANCHOR68_STRLEN] << 8) | anchor[ANCHOR68_STRLEN + 1]);
    if (room <= 0)
        return 0;
    return CopyOut(anchor + ANCHOR68_BUF, room, dirPart + name) ? 0 : ERROR_BUFFER_OVERFLOW;
}

/* The parsed pattern, then the pattern's directory part as it was given. */
const char* DirPartOf(const uint8* chain)
{
    const char* parsed = reinterpret_cast<const char*>(chain + ACHAIN68_STRING);
    return parsed + std::strlen(parsed) + 1;
}

/* A chain for the directory lock is on, which dirPart names in the paths given. */
uint8* NewChain(System& sys, BPTR lock, const char* parsed, const std::string& dirPart, uint8 flags)
{
    const std::size_t parsedSize = std::strlen(parsed) + 1;
    auto* chain = static_cast<uint8*>(
        sys.IExec()->AllocVec(static_cast<uint32>(ACHAIN68_STRING + 2 * parsedSize + dirPart.size() + 1), MEMF_CLEAR));
    if (!chain)
        return nullptr;
    PutBE32(chain + ACHAIN68_LOCK, static_cast<uint32>(lock));
    std::memcpy(chain + ACHAIN68_STRING, parsed, parsedSize);
    std::memcpy(const_cast<char*>(DirPartOf(chain)), dirPart.c_str(), dirPart.size() + 1);
    chain[ACHAIN68_FLAGS] = flags;
    return chain;
}

int32 Dos68K::MatchFirst(DOSIFace* d, CONST_STRPTR pattern, uint8* anchor)
{
    System& sys = SysOf(d);
    const std::string_view pat = pattern ? pattern : "";
    const int16 room = static_cast<int16>((anchor[ANCHOR68_STRLEN] << 8) | anchor[ANCHOR68_STRLEN + 1]);
    if (room > 0 && !Memory68(sys, Addr68K(anchor) + ANCHOR68_BUF, uint32(room), true, "MatchFirst", "ap_Buf"))
        return ERROR_BAD_NUMBER;
    PutBE32(anchor + ANCHOR68_BASE, 0);
    PutBE32(anchor + ANCHOR68_LAST, 0);
    const std::size_t cut = pat.find_last_of("/:");
    const std::string dirPart(cut == std::string_view::npos ? std::string_view() : pat.substr(0, cut + 1));
    const std::string last(cut == std::string_view::npos ? pat : pat.substr(cut + 1));
    if (!dirPart.empty() && dosparse::PatternIsWild(dirPart).value_or(true)) {
        host::SetIoErr(sys, ERROR_NOT_IMPLEMENTED); // wild directories are not followed
        return ERROR_NOT_IMPLEMENTED;
    }
    const auto wild = dosparse::PatternIsWild(last);
    if (!wild) {
        host::SetIoErr(sys, ERROR_BAD_TEMPLATE);
        return ERROR_BAD_TEMPLATE;
    }
    std::string dirName = dirPart;
    if (!dirName.empty() && dirName.back() == '/')
        dirName.pop_back();
    const BPTR dir = DosImpl::Lock(d, dirName.c_str(), SHARED_LOCK);
    if (!dir) {
        const int32 err = DosImpl::IoErr(d);
        return err ? err : ERROR_OBJECT_NOT_FOUND;
    }
    Owned(d, dir);
    std::vector<uint8> parsed(2 * last.size() + 2);
    Parse(d, last.c_str(), parsed.data(), static_cast<int32>(parsed.size()), true);
    uint8* chain = NewChain(sys, dir, reinterpret_cast<const char*>(parsed.data()), dirPart, *wild ? 0 : kChainSingle);
    if (!chain) {
        DosImpl::UnLock(d, dir);
        return ERROR_NO_FREE_STORE;
    }
    PutBE32(anchor + ANCHOR68_BASE, Addr68K(chain));
    PutBE32(anchor + ANCHOR68_LAST, Addr68K(chain));
    anchor[ANCHOR68_FLAGS] = static_cast<uint8>((anchor[ANCHOR68_FLAGS] & ~APF_ITSWILD) | (*wild ? APF_ITSWILD : 0));
    Examine(d, dir, chain + ACHAIN68_INFO);
    const int32 first = MatchNext(d, anchor);
    // A name without wild parts that is not there is not found, not "no more".
    return first == ERROR_NO_MORE_ENTRIES && !*wild ? ERROR_OBJECT_NOT_FOUND : first;
}

/*
 * The next match. With APF_DODIR set by the caller on a directory MatchNext
 * gave, MatchNext goes into it and gives its entries that match; after the
 * last it gives the directory once more with APF_DIDDIR set and goes on in
 * the directory around it, as on the platform.
 */
int32 Dos68K::MatchNext(DOSIFace* d, uint8* anchor)
{
    System& sys = SysOf(d);
    const uint32 chainAt = ReadBE32(anchor + ANCHOR68_LAST);
    if (!chainAt || !sys.arena().BlockSize(From68K(chainAt))) {
        sys.misuses().Record("MatchNext of an anchor MatchFirst did not set up");
        return ERROR_NO_MORE_ENTRIES;
    }
    if (const uint32 breaks = ReadBE32(anchor + ANCHOR68_BREAKBITS))
        if (const uint32 got = sys.IExec()->SetSignal(0, breaks) & breaks) {
            PutBE32(anchor + ANCHOR68_FOUNDBREAK, got);
            return ERROR_BREAK;
        }
    uint8* chain = From68K(chainAt);
    const uint8* found = chain + ACHAIN68_INFO;
    if ((anchor[ANCHOR68_FLAGS] & APF_DODIR) && (chain[ACHAIN68_FLAGS] & kChainGiven) &&
        static_cast<int32>(ReadBE32(found + FIB68_DIRENTRYTYPE)) > 0) {
        anchor[ANCHOR68_FLAGS] &= static_cast<uint8>(~APF_DODIR);
        auto* l = Known<FileLock>(sys, static_cast<BPTR>(ReadBE32(chain + ACHAIN68_LOCK)));
        const std::string name(reinterpret_cast<const char*>(found + FIB68_FILENAME));
        if (l) {
            Place inside = l->place;
            inside.comps.push_back(name);
            const BPTR lock = Owned(d, NewLock(sys, std::move(inside), true));
            uint8* child = lock ? NewChain(sys, lock, reinterpret_cast<const char*>(chain + ACHAIN68_STRING),
                                           DirPartOf(chain) + name + "/",
                                           static_cast<uint8>(chain[ACHAIN68_FLAGS] & kChainSingle))
                                : nullptr;
            if (!child) {
                if (lock)
                    DosImpl::UnLock(d, lock);
                return ERROR_NO_FREE_STORE;
            }
            PutBE32(child + ACHAIN68_PARENT, chainAt);
            PutBE32(chain + ACHAIN68_CHILD, Addr68K(child));
            PutBE32(anchor + ANCHOR68_LAST, Addr68K(child));
            Examine(d, lock, child + ACHAIN68_INFO);
            chain = child;
        }
    }
    for (;;) {
        const auto dir = static_cast<BPTR>(ReadBE32(chain + ACHAIN68_LOCK));
        const char* parsed = reinterpret_cast<const char*>(chain + ACHAIN68_STRING);
        const bool single = chain[ACHAIN68_FLAGS] & kChainSingle;
        while (!(single && (chain[ACHAIN68_FLAGS] & kChainGiven)) && ExNext(d, dir, chain + ACHAIN68_INFO) == DOSTRUE) {
            const char* name = reinterpret_cast<const char*>(chain + ACHAIN68_INFO + FIB68_FILENAME);
            if (!dosparse::MatchPatternText(parsed + 2, name, true))
                continue;
            chain[ACHAIN68_FLAGS] |= kChainGiven;
            std::memcpy(anchor + ANCHOR68_INFO, chain + ACHAIN68_INFO, FIB68_RECORD_SIZE);
            return PathOut(anchor, DirPartOf(chain), name);
        }
        const uint32 parentAt = ReadBE32(chain + ACHAIN68_PARENT);
        if (!parentAt)
            return ERROR_NO_MORE_ENTRIES;
        // Back out of the directory: it is given once more, as done.
        DosImpl::UnLock(d, dir);
        sys.IExec()->FreeVec(chain);
        uint8* parent = From68K(parentAt);
        PutBE32(parent + ACHAIN68_CHILD, 0);
        PutBE32(anchor + ANCHOR68_LAST, parentAt);
        anchor[ANCHOR68_FLAGS] |= APF_DIDDIR;
        std::memcpy(anchor + ANCHOR68_INFO, parent + ACHAIN68_INFO, FIB68_RECORD_SIZE);
        return PathOut(anchor, DirPartOf(parent), reinterpret_cast<const char*>(parent + ACHAIN68_INFO + FIB68_FILENAME));
    }
}

void Dos68K::MatchEnd(DOSIFace* d, uint8* anchor)
{
    System& sys = SysOf(d);
    uint32 chainAt = ReadBE32(anchor + ANCHOR68_LAST);
    if (!chainAt)
        return;
    for (uint32 parentAt; chainAt; chainAt = parentAt) {
        if (!sys.arena().BlockSize(From68K(chainAt))) {
            sys.misuses().Record("MatchEnd of an anchor MatchFirst did not set up");
            return;
        }
        uint8* chain = From68K(chainAt);
        parentAt = ReadBE32(chain + ACHAIN68_PARENT);
        DosImpl::UnLock(d, static_cast<BPTR>(ReadBE32(chain + ACHAIN68_LOCK)));
        sys.IExec()->FreeVec(chain);
    }
    PutBE32(anchor + ANCHOR68_BASE, 0);
    PutBE32(anchor + ANCHOR68_LAST, 0);
}

// ---- argument lines ----

/*
 * ReadArgs(template, array, rdArgs). The line is read from Input through its
 * buffer (where the shell left the argument line), or from rdArgs's
 * RDA_Source when its buffer is set. What the values need (strings, numbers,
 * the /M arrays) is one block, the RDArgs's RDA_DAList, which FreeArgs gives
 * back, with the RDArgs when ReadArgs made it.
 */
constexpr std::size_t kMaxArgLine = 4096; // the longest argument line ReadArgs reads from Input

uint32 Dos68K::ReadArgs(DOSIFace* d, CONST_STRPTR argTemplate, uint32 array, uint32 rdArgs)
{
    System& sys = SysOf(d);
    auto items = dosparse::ParseTemplate(argTemplate ? argTemplate : "");
    if (!items) {
        host::SetIoErr(sys, ERROR_BAD_TEMPLATE);
        return 0;
    }
    if (!Memory68(sys, array, 4 * uint64(items->size()), true, "ReadArgs", "the array"))
        return 0;
    if (rdArgs && !Memory68(sys, rdArgs, RDARGS68_SIZE, true, "ReadArgs", "the RDArgs"))
        return 0;
    uint8* rda = rdArgs ? From68K(rdArgs) : nullptr;
    std::string line;
    const uint32 source = rda ? ReadBE32(rda + RDARGS68_SOURCE + CSOURCE68_BUFFER) : 0;
    if (source) {
        const uint32 length = ReadBE32(rda + RDARGS68_SOURCE + CSOURCE68_LENGTH);
        const uint32 at = ReadBE32(rda + RDARGS68_SOURCE + CSOURCE68_CURCHR);
        if (!Memory68(sys, source, length, false, "ReadArgs", "RDA_Source's buffer"))
            return 0;
        const char* text = From68K<const char>(source);
        std::size_t end = at;
        while (end < length && text[end] != '\n')
            ++end;
        if (at < length)
            line.assign(text + at, end - at);
        PutBE32(rda + RDARGS68_SOURCE + CSOURCE68_CURCHR, static_cast<uint32>(std::min<std::size_t>(end + 1, length)));
    } else {
        auto* in = Known<FileHandle>(sys, ProcessField(d, PROCESS68_CIS));
        if (in)
            ReadLine(in, &line, kMaxArgLine);
        const uint32 flags = rda ? ReadBE32(rda + RDARGS68_FLAGS) : 0;
        auto only = [](std::string_view s, std::string_view what) {
            while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
                s.remove_suffix(1);
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.remove_prefix(1);
            return s == what;
        };
        // "?" alone: the template as a prompt, and the line read after it; a
        // second "?" shows RDA_ExtHelp when there is one.
        const BPTR out = ProcessField(d, PROCESS68_COS);
        for (int asked = 0; in && !(flags & RDAF_NOPROMPT) && only(line, "?") && asked < 8; ++asked) {
            const uint32 help = rda ? ReadBE32(rda + RDARGS68_EXTHELP) : 0;
            if (asked > 0 && help && String68(sys, help, "ReadArgs", "RDA_ExtHelp")) {
                const std::string text = std::string(From68K<const char>(help)) + "\n";
                WriteAll(d, out, text.data(), static_cast<uint32>(text.size()));
            }
            const std::string prompt = std::string(argTemplate) + ": ";
            WriteAll(d, out, prompt.data(), static_cast<uint32>(prompt.size()));
            ReadLine(in, &line, kMaxArgLine);
        }
        // A line longer than ReadArgs takes is refused, the rest of it read away.
        if (in && line.size() == kMaxArgLine && line.back() != '\n') {
            for (std::string more; ReadLine(in, &more, kMaxArgLine) && more.back() != '\n';)
                ;
            host::SetIoErr(sys, ERROR_LINE_TOO_LONG);
            return 0;
        }
    }
    std::vector<dosparse::ArgValue> values;
    if (const int32 err = dosparse::ParseArgLine(*items, line, &values)) {
        host::SetIoErr(sys, err);
        return 0;
    }
    // The block: long words first (numbers, then the /M arrays), then strings.
    uint32 longs = 0, chars = 0;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const auto& a = (*items)[i];
        const auto& v = values[i];
        if (!v.given || a.isSwitch || a.toggle)
            continue;
        if (a.multi) {
            longs += static_cast<uint32>(v.words.size()) + 1 + (a.number ? static_cast<uint32>(v.numbers.size()) : 0);
            if (!a.number)
                for (const auto& w : v.words)
                    chars += static_cast<uint32>(w.size()) + 1;
        } else if (a.number) {
            longs += 1;
        } else {
            chars += static_cast<uint32>(v.text.size()) + 1;
        }
    }
    uint8* block = static_cast<uint8*>(sys.IExec()->AllocVec(4 * longs + chars + 4, MEMF_CLEAR));
    if (!block) {
        host::SetIoErr(sys, ERROR_NO_FREE_STORE);
        return 0;
    }
    if (!rda) {
        const uint32 made = NewDosObject(sys, DOS_RDARGS | kMadeByReadArgs, RDARGS68_SIZE);
        if (!made) {
            sys.IExec()->FreeVec(block);
            host::SetIoErr(sys, ERROR_NO_FREE_STORE);
            return 0;
        }
        rda = From68K(made);
    }
    uint8* nextLong = block;
    uint8* nextChar = block + 4 * longs;
    auto putString = [&](const std::string& s) {
        const uint32 at = Addr68K(nextChar);
        std::memcpy(nextChar, s.c_str(), s.size() + 1);
        nextChar += s.size() + 1;
        return at;
    };
    auto putLong = [&](uint32 v) {
        const uint32 at = Addr68K(nextLong);
        PutBE32(nextLong, v);
        nextLong += 4;
        return at;
    };
    uint8* slots = From68K(array);
    for (std::size_t i = 0; i < items->size(); ++i) {
        const auto& a = (*items)[i];
        const auto& v = values[i];
        uint8* slot = slots + 4 * i;
        if (!v.given)
            continue; // what the program put there stays
        if (a.isSwitch) {
            PutBE32(slot, static_cast<uint32>(DOSTRUE));
        } else if (a.toggle) {
            PutBE32(slot, ReadBE32(slot) ? 0 : static_cast<uint32>(DOSTRUE));
        } else if (a.multi) {
            std::vector<uint32> entries;
            if (a.number)
                for (int32 n : v.numbers)
                    entries.push_back(putLong(static_cast<uint32>(n)));
            else
                for (const auto& w : v.words)
                    entries.push_back(putString(w));
            const uint32 list = Addr68K(nextLong);
            for (uint32 e : entries)
                putLong(e);
            putLong(0);
            PutBE32(slot, list);
        } else if (a.number) {
            PutBE32(slot, putLong(static_cast<uint32>(v.number)));
        } else {
            PutBE32(slot, putString(v.text));
        }
    }
    PutBE32(rda + RDARGS68_DALIST, Addr68K(block));
    return Addr68K(rda);
}

void Dos68K::FreeArgs(DOSIFace* d, uint32 rdArgs)
{
    System& sys = SysOf(d);
    if (!rdArgs)
        return;
    if (!Memory68(sys, rdArgs, RDARGS68_SIZE, true, "FreeArgs", "the RDArgs"))
        return;
    uint8* rda = From68K(rdArgs);
    if (const uint32 block = ReadBE32(rda + RDARGS68_DALIST)) {
        if (!sys.arena().BlockSize(From68K(block))) {
            sys.misuses().Record("FreeArgs of an RDArgs whose RDA_DAList " + Hex68K(block) +
                                 " is no block ReadArgs gave");
            return;
        }
        sys.IExec()->FreeVec(From68K(block));
        PutBE32(rda + RDARGS68_DALIST, 0);
    }
    const int64 kind = KindOfObject(sys, rdArgs);
    if (kind == (DOS_RDARGS | kMadeByReadArgs))
        FreeDosObjectAt(sys, rdArgs);
}

// ---- running commands ----

std::atomic<CommandRunner68K*> runner68K{nullptr}; // the 68K CPU's, once there is one

/* The caller's CLI records the command's result, as the shell keeps it. */
void NoteResult(System& sys, int32 rc)
{
    if (uint8* cli = Cli68(sys)) {
        PutBE32(cli + 12, static_cast<uint32>(rc));                       // cli_ReturnCode
        PutBE32(cli + 0, static_cast<uint32>(CurrentTask(sys)->pr_Result2)); // cli_Result2
    }
}

int32 Dos68K::RunCommand(DOSIFace* d, uint32 segList, uint32 stackSize, CONST_STRPTR arguments, uint32 length)
{
    System& sys = SysOf(d);
    if (!runner68K || !segList)
        return -1;
    if (length && !Memory68(sys, Addr68K(arguments), length, false, "RunCommand", "the arguments"))
        return -1;
    Command68K c;
    c.segList = segList;
    c.stackSize = stackSize;
    c.args.assign(arguments ? arguments : "", arguments ? std::min<std::size_t>(length, std::strlen(arguments)) : 0);
    return runner68K.load()->RunCommand(c);
}

/*
 * One command line as the shell runs it: the first word (quoted or not) is
 * the command, found as a path when it has one, else in the current
 * directory and then C:; the rest, blanks before it taken away, is its
 * argument line with a newline. Its return code; 255 (and "NAME: Unknown
 * command" on Output) when there is no such command, 20 with the error's text
 * when it is there but no program, -1 when it could not be run.
 */
int32 Dos68K::RunLine(DOSIFace* d, std::string_view line, BPTR input, BPTR output, uint32 stackSize)
{
    System& sys = SysOf(d);
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    std::string name;
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size() && line[i] != '"'; ++i)
            name += line[i];
        if (i < line.size())
            ++i;
    } else {
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            name += line[i++];
    }
    if (name.empty() || name[0] == ';')
        return 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    std::string args(line.substr(i));
    args += '\n';
    const BPTR out = output ? output : ProcessField(d, PROCESS68_COS);
    auto say = [&](const std::string& text) { WriteAll(d, out, text.data(), static_cast<uint32>(text.size())); };
    std::vector<std::string> tries;
    if (name.find_first_of(":/") != std::string::npos)
        tries = {name};
    else
        tries = {name, "C:" + name};
    uint32 seg = 0;
    bool found = false;
    for (const std::string& t : tries) {
        const BPTR probe = DosImpl::Lock(d, t.c_str(), SHARED_LOCK);
        if (!probe)
            continue;
        auto* l = Known<FileLock>(sys, probe);
        const bool dir = l && l->dir;
        DosImpl::UnLock(d, probe);
        if (dir)
            continue;
        found = true;
        seg = LoadSeg(d, t.c_str());
        break;
    }
    if (!found) {
        host::SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
        say(name + ": Unknown command\n");
        NoteResult(sys, 255);
        return 255;
    }
    if (!seg) {
        say(dosparse::FaultLine(DosImpl::IoErr(d), name.c_str()) + "\n");
        NoteResult(sys, 20);
        return 20;
    }
    if (!runner68K) {
        host::UnLoadSeg68K(sys, seg);
        return -1;
    }
    Command68K c;
    c.segList = seg;
    c.stackSize = stackSize;
    c.args = std::move(args);
    c.name = name;
    c.input = input;
    c.output = output;
    const int32 rc = runner68K.load()->RunCommand(c);
    host::UnLoadSeg68K(sys, seg);
    if (rc >= 0)
        NoteResult(sys, rc);
    return rc;
}

/* The stack a command gets: the CLI's default, or 64 KiB. */
uint32 DefaultStack(System& sys)
{
    const uint8* cli = Cli68(sys);
    const uint32 longs = cli ? ReadBE32(cli + CLI68_DEFAULTSTACK) : 0;
    return longs ? longs * 4 : 65536;
}

int32 Dos68K::SystemTagList(DOSIFace* d, CONST_STRPTR command, uint32 tags)
{
    System& sys = SysOf(d);
    BPTR input = 0, output = 0;
    uint32 stack = DefaultStack(sys);
    for (uint32 at = tags; at;) {
        if (!Memory68(sys, at, 8, false, "SystemTagList", "a tag"))
            return -1;
        const uint32 tag = ReadBE32(From68K<const uint8>(at)), data = ReadBE32(From68K<const uint8>(at + 4));
        at += 8;
        if (tag == TAG_DONE)
            break;
        if (tag == TAG_MORE)
            at = data;
        else if (tag == TAG_SKIP)
            at += 8 * data;
        else if (tag == SYS_Input)
            input = data;
        else if (tag == SYS_Output)
            output = data;
        else if (tag == NP_StackSize)
            stack = data;
        else if (tag == SYS_Asynch && data) {
            host::SetIoErr(sys, ERROR_NOT_IMPLEMENTED); // a command of its own process is not run here
            return -1;
        }
    }
    const std::string_view all = command ? command : "";
    int32 rc = 0;
    for (std::size_t i = 0; i <= all.size();) {
        std::size_t end = all.find('\n', i);
        if (end == std::string_view::npos)
            end = all.size();
        if (all.substr(i, end - i).find_first_not_of(" \t") != std::string_view::npos)
            rc = RunLine(d, all.substr(i, end - i), input, output, stack);
        i = end + 1;
    }
    return rc;
}

int32 Dos68K::Execute(DOSIFace* d, CONST_STRPTR command, BPTR input, BPTR output)
{
    System& sys = SysOf(d);
    const uint32 stack = DefaultStack(sys);
    const std::string_view all = command ? command : "";
    for (std::size_t i = 0; i <= all.size();) {
        std::size_t end = all.find('\n', i);
        if (end == std::string_view::npos)
            end = all.size();
        if (RunLine(d, all.substr(i, end - i), 0, output, stack) < 0)
            return DOSFALSE;
        i = end + 1;
    }
    if (auto* in = input ? Known<FileHandle>(sys, input) : nullptr) {
        std::string line;
        while (ReadLine(in, &line, 4096))
            if (RunLine(d, line.substr(0, line.find('\n')), 0, output, stack) < 0)
                return DOSFALSE;
    }
    return DOSTRUE;
}

// ---- more of what C runtimes and commands call ----

BPTR Dos68K::Select(DOSIFace* d, uint32 field, uint32 cliField, BPTR file)
{
    System& sys = SysOf(d);
    uint8* pr = Process68(sys);
    if (!pr)
        return 0;
    const BPTR old = ReadBE32(pr + field);
    PutBE32(pr + field, static_cast<uint32>(file));
    if (uint8* cli = Cli68(sys))
        PutBE32(cli + cliField, static_cast<uint32>(file));
    return old;
}

BPTR Dos68K::DupLockFromFH(DOSIFace* d, BPTR file)
{
    System& sys = SysOf(d);
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh || !fh->place) {
        host::SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    return Owned(d, NewLock(sys, *fh->place, false));
}

BPTR Dos68K::ParentOfFH(DOSIFace* d, BPTR file)
{
    System& sys = SysOf(d);
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh || !fh->place || fh->place->comps.empty()) {
        host::SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return 0;
    }
    Place parent = *fh->place;
    parent.comps.pop_back();
    return Owned(d, NewLock(sys, std::move(parent), true));
}

int32 Dos68K::SetFileDate(DOSIFace* d, CONST_STRPTR name, const uint8* date)
{
    System& sys = SysOf(d);
    auto place = Resolve(sys, name);
    if (!place)
        return DOSFALSE;
    std::error_code ec;
    if (place->ram || !fs::exists(place->Host(), ec)) {
        host::SetIoErr(sys, place->ram ? ERROR_ACTION_NOT_KNOWN : ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    // The stamp is local time, as DateStamp gives it.
    const int64 local = (int64(static_cast<int32>(ReadBE32(date))) + 2922) * 86400 +
                        int64(static_cast<int32>(ReadBE32(date + 4))) * 60 +
                        static_cast<int32>(ReadBE32(date + 8)) / TICKS_PER_SECOND;
    std::time_t guess = static_cast<std::time_t>(local);
    std::tm tm{};
    localtime_r(&guess, &tm);
    const std::time_t t = static_cast<std::time_t>(local - tm.tm_gmtoff);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    if (::utimensat(AT_FDCWD, place->Host().c_str(), times, 0) != 0) {
        host::SetIoErr(sys, ERROR_DISK_WRITE_PROTECTED);
        return DOSFALSE;
    }
    return DOSTRUE;
}

int32 Dos68K::NameFromFH(DOSIFace* d, BPTR file, uint8* buffer, int32 length)
{
    System& sys = SysOf(d);
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh || !fh->place) {
        CopyOut(buffer, length, fh ? fh->name : "");
        host::SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return DOSFALSE;
    }
    if (!CopyOut(buffer, length, FullName(*fh->place))) {
        host::SetIoErr(sys, ERROR_LINE_TOO_LONG);
        return DOSFALSE;
    }
    return DOSTRUE;
}

int32 Dos68K::SameLock(DOSIFace* d, BPTR lock1, BPTR lock2)
{
    System& sys = SysOf(d);
    auto a = PlaceOfLock(sys, lock1), b = PlaceOfLock(sys, lock2);
    if (!a || !b)
        return LOCK_DIFFERENT;
    if (a->ram != b->ram || (!a->ram && a->root != b->root && !SameNoCase(a->volume, b->volume)))
        return LOCK_DIFFERENT;
    std::error_code ec;
    const bool same = a->ram ? FullName(*a) == FullName(*b) : fs::equivalent(a->Host(), b->Host(), ec);
    return same ? LOCK_SAME : LOCK_SAME_VOLUME;
}

int32 Dos68K::SetFileSize(DOSIFace* d, BPTR file, int32 offset, int32 mode)
{
    System& sys = SysOf(d);
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh || fh->stream) {
        host::SetIoErr(sys, ERROR_OBJECT_WRONG_TYPE);
        return -1;
    }
    std::fflush(fh->f);
    const long at = std::ftell(fh->f);
    struct stat st{};
    ::fstat(fileno(fh->f), &st);
    int64 size;
    switch (mode) {
    case OFFSET_BEGINNING: size = offset; break;
    case OFFSET_CURRENT: size = int64(at) + offset; break;
    case OFFSET_END: size = int64(st.st_size) + offset; break;
    default: size = -1; break;
    }
    if (size < 0 || size > 0x7FFFFFFF || ::ftruncate(fileno(fh->f), size) != 0) {
        host::SetIoErr(sys, size < 0 ? ERROR_SEEK_ERROR : ERROR_DISK_FULL);
        return -1;
    }
    if (at > size)
        std::fseek(fh->f, static_cast<long>(size), SEEK_SET);
    return static_cast<int32>(size);
}

uint32 Dos68K::SetArgStr(DOSIFace* d, uint32 text)
{
    uint8* pr = Process68(SysOf(d));
    if (!pr)
        return 0;
    const uint32 old = ReadBE32(pr + PROCESS68_ARGUMENTS);
    PutBE32(pr + PROCESS68_ARGUMENTS, text);
    return old;
}

int32 Dos68K::StrToLong(DOSIFace*, CONST_STRPTR text, uint8* value)
{
    std::size_t i = 0;
    while (text[i] == ' ' || text[i] == '\t')
        ++i;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+')
        negative = text[i++] == '-';
    if (text[i] < '0' || text[i] > '9')
        return -1;
    uint32 n = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + static_cast<uint32>(text[i] - '0');
    PutBE32(value, negative ? 0u - n : n);
    return static_cast<int32>(i);
}

/* The last component's '/' (its start when none comes before it). */
STRPTR Dos68K::PathPart(DOSIFace*, CONST_STRPTR path)
{
    STRPTR file = DosImpl::FilePart(nullptr, path);
    return file > path && file[-1] == '/' ? file - 1 : file;
}

/* As the platform joins them: a file with a volume replaces the path; each
 * '/' the file starts with takes a component away (or stays, when there is
 * none left to take); a '/' goes between a name and what follows. */
int32 Dos68K::AddPart(DOSIFace*, uint8* dir, CONST_STRPTR file, uint32 size)
{
    std::string path(reinterpret_cast<const char*>(dir), strnlen(reinterpret_cast<const char*>(dir), size));
    std::string_view f = file;
    if (f.find(':') != std::string_view::npos) {
        path = f;
    } else {
        for (; !f.empty() && f.front() == '/'; f.remove_prefix(1)) {
            if (path.empty() || path.back() == ':' || path.back() == '/') {
                path += '/';
                continue;
            }
            const std::size_t cut = path.find_last_of("/:");
            path.erase(cut == std::string::npos ? 0 : path[cut] == ':' ? cut + 1 : cut);
        }
        if (!path.empty() && path.back() != ':' && path.back() != '/' && !f.empty())
            path += '/';
        path += f;
    }
    if (path.size() + 1 > size)
        return DOSFALSE;
    std::memcpy(dir, path.c_str(), path.size() + 1);
    return DOSTRUE;
}

/* ENV:name, the global variable's file. */
std::string VarFile(CONST_STRPTR name) { return std::string("ENV:") + name; }

std::pair<uint32, std::string> VarKey(uint32 flags, CONST_STRPTR name)
{
    std::string upper;
    for (const char* p = name; *p; ++p)
        upper += dosparse::UpperOf(*p);
    return {flags & 0xFF, upper};
}

/* A value into the caller's buffer as GetVar gives it: its length, the
 * whole length in IoErr. */
int32 VarOut(System& sys, std::string text, uint8* buffer, int32 size, uint32 flags)
{
    if (!(flags & GVF_BINARY_VAR))
        text = text.substr(0, text.find('\n'));
    const bool term = !(flags & GVF_DONT_NULL_TERM);
    const std::size_t room = std::size_t(size) - (term ? 1 : 0);
    const std::size_t n = std::min(text.size(), room);
    std::memcpy(buffer, text.data(), n);
    if (term)
        buffer[n] = 0;
    host::SetIoErr(sys, static_cast<int32>(text.size()));
    return static_cast<int32>(n);
}

/* Local unless GVF_GLOBAL_ONLY, as on the platform; a global one is a file of
 * ENV: (and of ENVARC: too with GVF_SAVE_VAR). */
int32 Dos68K::SetVar(DOSIFace* d, CONST_STRPTR name, uint32 value, int32 length, uint32 flags)
{
    System& sys = SysOf(d);
    std::string text;
    if (value) {
        if (length < 0 ? !String68(sys, value, "SetVar", "the value")
                       : !Memory68(sys, value, uint32(length), false, "SetVar", "the value"))
            return DOSFALSE;
        const char* v = From68K<const char>(value);
        text.assign(v, length < 0 ? std::strlen(v) : std::size_t(length));
    }
    if (!(flags & GVF_GLOBAL_ONLY)) {
        std::lock_guard<std::mutex> g(localVarsMutex);
        localVars[&CurrentTask(sys)->pr_Task][VarKey(flags, name)] = {name, std::move(text)};
        return DOSTRUE;
    }
    for (const char* volume : {"ENV:", "ENVARC:"}) {
        if (std::strcmp(volume, "ENVARC:") == 0 && !(flags & GVF_SAVE_VAR))
            break;
        const std::string file = volume + std::string(name);
        const BPTR f = DosImpl::Open(d, file.c_str(), MODE_NEWFILE);
        if (!f)
            return DOSFALSE;
        const int32 n = WriteAll(d, f, text.data(), static_cast<uint32>(text.size()));
        DosImpl::Close(d, f);
        if (n != static_cast<int32>(text.size()))
            return DOSFALSE;
    }
    return DOSTRUE;
}

/* The local variable first, then the global one, unless a flag says which. */
int32 Dos68K::GetVar(DOSIFace* d, CONST_STRPTR name, uint8* buffer, int32 size, uint32 flags)
{
    System& sys = SysOf(d);
    if (size <= 0)
        return -1;
    buffer[0] = 0;
    if (!(flags & GVF_GLOBAL_ONLY)) {
        std::optional<std::string> local;
        {
            std::lock_guard<std::mutex> g(localVarsMutex);
            auto task = localVars.find(&CurrentTask(sys)->pr_Task);
            if (task != localVars.end())
                if (auto v = task->second.find(VarKey(flags, name)); v != task->second.end())
                    local = v->second.value;
        }
        if (local)
            return VarOut(sys, std::move(*local), buffer, size, flags);
    }
    auto bytes = (flags & GVF_LOCAL_ONLY) || (flags & 0xFF) != 0 ? std::nullopt
                                                                  : ReadDosFile(sys, VarFile(name).c_str(), 1 << 20);
    if (!bytes) {
        host::SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
        return -1;
    }
    return VarOut(sys, std::string(bytes->begin(), bytes->end()), buffer, size, flags);
}

/* The local variable, unless GVF_GLOBAL_ONLY; with no flag, the global one
 * when there is no local one. */
int32 Dos68K::DeleteVar(DOSIFace* d, CONST_STRPTR name, uint32 flags)
{
    System& sys = SysOf(d);
    if (!(flags & GVF_GLOBAL_ONLY)) {
        std::lock_guard<std::mutex> g(localVarsMutex);
        auto task = localVars.find(&CurrentTask(sys)->pr_Task);
        if (task != localVars.end() && task->second.erase(VarKey(flags, name)))
            return DOSTRUE;
    }
    if (flags & GVF_LOCAL_ONLY) {
        host::SetIoErr(sys, ERROR_OBJECT_NOT_FOUND);
        return DOSFALSE;
    }
    return DosImpl::DeleteFile(d, VarFile(name).c_str());
}

} // namespace

#include "dos_entries.inc"

void SetCommandRunner68K(CommandRunner68K* runner) { runner68K = runner; }

void LeaveOnInput68K(System& sys, BPTR file, std::string_view line)
{
    if (auto* fh = Known<FileHandle>(sys, file)) {
        fh->ahead.insert(0, line);
        fh->ungot = false;
    }
}

std::string TakeAhead68K(System& sys, BPTR file)
{
    auto* fh = Known<FileHandle>(sys, file);
    if (!fh)
        return {};
    std::string left = std::move(fh->ahead);
    fh->ahead.clear();
    fh->ungot = false;
    return left;
}

} // namespace host
