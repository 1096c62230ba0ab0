#ifndef HOST_PRIVATE_H
#define HOST_PRIVATE_H
/*
 * What the host's own libraries share behind the System: the host record of a
 * task, the system lock behind Forbid, the bases of host libraries, and the
 * library manager's bookkeeping. Nothing of the target world includes this.
 */
#include "Arena.h"
#include "Memory68K.h"
#include "System.h"
#include "stubs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <exec/emulation.h>
#include <interfaces/dos.h>
#include <interfaces/exec.h>
#include <mutex>
#include <optional>
#include <sys/statvfs.h>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace host {

/*
 * What one task holds of the system, for the summary at its end. Counted where
 * the system hands a thing out and takes it back, by the task it belongs to
 * (a block or a port records its maker, so that another task's freeing it
 * counts against the maker). A ledger lives as long as its system, past its
 * task: a block made by a task that has ended may still be freed.
 */
struct TaskLedger {
    std::atomic<long> blocks{0}, bytes{0}; // AllocVec blocks not freed
    std::atomic<long> semaphores{0};       // semaphores held (not nesting)
    std::atomic<long> ports{0};            // CreateMsgPort not deleted
    std::atomic<long> files{0}, locks{0};  // DOS handles not closed / unlocked
    std::atomic<bool> stopRequested{false}; // strict: to be stopped since its first misuse
    std::atomic<bool> stopped{false};       // and stopped (native code, at its next Wait)
    bool endChecked = false;                // its end looked at for what it still holds
    std::mutex m;                           // guards the maps and the start marks
    std::map<std::string, long, std::less<>> libraries;  // by name: opens not closed
    std::map<std::string, long, std::less<>> interfaces; // by library: not dropped
    std::map<std::string, long, std::less<>> misuses;    // what it did wrong, by text
    std::string stopReason;
    // What the task held when its program started (see ProgramStarts).
    long startBlocks = 0, startBytes = 0, startPorts = 0, startFiles = 0, startLocks = 0, startSemaphores = 0;
    uint32 startSigAlloc = SYS_SIGALLOC;
    std::map<std::string, long, std::less<>> startLibraries, startInterfaces;
};

/* A task: the visible Process and what the host needs to block and wake it. */
struct HostTask : Process {
    System* sys = nullptr;
    std::string name;
    std::mutex m;               // guards tc_SigAlloc, tc_SigWait, tc_SigRecvd and the rest
    std::condition_variable cv; // woken by Signal when a waited bit arrives
    TaskLedger* ledger = nullptr;
    // Code the host cannot unwind (68K code on the emulated CPU): stopped by
    // its runner, not by an exception thrown from Wait.
    bool emulated = false;
    // Started by the host to run a program (StartTask), not a thread of the
    // host's own adopted as a task: only such a task is stopped in strict mode.
    bool program = false;
    unsigned long wakeUps = 0;  // returns from Wait (a semaphore's wait among them)
    // The program's own looks for its signals: its Wait calls, and its
    // SetSignal calls (a program that polls instead of waiting).
    unsigned long programWaits = 0, polls = 0;
    // A 68K program's task: the 68K view of its Process (process68k.h), where
    // its dos.library entries find its streams and argument line; else 0.
    uint32 process68K = 0;
    // What a 68K entry met that it could not follow (Refuse68KCall): the
    // program is stopped with it when the entry returns.
    std::string refused68K;
    uint32 refusedAt68K = 0;
};

/* Thrown from Wait into a native program that is to stop (strict mode): its
 * task's thread unwinds to where the host started the program. */
struct TaskStopped {};

/* A file handle on the host descriptor fd (a duplicate of it, closed with
 * the handle), as a 68K program's Input or Output: reads give what is there
 * (a line from a terminal) rather than waiting for the whole length, writes go
 * out at once. fd < 0 is NIL:, where reads find the end and writes vanish.
 * The handle is owner's, as if its program had opened it: ReleaseDosOf closes
 * it. 0 when it cannot be made. */
