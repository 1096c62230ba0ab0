/*
 * The 68K CPU: one Unicorn engine per 68K task, the 68K exec.library, and the
 * loader of program files.
 *
 * Unicorn, as Debian ships it, builds its opcode table in the first engine to
 * initialise, without a lock, so engines are made (and closed) under one lock
 * and the first is made before any 68K thread runs. The CPU model constants are
 * off by one: UC_CPU_M68K_M68020 is the 68030 model, the one with the 68020 ISA
 * and trapping line-A opcodes. Host writes do not invalidate translated code:
 * whoever writes code tells every engine (CodeChanged), and an engine drops the
 * range from its cache the next time it passes a trap.
 */
#include "m68k.h"

#include <system/host.h>
#include <system/hunks.h>

#include <interfaces/dos.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace emul {

namespace {

constexpr uint32 kSentinel = 0x400;       // the program's return address: the engine stops there
constexpr uint16 kIllegalOpcode = 0x4AFC; // what lies there, should anything jump to it
constexpr uint32 kTaskRecordSize = 92;    // the 68K view of a task: the classic Task layout
/* Where a 68K program finds the fields the host writes into that view, in
 * bytes from its start (big-endian, as the 68K reads them). */
namespace task68k {
constexpr uint32 kNodeType = 8;  // ln_Type, one byte
constexpr uint32 kNodeName = 10; // ln_Name, a 68K address
constexpr uint32 kSigAlloc = 18; // tc_SigAlloc
constexpr uint32 kSigWait = 22;  // tc_SigWait
constexpr uint32 kSigRecvd = 26; // tc_SigRecvd
} // namespace task68k
constexpr uint32 kPage = 0x1000;          // the engine's page
constexpr auto kDeadlockGuard = std::chrono::seconds(60);

using host::From68K;
using host::Hex68K;
using host::PutBE16;
using host::PutBE32;
using host::ReadBE32;

std::mutex engineMutex;

/* Maps [begin, end) of the arena with prot; nothing for an empty range. */
bool MapRange(uc_engine* uc, host::Arena& arena, uint32 begin, uint32 end, uint32 prot)
{
    if (begin >= end)
        return true;
    void* at = static_cast<char*>(arena.memory()) + (begin - arena.base());
    return uc_mem_map_ptr(uc, begin, end - begin, prot, at) == UC_ERR_OK;
}

/* A fresh engine with the arena mapped at its own addresses: the protected zone
 * read-only but for the task's own stack [stackBottom, stackTop), the page
 * below that stack not at all, the rest writable. Mapping is what initialises
 * an engine, so it is done under the lock too. */
uc_engine* NewEngine(host::Arena& arena, uint32 stackBottom = 0, uint32 stackTop = 0)
{
    std::lock_guard<std::mutex> g(engineMutex);
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) != UC_ERR_OK)
        return nullptr;
    const uint32 base = arena.base(), prot = base + static_cast<uint32>(arena.protectedSize());
    const uint32 end = base + static_cast<uint32>(arena.size());
    const uint32 ro = UC_PROT_READ | UC_PROT_EXEC;
    bool ok = uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020) == UC_ERR_OK;
    if (stackBottom > base && stackTop <= prot) {
        ok = ok && MapRange(uc, arena, base, stackBottom - kPage, ro) &&
             MapRange(uc, arena, stackBottom, stackTop, UC_PROT_ALL) && MapRange(uc, arena, stackTop, prot, ro);
    } else {
        ok = ok && MapRange(uc, arena, base, prot, ro);
    }
    ok = ok && MapRange(uc, arena, prot, end, UC_PROT_ALL);
    if (!ok) {
        uc_close(uc);
        return nullptr;
    }
    return uc;
}

void CloseEngine(uc_engine* uc)
{
    std::lock_guard<std::mutex> g(engineMutex);
    uc_close(uc);
}

