/* timer.device for native programs: a request answered on its port once its
 * time has passed, beside the task's other signals; aborted at once; the
 * system time; and the misuses the platform would punish, recorded. */
#include "SystemFixture.h"

#include <devices/timer.h>

#include <chrono>
#include <ctime>

namespace {

struct TimerTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        port = IExec->CreateMsgPort();
        ASSERT_TRUE(port);
        tr = reinterpret_cast<struct TimeRequest*>(IExec->CreateIORequest(port, sizeof(struct TimeRequest)));
        ASSERT_TRUE(tr);
        ASSERT_EQ(IExec->OpenDevice(TIMERNAME, UNIT_MICROHZ, &tr->Request, 0), 0);
    }
    void TearDown() override
    {
        if (tr) {
            IExec->CloseDevice(&tr->Request);
            IExec->DeleteIORequest(&tr->Request);
        }
        if (port)
            IExec->DeleteMsgPort(port);
        SystemTest::TearDown();
    }
    void Ask(uint32 micros)
    {
        tr->Request.io_Command = TR_ADDREQUEST;
        tr->Time.Seconds = micros / 1000000;
        tr->Time.Microseconds = micros % 1000000;
    }
    uint32 PortBit() const { return 1UL << port->mp_SigBit; }

    struct MsgPort* port = nullptr;
    struct TimeRequest* tr = nullptr;
};

/* SendIO comes back at once; the answer comes to the port, signalling it,
 * once the time has passed; WaitIO takes it off the port. DoIO waits. */
TEST_F(TimerTest, ARequestIsAnsweredOnItsPortOnceItsTimeHasPassed)
{
    using Clock = std::chrono::steady_clock;
    Ask(50000);
    const auto t0 = Clock::now();
    IExec->SendIO(&tr->Request);
    EXPECT_EQ(IExec->CheckIO(&tr->Request), nullptr) << "not answered yet";
    // A signal of the task's own beside the port's: the port's wakes it.
    const int8 other = IExec->AllocSignal(-1);
    ASSERT_GE(other, 0);
    const uint32 got = IExec->Wait(PortBit() | (1UL << other));
    EXPECT_EQ(got, PortBit());
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(50));
    EXPECT_EQ(IExec->CheckIO(&tr->Request), &tr->Request);
    EXPECT_EQ(IExec->WaitIO(&tr->Request), 0);
    EXPECT_EQ(IExec->GetMsg(port), nullptr) << "WaitIO took the answer off the port";
    IExec->FreeSignal(other);

    Ask(30000);
    const auto t1 = Clock::now();
    EXPECT_EQ(IExec->DoIO(&tr->Request), 0);
    EXPECT_GE(Clock::now() - t1, std::chrono::milliseconds(30));
    EXPECT_EQ(IExec->GetMsg(port), nullptr);
    EXPECT_EQ(IExec->SetSignal(0, 0) & PortBit(), 0u) << "DoIO leaves no signal";

    // An answer the program took itself (GetMsg): WaitIO does not take it twice.
    Ask(1000);
    IExec->SendIO(&tr->Request);
    ASSERT_EQ(IExec->WaitPort(port), &tr->Request.io_Message);
    ASSERT_EQ(IExec->GetMsg(port), &tr->Request.io_Message);
    struct Message mine {};
    IExec->PutMsg(port, &mine); // came after: the port's list is no longer the answer's
    EXPECT_EQ(IExec->WaitIO(&tr->Request), 0);
    EXPECT_EQ(IExec->GetMsg(port), &mine) << "the message that came after is still there";
    EXPECT_TRUE(IsListEmpty(&port->mp_MsgList));
}

/* A request aborted is answered at once, with IOERR_ABORTED; one that is not
 * waiting cannot be. */
TEST_F(TimerTest, AnAbortedRequestIsAnsweredAtOnce)
{
    Ask(60u * 1000000);
    IExec->SendIO(&tr->Request);
    EXPECT_EQ(IExec->AbortIO(&tr->Request), 0);
    EXPECT_EQ(IExec->CheckIO(&tr->Request), &tr->Request) << "answered within the abort";
    EXPECT_EQ(IExec->WaitIO(&tr->Request), IOERR_ABORTED);
    EXPECT_EQ(IExec->AbortIO(&tr->Request), -1);
}

/* UNIT_VBLANK counts in whole vertical blanks (1/50 s); a request too short
 * to hold its time is refused. */