BPTR StreamFile68K(System& sys, int fd, struct Task* owner);

/* A 68K entry that finds, while it works, a pointer it may not follow (a
 * string argument of a format outside 68K memory) says so here: the calling
 * program is stopped with what when the entry returns, its result unused. */
void Refuse68KCall(System& sys, std::string what, uint32 address);

/* The calling thread's task in sys, or nullptr: never adopts the thread. */
HostTask* BoundTask(System& sys);

/* The calling task's ledger, unless the host works on the system's behalf in
 * it (a library's Open, Close or Expunge): what is made there belongs to the
 * library, not to the task that happened to open it. */
TaskLedger* LedgerOfCaller(System& sys);

/* Whether pc lies in the code of a library loaded from LIBS:. What a library
 * opens for itself (class libraries, its own ports) while a client calls it is
 * the library's, and may be given back by another client's call. */
bool InLibraryCode(System& sys, const void* pc);

/* The task's program starts now: what it holds already was given it by the
 * host (a 68K task's image, stack and dos.library) and is not its to give
 * back. */
void ProgramStarts(HostTask* task);

/* Counts a name in a ledger map (under the ledger's lock); a count that would
 * go below zero stays at zero, as it is another task's to give back. */
void LedgerCount(TaskLedger* ledger, std::map<std::string, long, std::less<>> TaskLedger::*map, std::string_view name,
                 long delta);

/* Whether two names are the same, compared here rather than by strcmp: the
 * library manager compares a name with each on its lists at every open, and a
 * fuzzing build hooks every strcmp (to learn from it), which costs far more than
 * the compare. */