const int kRegIds[REG68K_COUNT] = {
    UC_M68K_REG_D0, UC_M68K_REG_D1, UC_M68K_REG_D2, UC_M68K_REG_D3, UC_M68K_REG_D4, UC_M68K_REG_D5,
    UC_M68K_REG_D6, UC_M68K_REG_D7, UC_M68K_REG_A0, UC_M68K_REG_A1, UC_M68K_REG_A2, UC_M68K_REG_A3,
    UC_M68K_REG_A4, UC_M68K_REG_A5, UC_M68K_REG_A6, UC_M68K_REG_A7,
};

const char* ExceptionName(uint32 n)
{
    switch (n) {
    case 2: return "bus error";
    case 3: return "address error";
    case 4: return "illegal instruction";
    case 5: return "division by zero";
    case 6: return "CHK";
    case 7: return "TRAPV";
    case 8: return "privilege violation";
    case 9: return "trace";
    case 10: return "line-A opcode";
    case 11: return "line-F opcode";
    default: return n >= 32 && n < 48 ? "TRAP" : "exception";
    }
}

} // namespace

struct Machine::Impl {
    explicit Impl(host::System& s) : sys(s) {}
    host::System& sys;
    struct Library* exec = nullptr;

    std::mutex mu;
    std::vector<Task68K::State*> tasks; // those with a task record, for FindTask by name
    std::vector<std::pair<uint32, uint32>> changes; // code written by the host: [begin, end)
    std::atomic<std::size_t> changeCount{0};

    void CodeChanged(uint32 begin, uint32 end)
    {
        std::lock_guard<std::mutex> g(mu);
        changes.emplace_back(begin, end);
        changeCount.store(changes.size(), std::memory_order_release);
    }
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
    uint8* stackBlock = nullptr; // the guard page and the stack lie page-aligned inside
    uint32 stackBottom = 0;
    uint32 stackTop = 0;
    BPTR wbLock = 0;
    struct Library* dosBase = nullptr;
    DOSIFace* idos = nullptr;
    Held opened; // however it came by them: OpenLibrary or a library's own Open
    uc_engine* uc = nullptr;
    std::vector<std::pair<uint32, uint32>> hooked;
    std::size_t changesSeen = 0;
    bool stopped = false;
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
    void ApplyCodeChanges()
    {
        if (m.changeCount.load(std::memory_order_acquire) == changesSeen)
            return;
        std::lock_guard<std::mutex> g(m.mu);
        for (; changesSeen < m.changes.size(); ++changesSeen)
            uc_ctl_remove_cache(uc, m.changes[changesSeen].first, m.changes[changesSeen].second);
    }
    bool HookStubs(struct Library* lib);
    void Refresh(State* t);

    // The 68K exec.library, on this task.
    uint32 OpenLibrary(uint32 nameAddr, uint32 version);
    void CloseLibrary(uint32 base);
    uint32 FindTask(uint32 nameAddr);
};

