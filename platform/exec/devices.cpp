/*
 * Device requests and the host's one native device, timer.device: a native
 * program waits for a time to pass as on the platform, with a TimeRequest
 * sent to the device and answered on its reply port, beside its other
 * signals. TR_ADDREQUEST is answered by the device's own thread once its time
 * has passed on the host's steady clock (UNIT_VBLANK's rounded up to whole
 * vertical blanks, as its ticks count them); TR_GETSYSTIME gives the host's
 * wall clock since 1 January 1978; TR_SETSYSTIME is refused (IOERR_NOCMD).
 *
 * What the platform would punish, the host records as a misuse and survives:
 * a request used while it is not open on the device, sent again before its
 * answer, closed or deleted while it waits (taken back first then), or
 * deleted while open (closed then).
 */
#include "ExecImpl.h"
#include "../system/duequeue.h"

#include <devices/timer.h>
#include <exec/memory.h>

#include <cstring>

namespace host {

namespace {

constexpr uint32 kUnits = 2;           // UNIT_MICROHZ, UNIT_VBLANK
constexpr uint64 kVBlankMicros = 20000; // a vertical blank at 50 a second
constexpr uint64 kEpoch1978 = 2922ull * 86400; // seconds from 1970 to 1978

class TimerDevice {
public:
    explicit TimerDevice(System& sys)
        : sys_(sys), due_([this](struct IORequest* const& io) { ExecImpl::ReplyMsg(sys_.IExec(), &io->io_Message); })
    {
        device_.dd_Library.lib_Node.ln_Type = NT_DEVICE;
        device_.dd_Library.lib_Node.ln_Name = const_cast<STRPTR>(TIMERNAME);
        device_.dd_Library.lib_Version = 53;
        device_.dd_Library.lib_Revision = 1;
    }
    TimerDevice(const TimerDevice&) = delete;
    TimerDevice& operator=(const TimerDevice&) = delete;

    int8 Open(uint32 unit, struct IORequest* io)
    {
        if (unit >= kUnits)
            return IOERR_OPENFAIL;
        std::lock_guard<std::mutex> g(mu_);
        io->io_Device = &device_;
        io->io_Unit = &units_[unit];
        ++units_[unit].unit_OpenCnt;
        ++device_.dd_Library.lib_OpenCnt;
        return 0;
    }
    bool Opened(const struct IORequest* io) const
    {
        return io->io_Device == &device_ && io->io_Unit >= units_ && io->io_Unit < units_ + kUnits;
    }
    void Close(struct IORequest* io)
    {
        TakeBack(io, "CloseDevice");
        std::lock_guard<std::mutex> g(mu_);
        --io->io_Unit->unit_OpenCnt;
        --device_.dd_Library.lib_OpenCnt;
        io->io_Device = nullptr;
        io->io_Unit = nullptr;
    }

    void BeginIO(ExecIFace* exec, struct IORequest* io)
    {
        io->io_Error = 0;
        auto* tr = reinterpret_cast<struct TimeRequest*>(io);
        switch (io->io_Command) {
        case TR_ADDREQUEST: {
            if (io->io_Message.mn_Length < sizeof(struct TimeRequest)) {
                io->io_Error = IOERR_BADLENGTH;
                break;
            }
            uint64 micros = uint64(tr->Time.Seconds) * 1000000 + tr->Time.Microseconds;
            if (io->io_Unit == &units_[UNIT_VBLANK])
                micros = (micros + kVBlankMicros - 1) / kVBlankMicros * kVBlankMicros;
            io->io_Flags &= ~IOF_QUICK;
            io->io_Message.mn_Node.ln_Type = NT_MESSAGE;
            due_.Add(std::chrono::microseconds(micros), io);
            return;
        }
        case TR_GETSYSTIME: {
            if (io->io_Message.mn_Length < sizeof(struct TimeRequest)) {
                io->io_Error = IOERR_BADLENGTH;
                break;
            }
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const uint64 micros = static_cast<uint64>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) -
                                  kEpoch1978 * 1000000;
            tr->Time.Seconds = static_cast<uint32>(micros / 1000000);
            tr->Time.Microseconds = static_cast<uint32>(micros % 1000000);
            break;
        }
        default: // TR_SETSYSTIME among them
            io->io_Error = IOERR_NOCMD;
            break;
        }
        if (io->io_Flags & IOF_QUICK)
            return; // done within the call: no answer
        ExecImpl::ReplyMsg(exec, &io->io_Message);
    }

    bool Pending(struct IORequest* io)
    {
        return due_.Holds([io](struct IORequest* const& d) { return d == io; });
    }

    /* Answers a waiting request at once with IOERR_ABORTED; -1 when it was
     * not waiting (answered already, or never sent). */
    int32 Abort(ExecIFace* exec, struct IORequest* io)
    {
        if (!Take(io))
            return -1;
        io->io_Error = IOERR_ABORTED;
        ExecImpl::ReplyMsg(exec, &io->io_Message);
        return 0;
    }

    /* A request closed or deleted while it waits: a misuse, taken back so that
     * no answer comes to memory that is going. */
    void TakeBack(struct IORequest* io, const char* call)
    {
        if (Take(io))
            sys_.misuses().Record(std::string("timer.device: ") + call + " of a request still waiting for its time");
    }

private:
    /* Out of the pending ones, and not being answered now; false when it was
     * not pending. */
    bool Take(struct IORequest* io)
    {
        auto is = [io](struct IORequest* const& d) { return d == io; };
        if (due_.Take(is) > 0)
            return true;
        if (due_.Answering(is)) {
            // The answer under way takes the system lock: the caller's
            // Forbid is broken while it waits for it, as in a Wait.
            const int depth = sys_.priv().forbid.Break();
            due_.Settle(is);
            sys_.priv().forbid.Restore(depth);
        }
        return false;
    }

