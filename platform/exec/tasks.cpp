/*
 * Tasks, signals, Forbid/Permit and signal semaphores.
 *
 * A task's signal words are guarded by its own mutex; Wait sleeps on its condition
 * variable. Forbid is one system-wide lock; a Wait inside a Forbid gives the lock
 * up while it sleeps, as on the target. Semaphores are built on Forbid and
 * SIGF_SINGLE, so they need no host resource of their own and no teardown.
 */
#include "ExecImpl.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace host {

void ForbidLock::Lock()
{
    if (HeldByMe()) {
        ++depth_;
        return;
    }
    m_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_release);
    depth_ = 1;
}

void ForbidLock::Unlock()
{
    if (!HeldByMe())
        return; // a Permit without a Forbid
    if (--depth_ == 0) {
        owner_.store(std::thread::id{}, std::memory_order_release);
        m_.unlock();
    }
}

int ForbidLock::Break()
{
    if (!HeldByMe())
        return 0;
    int d = depth_;
    depth_ = 0;
    owner_.store(std::thread::id{}, std::memory_order_release);
    m_.unlock();
    return d;
}

void ForbidLock::Restore(int depth)
{
    if (depth == 0)
        return;
    m_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_release);
    depth_ = depth;
}

namespace {

/* Wait for any of mask in the calling task, breaking a Forbid meanwhile. */
uint32 WaitFor(System& sys, HostTask* t, uint32 mask)
{
    int depth = sys.priv().forbid.Break();
    // A 68K task that sleeps is on SysBase's TaskWait meanwhile.
    std::function<void(HostTask*, bool)> told;
    if (t->emulated) {
        bool sleeps;
        {
            std::lock_guard<std::mutex> g(t->m);
            sleeps = !(t->pr_Task.tc_SigRecvd & mask);
        }
        if (sleeps) {
            Forbidden f(sys.priv().forbid);
            told = sys.priv().wait68K;
        }
        if (told)
            told(t, true);
    }
    uint32 got;
    {
        std::unique_lock<std::mutex> g(t->m);
        t->pr_Task.tc_SigWait = mask;
        while (!(t->pr_Task.tc_SigRecvd & mask))
            t->cv.wait(g);
        got = t->pr_Task.tc_SigRecvd & mask;
        t->pr_Task.tc_SigRecvd &= ~got;
        t->pr_Task.tc_SigWait = 0;
        ++t->wakeUps;
    }
    if (told)
        told(t, false);
    sys.priv().forbid.Restore(depth);
    return got;
}

void SignalTask(HostTask* t, uint32 signals)
{
    std::lock_guard<std::mutex> g(t->m);
    t->pr_Task.tc_SigRecvd |= signals;
    if (t->pr_Task.tc_SigRecvd & t->pr_Task.tc_SigWait)
        t->cv.notify_all();
}

} // namespace

namespace {
/* A task by its name, under the system's lock: apart, so that FindTask(NULL),
 * which a program asks with every call of some libraries, needs no frame. */
[[gnu::noinline]] struct Task* FindNamedTask(System& sys, CONST_STRPTR name)
{
    std::lock_guard<std::mutex> g(sys.priv().tasksMutex);
    for (const auto& t : sys.priv().ownedTasks)
        if (t->name == name)
            return &t->pr_Task;
    return nullptr;
}
} // namespace

struct Task* ExecImpl::FindTask(ExecIFace* self, CONST_STRPTR name)
{
    System& sys = SysOf(self);
    if (!name)
        return &CurrentTask(sys)->pr_Task;
    return FindNamedTask(sys, name);
}

int8 ExecImpl::AllocSignal(ExecIFace* self, int32 signalNum)
{
    System& sys = SysOf(self);
    HostTask* t = CurrentTask(sys);
    if (signalNum < -1 || signalNum > 31 || sys.faults().Hit("AllocSignal"))
        return -1;
    int8 bit = -1;
    {
        std::lock_guard<std::mutex> g(t->m);
        uint32& alloc = t->pr_Task.tc_SigAlloc;
        if (signalNum == -1) {
            for (int b = 31; b >= 16; --b)
                if (!(alloc & (1UL << b))) {
                    bit = static_cast<int8>(b);
                    break;
                }
        } else if (!(alloc & (1UL << signalNum))) {
            bit = static_cast<int8>(signalNum);
        }
        if (bit >= 0) {
            alloc |= 1UL << bit;
            t->pr_Task.tc_SigRecvd &= ~(1UL << bit); // a new signal starts clear
        }
    }
    if (bit >= 16)
        sys.counts().Add(Res::Signals, 1);
    return bit;
}