namespace {

thread_local Task68K::State* current = nullptr;

void OnStub(uc_engine* uc, uint64_t address, uint32_t, void* user)
{
    auto* s = static_cast<Task68K::State*>(user);
    if (s->breakRequested.load(std::memory_order_relaxed)) {
        s->Stop({"stopped by the host", static_cast<uint32>(address)});
        return;
    }
    s->ApplyCodeChanges();
    uint32 regs[REG68K_COUNT];
    void* ptrs[REG68K_COUNT];
    for (int i = 0; i < REG68K_COUNT; ++i)
        ptrs[i] = &regs[i];
    uc_reg_read_batch(uc, const_cast<int*>(kRegIds), ptrs, REG68K_COUNT);
    Fault f;
    switch (Dispatch(s->sys, static_cast<uint32>(address), regs, &f, &s->opened, {s->stackBottom, s->stackTop})) {
    case Dispatched::NoStub: // the second RTS of a stub, or a range whose library has gone
        return;
    case Dispatched::Refused:
        s->Stop(std::move(f));
        return;
    case Dispatched::Called:
        if (s->breakRequested.load(std::memory_order_relaxed))
            s->Stop({"stopped by the host", static_cast<uint32>(address)});
        else if (std::string what; s->sys.StoppedAtMisuse(&s->hostTask->pr_Task, &what))
            s->Stop({"stopped at its first misuse: " + what, static_cast<uint32>(address)});
        else if (!s->stopped) { // unless the entry itself refused the call
            uc_reg_write(uc, UC_M68K_REG_D0, &regs[REG68K_D0]);
            s->ApplyCodeChanges(); // what the call loaded (LoadSeg) may be run next
        }
        return;
    }
}

bool OnBadMemory(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t, void* user)
{
    auto* s = static_cast<Task68K::State*>(user);
    const char* what = "access of";
    switch (type) {
    case UC_MEM_READ_UNMAPPED: what = "read of"; break;
    case UC_MEM_WRITE_UNMAPPED: what = "write of"; break;
    case UC_MEM_FETCH_UNMAPPED: what = "instruction fetch of"; break;
    case UC_MEM_WRITE_PROT: what = "write to read-only memory of"; break;
    case UC_MEM_READ_PROT: what = "read of unreadable memory of"; break;
    case UC_MEM_FETCH_PROT: what = "instruction fetch from data memory of"; break;
    default: break;
    }
    uint32 pc = 0, sp = 0;
    uc_reg_read(uc, UC_M68K_REG_PC, &pc);
    uc_reg_read(uc, UC_M68K_REG_A7, &sp);
    const auto a = static_cast<uint32>(address);
    s->memFaulted = true;
    // Below the stack's bottom, near A7 or the bottom, whichever is lower: A7
    // has gone below (a large local skips the guard page) or is about to.
    const bool overflow = a < s->stackBottom && uint64(a) + 256 >= std::min(sp, s->stackBottom);
    if (overflow)
        s->memFault = {std::string("stack overflow: ") + what + " " + std::to_string(size) + " bytes at " + Hex68K(a) +
                           ", below the stack's bottom " + Hex68K(s->stackBottom) + " (a stack of " +
                           std::to_string(s->stackTop - s->stackBottom) + " bytes), PC " + Hex68K(pc),
                       a};
    else
        s->memFault = {std::string("bus error: ") + what + " " + std::to_string(size) + " bytes at " + Hex68K(a) +
                           ", PC " + Hex68K(pc),
                       a};
    return false;
}

void OnException(uc_engine* uc, uint32_t n, void* user)
{
    uint32 pc = 0;
    uc_reg_read(uc, UC_M68K_REG_PC, &pc);
    static_cast<Task68K::State*>(user)->Stop(
        {"CPU exception " + std::to_string(n) + " (" + ExceptionName(n) + ") at PC " + Hex68K(pc), pc});
}

/*
 * Memory for 68K programs: blocks of the arena's open zone, the calling task's
 * own. AllocMem's block is freed by FreeMem with the size it was asked with;
 * the host keeps that size, so a FreeMem of another size, or of what is no
 * block a program may have been given (the host's records lie in the
 * protected zone), is a misuse, recorded and not done, where the platform
 * would corrupt its free list. The same for FreeVec.
 */
bool FreeableBy68K(host::System& sys, uint32 a, uint32 size, const char* entry)
{
    host::Arena& arena = sys.arena();
    const std::size_t asked = arena.BlockSize(From68K(a));
    const bool open = a >= arena.base() + arena.protectedSize();
    if (asked && open && (size == 0 || asked == size))
        return true;
    sys.misuses().Record(std::string(entry) + " of " + (size ? std::to_string(size) + " bytes at " : "") + Hex68K(a) +
                         (!asked || !open ? ", which is no block a program was given"
                                          : ", a block of " + std::to_string(asked) + " bytes"));
    return false;
}

/* The 68K exec.library's entries, as its description (exec.fd) calls them
 * with their registers converted. Each runs on the calling 68K task, whose
 * host task is the thread's own. Pointer arguments are checked before
 * (dispatch.cpp); addresses the task looks up itself stay 68K addresses. */
struct Exec68K {
    static void* AllocMem(uint32 size, uint32 flags)
    {
        return current ? current->sys.IExec()->AllocVec(size, flags) : nullptr;
    }
    static void FreeMem(uint32 block, uint32 size)
    {
        if (current && block && FreeableBy68K(current->sys, block, size, "FreeMem"))
            current->sys.IExec()->FreeVec(From68K(block));
    }
    static uint32 FindTask(uint32 name) { return current ? current->FindTask(name) : 0; }
    static uint32 SetSignal(uint32 newSignals, uint32 mask)
    {
        return current ? current->sys.IExec()->SetSignal(newSignals, mask) : 0;
    }
    static uint32 Wait(uint32 signals) { return current ? current->sys.IExec()->Wait(signals) : 0; }
    static void CloseLibrary(uint32 library)
    {
        if (current)
            current->CloseLibrary(library);
    }
    static uint32 OpenLibrary(uint32 name, uint32 version) { return current ? current->OpenLibrary(name, version) : 0; }
    static void CopyMem(const void* source, void* dest, uint32 size)
    {
        if (current)
            current->sys.IExec()->CopyMem(source, dest, size);
    }
    static void* AllocVec(uint32 size, uint32 flags) { return AllocMem(size, flags); }
    static void FreeVec(uint32 block)
    {
        if (current && block && FreeableBy68K(current->sys, block, 0, "FreeVec"))
            current->sys.IExec()->FreeVec(From68K(block));
    }
};

#include "exec_entries.inc"

} // namespace

