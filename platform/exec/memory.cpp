/* Memory: every block comes from the shared arena and is counted. */
#include "ExecImpl.h"

#include <system/hunks.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

thread_local CallSite68K callSite68K;

namespace {

/* Whether a 68K return address follows a JSR or BSR, as one pushed by a call
 * does: the opcode 2, 4 or 6 bytes before it, by its addressing mode. */
bool AfterACall(const uint8* at)
{
    auto word = [&](int back) { return static_cast<uint16>(at[-back] << 8 | at[-back + 1]); };
    const uint16 w2 = word(2), w4 = word(4), w6 = word(6);
    return (w2 & 0xFFF8) == 0x4E90 ||                            // jsr (An)
           ((w2 & 0xFF00) == 0x6100 && (w2 & 0xFF) != 0 && (w2 & 0xFF) != 0xFF) || // bsr.b
           (w4 & 0xFFF8) == 0x4EA8 || (w4 & 0xFFF8) == 0x4EB0 ||   // jsr d16(An), d8(An,Xn)
           w4 == 0x4EB8 || w4 == 0x4EBA || w4 == 0x4EBB || w4 == 0x6100 || // abs.w, d16(PC), d8(PC,Xn), bsr.w
           w6 == 0x4EB9 || w6 == 0x61FF;                            // abs.l, bsr.l
}

} // namespace

/* As the platform's debugging tools find it: the first long word on the
 * stack that points just past a JSR or BSR in a loaded hunk (a frame's saved
 * registers and locals lie between); 0 for none within a few frames. */
uint32 Caller68K(System& sys, const CallSite68K& c)
{
    constexpr uint32 kLooked = 256; // bytes of stack
    std::vector<std::pair<uint32, uint32>> code; // the hunks' [begin, end)
    {
        std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
        for (const auto& [list, hunks] : sys.priv().hunks68K)
            for (const SystemPrivate::Hunk68K& h : hunks)
                code.emplace_back(h.begin, h.begin + h.size);
    }
    for (uint32 a = c.sp; a + 4 <= c.stackTop && a - c.sp < kLooked; a += 2) {
        const uint32 v = ReadBE32(From68K(a));
        if (v % 2)
            continue;
        // In a hunk, the opcode before it too (a segment's 8 bytes lie before its first).
        for (const auto& [begin, end] : code)
            if (v > begin && v <= end && AfterACall(From68K<const uint8>(v)))
                return v;
    }
    return 0;
}