void ExecImpl::FreeSignal(ExecIFace* self, int32 signalNum)
{
    System& sys = SysOf(self);
    if (signalNum < 16 || signalNum > 31) // -1 is "none"; the system's bits stay
        return;
    HostTask* t = CurrentTask(sys);
    bool freed = false;
    {
        std::lock_guard<std::mutex> g(t->m);
        uint32 bit = 1UL << signalNum;
        if (t->pr_Task.tc_SigAlloc & bit) {
            t->pr_Task.tc_SigAlloc &= ~bit;
            t->pr_Task.tc_SigRecvd &= ~bit;
            freed = true;
        }
    }
    if (freed)
        sys.counts().Add(Res::Signals, -1);
}

void ExecImpl::Signal(ExecIFace* self, struct Task* task, uint32 signals)
{
    System& sys = SysOf(self);
    if (!task)
        return;
    // Looked up and signalled under the task list's lock: a task that ends
    // meanwhile cannot be freed between the two.
    std::lock_guard<std::mutex> g(sys.priv().tasksMutex);
    if (sys.priv().tasks.count(task))
        SignalTask(HostOf(task), signals);
}

/* The program's SetSignal, counted as a look for its signals. */
uint32 ExecImpl::SetSignal(ExecIFace* self, uint32 newSignals, uint32 mask)
{
    HostTask* t = CurrentTask(SysOf(self));
    std::lock_guard<std::mutex> g(t->m);
    ++t->polls;
    uint32 old = t->pr_Task.tc_SigRecvd;
    t->pr_Task.tc_SigRecvd = (old & ~mask) | (newSignals & mask);
    return old;
}

long System::WakeUps(const struct Task* task) const
{
    std::lock_guard<std::mutex> g(p_->tasksMutex);
    if (!task || !p_->tasks.count(task))
        return -1;
    HostTask* h = HostOf(const_cast<struct Task*>(task));
    std::lock_guard<std::mutex> tg(h->m);
    return static_cast<long>(h->wakeUps);
}

System::Looks System::LooksOf(const struct Task* task) const
{
    std::lock_guard<std::mutex> g(p_->tasksMutex);
    if (!task || !p_->tasks.count(task))
        return {-1, -1};
    HostTask* h = HostOf(const_cast<struct Task*>(task));
    std::lock_guard<std::mutex> tg(h->m);
    return {static_cast<long>(h->programWaits), static_cast<long>(h->polls)};
}

bool System::WaitsInVain(struct MsgPort* port)
{
    // In the order every sender takes them: Forbid, the task list, the task.
    Forbidden f(p_->forbid);
    if (!p_->ports.count(port) || IsListEmpty(&port->mp_MsgList) || !port->mp_SigTask)
        return false;
    std::lock_guard<std::mutex> g(p_->tasksMutex);
    if (!p_->tasks.count(port->mp_SigTask))
        return false;
    HostTask* t = HostOf(port->mp_SigTask);
    std::lock_guard<std::mutex> tg(t->m);
    uint32 bit = 1UL << port->mp_SigBit;
    return (t->pr_Task.tc_SigWait & bit) && !(t->pr_Task.tc_SigRecvd & bit);
}

bool System::WaitsInVain(std::string_view publicPort)
{
    Forbidden f(p_->forbid);
    const std::string name(publicPort);
    for (struct Node* n = p_->portList.lh_Head; n->ln_Succ; n = n->ln_Succ)
        if (n->ln_Name && name == n->ln_Name)
            return WaitsInVain(reinterpret_cast<struct MsgPort*>(n));
    return false;
}