// ---- the 68K exec.library -------------------------------------------------------

uint32 Task68K::State::OpenLibrary(uint32 nameAddr, uint32 version)
{
    const char* libName = From68K<const char>(nameAddr);
    if (!libName)
        return 0;
    if (std::strcmp(libName, "exec.library") == 0)
        return version <= m.exec->lib_Version ? Addr68K(m.exec) : 0;
    struct Library* lib = sys.IExec()->OpenLibrary(libName, version);
    if (!lib)
        return 0;
    // A library without 68K entries has no jump table to call through.
    if (LibExtension(lib)->Num68K == 0 || !HookStubs(lib)) {
        sys.IExec()->CloseLibrary(lib);
        return 0;
    }
    opened.push_back(lib);
    return Addr68K(lib);
}

void Task68K::State::CloseLibrary(uint32 base)
{
    // Only what this task opened: a second close would take another's count.
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        if (Addr68K(*it) == base) {
            struct Library* lib = *it;
            opened.erase(std::next(it).base());
            sys.IExec()->CloseLibrary(lib);
            return;
        }
}

/* Watches the library's stubs in this engine, and forgets any code translated
 * where its jump table and stubs now lie. */
bool Task68K::State::HookStubs(struct Library* lib)
{
    uint32 begin = 0, end = 0;
    {
        host::Forbidden f(sys.priv().forbid);
        auto it = sys.priv().libs.find(lib);
        if (it == sys.priv().libs.end() || it->second.stubs.empty())
            return false;
        for (uint32 a : it->second.stubs) {
            begin = begin == 0 || a < begin ? a : begin;
            end = a + 4 > end ? a + 4 : end;
        }
    }
    for (const auto& r : hooked)
        if (r.first == begin && r.second == end)
            return true;
    uc_hook h;
    if (uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&OnStub), this, begin, end - 1) != UC_ERR_OK)
        return false;
    hooked.emplace_back(begin, end);
    uc_ctl_remove_cache(uc, begin, end);
    uc_ctl_remove_cache(uc, Addr68K(lib) - lib->lib_NegSize, Addr68K(lib));
    return true;
}

