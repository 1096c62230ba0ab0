/*
 * SysBase and the system page of the 68K exec.library: the ExecBase as the
 * platform lays it out, its lists, and each task's copy of the page.
 *
 * SysBase lies in the system page (task68k.h), of which each engine maps a
 * copy of its own, so that ThisTask and the Forbid and Disable counts are each
 * task's own while tasks run at once. The layout is the platform's: where a
 * field of its ExecBase is not the host's to fill (the interrupt vectors,
 * the Kickstart pointers), it is zero, as on a machine that has none.
 */
#include "task68k.h"
#include "lists68k.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace emul {

void Task68K::State::WriteOwnSysFields()
{
    if (!sysPage)
        return;
    uint8* base = sysPage + kSysBaseAt;
    PutBE32(base + EXECBASE68_THISTASK, record ? Addr68K(record) : 0);
    base[EXECBASE68_IDNESTCNT] = static_cast<uint8>(idNestCnt);
    base[EXECBASE68_TDNESTCNT] = static_cast<uint8>(tdNestCnt);
}

// ---- SysBase ------------------------------------------------------------------------

/* The system page (task68k.h): the sentinel and RawDoFmt's loop, exec's jump
 * table (JMPs to the 68K exec's stubs, which are called with SysBase in A6)
 * and the ExecBase: the library header, the Forbid and Disable counts at
 * "none" (-1), the CPU and FPU the engine emulates, the system lists empty
 * but for exec itself on LibList, and the clocks. */
void Machine::Impl::MakeSysBase()
{
    sysBlock = static_cast<uint8*>(host::SysAlloc(sys, 2 * kPage, true, host::Arena::Zone::Protected, 0));
    if (!sysBlock)
        throw std::runtime_error("no memory for SysBase");
    sysPage = sysBlock;
    const uint32 page = Addr68K(sysPage);
    sysBase = page + kSysBaseAt;
    sentinel = page + kSentinelAt;
    putCharLoop = page + kPutCharLoopAt;
    PutBE16(sysPage + kSentinelAt, kIllegalOpcode);
    for (std::size_t i = 0; i < std::size(kPutCharLoopCode); ++i)
        PutBE16(sysPage + kPutCharLoopAt + 2 * i, kPutCharLoopCode[i]);
    const uint32 entries = LibExtension(exec)->Num68K;
    if (entries * LIB_VECTSIZE > kSysBaseAt - (kPutCharLoopAt + sizeof kPutCharLoopCode))
        throw std::runtime_error("exec's 68K jump table does not fit the system page");
    const auto* native = reinterpret_cast<const uint8*>(exec);
    std::memcpy(sysPage + kSysBaseAt - entries * LIB_VECTSIZE, native - entries * LIB_VECTSIZE, entries * LIB_VECTSIZE);
    uint8* b = sysPage + kSysBaseAt;
    std::memcpy(sysPage + kSysNameAt, "exec.library", 13);
    const std::string id = "exec " + std::to_string(exec->lib_Version) + "." + std::to_string(exec->lib_Revision) +
                           " (host)\r\n";
    std::memcpy(sysPage + kSysIdAt, id.c_str(), id.size() + 1);
    b[NODE68_TYPE] = NT_LIBRARY;
    PutBE32(b + NODE68_NAME, page + kSysNameAt);
    b[LIBRARY68_FLAGS] = 0;
    PutBE16(b + LIBRARY68_NEGSIZE, static_cast<uint16>(entries * LIB_VECTSIZE));
    PutBE16(b + LIBRARY68_POSSIZE, EXECBASE68_SIZE);
    PutBE16(b + LIBRARY68_VERSION, exec->lib_Version);
    PutBE16(b + LIBRARY68_REVISION, exec->lib_Revision);
    PutBE32(b + LIBRARY68_IDSTRING, page + kSysIdAt);
    PutBE16(b + LIBRARY68_OPENCNT, 1);
    PutBE16(b + EXECBASE68_SOFTVER, exec->lib_Revision);
    b[EXECBASE68_IDNESTCNT] = 0xFF;
    b[EXECBASE68_TDNESTCNT] = 0xFF;
    attnFlags = ProbeAttnFlags();
    PutBE16(b + EXECBASE68_ATTNFLAGS, attnFlags);
    const std::pair<uint32, uint8> lists[] = {
        {EXECBASE68_MEMLIST, NT_MEMORY},       {EXECBASE68_RESOURCELIST, NT_RESOURCE},
        {EXECBASE68_DEVICELIST, NT_DEVICE},    {EXECBASE68_INTRLIST, NT_INTERRUPT},
        {EXECBASE68_LIBLIST, NT_LIBRARY},      {EXECBASE68_PORTLIST, NT_MSGPORT},
        {EXECBASE68_TASKREADY, NT_TASK},       {EXECBASE68_TASKWAIT, NT_TASK},
        {EXECBASE68_SEMAPHORELIST, NT_SIGNALSEM},
    };
    for (const auto& [at, type] : lists)
        NewList68K(b + at, type);
    b[EXECBASE68_VBLANKFREQUENCY] = kVBlankFrequency;
    b[EXECBASE68_POWERSUPPLYFREQUENCY] = kPowerSupplyFrequency;
    PutBE32(b + EXECBASE68_ECLOCKFREQUENCY, kEClockFrequency);
    // Its callers hold SysBase, in place of the view the library manager made;
    // exec itself is the first library on LibList.
    {
        host::Forbidden f(sys.priv().forbid);
        host::LibRecord& rec = sys.priv().libs[exec];
        host::SysFree(sys, rec.viewMemory);
        rec.viewMemory = nullptr;
    }
    host::SetView68K(sys, exec, sysBase);
    LinkSystemNode(EXECBASE68_LIBLIST, sysBase);
}

