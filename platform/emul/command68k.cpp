/*
 * A command run on the calling 68K process, as the platform's shell runs
 * one: on a stack of its own of the size asked for, entered at its first
 * segment's first byte as a subroutine with A0 = its argument line and D0 =
 * the line's length, the line also left on Input for ReadArgs; its CLI names
 * it and holds its code while it runs. It runs on the caller's engine, from
 * within the caller's library call, until it returns to the sentinel; then
 * the caller's registers, stack and process fields are as they were and the
 * call gives the command's D0. A command that faults, or that the host
 * stops, stops the whole process with that report, as a crash of a command
 * takes its shell down on the platform.
 */
#include "command68k.h"

#include "task68k.h"

#include <system/hunks.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace emul {

namespace {

constexpr uint32 kMinCommandStack = 4096;

/* A long word of the record, to put back when the command has run. */
struct Saved {
    uint8* at;
    uint32 value;
};

class Runner final : public host::CommandRunner68K {
public:
    int32 RunCommand(const host::Command68K& c) override;
};

int32 Runner::RunCommand(const host::Command68K& c)
{
    Task68K::State* s = current;
    if (!s || !s->uc || !c.segList)
        return -1;
    host::System& sys = s->sys;
    ExecIFace* exec = sys.IExec();
    const uint32 size = (std::max(c.stackSize, kMinCommandStack) + 3) & ~3u;
    if (size > kMaxStack68KSize) {
        host::CurrentTask(sys)->pr_Result2 = ERROR_NO_FREE_STORE;
        return -1;
    }
    // On pages of its own: the engine tracks writes to pages that hold code
    // it has translated, and a stack beside code would be such a page.
    auto* stack = static_cast<uint8*>(host::AllocPaged(sys, size, 0, false));
    auto* args = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(c.args.size() + 1), MEMF_CLEAR));
    if (!stack || !args) {
        exec->FreeVec(stack);
        exec->FreeVec(args);
        host::CurrentTask(sys)->pr_Result2 = ERROR_NO_FREE_STORE;
        return -1;
    }
    std::memcpy(args, c.args.data(), c.args.size());
    const uint32 bottom = Addr68K(stack), top = bottom + size;

    // The process as the command is to find it.
    uint8* pr = s->record;
    uint8* cli = pr + kCliAt;
    std::vector<Saved> saved;
    auto put = [&](uint8* at, uint32 v) {
        saved.push_back({at, ReadBE32(at)});
        PutBE32(at, v);
    };
    const uint32 input = c.input ? static_cast<uint32>(c.input) : ReadBE32(pr + PROCESS68_CIS);
    const uint32 output = c.output ? static_cast<uint32>(c.output) : ReadBE32(pr + PROCESS68_COS);
    put(pr + TASK68_SPLOWER, bottom);
    put(pr + TASK68_SPUPPER, top);
    put(pr + PROCESS68_STACKSIZE, size);
    put(pr + PROCESS68_ARGUMENTS, Addr68K(args));
    put(pr + PROCESS68_CIS, input);
    put(pr + PROCESS68_COS, output);
    // A process started from an icon gets a CLI while the command runs: a CLI
    // program's start-up looks for one.
    put(pr + PROCESS68_CLI, (Addr68K(pr) + kCliAt) >> 2);
    put(cli + CLI68_COMMANDNAME, (Addr68K(pr) + kCommandNameAt) >> 2);
    put(cli + CLI68_MODULE, c.segList);
    for (uint32 at : {CLI68_STANDARDINPUT, CLI68_CURRENTINPUT})
        put(cli + at, input);
    for (uint32 at : {CLI68_STANDARDOUTPUT, CLI68_CURRENTOUTPUT})
        put(cli + at, output);
    put(cli + CLI68_DEFAULTSTACK, ReadBE32(cli + CLI68_DEFAULTSTACK) ? ReadBE32(cli + CLI68_DEFAULTSTACK) : size / 4);
    uint8 oldName[1 + kMaxBstr];
    std::memcpy(oldName, pr + kCommandNameAt, sizeof oldName);
    if (!c.name.empty()) {
        const std::size_t n = std::min<std::size_t>(c.name.size(), kMaxBstr);
        pr[kCommandNameAt] = static_cast<uint8>(n);
        std::memcpy(pr + kCommandNameAt + 1, c.name.data(), n);
    }
    // What the caller's Input had buffered is not the command's to read.
    const std::string before = host::TakeAhead68K(sys, static_cast<BPTR>(input));
    host::LeaveOnInput68K(sys, static_cast<BPTR>(input), c.args);

    // The caller's registers, and the command's to start with.
    uint32 regs[REG68K_COUNT];
    static const int kIds[REG68K_COUNT] = {
        UC_M68K_REG_D0, UC_M68K_REG_D1, UC_M68K_REG_D2, UC_M68K_REG_D3, UC_M68K_REG_D4, UC_M68K_REG_D5,
        UC_M68K_REG_D6, UC_M68K_REG_D7, UC_M68K_REG_A0, UC_M68K_REG_A1, UC_M68K_REG_A2, UC_M68K_REG_A3,
        UC_M68K_REG_A4, UC_M68K_REG_A5, UC_M68K_REG_A6, UC_M68K_REG_A7,
    };
    for (int i = 0; i < REG68K_COUNT; ++i)
        uc_reg_read(s->uc, kIds[i], &regs[i]);
    const uint32 oldBottom = s->stackBottom, oldTop = s->stackTop;
    s->stackBottom = bottom;
    s->stackTop = top;
    const uint32 sp = top - 4, a0 = Addr68K(args), d0 = static_cast<uint32>(c.args.size()), zero = 0;
    PutBE32(From68K(sp), s->m.sentinel); // its RTS ends the run
    for (int i = 0; i < REG68K_COUNT - 1; ++i)
        uc_reg_write(s->uc, kIds[i], &zero);
    uc_reg_write(s->uc, UC_M68K_REG_A7, &sp);
    uc_reg_write(s->uc, UC_M68K_REG_A0, &a0);
    uc_reg_write(s->uc, UC_M68K_REG_D0, &d0);
    s->ApplyCodeChanges(); // the command was loaded just now
    const uc_err err = uc_emu_start(s->uc, host::SegmentStart(c.segList), s->m.sentinel, 0, 0);
    uint32 pc = 0, rc = 0;
    uc_reg_read(s->uc, UC_M68K_REG_PC, &pc);
    uc_reg_read(s->uc, UC_M68K_REG_D0, &rc);

    for (int i = 0; i < REG68K_COUNT; ++i)
        uc_reg_write(s->uc, kIds[i], &regs[i]);
    // What the engine translated of the command goes with it: its memory is
    // the caller's to use again once it is unloaded.
    for (uint32 seg = c.segList; seg; seg = host::NextSegment(seg))
        s->DropTranslated(host::SegmentStart(seg), host::SegmentStart(seg) + uint64(host::SegmentSize(seg)));
    s->DropTranslated(bottom, top);
    s->stackBottom = oldBottom;
    s->stackTop = oldTop;
    host::TakeAhead68K(sys, static_cast<BPTR>(input)); // the shell's flush of what the command left unread
    host::LeaveOnInput68K(sys, static_cast<BPTR>(input), before);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        PutBE32(it->at, it->value);
    std::memcpy(pr + kCommandNameAt, oldName, sizeof oldName);
    exec->FreeVec(args);
    exec->FreeVec(stack);

    const bool ended = err == UC_ERR_OK && pc == s->m.sentinel && !s->stopped;
    if (!ended) {
        // Stopped: so is the caller, with the command's report.
        if (!s->stopped && s->breakRequested.load(std::memory_order_relaxed))
            s->Stop({"stopped by the host", pc});
        else if (!s->stopped)
            s->Stop(s->memFaulted ? s->memFault
                                  : Fault{err != UC_ERR_OK ? std::string(uc_strerror(err)) + " at PC " + Hex68K(pc)
                                                           : "stopped at PC " + Hex68K(pc),
                                          pc});
        uc_emu_stop(s->uc);
        return -1;
    }
    return static_cast<int32>(rc);
}

} // namespace

host::CommandRunner68K& CommandRunner()
{
    static Runner runner;
    return runner;
}

} // namespace emul
