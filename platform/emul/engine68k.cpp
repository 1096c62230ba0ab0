/*
 * The 68K CPU engine: one Unicorn engine per 68K task, made and mapped, its
 * hooks (the library stubs, bad memory, CPU exceptions) and what it keeps of
 * translated code.
 *
 * Unicorn, as Debian ships it, builds its opcode table in the first engine to
 * initialise, without a lock, so engines are made (and closed) under one lock
 * and the first is made before any 68K thread runs. The CPU model constants are
 * off by one: UC_CPU_M68K_M68020 is the 68030 model, the one with the 68020 ISA
 * and trapping line-A opcodes. Host writes do not invalidate translated code:
 * whoever writes code tells every engine (CodeChanged), and an engine drops the
 * range from its cache the next time it passes a trap. A CacheClearU names no
 * range: each engine then drops what it translated of the memory 68K code may
 * write (the open zone and its own stack), not the host's stubs, jump tables
 * and system page, whose changes the host announces itself.
 *
 * Every 68K store to memory takes Unicorn's slow path here: Debian's 2.0.1
 * marks every writable page "not dirty" in its TLB, so each store gathers the
 * translated blocks of its page into a tree made and freed for it
 * (page_collection_lock), code on the page or not: some 55 ns a store on this
 * machine, more for each block translated from the page stored to. That is the
 * emulator's limit (qvbench68k measures a program against it); the host keeps
 * what is stored to off pages that hold translated code.
 */
#include "task68k.h"

#include <algorithm>
#include <cstring>

namespace emul {

namespace {

std::mutex engineMutex;

/* Maps [begin, end) of the arena with prot, kept in mapped; nothing for an
 * empty range. */
bool MapRange(uc_engine* uc, host::Arena& arena, uint32 begin, uint32 end, uint32 prot, Mapped68K* mapped)
{
    if (begin >= end)
        return true;
    void* at = static_cast<char*>(arena.memory()) + (begin - arena.base());
    if (uc_mem_map_ptr(uc, begin, end - begin, prot, at) != UC_ERR_OK)
        return false;
    mapped->emplace_back(begin, end);
    return true;
}

} // namespace

/* Mapping is what initialises an engine, so it is done under the lock too. */
uc_engine* NewEngine(host::Arena& arena, uint32 stackBottom, uint32 stackTop, uint32 sysAt, uint8* sysCopy,
                     Mapped68K* mapped)
{
    Mapped68K none;
    mapped = mapped ? mapped : &none;
    std::lock_guard<std::mutex> g(engineMutex);
    uc_engine* uc = nullptr;
    if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) != UC_ERR_OK)
        return nullptr;
    const uint32 base = arena.base(), prot = base + static_cast<uint32>(arena.protectedSize());
    const uint32 end = base + static_cast<uint32>(arena.size());
    const uint32 ro = UC_PROT_READ | UC_PROT_EXEC;
    bool ok = uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020) == UC_ERR_OK;
    // What the protected zone holds other than read-only memory, in order.
    struct Part {
        uint32 begin, end, prot;
        uint8* copy;
    };
    std::vector<Part> parts;
    if (stackBottom > base && stackTop <= prot) {
        parts.push_back({stackBottom - kPage, stackBottom, 0, nullptr}); // the guard page: not mapped
        parts.push_back({stackBottom, stackTop, UC_PROT_ALL, nullptr});
    }
    if (sysCopy && sysAt >= base && sysAt + kPage <= prot)
        parts.push_back({sysAt, sysAt + kPage, ro, sysCopy});
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.begin < b.begin; });
    uint32 at = base;
    for (const Part& p : parts) {
        ok = ok && MapRange(uc, arena, at, p.begin, ro, mapped);
        if (p.copy) {
            ok = ok && uc_mem_map_ptr(uc, p.begin, p.end - p.begin, p.prot, p.copy) == UC_ERR_OK;
            mapped->emplace_back(p.begin, p.end);
        } else if (p.prot)
            ok = ok && MapRange(uc, arena, p.begin, p.end, p.prot, mapped);
        at = p.end;
    }
    ok = ok && MapRange(uc, arena, at, prot, ro, mapped) && MapRange(uc, arena, prot, end, UC_PROT_ALL, mapped);
    if (!ok) {
        uc_close(uc);
        return nullptr;
    }
    return uc;
}

/* The AttnFlags of the CPU and FPU the engine emulates, found by running
 * their instructions: a 68020's EXTB.L, a 68881's FMOVE there and back. */
