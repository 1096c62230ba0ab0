/*
 * What the 68K machine's parts share: a 68K task's state, the machine's, the
 * task whose thread is running 68K code, and the 68K exec.library's entries.
 * Private to platform/emul: machine.cpp runs tasks, engine68k.cpp their
 * engines, sysbase68k.cpp the system page, the exec68k*.cpp files hold the
 * entries.
 */
#ifndef EMUL_TASK68K_H
#define EMUL_TASK68K_H

#include "m68k.h"

#include <system/host.h>

#include <interfaces/dos.h>
#include <m68k/execbase68k.h>
#include <m68k/io68k.h>
#include <m68k/process68k.h>
#include <m68k/semaphore68k.h>
#include <unicorn/unicorn.h>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace emul {
constexpr uint32 kPage = 0x1000;          // the engine's page
using Mapped68K = std::vector<std::pair<uint32, uint32>>; // an engine's mappings, [begin, end) each
constexpr uint16 kIllegalOpcode = 0x4AFC; // at the sentinel, should anything jump to it
/* RawDoFmt's loop over the formatted bytes at A4, each handed to the
 * procedure in A2 in D0 with A3 as it leaves it, the NUL last; then A3 and A4
 * as they were and D0 the stream's end, popped from the stack (State::RawDoFmt). */
constexpr uint16 kPutCharLoopCode[] = {
    0x7000,         // 1: moveq #0,d0
    0x101C,         //    move.b (a4)+,d0
    0x48E7, 0x0028, //    movem.l a2/a4,-(sp)
    0x4E92,         //    jsr (a2)
    0x4CDF, 0x1400, //    movem.l (sp)+,a2/a4
    0x4A2C, 0xFFFF, //    tst.b -1(a4)
    0x66EC,         //    bne.s 1b
    0x265F,         //    movea.l (sp)+,a3
    0x285F,         //    movea.l (sp)+,a4
    0x201F,         //    move.l (sp)+,d0
    0x4E75,         //    rts
};
/*
 * The system page: the page of the protected zone holding exec's 68K jump
 * table and the first part of SysBase (the ExecBase, laid out as the
 * platform's, execbase68k.h), with the host's own 68K code before them: the
 * sentinel a program returns to (the engine stops there) and RawDoFmt's
 * loop. SysBase's fields from ResModules on, the system lists among them,
 * lie on the next page. The low page holds only 0 at address 0 and SysBase
 * at 4, as the platform's.
 *
 * ThisTask and the Forbid and Disable counts are each task's own, and tasks
 * run at once on engines of their own: each engine maps a copy of the system
 * page of its own, which the host makes the arena's again whenever that
 * changes (PublishSysBase; exec's own node, which a list change next to it
 * writes, is looked at after every call too). The lists lie on the shared
 * page after it, where a change is seen by every task at once.
 */
constexpr uint32 kSentinelAt = 0x0;     // the program's return address
constexpr uint32 kPutCharLoopAt = 0x10;
constexpr uint32 kSysBaseAt = kPage - EXECBASE68_RESMODULES; // exec's jump table lies below
constexpr uint32 kSysNameAt = kSysBaseAt + EXECBASE68_SIZE;  // on the next page, as the lists
constexpr uint32 kSysIdAt = kSysNameAt + 16;
constexpr uint32 kExecEntries68K = 151; // exec.fd's ##entries, checked in exec68k.cpp
static_assert(kPutCharLoopAt + sizeof kPutCharLoopCode <= kSysBaseAt - kExecEntries68K * 6,
              "exec's jump table fits below SysBase, above the host's code");
static_assert(EXECBASE68_THISTASK < EXECBASE68_RESMODULES && EXECBASE68_TDNESTCNT < EXECBASE68_RESMODULES &&
              EXECBASE68_LIBLIST > EXECBASE68_RESMODULES, "a task's own fields on its page, the lists after");
