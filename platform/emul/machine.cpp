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
 *
 * SysBase lies in the system page (task68k.h), of which each engine maps a
 * copy of its own, so that ThisTask and the Forbid and Disable counts are each
 * task's own while tasks run at once. The layout is the platform's: where a
 * field of its ExecBase is not the host's to fill (the interrupt vectors,
 * the Kickstart pointers), it is zero, as on a machine that has none.
 */
#include "task68k.h"
#include "command68k.h"

#include <system/format68k.h>
#include <system/hunks.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

namespace emul {

thread_local Task68K::State* current = nullptr;

namespace {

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
 * below that stack not at all, and the system page (task68k.h) at sysAt its
 * own copy sysCopy; the rest writable. Mapping is what initialises an engine,
 * so it is done under the lock too. */
uc_engine* NewEngine(host::Arena& arena, uint32 stackBottom = 0, uint32 stackTop = 0, uint32 sysAt = 0,
                     uint8* sysCopy = nullptr)
{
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
        ok = ok && MapRange(uc, arena, at, p.begin, ro);
        if (p.copy)
            ok = ok && uc_mem_map_ptr(uc, p.begin, p.end - p.begin, p.prot, p.copy) == UC_ERR_OK;
        else if (p.prot)
            ok = ok && MapRange(uc, arena, p.begin, p.end, p.prot);
        at = p.end;
    }
    ok = ok && MapRange(uc, arena, at, prot, ro) && MapRange(uc, arena, prot, end, UC_PROT_ALL);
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

namespace {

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
    uc_ctl_remove_cache(uc, begin, end);
    uc_ctl_remove_cache(uc, Addr68K(lib) - lib->lib_NegSize, Addr68K(lib));
    return true;
}

// ---- a task's life ----------------------------------------------------------------

namespace {

/* The bytes of a program file; false when it cannot be read. */
bool ReadProgram(const std::filesystem::path& path, std::vector<uint8>* file)
{
    std::error_code ec; // a directory or a pipe would throw from the read, or never end
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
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
    if (program.entry)
        return LoadAt(f);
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

    // The line as the platform's shell passes it: ending in a newline.
    argLine = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(program.args.size() + 2), MEMF_CLEAR));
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
    PutBE32(host::From68K(stackTop - 4), m.sentinel); // the program returns there
    std::memcpy(argLine, program.args.c_str(), program.args.size());
    argLine[program.args.size()] = '\n';
    record[NODE68_TYPE] = NT_PROCESS;
    record[TASK68_STATE] = TS68_RUN;
    std::memcpy(record + kTaskNameAt, name.c_str(), name.size() + 1);
    PutBE32(record + NODE68_NAME, Addr68K(record + kTaskNameAt));
    {
        std::lock_guard<std::mutex> g(m.mu);
        m.tasks.push_back(this);
    }

    if (DosNeeded()) {
        dosBase = exec->OpenLibrary("dos.library", 0);
        idos = dosBase ? reinterpret_cast<DOSIFace*>(exec->GetInterface(dosBase, "main", 1, nullptr)) : nullptr;
        if (!idos)
            return bad("no dos.library");
    }
    if (!program.wbDrawer.empty()) {
        wbLock = idos->Lock(program.wbDrawer.c_str(), SHARED_LOCK);
        if (!wbLock || wbLock > 0xFFFFFFFFu)
            return bad("no lock on " + program.wbDrawer);
        wbArg = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(8 + program.wbName.size() + 1), MEMF_CLEAR));
        if (!wbArg)
            return bad("no memory");
        PutBE32(wbArg, static_cast<uint32>(wbLock));
        PutBE32(wbArg + 4, Addr68K(wbArg + 8));
        std::memcpy(wbArg + 8, program.wbName.c_str(), program.wbName.size() + 1);
    }
    if (!program.currentDir.empty()) {
        dirLock = idos->Lock(program.currentDir.c_str(), SHARED_LOCK);
        if (!dirLock || dirLock > 0xFFFFFFFFu)
            return bad("no lock on " + program.currentDir);
        hostTask->pr_CurrentDir = dirLock;
    }
    if (!MakeProcess())
        return bad("no memory");
    hostTask->process68K = Addr68K(record);
    return true;
}

