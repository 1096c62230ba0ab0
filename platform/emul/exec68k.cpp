/*
 * The 68K exec.library: memory, tasks and signals, libraries, messages on
 * ports in 68K memory, RawDoFmt. Each entry runs on the calling 68K task.
 */
#include "task68k.h"

#include <system/format68k.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace emul {

/*
 * Memory for 68K programs: blocks of the arena's open zone, the calling task's
 * own. AllocMem's block is freed by FreeMem with the size it was asked with;
 * the host keeps that size, so a FreeMem of another size, or of what is no
 * block a program may have been given (the host's records lie in the
 * protected zone), is a misuse, recorded and not done, where the platform
 * would corrupt its free list. The same for FreeVec. A block freed before is
 * named so, with where its first free was.
 */
bool FreeableBy68K(host::System& sys, uint32 a, uint32 size, const char* entry)
{
    host::Arena& arena = sys.arena();
    const std::size_t asked = arena.BlockSize(From68K(a));
    const bool open = a >= arena.base() + arena.protectedSize();
    if (asked && open && (size == 0 || asked == size))
        return true;
    if (std::string twice = host::FreedBefore(sys, From68K(a)); !twice.empty() && open) {
        sys.misuses().Record(std::string(entry) + " of " + Hex68K(a) + ", " + twice);
        return false;
    }
    sys.misuses().Record(std::string(entry) + " of " + (size ? std::to_string(size) + " bytes at " : "") + Hex68K(a) +
                         (!asked || !open ? ", which is no block a program was given"
                                          : ", a block of " + std::to_string(asked) + " bytes"));
    return false;
}

void* Exec68K::AllocMem(uint32 size, uint32 flags)
{
    return current ? current->sys.IExec()->AllocVec(size, flags) : nullptr;
}
void Exec68K::FreeMem(uint32 block, uint32 size)
{
    if (current && block && FreeableBy68K(current->sys, block, size, "FreeMem"))
        current->sys.IExec()->FreeVec(From68K(block));
}
uint32 Exec68K::FindTask(uint32 name) { return current ? current->FindTask(name) : 0; }
uint32 Exec68K::SetSignal(uint32 newSignals, uint32 mask)
{
    return current ? current->sys.IExec()->SetSignal(newSignals, mask) : 0;
}
uint32 Exec68K::Wait(uint32 signals) { return current ? current->sys.IExec()->Wait(signals) : 0; }
void Exec68K::CloseLibrary(uint32 library)
{
    if (current)
        current->CloseLibrary(library);
}
uint32 Exec68K::OpenLibrary(uint32 name, uint32 version) { return current ? current->OpenLibrary(name, version) : 0; }
void Exec68K::CopyMem(const void* source, void* dest, uint32 size)
{
    if (current)
        current->sys.IExec()->CopyMem(source, dest, size);
}
void* Exec68K::AllocVec(uint32 size, uint32 flags) { return AllocMem(size, flags); }
void Exec68K::FreeVec(uint32 block)
{
    if (current && block && FreeableBy68K(current->sys, block, 0, "FreeVec"))
        current->sys.IExec()->FreeVec(From68K(block));
}
/* The system lock, as native code takes it, counted in SysBase's TDNestCnt
 * as the task sees it. A Permit without its Forbid is a misuse, not done,
 * where the platform's nesting count would go wrong. */
void Exec68K::Forbid()
{
    if (!current)
        return;
    current->sys.priv().forbid.Lock();
    std::lock_guard<std::mutex> g(current->m.mu);
    ++current->tdNestCnt;
    current->WriteOwnSysFields();
}
void Exec68K::Permit()
{
    if (!current)
        return;
    if (current->sys.priv().forbid.HeldByMe() && current->tdNestCnt >= 0) {
        {
            std::lock_guard<std::mutex> g(current->m.mu);
            --current->tdNestCnt;
            current->WriteOwnSysFields();
        }
        current->sys.priv().forbid.Unlock();
    } else
        current->sys.misuses().Record("Permit without a Forbid");
}
uint32 Exec68K::GetMsg(uint32 port) { return current ? current->GetMsg(port) : 0; }
void Exec68K::ReplyMsg(uint32 message)
{
    if (current)
        current->ReplyMsg(message);
}
uint32 Exec68K::WaitPort(uint32 port) { return current ? current->WaitPort(port) : 0; }
/* The procedure is called by the 68K code the call returns to, so only
 * the data it is handed (A3) is this call's business. */
uint32 Exec68K::RawDoFmt(uint32 format, uint32 data, uint32 /*putChProc*/, uint32 putChData)
{
    return current ? current->RawDoFmt(format, data, putChData) : 0;
}

namespace {
#include "exec_entries.inc"
} // namespace
static_assert(std::size(execVectors68K) == kExecEntries68K + 1, "the jump table exec.fd describes, and its end");

