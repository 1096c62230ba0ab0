/*
 * timer.device for 68K programs: the host's clocks. TR_ADDREQUEST waits on
 * the host's steady clock and is replied to its port by the device's own
 * thread once the delay has passed (UNIT_VBLANK's rounded up to whole
 * vertical blanks, as its ticks count them); TR_GETSYSTIME gives the
 * system time (the host's wall clock, since 1 January 1978); TR_SETSYSTIME
 * is refused (IOERR_NOCMD): the host's clock is not a program's to set.
 * ReadEClock counts the E-clock's ticks since the machine's clock started.
 */
#include "lists68k.h"
#include "../system/duequeue.h"

#include <exec/lists.h>
#include <exec/resident.h>

#include <chrono>
#include <cstring>

namespace emul {

namespace {

using Clock = std::chrono::steady_clock;

/* The seconds from 1 January 1970 to 1 January 1978. */
constexpr uint64 kEpoch1978 = 2922ull * 86400;
constexpr uint32 kUnits = 3; // UNIT_MICROHZ, UNIT_VBLANK, UNIT_ECLOCK
constexpr uint32 kUnitSize = MSGPORT68_SIZE + 6; // a Unit: a port, flags and an open count

const Clock::time_point& ClockStart()
{
    static const Clock::time_point start = Clock::now();
    return start;
}

void PutTime(uint32 at, uint64 micros)
{
    PutBE32(From68K(at + TIMEVAL68_SECS), static_cast<uint32>(micros / 1000000));
    PutBE32(From68K(at + TIMEVAL68_MICRO), static_cast<uint32>(micros % 1000000));
}

uint64 TimeAt(uint32 at)
{
    const uint8* p = From68K<const uint8>(at);
    return uint64(ReadBE32(p + TIMEVAL68_SECS)) * 1000000 + ReadBE32(p + TIMEVAL68_MICRO);
}

uint64 SystemMicros()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) - kEpoch1978 * 1000000;
}

#include "timer_entries.inc"

class TimerDevice final : public Device68K {
public:
    explicit TimerDevice(Machine::Impl& m)
        : m_(m), due_([this](const Pending& due) { Reply(*due.owner, due.io, false); })
    {
        struct TagItem tags[] = {{CLT_DataSize, sizeof(struct Library)},
                                 {CLT_Vector68K, reinterpret_cast<std::uintptr_t>(timerVectors68K)},
                                 {CLT_Pointers68K, reinterpret_cast<std::uintptr_t>(timerPointers68K)},
                                 {TAG_DONE, 0}};
        static const struct Resident named = {0, nullptr, nullptr, 0, 40, NT_DEVICE, 0, "timer.device", "timer 40.1 (host)\r\n", nullptr};
        base_ = host::CreateLibraryFrom(m.sys, tags, &named, 0);
        units_ = static_cast<uint8*>(host::SysAlloc(m.sys, kUnits * kUnitSize, true, host::Arena::Zone::Protected));
        if (!base_ || !units_)
            throw std::runtime_error("no memory for the 68K timer.device");
        MakeView();
        ClockStart();
    }
    ~TimerDevice() override
    {
        m_.UnlinkSystemNode(view_);
        host::SysFree(m_.sys, units_);
        host::FreeLibraryMemory(m_.sys, base_);
    }
    const char* name() const override { return "timer.device"; }
    uint32 base68K() const override { return view_; }

    int32 Open(Task68K::State&, uint32 unit, uint32 io, uint32) override
    {
        if (unit >= kUnits)
            return IOERR68_OPENFAIL;
        PutBE32(From68K(io + IOREQUEST68_UNIT), Addr68K(units_ + unit * kUnitSize));
        return 0;
    }
    void Close(Task68K::State&, uint32) override {}

    void BeginIO(Task68K::State& t, uint32 io) override
    {
        uint8* r = From68K(io);
        r[IOREQUEST68_ERROR] = 0;
        switch (static_cast<uint16>((r[IOREQUEST68_COMMAND] << 8) | r[IOREQUEST68_COMMAND + 1])) {
        case TR68_ADDREQUEST: {
            uint64 micros = TimeAt(io + TIMEREQUEST68_TIME);
            if (UnitOf(io) == UNIT68_VBLANK) {
                constexpr uint64 tick = 1000000 / kVBlankFrequency;
                micros = (micros + tick - 1) / tick * tick;
            }
            r[NODE68_TYPE] = NT68_MESSAGE;
            r[IOREQUEST68_FLAGS] &= ~IOF68_QUICK;
            due_.Add(std::chrono::microseconds(micros), Pending{io, &t});
            return;
        }
        case TR68_GETSYSTIME:
            PutTime(io + TIMEREQUEST68_TIME, SystemMicros());
            break;
        default: // TR_SETSYSTIME among them
            r[IOREQUEST68_ERROR] = static_cast<uint8>(IOERR68_NOCMD);
            break;
        }
        if (r[IOREQUEST68_FLAGS] & IOF68_QUICK)
            return; // done in the call: no reply
        r[NODE68_TYPE] = NT68_MESSAGE;
        Reply(t, io, true);
    }