namespace {

/* Where the caller of an Exec entry is: the 68K program's call when one is in
 * progress on this thread, else the native return address. */
Site SiteOf(System& sys, void* returnAddress)
{
    if (callSite68K.pc)
        return {callSite68K.pc, true, Caller68K(sys, callSite68K)};
    return {reinterpret_cast<std::uintptr_t>(returnAddress), false};
}

void* Alloc(System& sys, std::size_t size, bool clear, Arena::Zone zone, TaskLedger* owner, Site site,
            std::size_t pageAt = Arena::kNotPaged)
{
    if (size == 0 || sys.faults().Hit("AllocVec"))
        return nullptr;
    void* p = sys.arena().Alloc(size, clear, zone, owner, site, pageAt);
    if (p) {
        sys.counts().Add(Res::ArenaBlocks, 1);
        if (owner) {
            owner->blocks.fetch_add(1, std::memory_order_relaxed);
            owner->bytes.fetch_add(static_cast<long>(size), std::memory_order_relaxed);
        }
    }
    return p;
}

std::string Bytes(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

/* "written past its end, at byte 24" (of a block of 24 bytes). */
std::string Breach(const Arena::Freed& f)
{
    return f.breachAt < 0 ? "written before its start, at byte " + std::to_string(f.breachAt)
                          : "written past its end, at byte " + std::to_string(f.breachAt);
}

void Free(System& sys, void* p, Site site)
{
    Arena::Freed f;
    if (!p)
        return;
    if (!sys.arena().Free(p, &f, site)) {
        // What never was a block is passed over, as it always was; a block
        // freed before is its author's fault.
        if (f.twice)
            sys.misuses().Record("FreeVec of " + Hex68K(Addr68K(p)) + ", a block of " + Bytes(f.asked) +
                                 " freed twice: first freed at " + SiteText(sys, f.firstFreed) + ", again at " +
                                 SiteText(sys, site));
        return;
    }
    sys.counts().Add(Res::ArenaBlocks, -1);
    // Counted against the task that made it, whoever frees it.
    if (auto* l = static_cast<TaskLedger*>(f.owner)) {
        l->blocks.fetch_sub(1, std::memory_order_relaxed);
        l->bytes.fetch_sub(static_cast<long>(f.asked), std::memory_order_relaxed);
    }
    if (f.breached)
        sys.misuses().Record("a block of " + Bytes(f.asked) + " allocated at " + SiteText(sys, f.allocated) +
                             ", freed at " + SiteText(sys, site) + ": " + Breach(f));
}

} // namespace

std::string SiteText(System& sys, Site site)
{
    if (!site.at)
        return "an unknown place";
    if (site.m68k) {
        const auto pc = static_cast<uint32>(site.at);
        std::string where = Where68K(sys, pc);
        where = where.empty() ? "PC " + Hex68K(pc) : where + ", PC " + Hex68K(pc);
        if (site.caller)
            where += ", called from " + Where68K(sys, static_cast<uint32>(site.caller));
        return where;
    }
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(site.at));
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(site.at), &info) || !info.dli_fname)
        return hex;
    const char* file = std::strrchr(info.dli_fname, '/');
    file = file ? file + 1 : info.dli_fname;
    if (!info.dli_sname) { // the offset into its file, for addr2line
        std::snprintf(hex, sizeof hex, "0x%llx",
                      static_cast<unsigned long long>(site.at - reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
        return std::string(file) + " + " + hex;
    }
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                      &std::free);
    char off[24];
    std::snprintf(off, sizeof off, " + 0x%llx",
                  static_cast<unsigned long long>(site.at - reinterpret_cast<std::uintptr_t>(info.dli_saddr)));
    return std::string(status == 0 && plain ? plain.get() : info.dli_sname) + off + " in " + file;
}

std::string FreedBefore(System& sys, const void* p)
{
    Arena::Freed f;
    if (!sys.arena().FreedBefore(p, &f))
        return {};
    return "a block of " + Bytes(f.asked) + " freed twice: first freed at " + SiteText(sys, f.firstFreed) +
           ", again at " + SiteText(sys, SiteOf(sys, nullptr));
}

void CheckWallsOf(System& sys, const TaskLedger* ledger)
{
    if (!ledger)
        return;
    sys.arena().CheckWalls(ledger, [&](const void* block, const Arena::Freed& f) {
        sys.misuses().Record("a block of " + Bytes(f.asked) + " at " + Hex68K(Addr68K(block)) + " allocated at " +
                             SiteText(sys, f.allocated) + ", " + Breach(f) + " (found at the program's end)");
    });
}

void* SysAlloc(System& sys, std::size_t size, bool clear, Arena::Zone zone, std::size_t pageAt)
{
    return Alloc(sys, size, clear, zone, nullptr, SiteOf(sys, __builtin_return_address(0)), pageAt);
}

void* AllocPaged(System& sys, std::size_t size, std::size_t pageAt, bool clear)
{
    return Alloc(sys, size, clear, Arena::Zone::Open, LedgerOfCaller(sys), SiteOf(sys, __builtin_return_address(0)),
                 pageAt);
}

void SysFree(System& sys, void* p) { Free(sys, p, SiteOf(sys, __builtin_return_address(0))); }

/* A program's own blocks are its task's; the host's structures (ports,
 * libraries, interfaces) come from SysAlloc and are counted as what they are. */
APTR ExecImpl::AllocVec(ExecIFace* self, uint32 size, uint32 flags)
{
    System& sys = SysOf(self);
    return Alloc(sys, size, (flags & MEMF_CLEAR) != 0, Arena::Zone::Open, LedgerOfCaller(sys),
                 SiteOf(sys, __builtin_return_address(0)));
}

void ExecImpl::FreeVec(ExecIFace* self, APTR memory)
{
    System& sys = SysOf(self);
    Free(sys, memory, SiteOf(sys, __builtin_return_address(0)));
}

void ExecImpl::CopyMem(ExecIFace*, CONST_APTR source, APTR dest, uint32 size)
{
    if (source && dest && size)
        std::memmove(dest, source, size);
}

} // namespace host