/* The signal words of a task record as they are now. */
void Task68K::State::Refresh(State* t)
{
    host::HostTask* h = t->hostTask;
    std::lock_guard<std::mutex> g(h->m);
    PutBE32(t->record + task68k::kSigAlloc, h->pr_Task.tc_SigAlloc);
    PutBE32(t->record + task68k::kSigWait, h->pr_Task.tc_SigWait);
    PutBE32(t->record + task68k::kSigRecvd, h->pr_Task.tc_SigRecvd);
}

uint32 Task68K::State::FindTask(uint32 nameAddr)
{
    std::lock_guard<std::mutex> g(m.mu);
    for (State* t : m.tasks)
        if (nameAddr == 0 ? t == this : t->name == From68K<const char>(nameAddr)) {
            Refresh(t);
            return Addr68K(t->record);
        }
    return 0; // native tasks have no 68K view
}

// ---- a task's life ----------------------------------------------------------------

namespace {

/* The bytes of a program file; false when it cannot be read. */
bool ReadProgram(const std::filesystem::path& path, std::vector<uint8>* file)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    file->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

/* The stack a program file asks for with its cookie (m68k.h): the number
 * after the first "$STACK:" in the file, 0 for none; a number past 32 bits
 * stops counting at 2^32, which is refused all the same. */
uint64 StackAsked(const std::vector<uint8>& file)
{
    static const char kCookie[] = "$STACK:";
    auto at = std::search(file.begin(), file.end(), kCookie, kCookie + sizeof kCookie - 1);
    if (at == file.end())
        return 0;
    uint64 n = 0;
    for (at += sizeof kCookie - 1; at != file.end() && *at >= '0' && *at <= '9'; ++at)
        n = std::min<uint64>(n * 10 + (*at - '0'), uint64(1) << 32);
    return n;
}

/* What keeps a program file from loading (m68k.h), or nothing; image is what it holds. */
std::string ImageProblem(const std::vector<uint8>& file, host::HunkImage* image)
{
    if (std::string why = host::ReadHunks(file.data(), file.size(), image); !why.empty())
        return why;
    if (image->hunks.front().type != host::HUNK_CODE)
        return "its first hunk holds no code";
    if (const uint64 stack = StackAsked(file); stack > kMaxStack68KSize)
        return "asks for a stack of " + std::to_string(stack) + " bytes, more than " +
               std::to_string(kMaxStack68KSize);
    return {};
}

} // namespace

std::string ProgramProblem(const std::filesystem::path& path)
{
    std::vector<uint8> file;
    if (!ReadProgram(path, &file))
        return "unreadable";
    host::HunkImage image;
    return ImageProblem(file, &image);
}