TEST_F(TimerTest, VBlankRoundsUpToABlankAndAShortRequestIsRefused)
{
    auto* vb = reinterpret_cast<struct TimeRequest*>(IExec->CreateIORequest(port, sizeof(struct TimeRequest)));
    ASSERT_TRUE(vb);
    ASSERT_EQ(IExec->OpenDevice(TIMERNAME, UNIT_VBLANK, &vb->Request, 0), 0);
    vb->Request.io_Command = TR_ADDREQUEST;
    vb->Time = {0, 1};
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(IExec->DoIO(&vb->Request), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
    IExec->CloseDevice(&vb->Request);
    IExec->DeleteIORequest(&vb->Request);

    struct IORequest* bare = IExec->CreateIORequest(port, sizeof(struct IORequest));
    ASSERT_TRUE(bare);
    ASSERT_EQ(IExec->OpenDevice(TIMERNAME, UNIT_MICROHZ, bare, 0), 0);
    for (uint16 command : {TR_ADDREQUEST, TR_GETSYSTIME}) {
        bare->io_Command = command;
        EXPECT_EQ(IExec->DoIO(bare), IOERR_BADLENGTH) << command;
    }
    IExec->CloseDevice(bare);
    IExec->DeleteIORequest(bare);
}

TEST_F(TimerTest, TheSystemTimeCountsFrom1978AndCannotBeSet)
{
    tr->Request.io_Command = TR_GETSYSTIME;
    ASSERT_EQ(IExec->DoIO(&tr->Request), 0);
    const long since1970 = static_cast<long>(std::time(nullptr));
    EXPECT_NEAR(static_cast<long>(tr->Time.Seconds) + 2922L * 86400, since1970, 5);
    EXPECT_LT(tr->Time.Microseconds, 1000000u);
    tr->Request.io_Command = TR_SETSYSTIME;
    EXPECT_EQ(IExec->DoIO(&tr->Request), IOERR_NOCMD);
}

/* What opens: timer.device's two units; nothing else. Each open is counted
 * until its close. */
TEST_F(TimerTest, OnlyTimerDevicesUnitsOpen)
{
    struct {
        const char* name;
        uint32 unit;
        int8 error;
    } const cases[] = {
        {TIMERNAME, UNIT_VBLANK, 0},
        {TIMERNAME, 2, IOERR_OPENFAIL},
        {"serial.device", 0, IOERR_OPENFAIL},
        {nullptr, 0, IOERR_OPENFAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "no name");
        auto* other = reinterpret_cast<struct TimeRequest*>(IExec->CreateIORequest(port, sizeof(struct TimeRequest)));
        ASSERT_TRUE(other);
        const long opens = sys->counts().Get("timer.device opens");
        EXPECT_EQ(IExec->OpenDevice(c.name, c.unit, &other->Request, 0), c.error);
        EXPECT_EQ(other->Request.io_Error, c.error);
        EXPECT_EQ(sys->counts().Get("timer.device opens") - opens, c.error == 0 ? 1 : 0);
        if (c.error == 0) {
            EXPECT_TRUE(other->Request.io_Device);
            IExec->CloseDevice(&other->Request);
            EXPECT_EQ(other->Request.io_Device, nullptr);
        }
        EXPECT_EQ(sys->counts().Get("timer.device opens"), opens);
        IExec->DeleteIORequest(&other->Request);
    }
    EXPECT_EQ(IExec->CreateIORequest(port, sizeof(struct IORequest) - 1), nullptr) << "too small for a request";
    EXPECT_EQ(IExec->CreateIORequest(nullptr, sizeof(struct TimeRequest)), nullptr);
}

/* What the platform would punish is recorded, and the host goes on: a
 * request sent twice, one used without being open, one closed and one
 * deleted while it waits (taken back: no answer comes after), the latter
 * while still open (closed: the counts come back). */
TEST_F(TimerTest, MisusesOfARequestAreRecorded)
{
    struct Case {
        const char* what;
        std::function<void()> misuse;
        const char* recorded;
    };
    const std::vector<Case> cases = {
        {"sent twice", [&] {
             Ask(60u * 1000000);
             IExec->SendIO(&tr->Request);
             IExec->SendIO(&tr->Request);
             IExec->AbortIO(&tr->Request);
             IExec->WaitIO(&tr->Request);
         }, "SendIO of a request still waiting for its answer"},
        {"not open", [&] {
             auto* io = reinterpret_cast<struct TimeRequest*>(IExec->CreateIORequest(port, sizeof(struct TimeRequest)));
             io->Request.io_Command = TR_ADDREQUEST;
             IExec->SendIO(&io->Request);
             IExec->DeleteIORequest(&io->Request);
         }, "SendIO of a request that is not open on a device"},
        {"closed while it waits", [&] {
             Ask(10000);
             IExec->SendIO(&tr->Request);
             IExec->CloseDevice(&tr->Request);
             ASSERT_EQ(IExec->OpenDevice(TIMERNAME, UNIT_MICROHZ, &tr->Request, 0), 0);
         }, "timer.device: CloseDevice of a request still waiting for its time"},
        {"deleted while it waits", [&] {
             auto* io = reinterpret_cast<struct TimeRequest*>(IExec->CreateIORequest(port, sizeof(struct TimeRequest)));
             ASSERT_EQ(IExec->OpenDevice(TIMERNAME, UNIT_MICROHZ, &io->Request, 0), 0);
             io->Request.io_Command = TR_ADDREQUEST;
             io->Time = {0, 10000};
             IExec->SendIO(&io->Request);
             IExec->DeleteIORequest(&io->Request);
         }, "timer.device: DeleteIORequest of a request still waiting for its time\n"
            "timer.device: DeleteIORequest of a request still open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.misuse();
        std::string recorded;
        for (const std::string& m : sys->misuses().Take())
            recorded += (recorded.empty() ? "" : "\n") + m;
        EXPECT_EQ(recorded, c.recorded);
    }
    // Past the times of those taken back: none was answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(IExec->GetMsg(port), nullptr);
}

} // namespace