/* The clocks SysBase reports, as a PAL machine's: the vertical blank, the
 * mains, and the E clock that timer.device's UNIT_ECLOCK counts. */
constexpr uint8 kVBlankFrequency = 50;
constexpr uint8 kPowerSupplyFrequency = 50;
constexpr uint32 kEClockFrequency = 709379;
/* The 68K view of a task is its Process, laid out as the platform lays it
 * (process68k.h), followed by its CLI, the CLI's command name (a BSTR) and
 * the task's name. */
constexpr uint32 kCliAt = PROCESS68_SIZE; // a multiple of 4, as a BPTR wants
constexpr uint32 kCommandNameAt = kCliAt + CLI68_SIZE;
constexpr uint32 kMaxBstr = 255;
constexpr uint32 kTaskNameAt = kCommandNameAt + 1 + kMaxBstr;
constexpr uint32 kTaskRecordSize = kTaskNameAt;
static_assert(kCliAt % 4 == 0 && kCommandNameAt % 4 == 0);
constexpr auto kDeadlockGuard = std::chrono::seconds(60);

using host::From68K;
using host::Hex68K;
using host::PutBE16;
using host::PutBE32;
using host::ReadBE32;

struct Device68K;

struct Machine::Impl {
    explicit Impl(host::System& s) : sys(s) {}
    host::System& sys;
    struct Library* exec = nullptr;

    std::mutex mu;
    std::vector<Task68K::State*> tasks; // those with a task record, for FindTask by name
    /* Code written where engines may have translated older code: [begin,
     * end), or anywhere 68K code may write (a CacheClearU, which names no
     * range). Each engine drops what it translated there at its next trap. */
    struct CodeChange {
        uint32 begin;
        uint64 end;
        bool anywhere;
    };
    std::vector<CodeChange> changes;
    std::atomic<std::size_t> changeCount{0};

    // The system page (above): its block, the page in it, and where things lie.
    uint8* sysBlock = nullptr;
    uint8* sysPage = nullptr;
    uint32 sysBase = 0;    // SysBase, the long word at 4
    uint32 sentinel = 0;   // where a program returns to end
    uint32 putCharLoop = 0;
    uint16 attnFlags = 0;  // the CPU and FPU the engine emulates

    /* Every task's copy of the system page made the arena's again, with its
     * own ThisTask and counts. Under mu. Whoever changes that page (exec's
     * jump table, its node) calls it. */
    void PublishSysBase();
    /* Links node (68K memory) at the end of SysBase's list at offset list
     * (EXECBASE68_PORTLIST, ...), or by its ln_Pri as Enqueue does, under the
     * system lock; and takes it off whatever list it is on. SysBase's lists
     * are changed through these only, so that every task sees the change. */
    void LinkSystemNode(uint32 list, uint32 node, bool byPriority = false);
    void UnlinkSystemNode(uint32 node);
    /* The ports and semaphores 68K tasks put on PortList and SemaphoreList
     * (AddPort, AddSemaphore): the task and the list, until they come off.
     * A task that ends with one still there has it taken off, a misuse, so
     * that the list never leads into memory freed with the task. Under the
     * system lock. */
    struct Published {
        Task68K::State* task;
        uint32 list;
    };
    std::unordered_map<uint32, Published> published;
    void Publish(uint32 list, uint32 node, Task68K::State* task)
    {
        LinkSystemNode(list, node, true);
        published[node] = {task, list};
    }
    void TakeOffWhatItPublished(Task68K::State& t);
    void MakeSysBase();
    /* SysBase's lib_OpenCnt moved by delta, as 68K code opens and closes exec. */
    void CountExecOpen(int delta);