bool Task68K::State::Load(Fault* f)
{
    ExecIFace* exec = sys.IExec();
    std::vector<uint8> file;
    auto bad = [&](const std::string& why) {
        *f = {"cannot load " + program.file.string() + ": " + why, 0};
        return false;
    };
    if (!ReadProgram(program.file, &file))
        return bad("unreadable");
    host::HunkImage hunks;
    if (std::string why = ImageProblem(file, &hunks); !why.empty())
        return bad(why);
    segList = host::LoadHunks(sys, hunks);
    if (!segList)
        return bad("no memory");

    argLine = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(program.args.size() + 1), MEMF_CLEAR));
    // The task record is a view the host refreshes and never reads back:
    // what a program writes there (tc_UserData) harms nothing, so it may.
    record = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(kTaskRecordSize + name.size() + 1), MEMF_CLEAR));
    // The stack is in the arena, as all memory is on the target: what a program
    // builds in its locals it may hand to a library. It lies in the protected
    // zone, writable in this task's engine only, with a page below it that the
    // engine does not map: an overflow faults there or on the read-only memory
    // further down. Its pages hold nothing else: the engine watches stores to
    // pages that hold translated code, slowly.
    const uint32 stackSize = static_cast<uint32>(
        (std::max<uint64>(StackAsked(file), kStack68KSize) + kPage - 1) / kPage * kPage);
    stackBlock = static_cast<uint8*>(host::SysAlloc(sys, stackSize + 2 * kPage, true, host::Arena::Zone::Protected));
    if (!argLine || !record || !stackBlock)
        return bad("no memory");
    stackBottom = (Addr68K(stackBlock) + kPage) / kPage * kPage + kPage;
    stackTop = stackBottom + stackSize;
    PutBE32(host::From68K(stackTop - 4), kSentinel); // the program returns there
    std::memcpy(argLine, program.args.c_str(), program.args.size() + 1);
    record[task68k::kNodeType] = NT_TASK;
    std::memcpy(record + kTaskRecordSize, name.c_str(), name.size() + 1);
    PutBE32(record + task68k::kNodeName, Addr68K(record + kTaskRecordSize));
    {
        std::lock_guard<std::mutex> g(m.mu);
        m.tasks.push_back(this);
    }

    if (!program.wbDrawer.empty()) {
        dosBase = exec->OpenLibrary("dos.library", 0);
        idos = dosBase ? reinterpret_cast<DOSIFace*>(exec->GetInterface(dosBase, "main", 1, nullptr)) : nullptr;
        wbLock = idos ? idos->Lock(program.wbDrawer.c_str(), SHARED_LOCK) : 0;
        if (!wbLock || wbLock > 0xFFFFFFFFu)
            return bad("no lock on " + program.wbDrawer);
        wbArg = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(8 + program.wbName.size() + 1), MEMF_CLEAR));
        if (!wbArg)
            return bad("no memory");
        PutBE32(wbArg, static_cast<uint32>(wbLock));
        PutBE32(wbArg + 4, Addr68K(wbArg + 8));
        std::memcpy(wbArg + 8, program.wbName.c_str(), program.wbName.size() + 1);
    }
    return true;
}

bool Task68K::State::SetUpEngine(Fault* f)
{
    changesSeen = m.changeCount.load(std::memory_order_acquire); // a fresh engine has nothing cached
    uc = NewEngine(sys.arena(), stackBottom, stackTop);
    if (!uc) {
        *f = {"no 68K engine", 0};
        return false;
    }
    std::vector<uint8> low(kLowPageSize, 0);
    PutBE32(&low[4], Addr68K(m.exec));
    PutBE16(&low[kSentinel], kIllegalOpcode);
    const uint32 top = stackTop - 4;
    // SR first: the first write of SR swaps A7 out.
    uint32 sr = 0x2700, zero = 0;
    uint32 a0 = Addr68K(argLine), d0 = static_cast<uint32>(program.args.size()), a1 = wbArg ? Addr68K(wbArg) : 0;
    uc_hook h;
    bool ok = uc_mem_map(uc, 0, kLowPageSize, UC_PROT_READ | UC_PROT_EXEC) == UC_ERR_OK &&
              uc_mem_write(uc, 0, low.data(), low.size()) == UC_ERR_OK &&
              uc_reg_write(uc, UC_M68K_REG_SR, &sr) == UC_ERR_OK &&
              uc_reg_write(uc, UC_M68K_REG_A7, &top) == UC_ERR_OK;
    for (int i = 0; ok && i < REG68K_COUNT - 1; ++i)
        ok = uc_reg_write(uc, kRegIds[i], &zero) == UC_ERR_OK;
    ok = ok && uc_reg_write(uc, UC_M68K_REG_A0, &a0) == UC_ERR_OK && uc_reg_write(uc, UC_M68K_REG_D0, &d0) == UC_ERR_OK &&
         uc_reg_write(uc, UC_M68K_REG_A1, &a1) == UC_ERR_OK &&
         uc_hook_add(uc, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&OnBadMemory), this, 1, 0) == UC_ERR_OK &&
         uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&OnException), this, 1, 0) == UC_ERR_OK &&
         HookStubs(m.exec);
    // And every other library there is now, however the program comes by its
    // base (one gone meanwhile is passed over); those made later are watched
    // from the OpenLibrary that gets them.
    std::vector<struct Library*> libs;
    {
        host::Forbidden g(sys.priv().forbid);
        for (const auto& [lib, rec] : sys.priv().libs)
            if (!rec.stubs.empty())
                libs.push_back(lib);
    }
    for (struct Library* lib : libs)
        if (ok && lib != m.exec)
            HookStubs(lib);
    if (!ok)
        *f = {"the 68K engine cannot be set up", 0};
    return ok;
}