void Machine::Impl::PublishSysBase()
{
    for (Task68K::State* t : tasks)
        if (t->sysPage) {
            std::memcpy(t->sysPage, sysPage, kPage);
            t->WriteOwnSysFields();
        }
}

void Machine::Impl::CountExecOpen(int delta)
{
    host::Forbidden f(sys.priv().forbid);
    uint8* count = sysPage + kSysBaseAt + LIBRARY68_OPENCNT;
    PutBE16(count, static_cast<uint16>(((count[0] << 8) | count[1]) + delta));
    std::lock_guard<std::mutex> g(mu);
    PublishSysBase();
}

void Machine::Impl::LinkSystemNode(uint32 list, uint32 node, bool byPriority)
{
    host::Forbidden f(sys.priv().forbid);
    const uint32 head = sysBase + list;
    // Before the first node of lower priority, else at the end.
    uint32 before = head + LIST68_TAIL;
    if (byPriority) {
        const auto pri = static_cast<int8>(From68K<uint8>(node)[NODE68_PRI]);
        for (uint32 n = ReadBE32(From68K<uint8>(head + LIST68_HEAD)); ReadBE32(From68K<uint8>(n + NODE68_SUCC)) != 0;
             n = ReadBE32(From68K<uint8>(n + NODE68_SUCC)))
            if (static_cast<int8>(From68K<uint8>(n)[NODE68_PRI]) < pri) {
                before = n;
                break;
            }
    }
    const uint32 pred = ReadBE32(From68K<uint8>(before + NODE68_PRED));
    PutBE32(From68K(node + NODE68_SUCC), before);
    PutBE32(From68K(node + NODE68_PRED), pred);
    PutBE32(From68K(pred + NODE68_SUCC), node);
    PutBE32(From68K(before + NODE68_PRED), node);
    std::lock_guard<std::mutex> g(mu);
    PublishSysBase();
}

void Machine::Impl::UnlinkSystemNode(uint32 node)
{
    host::Forbidden f(sys.priv().forbid);
    published.erase(node);
    const uint32 succ = ReadBE32(From68K<uint8>(node + NODE68_SUCC));
    const uint32 pred = ReadBE32(From68K<uint8>(node + NODE68_PRED));
    if (succ == 0 || pred == 0) // on no list
        return;
    PutBE32(From68K(pred + NODE68_SUCC), succ);
    PutBE32(From68K(succ + NODE68_PRED), pred);
    PutBE32(From68K(node + NODE68_SUCC), 0);
    PutBE32(From68K(node + NODE68_PRED), 0);
    std::lock_guard<std::mutex> g(mu);
    PublishSysBase();
}

void Machine::Impl::TakeOffWhatItPublished(Task68K::State& t)
{
    host::Forbidden f(sys.priv().forbid);
    std::vector<std::pair<uint32, uint32>> left; // node, list
    for (const auto& [node, p] : published)
        if (p.task == &t)
            left.emplace_back(node, p.list);
    std::sort(left.begin(), left.end());
    host::Arena& arena = sys.arena();
    for (const auto& [node, list] : left) {
        const bool port = list == EXECBASE68_PORTLIST;
        std::string name;
        const uint32 at = ReadBE32(From68K<const uint8>(node + NODE68_NAME));
        if (at >= arena.base() && uint64(at) < arena.base() + uint64(arena.size())) {
            const std::size_t room = arena.base() + arena.size() - uint64(at);
            if (const void* nul = std::memchr(From68K<const char>(at), 0, std::min<std::size_t>(room, 256)))
                name = " \"" + std::string(From68K<const char>(at), static_cast<const char*>(nul)) + "\"";
        }
        sys.misuses().Record(std::string("ended with its ") + (port ? "port" : "semaphore") + name + " at " +
                             Hex68K(node) + " on SysBase's " + (port ? "PortList" : "SemaphoreList") + " (" +
                             (port ? "AddPort without RemPort" : "AddSemaphore without RemSemaphore") +
                             "): taken off, as its memory goes with it");
        UnlinkSystemNode(node);
    }
}

} // namespace emul
