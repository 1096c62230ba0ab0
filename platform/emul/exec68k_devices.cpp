/*
 * The 68K exec.library: message ports made and named, messages put on them,
 * I/O requests and the devices they go to. Ports and requests are the
 * program's records in 68K memory; the host's devices (timer.device) do
 * their commands on the host and reply to the request's port.
 */
#include "lists68k.h"

#include <exec/memory.h>
#include <exec/ports.h>

namespace emul {

// Gives an empty string when the message is queued, or else the reason it was not, which the
// caller puts behind its own entry name as PutMsg does. The port, the message and the port's
// action are checked before the first write, so a refusal for one of those leaves both records as
// they were.
std::string PutOnPort68K(Machine::Impl& m, const Task68K::State& owner, uint32 port, uint32 message, uint8 type)
{
    // Both are filled in under the locks and used after the block, so Signal is called with
    // neither lock of this function held.
    struct Task* wake = nullptr;
    uint32 bit = 0;
    {
        host::Forbidden f(m.sys.priv().forbid);
        if (!owner.Writable(port, MSGPORT68_SIZE))
            return "the port at " + Hex68K(port) + " is not memory 68K code may write";
        if (!owner.Writable(message, MESSAGE68_SIZE))
            return "the message at " + Hex68K(message) + " is not memory 68K code may write";
        const uint8* p = From68K<const uint8>(port);
        const uint8 action = p[MSGPORT68_FLAGS] & 3;
        if (action == PA_SOFTINT)
            return "the port at " + Hex68K(port) + " causes a software interrupt, which the host does not run";
        std::string why;
        Links68K l(m.sys, &owner, "");
        l.quiet = &why;
        From68K(message)[NODE68_TYPE] = type;
        l.AddTail(port + MSGPORT68_MSGLIST, message);
        // The text in why starts with two characters that the callers' own prefix makes needless.
        if (!l.ok())
            return why.substr(2);
        // A port that asks for no signal still has the message queued, and that counts as success.
        if (action != PA_SIGNAL)
            return {};
        // The mask keeps the shift below 32: a signal bit byte of 37 would give bit 5.
        bit = p[MSGPORT68_SIGBIT] & 31;
        // The order is the system lock first, then m.mu, as in Forbid and ReplyMsg; taking them
        // the other way round could deadlock.
        std::lock_guard<std::mutex> g(m.mu);
        if (Task68K::State* t = m.TaskAt(ReadBE32(p + MSGPORT68_SIGTASK)))
            wake = &t->hostTask->pr_Task;
    }
    if (wake)
        m.sys.IExec()->Signal(wake, 1u << bit);
    return {};
}

// ---- ports ------------------------------------------------------------------------

/* The caller's: its memory, its signal, its task signalled. */
uint32 Exec68K::CreateMsgPort()
{
    if (!current)
        return 0;
    ExecIFace* exec = current->sys.IExec();
    // The bit comes from the calling task's own signals, so the same task has to call
    // DeleteMsgPort, whose FreeSignal acts on its caller.
    const int8 bit = exec->AllocSignal(-1);
    if (bit < 0)
        return 0;
    auto* p = static_cast<uint8*>(exec->AllocVec(MSGPORT68_SIZE, MEMF_PUBLIC | MEMF_CLEAR));
    if (!p) {
        exec->FreeSignal(bit);
        return 0;
    }
    p[NODE68_TYPE] = NT68_MSGPORT;
    p[MSGPORT68_FLAGS] = PA_SIGNAL;
    p[MSGPORT68_SIGBIT] = static_cast<uint8>(bit);
    PutBE32(p + MSGPORT68_SIGTASK, Addr68K(current->record));
    // Cleared memory is no empty list: GetMsg follows the head to a node and reads that node's
    // successor, so the head has to point at the list's own tail field.
    NewList68K(p + MSGPORT68_MSGLIST, NT68_MESSAGE);
    // Copies the changed signal mask into the 68K task record, where the program may read it.
    current->Refresh(current);
    return Addr68K(p);
}

/* A port still public is taken off the list first (a misuse): the list would
 * lead into freed memory. */
void Exec68K::DeleteMsgPort(uint32 port)
{
    // Size 0 accepts a block of whatever size. The test comes before any field of the port is
    // read, so a bad address is recorded and goes no further.
    if (!current || port == 0 || !FreeableBy68K(current->sys, port, 0, "DeleteMsgPort"))
        return;
    {
        host::Forbidden f(current->sys.priv().forbid);
        const uint32 list = current->m.sysBase + EXECBASE68_PORTLIST;
        Links68K l(current->sys, current, "DeleteMsgPort", From68K(list));
        if (l.Contains(list, port)) {
            current->sys.misuses().Record("DeleteMsgPort of the port at " + Hex68K(port) + ", which is still public");
            current->m.UnlinkSystemNode(port);
        }
    }
    // The signal bit is read out of the port, so this has to come before the port's memory is
    // freed.
    current->sys.IExec()->FreeSignal(From68K<const uint8>(port)[MSGPORT68_SIGBIT]);
    current->sys.IExec()->FreeVec(From68K(port));
    current->Refresh(current);
}

/* On the system's list by priority, its messages cleared, as exec does. */
void Exec68K::AddPort(uint32 port)
{
    if (!current)
        return;
    host::Forbidden f(current->sys.priv().forbid);
    const uint32 list = current->m.sysBase + EXECBASE68_PORTLIST;
    Links68K l(current->sys, current, "AddPort", From68K(list));
    // Linking a port that is already on the list would break the links around it, and clearing its
    // messages would lose those waiting. A walk that failed also ends here, since "not found" then
    // proves nothing.
    if (l.Contains(list, port) || !l.ok())
        return;
    From68K(port)[NODE68_TYPE] = NT68_MSGPORT;
    NewList68K(From68K(port + MSGPORT68_MSGLIST), NT68_MESSAGE);
    current->m.Publish(EXECBASE68_PORTLIST, port, current);
}

void Exec68K::RemPort(uint32 port)
{
    if (!current)
        return;
    host::Forbidden f(current->sys.priv().forbid);
    const uint32 list = current->m.sysBase + EXECBASE68_PORTLIST;
    Links68K l(current->sys, current, "RemPort", From68K(list));
    if (l.Contains(list, port))
        current->m.UnlinkSystemNode(port);
    else if (l.ok())
        current->sys.misuses().Record("RemPort of " + Hex68K(port) + ", which AddPort did not add");
}

// The system lock is released on return, so a program that goes on to use the port holds Forbid
// across both steps, or the port's owner could remove it in between.
uint32 Exec68K::FindPort(uint32 name)
{
    if (!current)
        return 0;
    host::Forbidden f(current->sys.priv().forbid);
    const uint32 list = current->m.sysBase + EXECBASE68_PORTLIST;
    return Links68K(current->sys, current, "FindPort", From68K(list)).FindName(list, From68K<const char>(name));
}

void Exec68K::PutMsg(uint32 port, uint32 message)
{
    if (!current)
        return;
    if (std::string why = PutOnPort68K(current->m, *current, port, message, NT68_MESSAGE); !why.empty())
        host::Refuse68KCall(current->sys, "PutMsg: " + why, port);
}

// ---- I/O requests ---------------------------------------------------------------

uint32 Exec68K::CreateIORequest(uint32 port, uint32 size)
{
    // The reply port and length are written below, so a full message header has to fit. The length
    // field has 16 bits: a size of 0x10000 would be stored as 0.
    if (!current || port == 0 || size < MESSAGE68_SIZE || size > 0xFFFF)
        return 0;
    auto* io = static_cast<uint8*>(current->sys.IExec()->AllocVec(size, MEMF_PUBLIC | MEMF_CLEAR));
    if (!io)
        return 0;
    PutBE32(io + MESSAGE68_REPLYPORT, port);
    PutBE16(io + MESSAGE68_LENGTH, static_cast<uint16>(size));
    return Addr68K(io);
}

void Exec68K::DeleteIORequest(uint32 io)
{
    if (current && io && FreeableBy68K(current->sys, io, 0, "DeleteIORequest"))
        current->sys.IExec()->FreeVec(From68K(io));
}

namespace {
// A request is tied to its device only by the base address OpenDevice stored in it.
Device68K* DeviceOf(Machine::Impl& m, uint32 io)
{
    const uint32 base = ReadBE32(From68K<const uint8>(io + IOREQUEST68_DEVICE));
    for (const auto& d : m.devices)
        if (d->base68K() == base)
            return d.get();
    return nullptr;
}

// The error byte is signed: 0xFF is given as -1, not 255.
int32 ErrorOf(uint32 io) { return static_cast<int8>(From68K<const uint8>(io)[IOREQUEST68_ERROR]); }

/* The request's device, or the call refused. */
Device68K* RequestDevice(const char* entry, uint32 io)
{
    // current is used unchecked here, so each entry tests it before calling.
    Device68K* d = DeviceOf(current->m, io);
    if (!d)
        host::Refuse68KCall(current->sys,
                            std::string(entry) + ": the request at " + Hex68K(io) + " has no device of the host's (io_Device " +
                                Hex68K(ReadBE32(From68K<const uint8>(io + IOREQUEST68_DEVICE))) +
                                "): OpenDevice did not open it",
                            io);
    return d;
}
} // namespace

int32 Exec68K::OpenDevice(uint32 name, uint32 unit, uint32 io, uint32 flags)
{
    if (!current)
        return IOERR68_OPENFAIL;
    uint8* r = From68K(io);
    const std::string wanted = From68K<const char>(name);
    for (const auto& d : current->m.devices)
        if (wanted == d->name()) {
            const int32 err = d->Open(*current, unit, io, flags);
            r[IOREQUEST68_ERROR] = static_cast<uint8>(err);
            // Stored only after Open has answered; a failed open leaves 0.
            PutBE32(r + IOREQUEST68_DEVICE, err ? 0 : d->base68K());
            return err;
        }
    r[IOREQUEST68_ERROR] = static_cast<uint8>(IOERR68_OPENFAIL);
    return IOERR68_OPENFAIL;
}

/* The request is no longer the device's: its device and unit made invalid. */
void Exec68K::CloseDevice(uint32 io)
{
    if (!current)
        return;
    Device68K* d = DeviceOf(current->m, io);
    if (!d) {
        current->sys.misuses().Record("CloseDevice of the request at " + Hex68K(io) + ", which no device has open");
        return;
    }
    // Close runs while the request still names its device and unit; they are overwritten only
    // afterwards.
    d->Close(*current, io);
    PutBE32(From68K(io + IOREQUEST68_DEVICE), 0xFFFFFFFF);
    PutBE32(From68K(io + IOREQUEST68_UNIT), 0xFFFFFFFF);
}

int32 Exec68K::DoIO(uint32 io)
{
    if (!current)
        return IOERR68_NOCMD;
    Device68K* d = RequestDevice("DoIO", io);
    if (!d)
        return IOERR68_NOCMD;
    // The quick flag lets the device finish within BeginIO. If it is still set afterwards, WaitIO
    // returns at once; if the device cleared it, WaitIO waits for the reply.
    From68K(io)[IOREQUEST68_FLAGS] = IOF68_QUICK;
    d->BeginIO(*current, io);
    // A call refused within BeginIO ends here, before WaitIO could block on a reply that may not
    // come.
    if (!current->hostTask->refused68K.empty())
        return IOERR68_NOCMD;
    return WaitIO(io);
}

void Exec68K::SendIO(uint32 io)
{
    if (!current)
        return;
    if (Device68K* d = RequestDevice("SendIO", io)) {
        // Without the quick flag, completion is announced by a reply to the request's port.
        From68K(io)[IOREQUEST68_FLAGS] = 0;
        d->BeginIO(*current, io);
    }
}

// Gives the request's address when it is done, or 0 while it is not. A replied request stays on
// its port; WaitIO takes it off.
uint32 Exec68K::CheckIO(uint32 io)
{
    if (!current)
        return 0;
    // A device's thread replies under Forbid: what it writes is read under it too.
    host::Forbidden f(current->sys.priv().forbid);
    const uint8* r = From68K<const uint8>(io);
    return (r[IOREQUEST68_FLAGS] & IOF68_QUICK) || r[NODE68_TYPE] == NT68_REPLYMSG ? io : 0;
}

/* Done at once, or once replied: then taken off its reply port. A request
 * that was never started would be waited for in vain: a misuse, not waited. */
int32 Exec68K::WaitIO(uint32 io)
{
    if (!current)
        return IOERR68_NOCMD;
    // Each wake-up checks the request afresh, because the signal belongs to the port and may have
    // been set for another message.
    for (;;) {
        // Carried out of the block so that the wait happens without the system lock, which a
        // device's thread needs in order to reply.
        uint32 bit;
        {
            host::Forbidden f(current->sys.priv().forbid);
            const uint8* r = From68K<const uint8>(io);
            if (r[IOREQUEST68_FLAGS] & IOF68_QUICK)
                return ErrorOf(io);
            const uint32 port = ReadBE32(r + MESSAGE68_REPLYPORT);
            if (r[NODE68_TYPE] == NT68_REPLYMSG) {
                Links68K l(current->sys, current, "WaitIO");
                // The program may already have taken the reply with GetMsg; removing it again
                // would write through stale links.
                if (l.Contains(port + MSGPORT68_MSGLIST, io))
                    l.Remove(io);
                return ErrorOf(io);
            }
            // NT68_MESSAGE marks a request in flight. DoIO and SendIO do not set it, so a device
            // that queues a request has to do so in BeginIO.
            if (r[NODE68_TYPE] != NT68_MESSAGE) {
                current->sys.misuses().Record("WaitIO of the request at " + Hex68K(io) + ", which was never sent");
                return IOERR68_NOCMD;
            }
            if (!current->Writable(port, MSGPORT68_SIZE)) {
                host::Refuse68KCall(current->sys, "WaitIO: the reply port at " + Hex68K(port) + " of the request at " +
                                                      Hex68K(io) + " is not memory 68K code may write",
                                    port);
                return IOERR68_NOCMD;
            }
            bit = From68K<const uint8>(port)[MSGPORT68_SIGBIT] & 31;
        }
        current->sys.IExec()->Wait(1u << bit);
        host::HostTask* me = current->hostTask;
        // A stopped program leaves the wait without a reply; the request itself is not aborted
        // here.
        if (current->breakRequested.load(std::memory_order_relaxed) ||
            (me->ledger && me->ledger->stopRequested.load(std::memory_order_relaxed)))
            return IOERR68_ABORTED;
    }
}

int32 Exec68K::AbortIO(uint32 io)
{
    if (!current)
        return -1;
    Device68K* d = RequestDevice("AbortIO", io);
    return d ? d->AbortIO(*current, io) : -1;
}

// ---- the machine's ------------------------------------------------------------------

void StartDevices68K(Machine::Impl& m) { m.devices.push_back(MakeTimerDevice68K(m)); }

void StopDevices68K(Machine::Impl& m)
{
    // The devices go before the pools' memory is freed.
    m.devices.clear();
    std::lock_guard<std::mutex> g(m.poolMu);
    // The key of each entry is the 68K address of the pool's own record.
    for (const auto& pool : m.pools)
        host::SysFree(m.sys, From68K(pool.first)); // the blocks went with their tasks
    m.pools.clear();
}

} // namespace emul