    // Libraries made by 68K code (MakeLibrary, InitResident), on LibList
    // once added, with the file each came from (0: a program's own), under
    // the system lock.
    struct Library68K {
        uint32 base;
        uint32 seg;
        bool listed; // off LibList (Remove), it waits for its file to be handed back
    };
    std::vector<Library68K> libs68K;
    /* Forgets the 68K library at base, whose Close or Expunge handed back
     * seg, and unloads its file (a seg it was not loaded from is a misuse). */
    void UnloadLibrary(uint32 base, uint32 seg);

    void CodeChanged(uint32 begin, uint64 end, bool anywhere = false)
    {
        std::lock_guard<std::mutex> g(mu);
        changes.push_back({begin, end, anywhere});
        changeCount.store(changes.size(), std::memory_order_release);
    }

    /* A task on its own thread and engine (Machine::Start, AddTask). */
    std::unique_ptr<Task68K> Start(std::string name, const Program68K& program);
    /* The 68K task whose record lies at address, or NULL; under mu. */
    Task68K::State* TaskAt(uint32 address);

    // ---- tasks, semaphores, pools and devices (exec68k_tasks.cpp, exec68k_devices.cpp)
    std::mutex addedMu;
    std::vector<std::unique_ptr<Task68K>> added; // started by AddTask, ended by ~Machine at the latest

    /* A semaphore's holders and waiters, host-side: the 68K record mirrors
     * them (semaphore68k.h) for programs that look. Under semMu. */
    struct SemWaiter {
        host::HostTask* task;
        uint32 record; // its 68K task record, 0 for a native task
        bool shared;
        bool granted = false;
    };
    struct Sem {
        host::HostTask* owner = nullptr;
        uint32 ownerRecord = 0;
        int nest = 0;
        std::vector<std::pair<host::HostTask*, int>> sharers;
        std::deque<SemWaiter*> waiters;
    };
    std::mutex semMu;
    std::unordered_map<uint32, Sem> sems;

    struct Pool {
        uint32 flags;
        std::unordered_set<uint32> blocks;
    };
    std::mutex poolMu;
    std::unordered_map<uint32, Pool> pools;

    // Last, so that they go first: a device's thread may still reach the rest.
    std::vector<std::unique_ptr<Device68K>> devices;
};

struct Task68K::State {
    State(Machine::Impl& machine, std::string n, Program68K p)
        : m(machine), sys(machine.sys), name(std::move(n)), program(std::move(p))
    {
    }
    Machine::Impl& m;
    host::System& sys;
    std::string name;
    Program68K program;
    std::unique_ptr<host::System::TaskThread> thread;

    // On the task's thread only; hostTask and record also for FindTask, once
    // the task is on the machine's list.
    host::HostTask* hostTask = nullptr;
    uint32 segList = 0; // the program's segment list: its code is the first segment
    uint8* argLine = nullptr;
    uint8* wbArg = nullptr;
    uint8* record = nullptr;
    uint8* stackBlock = nullptr; // the stack, on pages of its own; the guard page lies below
    uint8* sysPage = nullptr;    // this engine's copy of the system page, under m.mu
    int8 idNestCnt = -1, tdNestCnt = -1; // Disable and Forbid, as SysBase shows them to it
    uint32 stackBottom = 0; // the stack it runs on now (StackSwap moves it)
    uint32 stackTop = 0;
    bool onTaskWait = false; // asleep in a Wait: its record on SysBase's TaskWait
    bool leftTaskLists = false; // ended: its record on none of SysBase's lists, TS_REMOVED
    uint32 mappedBottom = 0; // the stack its engine maps writable in the protected zone
    uint32 mappedTop = 0;
    BPTR wbLock = 0;
    BPTR cis = 0, cos = 0, dirLock = 0; // its streams and current directory, made for it
    uint8* wbStartup = nullptr;         // the Workbench start-up message, then its reply port
    uint8* formatted = nullptr;         // RawDoFmt's bytes for the loop that hands them out
    uint32 formattedSize = 0;
    struct Library* dosBase = nullptr;
    DOSIFace* idos = nullptr;
    Held opened; // however it came by them: OpenLibrary or a library's own Open
    uc_engine* uc = nullptr;
    Mapped68K mapped; // what its engine maps, one range a mapping
    std::vector<std::pair<uint32, uint32>> hooked;
    std::size_t changesSeen = 0;
    bool stopped = false;
    bool removed = false; // ended by RemTask: an end, not a fault
    bool loaded = false;  // on the machine's list, under mu: AddTask waits for it
    uint32 initialSP = 0; // A7 at the start, when not the stack's top less the return address
    Fault stopFault;
    bool memFaulted = false;
    Fault memFault;