bool Task68K::State::DosNeeded() { return !program.wbDrawer.empty() || !program.currentDir.empty(); }

namespace {

/* An empty list at list: its head the tail node, its tail-pred the header. */
void NewList68K(uint8* list, uint8 type)
{
    const uint32 at = Addr68K(list);
    PutBE32(list + LIST68_HEAD, at + LIST68_TAIL);
    PutBE32(list + LIST68_TAIL, 0);
    PutBE32(list + LIST68_TAILPRED, at + LIST68_HEAD);
    list[LIST68_TYPE] = type;
}

/* A message port whose signal goes to task (none: PA_IGNORE). */
void NewPort68K(uint8* port, uint32 task, uint8 bit)
{
    port[NODE68_TYPE] = NT_MSGPORT;
    port[MSGPORT68_FLAGS] = task ? PA_SIGNAL : PA_IGNORE;
    port[MSGPORT68_SIGBIT] = bit;
    PutBE32(port + MSGPORT68_SIGTASK, task);
    NewList68K(port + MSGPORT68_MSGLIST, NT_MESSAGE);
}

} // namespace

/*
 * The rest of the Process a C runtime's start-up reads: the stack bounds, the
 * port, the streams (Input and Output: the descriptors the program was given,
 * else NIL:), the current directory, the argument line, and either the CLI
 * (a CLI program: command name and module) or, for a program started from
 * an icon, none and the Workbench start-up message on its port, replied to a
 * port of the host's that nobody waits on (the host unloads the program when
 * it ends, replied or not; not replying is a misuse all the same).
 */