    int32 AbortIO(Task68K::State& t, uint32 io) override
    {
        if (due_.Take([io](const Pending& p) { return p.io == io; }) == 0)
            return -1;
        From68K(io)[IOREQUEST68_ERROR] = static_cast<uint8>(IOERR68_ABORTED);
        Reply(t, io, true);
        return 0;
    }

    void TaskEnds(Task68K::State& t) override
    {
        auto its = [&t](const Pending& p) { return p.owner == &t; };
        due_.Take(its);
        due_.Settle(its);
    }

private:
    struct Pending {
        uint32 io;
        Task68K::State* owner;
    };

    /* The device as 68K code sees it: its jump table (the JMPs to its stubs)
     * and a Library header of the platform's layout, named, on DeviceList. */
    /* The host made the device's 68K view with it (a Library of the
     * platform's layout, with its name, version and id): on DeviceList. */
    void MakeView()
    {
        view_ = View68K(m_.sys, base_);
        if (!view_)
            throw std::runtime_error("no 68K view of the timer.device");
        base_->lib_Revision = 1;
        host::SyncView68K(m_.sys, base_);
        m_.LinkSystemNode(EXECBASE68_DEVICELIST, view_);
    }

    uint32 UnitOf(uint32 io) const
    {
        return (ReadBE32(From68K<const uint8>(io + IOREQUEST68_UNIT)) - Addr68K(units_)) / kUnitSize;
    }

    /* To the request's reply port; onCaller: on the requesting task's thread,
     * which a bad port stops, else a misuse of its. */
    void Reply(Task68K::State& t, uint32 io, bool onCaller)
    {
        const uint32 port = ReadBE32(From68K<const uint8>(io + MESSAGE68_REPLYPORT));
        const std::string why = PutOnPort68K(m_, t, port, io, NT68_REPLYMSG);
        if (why.empty())
            return;
        if (onCaller)
            host::Refuse68KCall(m_.sys, "timer.device: " + why, port);
        else
            m_.sys.misuses().Record("timer.device could not reply: " + why);
    }

    Machine::Impl& m_;
    struct Library* base_ = nullptr;
    uint32 view_ = 0;
    uint8* units_ = nullptr;
    // The requests replied as they fall due; the reply's task cannot end
    // meanwhile (TaskEnds settles). Last: its thread ends first.
    host::DueQueue<Pending> due_;
};

} // namespace

std::unique_ptr<Device68K> MakeTimerDevice68K(Machine::Impl& m) { return std::make_unique<TimerDevice>(m); }

// ---- the device's own entries ----------------------------------------------------------

void Timer68K::BeginIO(uint32 io)
{
    if (!current)
        return;
    for (const auto& d : current->m.devices)
        if (d->base68K() == ReadBE32(From68K<const uint8>(io + IOREQUEST68_DEVICE)))
            return d->BeginIO(*current, io);
    host::Refuse68KCall(current->sys, "BeginIO: the request at " + Hex68K(io) + " is not open on timer.device", io);
}

void Timer68K::AddTime(uint32 dest, uint32 src) { PutTime(dest, TimeAt(dest) + TimeAt(src)); }

/* Wrapping below zero, as the platform's does. */
void Timer68K::SubTime(uint32 dest, uint32 src)
{
    const uint8* d = From68K<const uint8>(dest);
    const uint8* s = From68K<const uint8>(src);
    uint32 secs = ReadBE32(d + TIMEVAL68_SECS) - ReadBE32(s + TIMEVAL68_SECS);
    int64 micro = int64(ReadBE32(d + TIMEVAL68_MICRO)) - ReadBE32(s + TIMEVAL68_MICRO);
    if (micro < 0) {
        micro += 1000000;
        --secs;
    }
    PutBE32(From68K(dest + TIMEVAL68_SECS), secs);
    PutBE32(From68K(dest + TIMEVAL68_MICRO), static_cast<uint32>(micro));
}

int32 Timer68K::CmpTime(uint32 dest, uint32 src)
{
    const uint64 a = TimeAt(dest), b = TimeAt(src);
    return a == b ? 0 : a < b ? 1 : -1;
}

uint32 Timer68K::ReadEClock(uint32 dest)
{
    const auto ns = static_cast<unsigned __int128>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - ClockStart()).count());
    const auto ticks = static_cast<uint64>(ns * kEClockFrequency / 1000000000u);
    PutBE32(From68K(dest + ECLOCKVAL68_HI), static_cast<uint32>(ticks >> 32));
    PutBE32(From68K(dest + ECLOCKVAL68_LO), static_cast<uint32>(ticks));
    return kEClockFrequency;
}

void Timer68K::GetSysTime(uint32 dest) { PutTime(dest, SystemMicros()); }

} // namespace emul