bool System::PortEmpty(struct MsgPort* port, const struct Task** sigTask)
{
    *sigTask = nullptr;
    Forbidden f(p_->forbid);
    if (!p_->ports.count(port))
        return true;
    if (!IsListEmpty(&port->mp_MsgList))
        return false;
    std::lock_guard<std::mutex> g(p_->tasksMutex);
    if (port->mp_SigTask && p_->tasks.count(port->mp_SigTask))
        *sigTask = port->mp_SigTask;
    return true;
}

bool System::TaskSleeps(const struct Task* task)
{
    std::lock_guard<std::mutex> g(p_->tasksMutex);
    if (!p_->tasks.count(const_cast<struct Task*>(task)))
        return true;
    HostTask* t = HostOf(const_cast<struct Task*>(task));
    std::lock_guard<std::mutex> tg(t->m);
    return t->pr_Task.tc_SigWait && !(t->pr_Task.tc_SigRecvd & t->pr_Task.tc_SigWait);
}

uint32 ExecImpl::Wait(ExecIFace* self, uint32 signalSet)
{
    System& sys = SysOf(self);
    if (signalSet == 0)
        return 0; // nothing could ever wake it
    HostTask* t = CurrentTask(sys);
    if (t->ledger->stopRequested.load(std::memory_order_relaxed)) {
        // Stopped at a misuse (strict). Native code unwinds to where its
        // program was started; 68K code gets what it waits for and is stopped
        // by its runner when the call returns.
        if (t->emulated)
            return signalSet;
        if (!t->ledger->stopped.exchange(true))
            sys.reports().Say(t->name, t->name + ": stopped at its first misuse");
        sys.priv().forbid.Break();
        throw TaskStopped{};
    }
    const uint32 got = WaitFor(sys, t, signalSet);
    {
        std::lock_guard<std::mutex> g(t->m);
        ++t->programWaits;
    }
    return got;
}

void ExecImpl::Forbid(ExecIFace* self) { SysOf(self).priv().forbid.Lock(); }
void ExecImpl::Permit(ExecIFace* self)
{
    System& sys = SysOf(self);
    if (!sys.priv().forbid.HeldByMe()) {
        // On the platform it counts the nesting below zero: the next Forbid
        // of anyone then stops no task switch.
        sys.misuses().Record("exec.library: Permit without a Forbid");
        return;
    }
    sys.priv().forbid.Unlock();
}

void ExecImpl::InitSemaphore(ExecIFace* self, struct SignalSemaphore* sem)
{
    if (!sem)
        return;
    std::memset(sem, 0, sizeof *sem);
    sem->ss_Link.ln_Type = NT_SIGNALSEM;
    NewList(self, reinterpret_cast<struct List*>(&sem->ss_WaitQueue));
}

/* The holder is taken and given back with one atomic operation while nobody
 * waits; Forbid is taken only to queue, to sleep and to hand over. A waiter
 * counts itself in ss_QueueCount before it looks at the holder once more, and
 * a releaser gives the semaphore up before it looks at that count, so one of
 * the two always sees the other: a waiter never sleeps on a free semaphore.
 * The nest count belongs to the holder. Handing over goes to the first waiter,
 * in the order they asked; a task that comes by while nobody holds it may take
 * it first, and the waiters stay queued for its release. */