const APTR* ExecVectors68K() { return execVectors68K; }
const struct EmuEntryPointers* ExecPointers68K() { return execPointers68K; }

// ---- the 68K exec.library -------------------------------------------------------

uint32 Task68K::State::OpenLibrary(uint32 nameAddr, uint32 version)
{
    const char* libName = From68K<const char>(nameAddr);
    if (!libName)
        return 0;
    if (std::strcmp(libName, "exec.library") == 0) {
        if (version > m.exec->lib_Version)
            return 0;
        ++execOpens;
        m.CountExecOpen(1);
        return m.sysBase;
    }
    // The 68K libraries first: one a program made and added replaces none of the host's.
    struct Library* lib = nullptr;
    {
        host::Forbidden f(sys.priv().forbid);
        bool made68K = false;
        for (const auto& l : m.libs68K)
            if (const uint32 n = l.listed ? ReadBE32(From68K<const uint8>(l.base + NODE68_NAME)) : 0;
                n && host::SameName(From68K<const char>(n), libName))
                made68K = true;
        if (!made68K)
            lib = sys.IExec()->OpenLibrary(libName, version);
    }
    if (!lib)
        return OpenLibrary68K(libName, version);
    // A library without 68K entries has no jump table to call through.
    if (LibExtension(lib)->Num68K == 0 || !HookStubs(lib)) {
        sys.IExec()->CloseLibrary(lib);
        return 0;
    }
    opened.push_back(lib);
    return View68K(sys, lib);
}

void Task68K::State::CloseLibrary(uint32 base)
{
    if (CloseLibrary68K(base))
        return;
    if (base == m.sysBase) {
        if (execOpens > 0) {
            --execOpens;
            m.CountExecOpen(-1);
        }
        return;
    }
    // Only what this task opened: a second close would take another's count.
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        if (View68K(sys, *it) == base) {
            struct Library* lib = *it;
            opened.erase(std::next(it).base());
            sys.IExec()->CloseLibrary(lib);
            return;
        }
}

// ---- messages on ports in 68K memory ------------------------------------------------
//
// Ports and messages are the program's own records, read and changed under
// the system lock as exec does; every node the host is to change must be
// memory the program may write, or the call is refused and the program
// stopped, where the platform would write wherever the pointers lead.

void Task68K::State::AddTail(uint32 list, uint32 node)
{
    const uint32 tailPred = ReadBE32(From68K<const uint8>(list + LIST68_TAILPRED));
    if (!Writable(tailPred, 4)) {
        host::Refuse68KCall(sys, "the last node " + Hex68K(tailPred) + " of the list at " + Hex68K(list) +
                                     " is not memory 68K code may write", tailPred);
        return;
    }
    PutBE32(From68K(node + NODE68_SUCC), list + LIST68_TAIL);
    PutBE32(From68K(node + NODE68_PRED), tailPred);
    PutBE32(From68K(tailPred + NODE68_SUCC), node);
    PutBE32(From68K(list + LIST68_TAILPRED), node);
}

uint32 Task68K::State::GetMsg(uint32 port)
{
    host::Forbidden f(sys.priv().forbid);
    const uint32 list = port + MSGPORT68_MSGLIST;
    const uint32 head = ReadBE32(From68K<const uint8>(list + LIST68_HEAD));
    if (!Writable(head, NODE68_SIZE)) {
        host::Refuse68KCall(sys, "GetMsg: the message at " + Hex68K(head) + " on the port at " + Hex68K(port) +
                                     " is not memory 68K code may write", head);
        return 0;
    }
    const uint32 succ = ReadBE32(From68K<const uint8>(head + NODE68_SUCC));
    if (succ == 0) // the head is the list's tail node: empty
        return 0;
    if (!Writable(succ, 8)) {
        host::Refuse68KCall(sys, "GetMsg: the node after the message at " + Hex68K(head) + " lies at " + Hex68K(succ) +
                                     ", not memory 68K code may write", succ);
        return 0;
    }
    PutBE32(From68K(list + LIST68_HEAD), succ);
    PutBE32(From68K(succ + NODE68_PRED), list);
    return head;
}

/* The port's first message, once there is one; a wait for its signal bit
 * until then. A program the host stops meanwhile gets 0. */
uint32 Task68K::State::WaitPort(uint32 port)
{
    const uint32 list = port + MSGPORT68_MSGLIST;
    for (;;) {
        uint32 bit;
        {
            host::Forbidden f(sys.priv().forbid);
            const uint32 head = ReadBE32(From68K<const uint8>(list + LIST68_HEAD));
            if (!Writable(head, NODE68_SIZE)) {
                host::Refuse68KCall(sys, "WaitPort: the message at " + Hex68K(head) + " on the port at " + Hex68K(port) +
                                             " is not memory 68K code may write", head);
                return 0;
            }
            if (ReadBE32(From68K<const uint8>(head + NODE68_SUCC)) != 0)
                return head;
            bit = From68K<const uint8>(port)[MSGPORT68_SIGBIT] & 31;
        }
        sys.IExec()->Wait(1u << bit);
        if (breakRequested.load(std::memory_order_relaxed))
            return 0;
    }
}