    // Shared with the host side.
    std::atomic<bool> breakRequested{false};
    uc_engine* running = nullptr; // the engine while it runs, under mu
    mutable std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Exit68K exit;
    std::deque<std::function<void()>> jobs;
    bool quit = false;

    void Body();
    bool Load(Fault* f);
    bool SetUpEngine(Fault* f);
    void Execute();
    void Cleanup();
    void Finish(Exit68K e);

    void Stop(Fault f)
    {
        if (!stopped) {
            stopped = true;
            stopFault = std::move(f);
        }
        uc_emu_stop(uc);
    }
    /* What the machine was told of changed code since this engine last
     * looked (Machine::Impl::changes), dropped from its cache. */
    void ApplyCodeChanges();
    /* What this engine translated of [begin, end) dropped from its cache. */
    void DropTranslated(uint32 begin, uint64 end);
    bool HookStubs(struct Library* lib);
    void Refresh(State* t);

    // The 68K exec.library, on this task.
    uint32 OpenLibrary(uint32 nameAddr, uint32 version);
    void CloseLibrary(uint32 base);
    uint32 FindTask(uint32 nameAddr);
    uint32 GetMsg(uint32 port);
    uint32 WaitPort(uint32 port);
    void ReplyMsg(uint32 message);
    uint32 RawDoFmt(uint32 format, uint32 data, uint32 putChData);
    void StackSwap(uint32 newStack);
    /* Its record off SysBase's task lists and marked ended (tc_State), once:
     * at RemTask of itself, while the program may not yet free the record,
     * else at its end. */
    void LeaveTaskLists()
    {
        if (leftTaskLists || !record)
            return;
        leftTaskLists = true;
        m.UnlinkSystemNode(Addr68K(record));
        record[TASK68_STATE] = TS68_REMOVED;
    }

    bool DosNeeded();
    /* A task started at an address (AddTask): its record, stack and return
     * address are the program's. */
    bool LoadAt(Fault* f);
    uint32 AddTask(uint32 task, uint32 initialPC, uint32 finalPC);
    void RemTask(uint32 task);
    /* Whether the Workbench start-up message is back on its reply port. */
    bool Replied() const
    {
        const uint8* port = wbStartup + WBSTARTUP68_SIZE;
        return ReadBE32(port + MSGPORT68_MSGLIST + LIST68_HEAD) == Addr68K(wbStartup);
    }
    bool MakeProcess();
    /* Whether n bytes at a are memory the program may write: the arena's open
     * zone or its own stack. What the host changes on its behalf must be. */
    bool Writable(uint32 a, uint32 n) const
    {
        host::Arena& arena = sys.arena();
        const uint64 open = arena.base() + uint64(arena.protectedSize()), end = arena.base() + uint64(arena.size());
        return (a >= open && uint64(a) + n <= end) || (a >= stackBottom && uint64(a) + n <= stackTop);
    }
    void AddTail(uint32 list, uint32 node);