void Task68K::State::Execute()
{
    Exit68K e;
    Fault f;
    if (!Load(&f) || !SetUpEngine(&f)) {
        e.faulted = true;
        e.fault = f;
    } else {
        {
            std::lock_guard<std::mutex> g(mu);
            running = uc;
        }
        current = this;
        host::ProgramStarts(hostTask); // what it holds now is the host's doing
        uc_err err = uc_emu_start(uc, host::SegmentStart(segList), kSentinel, 0, 0);
        current = nullptr;
        {
            std::lock_guard<std::mutex> g(mu);
            running = nullptr;
        }
        uint32 pc = 0, d0 = 0;
        uc_reg_read(uc, UC_M68K_REG_PC, &pc);
        uc_reg_read(uc, UC_M68K_REG_D0, &d0);
        if (stopped) {
            e.faulted = true;
            e.fault = stopFault;
        } else if (err != UC_ERR_OK) {
            e.faulted = true;
            e.fault = memFaulted ? memFault : Fault{std::string(uc_strerror(err)) + " at PC " + Hex68K(pc), pc};
        } else if (pc != kSentinel) {
            e.faulted = true;
            e.fault = {"stopped at PC " + Hex68K(pc), pc};
        } else {
            e.code = static_cast<int32>(d0);
        }
    }
    if (uc) {
        CloseEngine(uc);
        uc = nullptr;
    }
    if (e.faulted) {
        e.report = "68K task \"" + name + "\" stopped: " + e.fault.what + " (address " + Hex68K(e.fault.address) + ")";
        sys.reports().Say(name, e.report);
    }
    Finish(std::move(e));
}

void Task68K::State::Finish(Exit68K e)
{
    if (program.atEnd)
        program.atEnd();
    {
        std::lock_guard<std::mutex> g(mu);
        exit = std::move(e);
        done = true;
    }
    cv.notify_all();
}

void Task68K::State::Cleanup()
{
    ExecIFace* exec = sys.IExec();
    {
        std::lock_guard<std::mutex> g(m.mu);
        std::erase(m.tasks, this);
    }
    if (hostTask) {
        host::ReleaseDosOf(sys, &hostTask->pr_Task);
        host::UnLoadSegsOf(sys, &hostTask->pr_Task);
    }
    while (!opened.empty()) {
        exec->CloseLibrary(opened.back());
        opened.pop_back();
    }
    if (wbLock)
        idos->UnLock(wbLock);
    if (idos)
        exec->DropInterface(reinterpret_cast<struct Interface*>(idos));
    if (dosBase)
        exec->CloseLibrary(dosBase);
    host::UnLoadSeg68K(sys, segList);
    for (uint8* p : {argLine, wbArg, record, stackBlock})
        if (p)
            exec->FreeVec(p);
}

void Task68K::State::Body()
{
    hostTask = host::CurrentTask(sys);
    hostTask->emulated = true;
    Execute();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> g(mu);
            cv.wait(g, [&] { return quit || !jobs.empty(); });
            if (jobs.empty())
                break;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
    Cleanup();
}

// ---- the host's side ----------------------------------------------------------------

