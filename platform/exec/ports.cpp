/*
 * Message ports. Every sender holds the system lock (Forbid) while it queues a
 * message and reads mp_SigTask and mp_SigBit, so a port re-pointed inside a
 * Forbid is never seen half changed. Ports live in the shared arena.
 */
#include "ExecImpl.h"

namespace host {

namespace {
bool KnownPort(System& sys, struct MsgPort* port)
{
    return port && sys.priv().ports.count(port) != 0;
}

/* Queues a message of the given type and signals the port, under Forbid. The
 * type is set first: the port's task may look at the message once woken. */
void Deliver(ExecIFace* self, struct MsgPort* port, struct Message* message, uint8 type)
{
    message->mn_Node.ln_Type = type;
    ExecImpl::AddTail(self, &port->mp_MsgList, &message->mn_Node);
    if ((port->mp_Flags & PF_ACTION) == PA_SIGNAL && port->mp_SigTask)
        ExecImpl::Signal(self, port->mp_SigTask, 1UL << port->mp_SigBit);
}
} // namespace

struct MsgPort* ExecImpl::CreateMsgPort(ExecIFace* self)
{
    System& sys = SysOf(self);
    if (sys.faults().Hit("CreateMsgPort"))
        return nullptr;
    int8 bit = AllocSignal(self, -1);
    if (bit < 0)
        return nullptr;
    auto* port = static_cast<struct MsgPort*>(SysAlloc(sys, sizeof(struct MsgPort), true));
    if (!port) {
        FreeSignal(self, bit);
        return nullptr;
    }
    port->mp_Node.ln_Type = NT_MSGPORT;
    port->mp_Flags = PA_SIGNAL;
    port->mp_SigBit = static_cast<uint8>(bit);
    port->mp_SigTask = FindTask(self, nullptr);
    NewList(self, &port->mp_MsgList);
    TaskLedger* maker = LedgerOfCaller(sys);
    {
        Forbidden f(sys.priv().forbid);
        sys.priv().ports.emplace(port, maker);
    }
    if (maker)
        maker->ports.fetch_add(1, std::memory_order_relaxed);
    sys.counts().Add(Res::Ports, 1);
    return port;
}

void ExecImpl::DeleteMsgPort(ExecIFace* self, struct MsgPort* port)
{
    System& sys = SysOf(self);
    int bit;
    TaskLedger* maker;
    {
        Forbidden f(sys.priv().forbid);
        auto it = sys.priv().ports.find(port);
        if (!port || it == sys.priv().ports.end())
            return;
        maker = it->second;
        if (port->mp_Node.ln_Succ) // still public: never leave a dangling list entry
            RemPort(self, port);
        sys.priv().ports.erase(it);
        bit = port->mp_SigBit;
    }
    if (maker)
        maker->ports.fetch_sub(1, std::memory_order_relaxed);
    FreeSignal(self, bit); // the bit the port holds now, in the calling task
    SysFree(sys, port);
    sys.counts().Add(Res::Ports, -1);
}

void ExecImpl::AddPort(ExecIFace* self, struct MsgPort* port)
{
    System& sys = SysOf(self);
    Forbidden f(sys.priv().forbid);
    if (!KnownPort(sys, port) || port->mp_Node.ln_Succ)
        return;
    port->mp_Node.ln_Type = NT_MSGPORT;
    AddTail(self, &sys.priv().portList, &port->mp_Node);
    sys.counts().Add(Res::PublicPorts, 1);
}

void ExecImpl::RemPort(ExecIFace* self, struct MsgPort* port)
{
    System& sys = SysOf(self);
    Forbidden f(sys.priv().forbid);
    if (!KnownPort(sys, port) || !port->mp_Node.ln_Succ)
        return;
    Remove(self, &port->mp_Node);
    sys.counts().Add(Res::PublicPorts, -1);
}

struct MsgPort* ExecImpl::FindPort(ExecIFace* self, CONST_STRPTR name)
{
    System& sys = SysOf(self);
    Forbidden f(sys.priv().forbid);
    return reinterpret_cast<struct MsgPort*>(FindName(self, &sys.priv().portList, name));
}

void ExecImpl::PutMsg(ExecIFace* self, struct MsgPort* port, struct Message* message)
{
    System& sys = SysOf(self);
    if (!message)
        return;
    Forbidden f(sys.priv().forbid);
    if (!KnownPort(sys, port))
        return;
    Deliver(self, port, message, NT_MESSAGE);
}

struct Message* ExecImpl::GetMsg(ExecIFace* self, struct MsgPort* port)
{
    System& sys = SysOf(self);
    Forbidden f(sys.priv().forbid);
    if (!KnownPort(sys, port))
        return nullptr;
    return reinterpret_cast<struct Message*>(RemHead(self, &port->mp_MsgList));
}

void ExecImpl::ReplyMsg(ExecIFace* self, struct Message* message)
{
    if (!message)
        return;
    System& sys = SysOf(self);
    Forbidden f(sys.priv().forbid);
    struct MsgPort* reply = message->mn_ReplyPort;
    if (reply && KnownPort(sys, reply))
        Deliver(self, reply, message, NT_REPLYMSG);
    else
        message->mn_Node.ln_Type = NT_REPLYMSG;
}

struct Message* ExecImpl::WaitPort(ExecIFace* self, struct MsgPort* port)
{
    System& sys = SysOf(self);
    for (;;) {
        uint32 mask;
        {
            Forbidden f(sys.priv().forbid);
            if (!KnownPort(sys, port))
                return nullptr;
            if (!IsListEmpty(&port->mp_MsgList))
                return reinterpret_cast<struct Message*>(port->mp_MsgList.lh_Head);
            mask = 1UL << port->mp_SigBit;
        }
        Wait(self, mask);
    }
}

} // namespace host
