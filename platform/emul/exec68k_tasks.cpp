/*
 * The 68K exec.library: tasks started at an address, signals, semaphores in
 * 68K memory, memory attributes and pools.
 */
#include "lists68k.h"

#include <exec/memory.h>
#include <exec/tasks.h>

#include <algorithm>
#include <cstring>

namespace emul {

namespace {
constexpr uint32 kMemfFast = MEMF_FAST, kMemfLargest = MEMF_LARGEST, kMemfTotal = MEMF_TOTAL;

/* A misuse of the caller's: recorded; and, where going on would be unsound,
 * the 68K caller stopped. */
void Misuse(Machine::Impl& m, Task68K::State* state, const std::string& what, uint32 at, bool stop)
{
    if (stop && state)
        host::Refuse68KCall(m.sys, what, at);
    else
        m.sys.misuses().Record(what);
}
} // namespace

// ---- tasks ---------------------------------------------------------------------------

/* The stack must be the program's own memory and hold the return addresses
 * pushed below tc_SPReg. */
uint32 Task68K::State::AddTask(uint32 task, uint32 initialPC, uint32 finalPC)
{
    Links68K l(sys, this, "AddTask");
    const uint32 lower = l.Get(task, TASK68_SPLOWER), upper = l.Get(task, TASK68_SPUPPER), sp = l.Get(task, TASK68_SPREG);
    std::string taskName;
    if (const uint32 at = l.Get(task, NODE68_NAME); at)
        l.String(at, &taskName);
    if (!l.ok())
        return 0;
    if (!(lower < upper && sp > lower + 8 && sp <= upper && Writable(lower, upper - lower))) {
        sys.misuses().Record("AddTask of the task at " + Hex68K(task) + " with the stack " + Hex68K(lower) + "-" +
                             Hex68K(upper) + " and tc_SPReg " + Hex68K(sp) +
                             ", which is no stack of the program's memory holding tc_SPReg");
        return 0;
    }
    {
        std::lock_guard<std::mutex> g(m.mu);
        if (m.TaskAt(task)) {
            sys.misuses().Record("AddTask of the task at " + Hex68K(task) + ", which runs already");
            return 0;
        }
    }
    // Ready to run until its own thread runs it (LoadAt), by its priority.
    From68K(task)[TASK68_STATE] = TS68_READY;
    m.LinkSystemNode(EXECBASE68_TASKREADY, task, true);
    Program68K p;
    p.entry = initialPC;
    p.taskRecord = task;
    p.finalPC = finalPC;
    std::unique_ptr<Task68K> t = m.Start(taskName.empty() ? "task" : taskName, p);
    State* s = t->s_.get();
    {
        // On the machine's list before the caller may signal it.
        std::unique_lock<std::mutex> g(s->mu);
        s->cv.wait_for(g, kDeadlockGuard, [&] { return s->loaded || s->done; });
    }
    std::lock_guard<std::mutex> g(m.addedMu);
    m.added.push_back(std::move(t));
    return task;
}

bool Task68K::State::LoadAt(Fault*)
{
    record = From68K(program.taskRecord);
    m.UnlinkSystemNode(program.taskRecord); // off TaskReady: it runs
    record[TASK68_STATE] = TS68_RUN;
    stackBottom = ReadBE32(record + TASK68_SPLOWER);
    stackTop = ReadBE32(record + TASK68_SPUPPER);
    uint32 sp = ReadBE32(record + TASK68_SPREG) - 4;
    PutBE32(From68K(sp), m.sentinel); // the entry (or finalPC) returns there
    if (program.finalPC) {
        sp -= 4;
        PutBE32(From68K(sp), program.finalPC);
    }
    initialSP = sp;
    {
        std::lock_guard<std::mutex> g(m.mu);
        m.tasks.push_back(this);
    }
    {
        std::lock_guard<std::mutex> g(mu);
        loaded = true;
    }
    cv.notify_all();
    return true;
}

/* The caller itself ends as if it had returned; another task the program
 * added is stopped (its Break) before the call returns. */
void Task68K::State::RemTask(uint32 task)
{
    if (task == 0 || task == Addr68K(record)) {
        // Off the list at once: the record and stack are the program's, which
        // may free them as soon as it may run (its Forbid ends with the task).
        {
            std::lock_guard<std::mutex> g(m.mu);
            std::erase(m.tasks, this);
        }
        LeaveTaskLists();
        removed = true;
        uc_emu_stop(uc);
        return;
    }
    Task68K* other = nullptr;
    {
        std::lock_guard<std::mutex> g(m.addedMu);
        for (const auto& t : m.added)
            if (Addr68K(t->s_->record) == task && t->s_.get() != this)
                other = t.get();
    }
    if (!other) {
        sys.misuses().Record("RemTask of " + Hex68K(task) + ", which is no task AddTask started");
        return;
    }
    other->Break();
}

uint32 Exec68K::AddTask(uint32 task, uint32 initialPC, uint32 finalPC)
{
    return current ? current->AddTask(task, initialPC, finalPC) : 0;
}
void Exec68K::RemTask(uint32 task)
{
    if (current)
        current->RemTask(task);
}

/* The host's threads are scheduled by the host: the priority is the task
 * record's, for the program and the lists that order by it. */
int32 Exec68K::SetTaskPri(uint32 task, int32 priority)
{
    if (!current)
        return 0;
    {
        std::lock_guard<std::mutex> g(current->m.mu);
        if (!current->m.TaskAt(task)) {
            current->sys.misuses().Record("SetTaskPri of " + Hex68K(task) + ", which is no task");
            return 0;
        }
    }
    uint8* node = From68K(task);
    const auto old = static_cast<int8>(node[NODE68_PRI]);
    node[NODE68_PRI] = static_cast<uint8>(static_cast<int8>(priority));
    return old;
}

void Exec68K::Signal(uint32 task, uint32 signals)
{
    if (!current)
        return;
    struct Task* to = nullptr;
    {
        std::lock_guard<std::mutex> g(current->m.mu);
        if (Task68K::State* t = current->m.TaskAt(task))
            to = &t->hostTask->pr_Task;
    }
    if (!to) {
        current->sys.misuses().Record("Signal of " + Hex68K(task) + ", which is no task");
        return;
    }
    current->sys.IExec()->Signal(to, signals);
}

int32 Exec68K::AllocSignal(int32 signalNum)
{
    if (!current)
        return -1;
    const int8 bit = current->sys.IExec()->AllocSignal(signalNum);
    current->Refresh(current);
    return bit;
}

void Exec68K::FreeSignal(int32 signalNum)
{
    if (!current)
        return;
    current->sys.IExec()->FreeSignal(signalNum);
    current->Refresh(current);
}

// ---- semaphores ------------------------------------------------------------------------
//
// Held and queued for on the host's side, under one lock, a waiter sleeping
// on its SIGF_SINGLE until a release hands the semaphore to it, in the order
// they came (shared waiters in a row together). The 68K record shows the
// state as the platform keeps it: ss_Owner the exclusive holder's task (NULL
// for a native one and for shared holders), ss_NestCount the obtains held,
// ss_QueueCount those and the waiters, less one.

namespace {
using Sem = Machine::Impl::Sem;
using SemWaiter = Machine::Impl::SemWaiter;

void Mirror(uint32 sem, const Sem& s)
{
    uint8* p = From68K(sem);
    int held = s.nest;
    for (const auto& sh : s.sharers)
        held += sh.second;
    PutBE16(p + SIGNALSEMAPHORE68_NESTCOUNT, static_cast<uint16>(held));
    PutBE32(p + SIGNALSEMAPHORE68_OWNER, s.owner ? s.ownerRecord : 0);
    PutBE16(p + SIGNALSEMAPHORE68_QUEUECOUNT, static_cast<uint16>(held + static_cast<int>(s.waiters.size()) - 1));
}

bool Shares(const Sem& s, host::HostTask* me)
{
    return std::any_of(s.sharers.begin(), s.sharers.end(), [&](const auto& sh) { return sh.first == me; });
}

/* Whether me may have it now: its holder nests, a free one goes to whoever
 * asks while nobody waits, a shared one to more sharers while nobody waits. */
bool CanTake(const Sem& s, host::HostTask* me, bool shared)
{
    if (s.owner == me || (shared && Shares(s, me)))
        return true;
    if (s.owner || !s.waiters.empty())
        return false;
    return shared || s.sharers.empty();
}

void Take(Sem& s, host::HostTask* me, uint32 record, bool shared)
{
    if (s.owner == me) {
        ++s.nest;
    } else if (shared) {
        auto it = std::find_if(s.sharers.begin(), s.sharers.end(), [&](const auto& sh) { return sh.first == me; });
        if (it != s.sharers.end())
            ++it->second;
        else
            s.sharers.emplace_back(me, 1);
    } else {
        s.owner = me;
        s.ownerRecord = record;
        s.nest = 1;
    }
}

/* The semaphore handed to the first waiters that may have it; whom to wake. */
std::vector<host::HostTask*> HandOver(Sem& s)
{
    std::vector<host::HostTask*> wake;
    while (!s.waiters.empty()) {
        SemWaiter* w = s.waiters.front();
        if (s.owner || (!w->shared && !s.sharers.empty()))
            break;
        s.waiters.pop_front();
        Take(s, w->task, w->record, w->shared);
        w->granted = true;
        wake.push_back(w->task);
        if (!w->shared)
            break;
    }
    return wake;
}

void Wake(host::System& sys, const std::vector<host::HostTask*>& wake)
{
    for (host::HostTask* t : wake)
        sys.IExec()->Signal(&t->pr_Task, SIGF_SINGLE);
}

Sem* Known(Machine::Impl& m, uint32 sem, const char* entry, Task68K::State* state)
{
    auto it = m.sems.find(sem);
    if (it != m.sems.end())
        return &it->second;
    Misuse(m, state, std::string(entry) + " of " + Hex68K(sem) + ", which InitSemaphore did not make a semaphore", sem,
           true);
    return nullptr;
}

host::HostTask* Caller(Machine::Impl& m, Task68K::State* state)
{
    return state ? state->hostTask : host::CurrentTask(m.sys);
}

/* One given up by me: false when me holds none of it. */
bool GiveUp(Sem& s, host::HostTask* me)
{
    if (s.owner == me) {
        if (--s.nest == 0) {
            s.owner = nullptr;
            s.ownerRecord = 0;
        }
        return true;
    }
    auto it = std::find_if(s.sharers.begin(), s.sharers.end(), [&](const auto& sh) { return sh.first == me; });
    if (it == s.sharers.end())
        return false;
    if (--it->second == 0)
        s.sharers.erase(it);
    return true;
}
} // namespace

bool ObtainSemaphore68K(Machine::Impl& m, uint32 sem, bool shared, Task68K::State* state)
{
    host::HostTask* me = Caller(m, state);
    SemWaiter w{me, state ? Addr68K(state->record) : 0, shared};
    const char* entry = shared ? "ObtainSemaphoreShared" : "ObtainSemaphore";
    {
        std::lock_guard<std::mutex> g(m.semMu);
        Sem* s = Known(m, sem, entry, state);
        if (!s)
            return false;
        if (!shared && s->owner != me && Shares(*s, me)) {
            Misuse(m, state,
                   std::string(entry) + " of the semaphore at " + Hex68K(sem) +
                       ", which the task holds shared: it would wait for itself",
                   sem, true);
            return false;
        }
        if (CanTake(*s, me, shared)) {
            Take(*s, me, w.record, shared);
            Mirror(sem, *s);
            return true;
        }
        m.sys.IExec()->SetSignal(0, SIGF_SINGLE); // a hand-over signals it afresh
        s->waiters.push_back(&w);
        Mirror(sem, *s);
    }
    auto withdraw = [&] {
        auto it = m.sems.find(sem);
        if (it == m.sems.end())
            return;
        std::erase(it->second.waiters, &w);
        Mirror(sem, it->second);
    };
    for (;;) {
        try {
            m.sys.IExec()->Wait(SIGF_SINGLE);
        } catch (...) { // a native task stopped (strict): no longer waiting
            std::lock_guard<std::mutex> g(m.semMu);
            if (!w.granted)
                withdraw();
            throw;
        }
        std::lock_guard<std::mutex> g(m.semMu);
        if (w.granted)
            return true;
        // Stopped by the host, or at a misuse: the call returns, the program stops.
        if ((state && state->breakRequested.load(std::memory_order_relaxed)) ||
            (me->ledger && me->ledger->stopRequested.load(std::memory_order_relaxed))) {
            withdraw();
            return false;
        }
    }
}

bool AttemptSemaphore68K(Machine::Impl& m, uint32 sem, bool shared, Task68K::State* state)
{
    host::HostTask* me = Caller(m, state);
    std::lock_guard<std::mutex> g(m.semMu);
    Sem* s = Known(m, sem, shared ? "AttemptSemaphoreShared" : "AttemptSemaphore", state);
    if (!s || !CanTake(*s, me, shared) || (!shared && s->owner != me && Shares(*s, me)))
        return false;
    Take(*s, me, state ? Addr68K(state->record) : 0, shared);
    Mirror(sem, *s);
    return true;
}

void ReleaseSemaphore68K(Machine::Impl& m, uint32 sem, Task68K::State* state)
{
    host::HostTask* me = Caller(m, state);
    std::vector<host::HostTask*> wake;
    {
        std::lock_guard<std::mutex> g(m.semMu);
        Sem* s = Known(m, sem, "ReleaseSemaphore", state);
        if (!s)
            return;
        if (!GiveUp(*s, me)) {
            m.sys.misuses().Record("ReleaseSemaphore of the semaphore at " + Hex68K(sem) +
                                   ", which the task does not hold");
            return;
        }
        wake = HandOver(*s);
        Mirror(sem, *s);
    }
    Wake(m.sys, wake);
}

/* What the platform would leave held for ever, blocking every other task,
 * is given up, and the task's misuse recorded. */
void TaskEnds68K(Task68K::State& t)
{
    for (const auto& d : t.m.devices)
        d->TaskEnds(t);
    std::vector<host::HostTask*> wake;
    {
        std::lock_guard<std::mutex> g(t.m.semMu);
        for (auto& [sem, s] : t.m.sems) {
            bool held = false;
            while (GiveUp(s, t.hostTask))
                held = true;
            if (!held)
                continue;
            t.sys.misuses().Record("ended holding the semaphore at " + Hex68K(sem));
            auto more = HandOver(s);
            wake.insert(wake.end(), more.begin(), more.end());
            Mirror(sem, s);
        }
    }
    Wake(t.sys, wake);
}

void Exec68K::InitSemaphore(uint32 sem)
{
    if (!current)
        return;
    Machine::Impl& m = current->m;
    std::lock_guard<std::mutex> g(m.semMu);
    auto it = m.sems.find(sem);
    if (it != m.sems.end() && (it->second.owner || !it->second.sharers.empty() || !it->second.waiters.empty())) {
        m.sys.misuses().Record("InitSemaphore of the semaphore at " + Hex68K(sem) + ", which is held");
        return;
    }
    m.sems[sem] = Sem{};
    uint8* p = From68K(sem);
    p[NODE68_TYPE] = NT68_SIGNALSEM;
    uint8* queue = p + SIGNALSEMAPHORE68_WAITQUEUE;
    PutBE32(queue + MINLIST68_HEAD, sem + SIGNALSEMAPHORE68_WAITQUEUE + MINLIST68_TAIL);
    PutBE32(queue + MINLIST68_TAIL, 0);
    PutBE32(queue + MINLIST68_TAILPRED, sem + SIGNALSEMAPHORE68_WAITQUEUE);
    std::memset(p + SIGNALSEMAPHORE68_MULTIPLELINK, 0, SEMAPHOREREQUEST68_SIZE);
    Mirror(sem, m.sems[sem]);
}

void Exec68K::ObtainSemaphore(uint32 sem)
{
    if (current)
        ObtainSemaphore68K(current->m, sem, false, current);
}
void Exec68K::ObtainSemaphoreShared(uint32 sem)
{
    if (current)
        ObtainSemaphore68K(current->m, sem, true, current);
}
uint32 Exec68K::AttemptSemaphore(uint32 sem) { return current && AttemptSemaphore68K(current->m, sem, false, current); }
uint32 Exec68K::AttemptSemaphoreShared(uint32 sem)
{
    return current && AttemptSemaphore68K(current->m, sem, true, current);
}
void Exec68K::ReleaseSemaphore(uint32 sem)
{
    if (current)
        ReleaseSemaphore68K(current->m, sem, current);
}

/* The public semaphores: made afresh and queued by priority, as exec does. */
void Exec68K::AddSemaphore(uint32 sem)
{
    if (!current)
        return;
    InitSemaphore(sem);
    host::Forbidden f(current->sys.priv().forbid);
    const uint32 list = current->m.sysBase + EXECBASE68_SEMAPHORELIST;
    Links68K l(current->sys, current, "AddSemaphore", From68K(list));
    if (!l.Contains(list, sem) && l.ok())
        current->m.Publish(EXECBASE68_SEMAPHORELIST, sem, current);
}
void Exec68K::RemSemaphore(uint32 sem)
{
    if (!current)
        return;
    host::Forbidden f(current->sys.priv().forbid);
    const uint32 list = current->m.sysBase + EXECBASE68_SEMAPHORELIST;
    Links68K l(current->sys, current, "RemSemaphore", From68K(list));
    if (l.Contains(list, sem))
        current->m.UnlinkSystemNode(sem);
    else if (l.ok())
        current->sys.misuses().Record("RemSemaphore of " + Hex68K(sem) + ", which AddSemaphore did not add");
}
uint32 Exec68K::FindSemaphore(uint32 name)
{
    if (!current)
        return 0;
    host::Forbidden f(current->sys.priv().forbid);
    const uint32 list = current->m.sysBase + EXECBASE68_SEMAPHORELIST;
    return Links68K(current->sys, current, "FindSemaphore", From68K(list)).FindName(list, From68K<const char>(name));
}

// ---- memory --------------------------------------------------------------------------
//
// The host has one kind of memory, the arena, which serves every request
// whatever its type: AvailMem counts it for any, TypeOfMem calls it what the
// platform's expansion memory is, public fast memory.

uint32 Exec68K::TypeOfMem(uint32 address)
{
    if (!current)
        return 0;
    host::Arena& arena = current->sys.arena();
    return address >= arena.base() && uint64(address) < arena.base() + uint64(arena.size()) ? MEMF_PUBLIC | kMemfFast
                                                                                              : 0;
}

uint32 Exec68K::AvailMem(uint32 requirements)
{
    if (!current)
        return 0;
    host::Arena& arena = current->sys.arena();
    if (requirements & kMemfTotal)
        return static_cast<uint32>(arena.size() - arena.protectedSize());
    return static_cast<uint32>(arena.FreeBytes((requirements & kMemfLargest) != 0));
}

/* CopyMem, which copies long words as fast as any. */
void Exec68K::CopyMemQuick(const void* source, void* dest, uint32 size) { CopyMem(source, dest, size); }

/*
 * Pools: each block the host's own, as AllocMem's (counted, walled, the
 * task's), kept by its pool so that DeletePool frees what is left. The pool
 * is a record of the host's, read-only to the program. A block freed to a
 * pool that is not its own, or with another size, is a misuse, not done.
 */
uint32 Exec68K::CreatePool(uint32 requirements, uint32 puddleSize, uint32 threshSize)
{
    if (!current || threshSize > puddleSize)
        return 0;
    void* header = host::SysAlloc(current->sys, 16, true, host::Arena::Zone::Protected);
    if (!header)
        return 0;
    std::lock_guard<std::mutex> g(current->m.poolMu);
    current->m.pools[Addr68K(header)] = {requirements, {}};
    return Addr68K(header);
}

void Exec68K::DeletePool(uint32 pool)
{
    if (!current || pool == 0)
        return;
    Machine::Impl::Pool gone;
    {
        std::lock_guard<std::mutex> g(current->m.poolMu);
        auto it = current->m.pools.find(pool);
        if (it == current->m.pools.end()) {
            current->sys.misuses().Record("DeletePool of " + Hex68K(pool) + ", which is no pool");
            return;
        }
        gone = std::move(it->second);
        current->m.pools.erase(it);
    }
    for (uint32 b : gone.blocks)
        current->sys.IExec()->FreeVec(From68K(b));
    host::SysFree(current->sys, From68K(pool));
}

uint32 Exec68K::AllocPooled(uint32 pool, uint32 size)
{
    if (!current || size == 0)
        return 0;
    std::lock_guard<std::mutex> g(current->m.poolMu);
    auto it = current->m.pools.find(pool);
    if (it == current->m.pools.end()) {
        current->sys.misuses().Record("AllocPooled from " + Hex68K(pool) + ", which is no pool");
        return 0;
    }
    void* block = current->sys.IExec()->AllocVec(size, it->second.flags & MEMF_CLEAR);
    if (block)
        it->second.blocks.insert(Addr68K(block));
    return Addr68K(block);
}

void Exec68K::FreePooled(uint32 pool, uint32 memory, uint32 size)
{
    if (!current || memory == 0)
        return;
    {
        std::lock_guard<std::mutex> g(current->m.poolMu);
        auto it = current->m.pools.find(pool);
        if (it == current->m.pools.end()) {
            current->sys.misuses().Record("FreePooled to " + Hex68K(pool) + ", which is no pool");
            return;
        }
        if (!it->second.blocks.count(memory)) {
            current->sys.misuses().Record("FreePooled of " + Hex68K(memory) + ", which is no block of the pool at " +
                                          Hex68K(pool));
            return;
        }
        const std::size_t asked = current->sys.arena().BlockSize(From68K(memory));
        if (asked != size) {
            current->sys.misuses().Record("FreePooled of " + std::to_string(size) + " bytes at " + Hex68K(memory) +
                                          ", a block of " + std::to_string(asked) + " bytes");
            return;
        }
        it->second.blocks.erase(memory);
    }
    current->sys.IExec()->FreeVec(From68K(memory));
}

// ---- the stack -----------------------------------------------------------------------

/*
 * StackSwap as the platform's: the caller's return address is taken off its
 * stack and pushed below the struct's stk_Pointer, which becomes A7; the
 * task's tc_SPLower and tc_SPUpper and the struct's stk_Lower and stk_Upper
 * change places, and stk_Pointer gets the caller's A7 as it is after the
 * call, so that the same struct swaps back. The host's bounds of the task's
 * stack follow: overflow reports and what the host writes for the program
 * are the new stack's. A stack that is no memory the program may write, or
 * whose stk_Pointer lies outside it, is refused: the platform's task switch
 * would find the task's A7 outside its bounds and stop the machine.
 */
void Task68K::State::StackSwap(uint32 newStack)
{
    uint8* sss = From68K(newStack);
    const uint32 lower = ReadBE32(sss + STACKSWAP68_LOWER), upper = ReadBE32(sss + STACKSWAP68_UPPER);
    const uint32 pointer = ReadBE32(sss + STACKSWAP68_POINTER);
    host::Arena& arena = sys.arena();
    const uint64 open = arena.base() + uint64(arena.protectedSize()), end = arena.base() + uint64(arena.size());
    const bool own = (lower >= open && uint64(upper) <= end) || (lower >= mappedBottom && upper <= mappedTop);
    if (!(lower < upper && own && pointer % 2 == 0 && pointer >= lower + 4 && pointer <= upper)) {
        host::Refuse68KCall(sys,
                            "StackSwap to the stack " + Hex68K(lower) + "-" + Hex68K(upper) + " with stk_Pointer " +
                                Hex68K(pointer) + ", which is no stack of the program's memory holding stk_Pointer",
                            newStack);
        return;
    }
    uint32 a7 = 0;
    uc_reg_read(uc, UC_M68K_REG_A7, &a7);
    if (a7 % 2 || a7 < stackBottom || uint64(a7) + 4 > stackTop) {
        host::Refuse68KCall(sys, "StackSwap with A7 " + Hex68K(a7) + " outside the task's stack " +
                                     Hex68K(stackBottom) + "-" + Hex68K(stackTop), a7);
        return;
    }
    const uint32 ret = ReadBE32(From68K(a7)), sp = pointer - 4;
    PutBE32(sss + STACKSWAP68_LOWER, ReadBE32(record + TASK68_SPLOWER));
    PutBE32(sss + STACKSWAP68_UPPER, ReadBE32(record + TASK68_SPUPPER));
    PutBE32(sss + STACKSWAP68_POINTER, a7 + 4);
    PutBE32(record + TASK68_SPLOWER, lower);
    PutBE32(record + TASK68_SPUPPER, upper);
    stackBottom = lower;
    stackTop = upper;
    PutBE32(From68K(sp), ret); // the stub's RTS returns from the new stack
    uc_reg_write(uc, UC_M68K_REG_A7, &sp);
}
void Exec68K::StackSwap(uint32 newStack)
{
    if (current)
        current->StackSwap(newStack);
}

// ---- the host's side -------------------------------------------------------------------

void Machine::ObtainSemaphore(uint32 sem, bool shared) { ObtainSemaphore68K(*impl_, sem, shared, nullptr); }
bool Machine::AttemptSemaphore(uint32 sem, bool shared) { return AttemptSemaphore68K(*impl_, sem, shared, nullptr); }
void Machine::ReleaseSemaphore(uint32 sem) { ReleaseSemaphore68K(*impl_, sem, nullptr); }

} // namespace emul