namespace {
std::atomic_ref<struct Task*> OwnerOf(struct SignalSemaphore* sem) { return std::atomic_ref<struct Task*>(sem->ss_Owner); }
std::atomic_ref<int16> QueueOf(struct SignalSemaphore* sem) { return std::atomic_ref<int16>(sem->ss_QueueCount); }

/* A semaphore taken (1) or given up (-1) by its holder, for the holder's
 * ledger. Only the holder counts in its own ledger, but for a hand-over, which
 * comes while the holder sleeps for it: a plain load and store, no locked
 * instruction on the semaphore's fast path. */
void Held(struct Task* holder, long delta)
{
    HostTask* t = HostOf(holder);
    if (TaskLedger* l = t->ledger; l && t->sys->checks())
        l->semaphores.store(l->semaphores.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

/* Takes a free semaphore, or nests for its holder; false when another holds it. */
bool TryTake(struct SignalSemaphore* sem, struct Task* me)
{
    struct Task* holder = nullptr;
    if (OwnerOf(sem).compare_exchange_strong(holder, me, std::memory_order_seq_cst)) {
        sem->ss_NestCount = 1;
        Held(me, 1);
        return true;
    }
    if (holder != me)
        return false;
    ++sem->ss_NestCount;
    return true;
}
} // namespace

void ExecImpl::ObtainSemaphore(ExecIFace* self, struct SignalSemaphore* sem)
{
    if (!sem)
        return;
    System& sys = SysOf(self);
    HostTask* me = CurrentTask(sys);
    // On the platform a semaphore InitSemaphore never made has no wait queue:
    // the first task to wait on it corrupts memory.
    if (sem->ss_Link.ln_Type != NT_SIGNALSEM)
        sys.misuses().Record("exec.library: ObtainSemaphore on a semaphore InitSemaphore never made");
    if (TryTake(sem, &me->pr_Task))
        return;
    Forbidden f(sys.priv().forbid);
    struct SemaphoreRequest req {};
    req.sr_Waiter = &me->pr_Task;
    {
        std::lock_guard<std::mutex> g(me->m); // not the program's look at its signals
        me->pr_Task.tc_SigRecvd &= ~SIGF_SINGLE;
    }
    AddTail(self, reinterpret_cast<struct List*>(&sem->ss_WaitQueue), reinterpret_cast<struct Node*>(&req));
    QueueOf(sem).fetch_add(1, std::memory_order_seq_cst);
    struct Task* holder = nullptr;
    if (OwnerOf(sem).compare_exchange_strong(holder, &me->pr_Task, std::memory_order_seq_cst)) {
        // Given up while this task queued.
        Remove(self, reinterpret_cast<struct Node*>(&req));
        QueueOf(sem).fetch_sub(1, std::memory_order_seq_cst);
        sem->ss_NestCount = 1;
        Held(&me->pr_Task, 1);
        return;
    }
    // The holder hands the semaphore over (holder set, nest 1) before it signals.
    while (OwnerOf(sem).load(std::memory_order_acquire) != &me->pr_Task)
        WaitFor(sys, me, SIGF_SINGLE);
}

uint32 ExecImpl::AttemptSemaphore(ExecIFace* self, struct SignalSemaphore* sem)
{
    if (!sem)
        return 0;
    System& sys = SysOf(self);
    if (sem->ss_Link.ln_Type != NT_SIGNALSEM)
        sys.misuses().Record("exec.library: AttemptSemaphore on a semaphore InitSemaphore never made");
    return TryTake(sem, &CurrentTask(sys)->pr_Task) ? 1 : 0;
}

void ExecImpl::ReleaseSemaphore(ExecIFace* self, struct SignalSemaphore* sem)
{
    if (!sem)
        return;
    System& sys = SysOf(self);
    HostTask* me = CurrentTask(sys);
    if (OwnerOf(sem).load(std::memory_order_relaxed) != &me->pr_Task || sem->ss_NestCount <= 0) {
        // Not the holder's call: on the platform it would count the holder's
        // nesting down (or below zero) and hand the semaphore on too soon.
        sys.misuses().Record("exec.library: ReleaseSemaphore by a task that does not hold it");
        return;
    }
    if (--sem->ss_NestCount > 0)
        return;
    Held(&me->pr_Task, -1);
    OwnerOf(sem).store(nullptr, std::memory_order_seq_cst);
    if (QueueOf(sem).load(std::memory_order_seq_cst) == 0)
        return;
    Forbidden f(sys.priv().forbid);
    auto* req = reinterpret_cast<struct SemaphoreRequest*>(sem->ss_WaitQueue.mlh_Head);
    if (!req->sr_Link.mln_Succ)
        return; // the waiter took it itself
    struct Task* holder = nullptr;
    if (!OwnerOf(sem).compare_exchange_strong(holder, req->sr_Waiter, std::memory_order_seq_cst))
        return; // taken meanwhile: its holder hands it over in turn
    Remove(self, reinterpret_cast<struct Node*>(req));
    QueueOf(sem).fetch_sub(1, std::memory_order_seq_cst);
    sem->ss_NestCount = 1;
    Held(req->sr_Waiter, 1);
    SignalTask(HostOf(req->sr_Waiter), SIGF_SINGLE);
}

} // namespace host