uint16 ProbeAttnFlags()
{
    std::lock_guard<std::mutex> g(engineMutex);
    auto runs = [](std::initializer_list<uint16> code, uint32* d1) {
        uc_engine* uc = nullptr;
        if (uc_open(UC_ARCH_M68K, UC_MODE_BIG_ENDIAN, &uc) != UC_ERR_OK)
            return false;
        std::vector<uint8> page(kPage, 0);
        uint32 at = 0x100;
        for (uint16 w : code)
            PutBE16(&page[at], w), at += 2;
        uint32 sr = 0x2700, sp = 0xF00, zero = 0;
        bool ok = uc_ctl_set_cpu_model(uc, UC_CPU_M68K_M68020) == UC_ERR_OK &&
                  uc_mem_map(uc, 0, kPage, UC_PROT_ALL) == UC_ERR_OK &&
                  uc_mem_write(uc, 0, page.data(), page.size()) == UC_ERR_OK &&
                  uc_reg_write(uc, UC_M68K_REG_SR, &sr) == UC_ERR_OK &&
                  uc_reg_write(uc, UC_M68K_REG_A7, &sp) == UC_ERR_OK &&
                  uc_reg_write(uc, UC_M68K_REG_D1, &zero) == UC_ERR_OK;
        // An exception stops the run, rather than entering a vector.
        uc_hook h;
        bool faulted = false;
        ok = ok && uc_hook_add(uc, &h, UC_HOOK_INTR,
                               reinterpret_cast<void*>(+[](uc_engine* e, uint32_t, void* bad) {
                                   *static_cast<bool*>(bad) = true;
                                   uc_emu_stop(e);
                               }),
                               &faulted, 1, 0) == UC_ERR_OK;
        ok = ok && uc_emu_start(uc, 0x100, at, 0, 100) == UC_ERR_OK && !faulted;
        uint32 pc = 0;
        uc_reg_read(uc, UC_M68K_REG_PC, &pc);
        uc_reg_read(uc, UC_M68K_REG_D1, d1);
        uc_close(uc);
        return ok && pc == at;
    };
    uint16 flags = 0;
    uint32 d1 = 0;
    // move.l #$80,d1; extb.l d1: $FFFFFF80 on a 68020.
    if (runs({0x223C, 0x0000, 0x0080, 0x49C1}, &d1) && d1 == 0xFFFFFF80)
        flags |= (1 << AFB68_68010) | (1 << AFB68_68020);
    // moveq #5,d0; fmove.l d0,fp0; fmove.l fp0,d1: 5 through the FPU.
    if (runs({0x7005, 0xF200, 0x4000, 0xF201, 0x6000}, &d1) && d1 == 5)
        flags |= (1 << AFB68_68881) | (1 << AFB68_68882);
    return flags;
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

namespace {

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
    // Where the program called from, for what the call allocates and frees.
    const host::CallSite68K outer = host::callSite68K;
    const uint32 sp = regs[REG68K_A7];
    if (sp >= s->stackBottom && sp % 2 == 0 && uint64(sp) + 4 <= s->stackTop)
        host::callSite68K = {ReadBE32(From68K<const uint8>(sp)), sp + 4, s->stackTop};
    else
        host::callSite68K = {};
    const Dispatched d =
        Dispatch(s->sys, static_cast<uint32>(address), regs, &f, &s->opened, {s->stackBottom, s->stackTop});
    host::callSite68K = outer;
    switch (d) {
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
            uc_reg_write(uc, UC_M68K_REG_D1, &regs[REG68K_D1]); // a result's second half, else as it was
            s->RefreshSysNode();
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

} // namespace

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
    DropTranslated(begin, end);
    DropTranslated(Addr68K(lib) - lib->lib_NegSize, Addr68K(lib));
    return true;
}

/* Unicorn drops a range by the engine's own numbering of the memory it was
 * given, which runs on from one mapping into the next only where nothing lies
 * between them: a range is dropped one mapping at a time, and where nothing
 * is mapped there is nothing to drop. */
void Task68K::State::DropTranslated(uint32 begin, uint64 end)
{
    for (const auto& [from, to] : mapped) {
        const uint32 b = std::max(from, begin);
        const uint64 e = std::min<uint64>(to, end);
        if (b < e)
            uc_ctl_remove_cache(uc, uint64_t(b), uint64_t(e));
    }
}

void Task68K::State::ApplyCodeChanges()
{
    if (m.changeCount.load(std::memory_order_acquire) == changesSeen)
        return;
    std::vector<std::pair<uint32, uint64>> drop;
    {
        std::lock_guard<std::mutex> g(m.mu);
        host::Arena& arena = sys.arena();
        for (; changesSeen < m.changes.size(); ++changesSeen)
            if (const Machine::Impl::CodeChange& c = m.changes[changesSeen]; c.anywhere) {
                // What 68K code, or the system on its behalf, may have written:
                // the memory clients get and this task's own stack. The rest
                // is the host's, which says itself what code it changes there.
                drop.emplace_back(arena.base() + static_cast<uint32>(arena.protectedSize()),
                                  arena.base() + uint64(arena.size()));
                drop.emplace_back(mappedBottom, mappedTop);
            } else
                drop.emplace_back(c.begin, c.end);
    }
    std::sort(drop.begin(), drop.end());
    for (std::size_t i = 0; i < drop.size();) {
        uint32 begin = drop[i].first;
        uint64 end = drop[i].second;
        for (++i; i < drop.size() && drop[i].first <= end; ++i) // one call for what overlaps or touches
            end = std::max(end, drop[i].second);
        DropTranslated(begin, end);
    }
}

bool Task68K::State::SetUpEngine(Fault* f)
{
    changesSeen = m.changeCount.load(std::memory_order_acquire); // a fresh engine has nothing cached
    {
        std::lock_guard<std::mutex> g(m.mu);
        sysPage = static_cast<uint8*>(std::aligned_alloc(kPage, kPage));
        if (sysPage) {
            std::memcpy(sysPage, m.sysPage, kPage);
            WriteOwnSysFields();
        }
    }
    mappedBottom = stackBottom;
    mappedTop = stackTop;
    mapped.clear();
    uc = sysPage ? NewEngine(sys.arena(), stackBottom, stackTop, Addr68K(m.sysPage), sysPage, &mapped) : nullptr;
    if (!uc) {
        *f = {"no 68K engine", 0};
        return false;
    }
    // Address 0 reads as zero, 4 holds SysBase; the page is read-only, as the
    // platform's memory protection keeps it.
    std::vector<uint8> low(kLowPageSize, 0);
    PutBE32(&low[4], m.sysBase);
    const uint32 top = initialSP ? initialSP : stackTop - 4;
    // SR first: the first write of SR swaps A7 out.
    uint32 sr = 0x2700, zero = 0;
    uint32 a0 = Addr68K(argLine), d0 = static_cast<uint32>(program.args.size() + 1), a1 = 0;
    uc_hook h;
    mapped.emplace_back(0, kLowPageSize);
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

} // namespace emul