    System& sys_;
    std::mutex mu_; // the open counts
    struct Device device_ {};
    struct Unit units_[kUnits] {};
    DueQueue<struct IORequest*> due_; // last: its thread ends first
};

std::mutex timerMutex; // making a system's timer.device

TimerDevice& TimerOf(System& sys)
{
    std::lock_guard<std::mutex> g(timerMutex);
    auto& slot = sys.priv().timer;
    if (!slot)
        slot = std::make_shared<TimerDevice>(sys);
    return *static_cast<TimerDevice*>(slot.get());
}

/* The device a request is open on, or null with the misuse recorded. */
TimerDevice* DeviceOf(ExecIFace* self, struct IORequest* io, const char* call)
{
    System& sys = SysOf(self);
    if (!io)
        return nullptr;
    TimerDevice& timer = TimerOf(sys);
    if (!timer.Opened(io)) {
        sys.misuses().Record(std::string(call) + " of a request that is not open on a device");
        return nullptr;
    }
    return &timer;
}

} // namespace

void ResetTimer(System& sys) { sys.priv().timer.reset(); }

struct IORequest* ExecImpl::CreateIORequest(ExecIFace* self, struct MsgPort* port, uint32 size)
{
    if (!port || size < sizeof(struct IORequest))
        return nullptr;
    auto* io = static_cast<struct IORequest*>(AllocVec(self, size, MEMF_CLEAR));
    if (!io)
        return nullptr;
    io->io_Message.mn_ReplyPort = port;
    io->io_Message.mn_Length = static_cast<uint16>(size);
    return io;
}

void ExecImpl::DeleteIORequest(ExecIFace* self, struct IORequest* io)
{
    if (!io)
        return;
    System& sys = SysOf(self);
    TimerDevice& timer = TimerOf(sys);
    timer.TakeBack(io, "DeleteIORequest");
    if (timer.Opened(io)) {
        // Its open would stay for good: closed here, so that it is told once.
        sys.misuses().Record("timer.device: DeleteIORequest of a request still open");
        timer.Close(io);
        sys.counts().Add("timer.device opens", -1);
    }
    FreeVec(self, io);
}

int8 ExecImpl::OpenDevice(ExecIFace* self, CONST_STRPTR name, uint32 unit, struct IORequest* io, uint32)
{
    System& sys = SysOf(self);
    if (!io)
        return IOERR_OPENFAIL;
    io->io_Device = nullptr;
    io->io_Unit = nullptr;
    io->io_Error = IOERR_OPENFAIL;
    if (!name || std::strcmp(name, TIMERNAME) != 0 || sys.faults().Hit("OpenDevice"))
        return IOERR_OPENFAIL;
    io->io_Error = TimerOf(sys).Open(unit, io);
    if (io->io_Error == 0)
        sys.counts().Add("timer.device opens", 1);
    return io->io_Error;
}

void ExecImpl::CloseDevice(ExecIFace* self, struct IORequest* io)
{
    if (TimerDevice* d = DeviceOf(self, io, "CloseDevice")) {
        d->Close(io);
        SysOf(self).counts().Add("timer.device opens", -1);
    }
}

void ExecImpl::SendIO(ExecIFace* self, struct IORequest* io)
{
    TimerDevice* d = DeviceOf(self, io, "SendIO");
    if (!d)
        return;
    if (d->Pending(io)) {
        SysOf(self).misuses().Record("SendIO of a request still waiting for its answer");
        return;
    }
    io->io_Flags = 0;
    d->BeginIO(self, io);
}

int8 ExecImpl::DoIO(ExecIFace* self, struct IORequest* io)
{
    TimerDevice* d = DeviceOf(self, io, "DoIO");
    if (!d)
        return IOERR_NOCMD;
    if (d->Pending(io)) {
        SysOf(self).misuses().Record("DoIO of a request still waiting for its answer");
        return IOERR_NOCMD;
    }
    io->io_Flags = IOF_QUICK;
    d->BeginIO(self, io);
    return WaitIO(self, io);
}

struct IORequest* ExecImpl::CheckIO(ExecIFace* self, struct IORequest* io)
{
    if (!io)
        return nullptr;
    Forbidden f(SysOf(self).priv().forbid);
    return !(io->io_Flags & IOF_QUICK) && io->io_Message.mn_Node.ln_Type == NT_MESSAGE ? nullptr : io;
}

int8 ExecImpl::WaitIO(ExecIFace* self, struct IORequest* io)
{
    if (!io)
        return IOERR_NOCMD;
    System& sys = SysOf(self);
    if (io->io_Flags & IOF_QUICK)
        return io->io_Error;
    for (;;) {
        uint32 mask;
        {
            Forbidden f(sys.priv().forbid);
            if (io->io_Message.mn_Node.ln_Type == NT_REPLYMSG) {
                // Off its port; one the program took already (GetMsg) is
                // unlinked, and a second Remove leaves it so.
                Remove(self, &io->io_Message.mn_Node);
                return io->io_Error;
            }
            struct MsgPort* port = io->io_Message.mn_ReplyPort;
            if (!port || io->io_Message.mn_Node.ln_Type != NT_MESSAGE)
                return io->io_Error; // never sent: nothing to wait for
            mask = 1UL << port->mp_SigBit;
        }
        Wait(self, mask);
    }
}

int32 ExecImpl::AbortIO(ExecIFace* self, struct IORequest* io)
{
    TimerDevice* d = DeviceOf(self, io, "AbortIO");
    return d ? d->Abort(self, io) : -1;
}

} // namespace host