inline bool SameName(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

inline HostTask* HostOf(struct Task* t) { return static_cast<HostTask*>(reinterpret_cast<Process*>(t)); }

/*
 * The system lock. Forbid nests per thread; Wait gives it up entirely while it
 * sleeps and takes it back after, as the target's Wait breaks a Forbid.
 */
class ForbidLock {
public:
    void Lock();
    void Unlock();
    bool HeldByMe() const { return owner_.load(std::memory_order_acquire) == std::this_thread::get_id(); }
    /* Releases every level held by the caller; returns how many to take back. */
    int Break();
    void Restore(int depth);

private:
    std::mutex m_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;
};

/* RAII for the host's own use of Forbid. */
struct Forbidden {
    explicit Forbidden(ForbidLock& l) : lock(l) { lock.Lock(); }
    ~Forbidden() { lock.Unlock(); }
    ForbidLock& lock;
};

/* The base of every library the host itself provides. */
struct HostLibBase {
    struct Library lib;
    System* sys;
};

inline System& SysOf(struct Library* lib) { return *reinterpret_cast<HostLibBase*>(lib)->sys; }
template <class I> inline System& SysOf(I* iface) { return SysOf(iface->Data.LibBase); }

/* What the library manager keeps about each base it created. */
struct LibRecord {
    void* memory = nullptr;             // the arena block: negative part, base, extension
    std::vector<uint32> stubs;          // 68K addresses of the trap stubs
    BPTR seg = 0;                       // the file it was loaded from, if any
    uint32 view68K = 0;                 // what 68K callers hold as its base (its stubs' a6)
    void* viewMemory = nullptr;         // the block of its 68K view, when the host made one
};

/* A loaded file (the handle behind a segment list BPTR). */
struct SegList {
    void* handle = nullptr; // the host loader's
    std::string path;
    // Where its loaded segments lie, found once at LoadSeg: the call boundary
    // asks at every open and close whether a caller's code is a loaded
    // library's, which would otherwise be a look-up in the host loader each time.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
};

struct SystemPrivate {
    explicit SystemPrivate(std::size_t arenaSize);
    ~SystemPrivate();
    Arena arena;
    ForbidLock forbid;
    unsigned long generation = 0;

    // Under forbid:
    struct List libList {};  // libraries in the system
    struct List portList {}; // public ports
    std::unordered_map<struct Library*, LibRecord> libs;
    // Changed under forbid, read without; on the heap, being large, so that
    // what follows stays near the rest.
    std::unique_ptr<StubTable> stubs = std::make_unique<StubTable>();
    std::unordered_map<struct MsgPort*, TaskLedger*> ports; // with the ledger of its maker

    mutable std::mutex tasksMutex;
    std::unordered_set<const struct Task*> tasks;
    std::vector<std::unique_ptr<HostTask>> ownedTasks; // adopted and started tasks
    std::deque<TaskLedger> ledgers;                    // one per task ever made, never moved
    std::atomic<bool> strict{false};

    mutable std::mutex assignsMutex;
    std::map<std::string, std::filesystem::path> assigns; // upper-case name -> dir

    std::mutex dosMutex;
    std::unordered_set<const void*> dosHandles; // open files and locks
    std::shared_ptr<void> ram;                  // RAM:'s files (dos/ramdisk.cpp), made on first use
    // What Info asks of a volume's file system: statvfs, unless a test shows
    // a volume this host has none of (one too large to count in 32 bits).
    int (*statVolume)(const char* path, struct statvfs* figures) = ::statvfs;

    std::mutex segs68KMutex;
    std::unordered_map<uint32, const struct Task*> segs68K; // 68K segment lists (BPTRs), by the task that loaded them
    // Where each list's hunks lie and the names their files give places in
    // them (HUNK_SYMBOL), by list, for what the host tells of an address.
    struct Hunk68K {
        uint32 begin = 0, size = 0;
        std::vector<std::pair<uint32, std::string>> symbols; // by offset, ascending
    };
    std::unordered_map<uint32, std::vector<Hunk68K>> hunks68K;
    std::unordered_map<uint32, void*> codeBlocks68K;        // a code segment's start to the block it lies in, when not its own
    // Told of each range of 68K code the host writes (the CPU emulation, which
    // must drop what it translated there); empty without one.
    std::function<void(uint32 begin, uint32 end)> codeWritten;
    // Told, under forbid, of a library's 68K view joining the system's list
    // (true) or leaving it: the CPU emulation keeps SysBase's LibList.
    std::function<void(uint32 view, bool listed)> list68K;
    // Told, outside forbid and on the task's own thread, of an emulated task
    // going to sleep in a Wait (true) and waking from it: the CPU emulation
    // keeps SysBase's TaskWait. Set and cleared under forbid.
    std::function<void(HostTask* t, bool waiting)> wait68K;

    std::mutex gadtoolsMutex;
    std::shared_ptr<void> gadtools; // gadtools.library's live strips and visual infos, made on first use

    std::unique_ptr<class Desktop> desktop; // the screen and the person before it
    std::shared_ptr<void> timer;            // the native timer.device (exec/devices.cpp), made on first use

    struct Library* execBase = nullptr;
    ExecIFace* iexec = nullptr;
};

/* Stops the native timer.device, once no task is left to use it. */
void ResetTimer(System& sys);

/* Arena memory, counted and subject to the "AllocVec" fault. */
/* Whether gadtools.library laid the strip out (LayoutMenus) with a visual info
 * that is still held. */
bool MenusLaidOut(System& sys, const struct Menu* strip);

/* zone Protected: what the host keeps for itself, read-only to 68K code (Arena.h);
 * pageAt: the byte that begins a page, the block on pages of its own (Arena.h). */
void* SysAlloc(System& sys, std::size_t size, bool clear, Arena::Zone zone = Arena::Zone::Open,
               std::size_t pageAt = Arena::kNotPaged);
/* A block of the calling program's, as AllocVec gives it, on pages of its own
 * with the byte at pageAt beginning one: code apart from what is written. */
void* AllocPaged(System& sys, std::size_t size, std::size_t pageAt, bool clear);
void SysFree(System& sys, void* p);

/* The 68K call this thread is in (set by the CPU emulation around each
 * call): its return address (0 outside one), where what the call allocates
 * or frees is said to have been, and the caller's stack above it, where the
 * call's own caller is looked for. */
struct CallSite68K {
    uint32 pc = 0;
    uint32 sp = 0, stackTop = 0; // [sp, stackTop): the stack above the return address
};
extern thread_local CallSite68K callSite68K;
/* The caller of the 68K code whose stack is [c.sp, c.stackTop): the return
 * address nearest above c.sp that follows a call in a loaded hunk, or 0. */
uint32 Caller68K(System& sys, const CallSite68K& c);
/* A site as its author reads it: "hunk 0 + 0x3C (Main + 0x1C), PC 0x..." for
 * a 68K program, with ", called from hunk 0 + ..." where its caller was
 * found; "Function + 0x1C in module" (or the address) for native code. */
std::string SiteText(System& sys, Site site);
/* "a block of 24 bytes freed twice: first freed at ..., again at ..." (the
 * 68K call in progress) when p was freed before and not given out since,
 * else empty. */
std::string FreedBefore(System& sys, const void* p);
/* The walls of every block the task still holds: each breach a misuse, with
 * the block's size and where it was allocated. */
void CheckWallsOf(System& sys, const TaskLedger* ledger);

/* The calling thread's task in sys, adopting the thread when it has none. */
HostTask* CurrentTask(System& sys);

/* The library manager's building blocks, shared by Exec and the System. */
struct Library* CreateLibraryFrom(System& sys, struct TagItem* tags, const struct Resident* resident, BPTR seg);
void FreeLibraryMemory(System& sys, struct Library* lib);
/* Makes a6 what 68K callers hold as lib's base: the address its stubs are
 * called with, and what 68K code is given for it. */
void SetView68K(System& sys, struct Library* lib, uint32 a6);
/* Writes lib's version, revision, flags and open count into its 68K view. */
void SyncView68K(System& sys, struct Library* lib);
BPTR LoadSeg(System& sys, const std::filesystem::path& file);
void UnLoadSeg(System& sys, BPTR seg);
const struct Resident* FindResident(BPTR seg);

/* Where a name lies on the host, resolved as DOS resolves it for the calling
 * task (assigns, its current directory, case-insensitive components); nothing
 * need exist there. None when the name is refused, with IoErr set. */
std::optional<std::filesystem::path> HostPathOf(System& sys, CONST_STRPTR name);

/* The whole file a name resolves to, on any volume (RAM: too), when it is a
 * file of at most limit bytes. */
std::optional<std::vector<uint8>> ReadDosFile(System& sys, CONST_STRPTR name, std::size_t limit);

/* Closes the files and unlocks the locks that a 68K task made through the 68K
 * entries of dos.library and left: what the host gives back for a stopped
 * program. */
void ReleaseDosOf(System& sys, struct Task* task);

/* The libraries built into the system, NULL-terminated. */
extern const struct Resident* const romResidents[];

/* Vector tables of the host's libraries and their resident tags. */
extern const struct Resident execResident;
extern const struct Resident dosResident;
extern const struct Resident utilityResident;
extern const struct Resident graphicsResident;
extern const struct Resident intuitionResident;
extern const struct Resident gadtoolsResident;
extern const struct Resident iconResident;
extern const struct Resident workbenchResident;
extern const struct Resident mathffpResident, mathtransResident, mathieeesingbasResident, mathieeesingtransResident,
    mathieeedoubbasResident, mathieeedoubtransResident;
extern const struct Resident windowClassLibResident, requesterClassLibResident, arexxClassLibResident,
    layoutClassLibResident, listBrowserClassLibResident, getFontClassLibResident, buttonClassLibResident,
    checkBoxClassLibResident, integerClassLibResident, chooserClassLibResident, labelClassLibResident;

/* The manager interface and standard slots that every host library shares. */
uint32 HostObtain(struct Interface* self);
uint32 HostRelease(struct Interface* self);
/* The init function of a host library: records the system in its base. */
struct Library* HostLibInit(struct Library* base, BPTR seg, ExecIFace* exec);
extern const APTR hostManagerVectors[];

/* Creation tags for a host library with one "main" interface; further creation
 * tags (a 68K entry table) may follow. */
#define HOST_LIBRARY_INIT(ident, baseType, mainVectors, ...)                                    \
    static const struct TagItem ident##MainTags[] = {{MIT_Name, (std::uintptr_t) "main"},      \
                                                     {MIT_VectorTable, (std::uintptr_t)mainVectors}, \
                                                     {MIT_Version, 1},                          \
                                                     {TAG_DONE, 0}};                            \
    static const struct TagItem ident##ManagerTags[] = {                                        \
        {MIT_Name, (std::uintptr_t) "__library"},                                               \
        {MIT_VectorTable, (std::uintptr_t)host::hostManagerVectors},                            \
        {MIT_Version, 1},                                                                       \
        {TAG_DONE, 0}};                                                                         \
    static const struct TagItem* const ident##Interfaces[] = {ident##ManagerTags, ident##MainTags, nullptr}; \
    static const struct TagItem ident##InitData[] = {{CLT_DataSize, sizeof(baseType)},          \
                                                     {CLT_Interfaces, (std::uintptr_t)ident##Interfaces}, \
                                                     {CLT_InitFunc, (std::uintptr_t)&host::HostLibInit}, \
                                                     __VA_ARGS__ __VA_OPT__(,) {TAG_DONE, 0}};