    // Libraries, residents and the CPU (exec68k_libraries.cpp).
    /* Runs the 68K code at pc as a subroutine nested in the call being made,
     * on this task's engine and stack: the registers given set, the rest as
     * they are; gives D0. The caller's registers come back after. ok false
     * when the code faulted, which stops the program. */
    uint32 RunNested(uint32 pc, std::initializer_list<std::pair<int, uint32>> set, bool* ok);
    int nestDepth = 0;
    std::vector<uint32> opened68K; // 68K-made libraries it opened, once an open
    int execOpens = 0;             // its opens of exec.library not closed
    /* A 68K-made library by name (on LibList, from LIBS: when it is not yet
     * there), opened: its Open run. 0 when there is none or it refuses. */
    uint32 OpenLibrary68K(const char* name, uint32 version);
    uint32 LoadDiskLibrary(const char* name);
    bool CloseLibrary68K(uint32 base);
    uint32 MakeLibrary(uint32 vectors, uint32 structure, uint32 init, uint32 dataSize, uint32 segList);
    uint32 MakeFunctions(uint32 target, uint32 functionArray, uint32 funcDispBase);
    void InitStruct(uint32 table, uint32 memory, uint32 size);
    uint32 InitResident(uint32 resident, uint32 segList);
    void AddLibrary(uint32 library);
    uint32 RemLibrary(uint32 library);
    uint32 SetFunction(uint32 library, int32 offset, uint32 function);
    void SumLibrary(uint32 library);
    /* Whether base is a library base the host knows: SysBase, a host
     * library's view, or one 68K code made and added. */
    bool KnownLibrary(uint32 base);
    /* Writes n bytes of a library base or its jump table for 68K code, where
     * it lies in read-only memory too (the host's views, the system page,
     * which every task's copy then shows). */
    void WriteLibrary(uint32 at, const void* bytes, uint32 n);
    /* This task's own fields of its copy of the system page. Under m.mu. */
    void WriteOwnSysFields();
    /* Exec's node in this task's copy as the arena's: a list change next to
     * it writes the arena's, on the page the task has a copy of. */
    void RefreshSysNode()
    {
        const uint8* master = m.sysPage + kSysBaseAt;
        uint8* mine = sysPage + kSysBaseAt;
        if (std::memcmp(master, mine, 8) != 0)
            std::memcpy(mine, master, 8);
    }
};

/*
 * A device of the host's for 68K programs, reached by the io_Device its Open
 * leaves in a request. Its entries run on the calling task; what it completes
 * later it replies to the request's port from a thread of its own.
 */
struct Device68K {
    virtual ~Device68K() = default;
    virtual const char* name() const = 0;
    /* The base 68K code holds (io_Device), on SysBase's DeviceList. */
    virtual uint32 base68K() const = 0;
    /* 0, or the error OpenDevice gives. */
    virtual int32 Open(Task68K::State& t, uint32 unit, uint32 io, uint32 flags) = 0;
    virtual void Close(Task68K::State& t, uint32 io) = 0;
    virtual void BeginIO(Task68K::State& t, uint32 io) = 0;
    /* 0 when io was pending and is now replied IOERR_ABORTED, else -1. */
    virtual int32 AbortIO(Task68K::State& t, uint32 io) = 0;
    /* The task ends: what it has pending is dropped, its memory going. */
    virtual void TaskEnds(Task68K::State& t) = 0;
};

/* timer.device (timer68k.cpp). */
std::unique_ptr<Device68K> MakeTimerDevice68K(Machine::Impl& m);

/* timer.device's own 68K entries, on the calling task. */
struct Timer68K {
    static void BeginIO(uint32 io);
    static void AddTime(uint32 dest, uint32 src);
    static void SubTime(uint32 dest, uint32 src);
    static int32 CmpTime(uint32 dest, uint32 src);
    static uint32 ReadEClock(uint32 dest);
    static void GetSysTime(uint32 dest);
};

/* The devices and system lists made with the machine, and ended with it. */
void StartDevices68K(Machine::Impl& m);
void StopDevices68K(Machine::Impl& m);
/* What the machine keeps for a task that ends: its pending requests, its
 * place in semaphores' queues. */
void TaskEnds68K(Task68K::State& t);