bool Task68K::State::MakeProcess()
{
    const uint32 pr = Addr68K(record);
    PutBE32(record + TASK68_SPLOWER, stackBottom);
    PutBE32(record + TASK68_SPUPPER, stackTop);
    NewPort68K(record + PROCESS68_MSGPORT, pr, SIGB_DOS);
    PutBE32(record + PROCESS68_STACKSIZE, stackTop - stackBottom);
    cis = host::StreamFile68K(sys, program.input, &hostTask->pr_Task);
    cos = host::StreamFile68K(sys, program.output, &hostTask->pr_Task);
    if (!cis || !cos || cis > 0xFFFFFFFFu || cos > 0xFFFFFFFFu)
        return false;
    PutBE32(record + PROCESS68_CIS, static_cast<uint32>(cis));
    PutBE32(record + PROCESS68_COS, static_cast<uint32>(cos));
    PutBE32(record + PROCESS68_CURRENTDIR, static_cast<uint32>(dirLock));
    PutBE32(record + PROCESS68_ARGUMENTS, Addr68K(argLine));
    // And on Input, as the shell leaves it there for ReadArgs.
    host::LeaveOnInput68K(sys, cis, {reinterpret_cast<const char*>(argLine), program.args.size() + 1});
    if (program.wbDrawer.empty()) {
        uint8* cli = record + kCliAt;
        PutBE32(record + PROCESS68_CLI, (pr + kCliAt) >> 2);
        std::string command = program.commandName.empty() ? program.file.filename().string() : program.commandName;
        command.resize(std::min<std::size_t>(command.size(), kMaxBstr));
        record[kCommandNameAt] = static_cast<uint8>(command.size());
        std::memcpy(record + kCommandNameAt + 1, command.data(), command.size());
        PutBE32(cli + CLI68_COMMANDNAME, (pr + kCommandNameAt) >> 2);
        for (uint32 at : {CLI68_STANDARDINPUT, CLI68_CURRENTINPUT})
            PutBE32(cli + at, static_cast<uint32>(cis));
        for (uint32 at : {CLI68_STANDARDOUTPUT, CLI68_CURRENTOUTPUT})
            PutBE32(cli + at, static_cast<uint32>(cos));
        PutBE32(cli + CLI68_DEFAULTSTACK, (stackTop - stackBottom) / 4);
        PutBE32(cli + CLI68_MODULE, segList);
        return true;
    }
    wbStartup = static_cast<uint8*>(sys.IExec()->AllocVec(WBSTARTUP68_SIZE + MSGPORT68_SIZE, MEMF_CLEAR));
    if (!wbStartup)
        return false;
    uint8* replyPort = wbStartup + WBSTARTUP68_SIZE;
    NewPort68K(replyPort, 0, 0);
    wbStartup[NODE68_TYPE] = NT_MESSAGE;
    PutBE32(wbStartup + MESSAGE68_REPLYPORT, Addr68K(replyPort));
    PutBE16(wbStartup + MESSAGE68_LENGTH, WBSTARTUP68_SIZE);
    PutBE32(wbStartup + WBSTARTUP68_PROCESS, pr + PROCESS68_MSGPORT);
    PutBE32(wbStartup + WBSTARTUP68_SEGMENT, segList);
    PutBE32(wbStartup + WBSTARTUP68_NUMARGS, 1);
    PutBE32(wbStartup + WBSTARTUP68_ARGLIST, Addr68K(wbArg));
    AddTail(pr + PROCESS68_MSGPORT + MSGPORT68_MSGLIST, Addr68K(wbStartup));
    return true;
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
    uc = sysPage ? NewEngine(sys.arena(), stackBottom, stackTop, Addr68K(m.sysPage), sysPage) : nullptr;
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
    uint32 stopPC = 0, stopSP = 0;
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
        uc_err err = uc_emu_start(uc, program.entry ? program.entry : host::SegmentStart(segList), m.sentinel, 0, 0);
        // The 68K libraries it left open are closed for it, their Close run,
        // when it ended well; a stopped program's stay open.
        const bool returned = err == UC_ERR_OK && !stopped;
        uint32 endPc = 0, endD0 = 0;
        uc_reg_read(uc, UC_M68K_REG_PC, &endPc);
        uc_reg_read(uc, UC_M68K_REG_D0, &endD0);
        while (returned && !opened68K.empty() && !stopped)
            CloseLibrary68K(opened68K.back());
        uc_reg_write(uc, UC_M68K_REG_PC, &endPc);
        uc_reg_write(uc, UC_M68K_REG_D0, &endD0);
        current = nullptr;
        sys.priv().forbid.Break(); // a task that ends in Forbid ends it
        {
            std::lock_guard<std::mutex> g(mu);
            running = nullptr;
        }
        uint32 pc = 0, d0 = 0, sp = 0;
        uc_reg_read(uc, UC_M68K_REG_PC, &pc);
        uc_reg_read(uc, UC_M68K_REG_D0, &d0);
        uc_reg_read(uc, UC_M68K_REG_A7, &sp);
        // Stopped in a library call: where the program called it from (not
        // after RemTask, whose stack is no longer the task's).
        e.pc = pc;
        stopPC = pc;
        stopSP = sp >= stackBottom && sp < stackTop && sp % 2 == 0 ? sp : stackTop;
        for (const auto& [begin, end] : hooked)
            if (!removed && pc >= begin && pc < end && sp >= stackBottom && sp + 4 <= stackTop) {
                e.pc = ReadBE32(From68K<const uint8>(sp));
                e.inCall = true;
                stopSP = sp + 4;
            }
        if (removed) {
            e.code = 0;
        } else if (stopped) {
            e.faulted = true;
            e.fault = stopFault;
        } else if (err != UC_ERR_OK) {
            e.faulted = true;
            e.fault = memFaulted ? memFault : Fault{std::string(uc_strerror(err)) + " at PC " + Hex68K(pc), pc};
        } else if (pc != m.sentinel) {
            e.faulted = true;
            e.fault = {"stopped at PC " + Hex68K(pc), pc};
        } else {
            e.code = static_cast<int32>(d0);
            if (wbStartup && !Replied())
                sys.misuses().Record("ended without replying to its Workbench start-up message");
        }
    }
    if (uc) {
        CloseEngine(uc);
        uc = nullptr;
    }
    if (hostTask)
        host::CheckWallsOf(sys, hostTask->ledger); // what it wrote past its blocks, now it has ended
    if (e.faulted) {
        // As the platform's debugging tools tell it: the entry the program was
        // in, and where in its hunks it was, with the file's symbol.
        e.report = "68K task \"" + name + "\" stopped: " + e.fault.what + " (address " + Hex68K(e.fault.address);
        if (e.inCall) {
            e.report += ", in the call from PC " + Hex68K(e.pc);
            if (std::string entry = EntryName(sys, stopPC); !entry.empty())
                e.report += " to " + entry;
        } else if (e.pc && e.fault.what.find("PC ") == std::string::npos)
            e.report += ", PC " + Hex68K(e.pc);
        e.report += ")";
        if (std::string where = host::Where68K(sys, e.pc); !where.empty()) {
            e.report += "; in " + where;
            // And the function that called the one it was in.
            if (const uint32 caller = host::Caller68K(sys, {e.pc, stopSP, stackTop}))
                e.report += ", called from " + host::Where68K(sys, caller);
        }
        sys.reports().Say(name, e.report);
    }
    LeaveTaskLists(); // its run is over: its record is the program's to free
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
    TaskEnds68K(*this);
    m.TakeOffWhatItPublished(*this); // before its memory goes
    LeaveTaskLists();
    {
        std::lock_guard<std::mutex> g(m.mu);
        std::erase(m.tasks, this);
    }
    if (hostTask) {
        hostTask->process68K = 0;
        host::ReleaseDosOf(sys, &hostTask->pr_Task);
        host::UnLoadSegsOf(sys, &hostTask->pr_Task);
        if (dirLock) {
            hostTask->pr_CurrentDir = 0;
            idos->UnLock(dirLock);
        }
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
    if (program.entry)
        record = nullptr; // the program's own
    for (uint8* p : {argLine, wbArg, wbStartup, record, stackBlock, formatted})
        if (p)
            exec->FreeVec(p);
    if (execOpens > 0) // what it left open of exec
        m.CountExecOpen(-execOpens);
    std::lock_guard<std::mutex> g(m.mu); // off the task list already: no one publishes to it
    std::free(sysPage);
    sysPage = nullptr;
}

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
    sysBlock = static_cast<uint8*>(host::SysAlloc(sys, 3 * kPage, true, host::Arena::Zone::Protected));
    if (!sysBlock)
        throw std::runtime_error("no memory for SysBase");
    sysPage = From68K((Addr68K(sysBlock) + kPage - 1) / kPage * kPage);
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
                             {CLT_Vector68K, reinterpret_cast<std::uintptr_t>(ExecVectors68K())},
                             {CLT_Pointers68K, reinterpret_cast<std::uintptr_t>(ExecPointers68K())},
                             {TAG_DONE, 0}};
    // Named as it is made, as the faults of its callers name it.
    static const struct Resident named = {0, nullptr, nullptr, 0, 0, NT_LIBRARY, 0, "exec.library", nullptr, nullptr};
    impl_->exec = host::CreateLibraryFrom(sys, tags, &named, 0);
    if (!impl_->exec)
        throw std::runtime_error("no memory for the 68K exec.library");
    impl_->exec->lib_Version = sys.priv().execBase->lib_Version;
    impl_->exec->lib_Revision = sys.priv().execBase->lib_Revision;
    impl_->MakeSysBase();
    host::SetCommandRunner68K(&CommandRunner());
    // The libraries there are on LibList, and those that come later as they come.
    {
        host::Forbidden f(sys.priv().forbid);
        for (struct Node* n = sys.priv().libList.lh_Head; n && n->ln_Succ; n = n->ln_Succ)
            if (auto it = sys.priv().libs.find(reinterpret_cast<struct Library*>(n));
                it != sys.priv().libs.end() && it->second.viewMemory)
                impl_->LinkSystemNode(EXECBASE68_LIBLIST, it->second.view68K);
        sys.priv().list68K = [impl = impl_.get()](uint32 view, bool listed) {
            if (listed)
                impl->LinkSystemNode(EXECBASE68_LIBLIST, view);
            else
                impl->UnlinkSystemNode(view);
        };
        // A running task is SysBase's ThisTask, on no list; one asleep in a
        // Wait is on TaskWait, as the platform keeps them.
        sys.priv().wait68K = [impl = impl_.get()](host::HostTask* t, bool waiting) {
            Task68K::State* s = current;
            if (!s || &s->m != impl || s->hostTask != t || !s->record || s->onTaskWait == waiting)
                return;
            const uint32 node = Addr68K(s->record);
            if (waiting) {
                s->record[TASK68_STATE] = TS68_WAIT;
                impl->LinkSystemNode(EXECBASE68_TASKWAIT, node);
            } else {
                impl->UnlinkSystemNode(node);
                s->record[TASK68_STATE] = TS68_RUN;
            }
            s->onTaskWait = waiting;
        };
    }
    // Segments loaded by the host, for a task starting or a program's LoadSeg.
    StartDevices68K(*impl_);
    std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
    sys.priv().codeWritten = [impl = impl_.get()](uint32 begin, uint32 end) { impl->CodeChanged(begin, end); };
}