#define HOST_STANDARD_VECTORS \
    reinterpret_cast<APTR>(&host::HostObtain), reinterpret_cast<APTR>(&host::HostRelease), nullptr, nullptr

/* The resident tag of a library whose creation tags HOST_LIBRARY_INIT made:
 * version 53, initialised from them, found by name at priority pri. */
#define HOST_RESIDENT(ident, libName, idString, pri)                                                   \
    const struct Resident ident##Resident = {                                                          \
        RTC_MATCHWORD, const_cast<struct Resident*>(&ident##Resident),                                 \
        const_cast<struct Resident*>(&ident##Resident + 1), RTF_AUTOINIT | RTF_NATIVE, 53, NT_LIBRARY,   \
        pri, libName, idString, const_cast<struct TagItem*>(ident##InitData),                          \
    }

/* The implementation of a library's main interface: the functions of the list
 * FUNCS as static members, each taking its interface (Self) first, and their
 * vector table. */
#define HOST_INTERFACE_IMPL(Name, IFace, FUNCS) \
    struct Name {                               \
        using Self = IFace;                     \
        using Impl = Name;                      \
        INTERFACE_IMPL(FUNCS)                   \
        static const APTR vectors[];            \
    }

/* The vector table of an interface that HOST_INTERFACE_IMPL declared. */
#define HOST_INTERFACE_VECTORS(Impl, FUNCS) \
    const APTR Impl::vectors[] = {HOST_STANDARD_VECTORS, INTERFACE_VECTORS(FUNCS) VECTOR_END}

/* All of a host library of one main interface but its functions: the vector
 * table (each function checked against its slot by INTERFACE_VECTORS), the
 * creation tags (with the further ones given, such as a 68K entry table) and
 * the resident tag "ident.library", version 53.1. */
#define HOST_LIBRARY(ident, Impl, FUNCS, pri, ...)                                            \
    HOST_INTERFACE_VECTORS(Impl, FUNCS);                                                       \
    HOST_LIBRARY_INIT(ident, HostLibBase, Impl::vectors __VA_OPT__(,) __VA_ARGS__)            \
    HOST_RESIDENT(ident, #ident ".library", #ident " 53.1 (host)\r\n", pri);

/* Tag list reading for the host's own use. An ordinary tag is taken in line;
 * the list's control tags (end, ignore, more, skip) out of it. */
const struct TagItem* NextTagControl(const struct TagItem** list);
inline const struct TagItem* NextTag(const struct TagItem** list)
{
    const struct TagItem* t = *list;
    if (t && t->ti_Tag > TAG_SKIP) {
        ++*list;
        return t;
    }
    return NextTagControl(list);
}
std::uintptr_t TagValue(const struct TagItem* list, Tag tag, std::uintptr_t def);

} // namespace host

#endif