/* The message queued on port (type NT_MESSAGE or NT_REPLYMSG) and the port's
 * task signalled, for owner (whose memory the nodes must be); under the system
 * lock, which it takes. Gives what was wrong when it could not be done. */
std::string PutOnPort68K(Machine::Impl& m, const Task68K::State& owner, uint32 port, uint32 message, uint8 type);

/* A semaphore in 68K memory obtained (shared or not), attempted and released
 * by the calling host task; record is its 68K task record (0 for a native
 * task), state its 68K task when it has one, whose Break ends a wait (false
 * then). A misuse is recorded, and not done, where the platform would
 * deadlock or corrupt the semaphore. */
bool ObtainSemaphore68K(Machine::Impl& m, uint32 sem, bool shared, Task68K::State* state);
bool AttemptSemaphore68K(Machine::Impl& m, uint32 sem, bool shared, Task68K::State* state);
void ReleaseSemaphore68K(Machine::Impl& m, uint32 sem, Task68K::State* state);

/* A fresh engine with the arena mapped at its own addresses: the protected zone
 * read-only but for a task's own stack [stackBottom, stackTop), the page below
 * that stack not at all, and the system page at sysAt its own copy sysCopy;
 * the rest writable (engine68k.cpp), each mapping's range added to mapped.
 * nullptr when it cannot be made. */
uc_engine* NewEngine(host::Arena& arena, uint32 stackBottom = 0, uint32 stackTop = 0, uint32 sysAt = 0,
                     uint8* sysCopy = nullptr, Mapped68K* mapped = nullptr);
void CloseEngine(uc_engine* uc);
/* The AttnFlags of the CPU and FPU the engine emulates. */
uint16 ProbeAttnFlags();
/* Unicorn's numbers of D0-D7/A0-A7, in the order of REG68K_*. */
extern const int kRegIds[REG68K_COUNT];

/* The 68K task whose thread runs 68K code now (set while it runs), or NULL. */
extern thread_local Task68K::State* current;

/* SysBase as the calling task's 68K code finds it at address 4 (0 off a 68K
 * task), and the list functions of the machine the calling task runs on (see
 * Machine::Impl::LinkSystemNode); nothing off a 68K task. */
inline uint32 SysBase68K() { return current ? current->m.sysBase : 0; }
inline void LinkSystemNode(uint32 list, uint32 node, bool byPriority = false)
{
    if (current)
        current->m.LinkSystemNode(list, node, byPriority);
}
inline void UnlinkSystemNode(uint32 node)
{
    if (current)
        current->m.UnlinkSystemNode(node);
}

/* Whether a program may hand block back with FreeMem (size) or FreeVec (0);
 * a misuse is recorded when it may not. */
bool FreeableBy68K(host::System& sys, uint32 a, uint32 size, const char* entry);

/* The 68K exec.library's entry table and pointer checks (exec68k.cpp, made
 * from exec.fd). */
const APTR* ExecVectors68K();
const struct EmuEntryPointers* ExecPointers68K();

/* The 68K exec.library's entries, as its description (exec.fd) calls them
 * with their registers converted. Each runs on the calling 68K task, whose
 * host task is the thread's own. Pointer arguments are checked before
 * (dispatch.cpp); addresses the task looks up itself stay 68K addresses. */