Machine::~Machine()
{
    {
        std::vector<std::unique_ptr<Task68K>> added;
        {
            std::lock_guard<std::mutex> g(impl_->addedMu);
            added.swap(impl_->added);
        }
    }
    StopDevices68K(*impl_);
    {
        host::Forbidden f(impl_->sys.priv().forbid);
        impl_->sys.priv().list68K = nullptr;
        impl_->sys.priv().wait68K = nullptr;
    }
    {
        std::lock_guard<std::mutex> g(impl_->sys.priv().segs68KMutex);
        impl_->sys.priv().codeWritten = nullptr;
    }
    // The 68K libraries still loaded go with the machine that ran them.
    for (const auto& l : impl_->libs68K) {
        const uint32 negSize = ReadBE32(From68K<const uint8>(l.base + LIBRARY68_NEGSIZE)) >> 16;
        if (l.seg)
            host::UnLoadSeg68K(impl_->sys, l.seg);
        if (l.listed && impl_->sys.arena().BlockSize(From68K(l.base - negSize)))
            impl_->sys.IExec()->FreeVec(From68K(l.base - negSize));
    }
    host::FreeLibraryMemory(impl_->sys, impl_->exec);
    host::SysFree(impl_->sys, impl_->sysBlock);
}

struct Library* Machine::execBase() const { return impl_->exec; }
uint32 Machine::sysBase68K() const { return impl_->sysBase; }

std::unique_ptr<Task68K> Machine::Start(std::string name, const Program68K& program)
{
    return impl_->Start(std::move(name), program);
}

std::unique_ptr<Task68K> Machine::Impl::Start(std::string name, const Program68K& program)
{
    auto s = std::make_unique<Task68K::State>(*this, name, program);
    Task68K::State* raw = s.get();
    s->thread = sys.StartTask(std::move(name), [raw] { raw->Body(); });
    return std::unique_ptr<Task68K>(new Task68K(std::move(s)));
}

Task68K::State* Machine::Impl::TaskAt(uint32 address)
{
    for (Task68K::State* t : tasks)
        if (address && Addr68K(t->record) == address)
            return t;
    return nullptr;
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