Machine::Machine(host::System& sys) : impl_(std::make_unique<Impl>(sys))
{
    static std::once_flag first;
    std::call_once(first, [&] {
        if (uc_engine* uc = NewEngine(sys.arena()))
            CloseEngine(uc);
    });
    struct TagItem tags[] = {{CLT_DataSize, sizeof(struct Library)},
                             {CLT_Vector68K, reinterpret_cast<std::uintptr_t>(execVectors68K)},
                             {CLT_Pointers68K, reinterpret_cast<std::uintptr_t>(execPointers68K)},
                             {TAG_DONE, 0}};
    // Named as it is made, as the faults of its callers name it.
    static const struct Resident named = {0, nullptr, nullptr, 0, 0, NT_LIBRARY, 0, "exec.library", nullptr, nullptr};
    impl_->exec = host::CreateLibraryFrom(sys, tags, &named, 0);
    if (!impl_->exec)
        throw std::runtime_error("no memory for the 68K exec.library");
    impl_->exec->lib_Version = sys.priv().execBase->lib_Version;
    // Segments loaded by the host, for a task starting or a program's LoadSeg.
    std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
    sys.priv().codeWritten = [impl = impl_.get()](uint32 begin, uint32 end) { impl->CodeChanged(begin, end); };
}

Machine::~Machine()
{
    {
        std::lock_guard<std::mutex> g(impl_->sys.priv().segs68KMutex);
        impl_->sys.priv().codeWritten = nullptr;
    }
    host::FreeLibraryMemory(impl_->sys, impl_->exec);
}

struct Library* Machine::execBase() const { return impl_->exec; }

std::unique_ptr<Task68K> Machine::Start(std::string name, const Program68K& program)
{
    auto s = std::make_unique<Task68K::State>(*impl_, name, program);
    Task68K::State* raw = s.get();
    s->thread = impl_->sys.StartTask(std::move(name), [raw] { raw->Body(); });
    return std::unique_ptr<Task68K>(new Task68K(std::move(s)));
}

Task68K::Task68K(std::unique_ptr<State> state) : s_(std::move(state)) {}

Task68K::~Task68K()
{
    if (!Done())
        Break();
    Wait();
    {
        std::lock_guard<std::mutex> g(s_->mu);
        s_->quit = true;
    }
    s_->cv.notify_all();
    s_->thread->Join();
}

const Exit68K& Task68K::Wait()
{
    std::unique_lock<std::mutex> g(s_->mu);
    if (!s_->cv.wait_for(g, kDeadlockGuard, [&] { return s_->done; })) {
        std::fprintf(stderr, "68K task \"%s\" did not end\n", s_->name.c_str());
        std::abort();
    }
    return s_->exit;
}

void Task68K::Break()
{
    s_->breakRequested = true;
    host::HostTask* h = host::HostOf(task());
    auto deadline = std::chrono::steady_clock::now() + kDeadlockGuard;
    while (!Done() && std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> g(s_->mu);
            if (s_->running)
                uc_emu_stop(s_->running);
        }
        // A program waiting in a library call gets what it waits for, and is
        // stopped when the call returns.
        uint32 waiting;
        {
            std::lock_guard<std::mutex> g(h->m);
            waiting = h->pr_Task.tc_SigWait;
        }
        if (waiting)
            s_->sys.IExec()->Signal(task(), waiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool Task68K::Done() const
{
    std::lock_guard<std::mutex> g(s_->mu);
    return s_->done;
}

void Task68K::Run(std::function<void()> fn)
{
    auto job = std::make_shared<std::packaged_task<void()>>(std::move(fn));
    auto result = job->get_future();
    {
        std::lock_guard<std::mutex> g(s_->mu);
        s_->jobs.push_back([job] { (*job)(); });
    }
    s_->cv.notify_all();
    if (result.wait_for(kDeadlockGuard) != std::future_status::ready) {
        std::fprintf(stderr, "68K task \"%s\" did not run a job\n", s_->name.c_str());
        std::abort();
    }
    result.get();
}

struct Task* Task68K::task() const { return s_->thread->task(); }
uint32 Task68K::imageBegin() const { return s_->segList ? host::SegmentStart(s_->segList) : 0; }
uint32 Task68K::imageEnd() const
{
    return s_->segList ? host::SegmentStart(s_->segList) + host::SegmentSize(s_->segList) : 0;
}

} // namespace emul