struct Exec68K {
    // ---- memory, tasks and signals, messages (exec68k.cpp)
    static void* AllocMem(uint32 size, uint32 flags);
    static void FreeMem(uint32 block, uint32 size);
    static uint32 FindTask(uint32 name);
    static uint32 SetSignal(uint32 newSignals, uint32 mask);
    static uint32 Wait(uint32 signals);
    static void CloseLibrary(uint32 library);
    static uint32 OpenLibrary(uint32 name, uint32 version);
    static void CopyMem(const void* source, void* dest, uint32 size);
    static void* AllocVec(uint32 size, uint32 flags);
    static void FreeVec(uint32 block);
    static void Forbid();
    static void Permit();
    static uint32 GetMsg(uint32 port);
    static void ReplyMsg(uint32 message);
    static uint32 WaitPort(uint32 port);
    static uint32 RawDoFmt(uint32 format, uint32 data, uint32 putChProc, uint32 putChData);
    // (exec68k_lists.cpp)
    static void Insert(uint32 list, uint32 node, uint32 pred);
    static void AddHead(uint32 list, uint32 node);
    static void AddTail(uint32 list, uint32 node);
    static uint32 RemHead(uint32 list);
    static uint32 RemTail(uint32 list);
    static void Enqueue(uint32 list, uint32 node);
    static uint32 FindName(uint32 list, uint32 name);
    // (exec68k_tasks.cpp)
    static uint32 AddTask(uint32 task, uint32 initialPC, uint32 finalPC);
    static void RemTask(uint32 task);
    static int32 SetTaskPri(uint32 task, int32 priority);
    static void Signal(uint32 task, uint32 signals);
    static int32 AllocSignal(int32 signalNum);
    static void FreeSignal(int32 signalNum);
    static void InitSemaphore(uint32 sem);
    static void ObtainSemaphore(uint32 sem);
    static void ObtainSemaphoreShared(uint32 sem);
    static void ReleaseSemaphore(uint32 sem);
    static uint32 AttemptSemaphore(uint32 sem);
    static uint32 AttemptSemaphoreShared(uint32 sem);
    static void AddSemaphore(uint32 sem);
    static void RemSemaphore(uint32 sem);
    static uint32 FindSemaphore(uint32 name);
    static uint32 TypeOfMem(uint32 address);
    static uint32 AvailMem(uint32 requirements);
    static void CopyMemQuick(const void* source, void* dest, uint32 size);
    static uint32 CreatePool(uint32 requirements, uint32 puddleSize, uint32 threshSize);
    static void DeletePool(uint32 pool);
    static uint32 AllocPooled(uint32 pool, uint32 size);
    static void FreePooled(uint32 pool, uint32 memory, uint32 size);
    static void StackSwap(uint32 newStack);
    // (exec68k_devices.cpp)
    static uint32 CreateMsgPort();
    static void DeleteMsgPort(uint32 port);
    static void AddPort(uint32 port);
    static void RemPort(uint32 port);
    static uint32 FindPort(uint32 name);
    static void PutMsg(uint32 port, uint32 message);
    static uint32 CreateIORequest(uint32 port, uint32 size);
    static void DeleteIORequest(uint32 io);
    static int32 OpenDevice(uint32 name, uint32 unit, uint32 io, uint32 flags);
    static void CloseDevice(uint32 io);
    static int32 DoIO(uint32 io);
    static void SendIO(uint32 io);
    static uint32 CheckIO(uint32 io);
    static int32 WaitIO(uint32 io);
    static int32 AbortIO(uint32 io);

    // ---- libraries, residents and devices (exec68k_libraries.cpp)
    static uint32 MakeLibrary(uint32 vectors, uint32 structure, uint32 init, uint32 dataSize, uint32 segList);
    static uint32 MakeFunctions(uint32 target, uint32 functionArray, uint32 funcDispBase);
    static void InitStruct(uint32 initTable, uint32 memory, uint32 size);
    static uint32 InitResident(uint32 resident, uint32 segList);
    static void Disable();
    static void Enable();
    static void Remove(uint32 node);
    static void AddLibrary(uint32 library);
    static uint32 RemLibrary(uint32 library);
    static uint32 OldOpenLibrary(uint32 name);
    static uint32 SetFunction(uint32 library, int32 funcOffset, uint32 newFunction);
    static void SumLibrary(uint32 library);
    static uint32 OpenResource(uint32 name);
    static void CacheClearU();
    static void CacheClearE(uint32 address, uint32 length, uint32 caches);
};

} // namespace emul

#endif