/* To its reply port, and that port's task signalled (or, with no reply port,
 * only marked free), as exec does. */
void Task68K::State::ReplyMsg(uint32 message)
{
    struct Task* wake = nullptr;
    uint32 bit = 0;
    {
        host::Forbidden f(sys.priv().forbid);
        uint8* msg = From68K(message);
        const uint32 port = ReadBE32(msg + MESSAGE68_REPLYPORT);
        if (port == 0) {
            msg[NODE68_TYPE] = NT_FREEMSG;
            return;
        }
        if (!Writable(port, MSGPORT68_SIZE)) {
            host::Refuse68KCall(sys, "ReplyMsg: the reply port at " + Hex68K(port) + " of the message at " +
                                         Hex68K(message) + " is not memory 68K code may write", port);
            return;
        }
        msg[NODE68_TYPE] = NT_REPLYMSG;
        AddTail(port + MSGPORT68_MSGLIST, message);
        const uint8* p = From68K<const uint8>(port);
        if ((p[MSGPORT68_FLAGS] & 3) != PA_SIGNAL)
            return;
        const uint32 sigTask = ReadBE32(p + MSGPORT68_SIGTASK);
        bit = p[MSGPORT68_SIGBIT] & 31;
        std::lock_guard<std::mutex> g(m.mu);
        for (State* t : m.tasks)
            if (Addr68K(t->record) == sigTask)
                wake = &t->hostTask->pr_Task;
    }
    if (wake)
        sys.IExec()->Signal(wake, 1u << bit);
}

/* The bytes go to the procedure by the loop in the system page (kPutCharLoopAt):
 * the call returns there, with the caller's A3 and A4, the stream's end and
 * its own return address on the stack below it. Gives the stream's end, or 0
 * when the call is refused. */
uint32 Task68K::State::RawDoFmt(uint32 format, uint32 data, uint32 putChData)
{
    host::Formatted68K out = host::Format68K(sys, format, data);
    if (!out.refused.empty()) {
        host::Refuse68KCall(sys, "RawDoFmt: " + out.refused, out.refusedAt);
        return 0;
    }
    out.text.push_back('\0');
    const auto need = static_cast<uint32>(out.text.size());
    if (need > formattedSize) {
        if (formatted)
            host::SysFree(sys, formatted);
        formattedSize = std::max<uint32>(need, 256);
        formatted = static_cast<uint8*>(host::SysAlloc(sys, formattedSize, false, host::Arena::Zone::Protected));
        if (!formatted) {
            formattedSize = 0;
            host::Refuse68KCall(sys, "RawDoFmt: no memory for " + std::to_string(need) + " bytes", 0);
            return 0;
        }
    }
    std::memcpy(formatted, out.text.data(), need);
    // The caller's stack pointer and A4 as the stub met them.
    uint32 a7 = 0, a4 = 0;
    uc_reg_read(uc, UC_M68K_REG_A7, &a7);
    uc_reg_read(uc, UC_M68K_REG_A4, &a4);
    const uint32 sp = a7 - 16;
    if (a7 < stackBottom + 16 || a7 > stackTop) {
        host::Refuse68KCall(sys, "stack overflow: RawDoFmt at A7 " + Hex68K(a7) + ", below the stack's bottom " +
                                     Hex68K(stackBottom), sp);
        return 0;
    }
    PutBE32(From68K(sp), m.putCharLoop);
    PutBE32(From68K(sp + 4), putChData);
    PutBE32(From68K(sp + 8), a4);
    PutBE32(From68K(sp + 12), out.next);
    const uint32 bytes = Addr68K(formatted);
    uc_reg_write(uc, UC_M68K_REG_A4, &bytes);
    uc_reg_write(uc, UC_M68K_REG_A7, &sp);
    return out.next;
}

/* The signal words of a task record as they are now; and for the caller's
 * own, its current directory and IoErr, which only it changes. */
void Task68K::State::Refresh(State* t)
{
    host::HostTask* h = t->hostTask;
    if (t == this) {
        PutBE32(record + PROCESS68_CURRENTDIR, static_cast<uint32>(h->pr_CurrentDir));
        PutBE32(record + PROCESS68_RESULT2, static_cast<uint32>(h->pr_Result2));
    }
    std::lock_guard<std::mutex> g(h->m);
    PutBE32(t->record + TASK68_SIGALLOC, h->pr_Task.tc_SigAlloc);
    PutBE32(t->record + TASK68_SIGWAIT, h->pr_Task.tc_SigWait);
    PutBE32(t->record + TASK68_SIGRECVD, h->pr_Task.tc_SigRecvd);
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

} // namespace emul
