/* Signals, Forbid/Permit and signal semaphores, between tasks of one system. */
#include "SystemFixture.h"

#include <system/host.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using host::Res;

/* A deadlock guard, not a timing check: polls until pred holds, false only when
 * a generous limit passes first. */

/* Gives another task the chance to do what it must not be able to do yet. Only a
 * faulty system makes a check after this fail; a correct one passes whatever the
 * scheduling. */
void GiveOthersAChance() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

constexpr uint32 kUserBits = 0xFFFF0000UL;

struct TaskTest : SystemTest {
    long Count(Res r) { return sys->counts().Get(r); }
    uint32 Pending() { return IExec->SetSignal(0, 0); }
    struct Task* Me() { return IExec->FindTask(nullptr); }
    bool ForbidHeld() { return sys->priv().forbid.HeldByMe(); }
    /* Semaphore fields are changed under Forbid; read them the same way. */
    template <class F> auto Forbidden(F f)
    {
        IExec->Forbid();
        auto r = f();
        IExec->Permit();
        return r;
    }
    uint32 AllocBit()
    {
        int8 b = IExec->AllocSignal(-1);
        EXPECT_GE(b, 16);
        return b >= 0 ? 1UL << b : 0;
    }
    void FreeBit(uint32 mask)
    {
        for (int b = 16; b < 32; ++b)
            if (mask & (1UL << b))
                IExec->FreeSignal(b);
    }
};

TEST_F(TaskTest, AllocSignalGivesTheHighestFreeUserBitUntilAllSixteenAreTaken)
{
    long base = Count(Res::Signals);
    std::vector<int> taken;
    for (int i = 0; i < 16; ++i) {
        int8 b = IExec->AllocSignal(-1);
        EXPECT_EQ(b, 31 - i);
        taken.push_back(b);
    }
    EXPECT_EQ(Count(Res::Signals) - base, 16);
    EXPECT_EQ(Me()->tc_SigAlloc, 0xFFFFFFFFUL);
    EXPECT_EQ(IExec->AllocSignal(-1), -1) << "the system's bits 0-15 are never handed out";
    // Freeing one of the system's bits does not make it available either.
    IExec->FreeSignal(SIGB_SINGLE);
    EXPECT_EQ(IExec->AllocSignal(-1), -1);
    EXPECT_EQ(Count(Res::Signals) - base, 16);

    // A bit freed in the middle is the next one handed out.
    IExec->FreeSignal(20);
    EXPECT_EQ(Count(Res::Signals) - base, 15);
    EXPECT_EQ(IExec->AllocSignal(-1), 20);
    for (int b : taken)
        IExec->FreeSignal(b);
    EXPECT_EQ(Count(Res::Signals), base);
    EXPECT_EQ(Me()->tc_SigAlloc, SYS_SIGALLOC);
}

TEST_F(TaskTest, AllocSignalOfAGivenBitTakesItOnlyWhenFree)
{
    long base = Count(Res::Signals);
    struct Case {
        int32 ask;
        int8 expect;
    } cases[] = {
        {0, -1}, {SIGB_SINGLE, -1}, {SIGBREAKB_CTRL_C, -1}, {15, -1}, // the system's
        {24, 24}, {24, -1},                                             // already taken
        {16, 16}, {31, 31},
        {32, -1}, {-2, -1}, {100, -1},                                  // no such bit
    };
    for (const Case& c : cases)
        EXPECT_EQ(IExec->AllocSignal(c.ask), c.expect) << "AllocSignal(" << c.ask << ")";
    EXPECT_EQ(Count(Res::Signals) - base, 3);
    EXPECT_EQ(IExec->AllocSignal(-1), 30) << "the highest bit still free";

    // FreeSignal(-1) and freeing a free bit are harmless; freeing twice counts once.
    IExec->FreeSignal(-1);
    IExec->FreeSignal(17);
    IExec->FreeSignal(24);
    IExec->FreeSignal(24);
    EXPECT_EQ(Count(Res::Signals) - base, 3);
    EXPECT_EQ(IExec->AllocSignal(24), 24);

    // A bit starts clear when it is allocated, whatever it had received before.
    IExec->Signal(Me(), 1UL << 24);
    IExec->FreeSignal(24);
    EXPECT_EQ(IExec->AllocSignal(24), 24);
    EXPECT_EQ(Pending() & (1UL << 24), 0u);

    for (int b : {16, 24, 30, 31})
        IExec->FreeSignal(b);
    EXPECT_EQ(Count(Res::Signals), base);
}

TEST_F(TaskTest, EachTaskHasItsOwnSignalBits)
{
    uint32 mine = AllocBit();
    int8 theirs = -2;
    long during = 0;
    auto t = sys->StartTask("other", [&] {
        theirs = IExec->AllocSignal(-1);
        during = Count(Res::Signals);
        IExec->FreeSignal(theirs);
    });
    t->Join();
    EXPECT_EQ(theirs, 31) << "the other task's bit 31 is free although ours is taken";
    EXPECT_EQ(mine, 1UL << 31);
    EXPECT_EQ(during, Count(Res::Signals) + 1) << "the count is over all tasks";
    FreeBit(mine);
}

TEST_F(TaskTest, WaitReturnsOnlyTheWaitedBitsAndClearsOnlyThose)
{
    uint32 a = AllocBit(), b = AllocBit(), c = AllocBit();
    IExec->Signal(Me(), a | b);
    EXPECT_EQ(IExec->Wait(a | c), a);
    EXPECT_EQ(Pending() & (a | b | c), b);
    EXPECT_EQ(IExec->Wait(b | c), b);
    EXPECT_EQ(Pending() & (a | b | c), 0u);
    EXPECT_EQ(IExec->Wait(0), 0u) << "nothing to wait for returns at once";
    FreeBit(a | b | c);
}

TEST_F(TaskTest, SignalWakesAWaitingTaskAndBitsSentBeforeTheWaitAreKept)
{
    struct Task* me = Me();
    uint32 ready = AllocBit();
    std::atomic<uint32> go{0}, data{0};
    uint32 gotGo = 0, gotData = 0, leftOver = 0;
    auto t = sys->StartTask("waiter", [&] {
        uint32 g = 1UL << IExec->AllocSignal(-1), d = 1UL << IExec->AllocSignal(-1);
        go = g;
        data = d;
        IExec->Signal(me, ready);
        gotGo = IExec->Wait(g);
        gotData = IExec->Wait(d); // sent before go: must be waiting already
        leftOver = IExec->SetSignal(0, 0) & (g | d | SIGBREAKF_CTRL_F);
        IExec->SetSignal(0, SIGBREAKF_CTRL_F);
        FreeBit(g | d);
    });
    EXPECT_EQ(IExec->Wait(ready), ready);
    // data first, then go together with a bit the task does not wait for
    IExec->Signal(t->task(), data);
    IExec->Signal(t->task(), go | SIGBREAKF_CTRL_F);
    t->Join();
    EXPECT_EQ(gotGo, go.load());
    EXPECT_EQ(gotData, data.load());
    EXPECT_EQ(leftOver, SIGBREAKF_CTRL_F) << "a bit not waited for stays pending";
    FreeBit(ready);
}

TEST_F(TaskTest, SetSignalReturnsTheOldBitsAndChangesOnlyTheMasked)
{
    uint32 bits = AllocBit() | AllocBit() | AllocBit(); // 31, 30, 29
    const uint32 b31 = 1UL << 31, b30 = 1UL << 30, b29 = 1UL << 29;
    struct Case {
        uint32 start, set, mask, after;
    } cases[] = {
        {0, b31, b31, b31},             // set one
        {b31 | b30, 0, b30, b31},       // clear one
        {b31, b29, 0, b31},             // mask 0 only reads
        {b31 | b30, b29, bits, b29},    // replace all
        {b30, b31 | b29, b31, b31 | b30}, // new bits outside the mask are ignored
    };
    for (const Case& c : cases) {
        IExec->SetSignal(c.start, kUserBits);
        EXPECT_EQ(IExec->SetSignal(c.set, c.mask) & kUserBits, c.start);
        EXPECT_EQ(Pending() & kUserBits, c.after);
    }
    IExec->SetSignal(0, kUserBits);
    FreeBit(bits);
}

TEST_F(TaskTest, FindTaskOfNullIsTheCallersOwnTask)
{
    struct Task* me = Me();
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(Me(), me);
    EXPECT_EQ(IExec->FindTask("test"), me);
    EXPECT_EQ(IExec->FindTask("no such task"), nullptr);

    struct Task* seen[2] = {};
    auto a = sys->StartTask("a", [&] { seen[0] = IExec->FindTask(nullptr); });
    auto b = sys->StartTask("b", [&] { seen[1] = IExec->FindTask(nullptr); });
    a->Join();
    b->Join();
    EXPECT_EQ(seen[0], a->task());
    EXPECT_EQ(seen[1], b->task());
    EXPECT_NE(seen[0], me);
    EXPECT_NE(seen[0], seen[1]);
}

TEST_F(TaskTest, SignalToSomethingThatIsNotATaskDoesNothing)
{
    struct Task fake {};
    IExec->Signal(&fake, kUserBits);
    EXPECT_EQ(fake.tc_SigRecvd, 0u);
    IExec->Signal(nullptr, kUserBits);

    // A task that has ended: its record is gone, the pointer must not be used.
    auto t = sys->StartTask("gone", [] {});
    t->Join();
    IExec->Signal(t->task(), kUserBits);
    EXPECT_EQ(Pending() & kUserBits, 0u);
}

TEST_F(TaskTest, SignalRacingTheEndOfATaskIsHarmless)
{
    // A sender may still hold the pointer of a task that is ending; Signal then
    // either reaches it or does nothing, never touches a freed task.
    std::atomic<struct Task*> target{nullptr};
    std::atomic<bool> stop{false};
    auto sender = sys->StartTask("sender", [&] {
        while (!stop)
            if (struct Task* t = target.load())
                IExec->Signal(t, SIGBREAKF_CTRL_C);
    });
    for (int round = 0; round < 200; ++round) {
        auto t = sys->StartTask("short", [] {});
        target = t->task();
        std::this_thread::yield();
        t->Join();
    }
    stop = true;
    sender->Join();
}

TEST_F(TaskTest, ForbidNestsUntilTheLastPermit)
{
    IExec->Permit(); // without a Forbid: nothing to undo, and the caller's fault
    EXPECT_FALSE(ForbidHeld());
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{"exec.library: Permit without a Forbid"});

    IExec->Forbid();
    IExec->Forbid();
    IExec->Permit();
    EXPECT_TRUE(ForbidHeld());
    std::atomic<bool> released{false};
    bool sawReleased = false;
    auto t = sys->StartTask("other", [&] {
        IExec->Forbid();
        sawReleased = released;
        IExec->Permit();
    });
    GiveOthersAChance();
    released = true;
    IExec->Permit();
    EXPECT_FALSE(ForbidHeld());
    t->Join();
    EXPECT_TRUE(sawReleased) << "the other task got in before the outermost Permit";
}

TEST_F(TaskTest, WaitInsideForbidLetsAnotherTaskForbidAndTakesItBackAfter)
{
    struct Task* me = Me();
    uint32 bit = AllocBit();
    std::atomic<bool> mainWoke{false}, mainDone{false};
    bool otherGotIn = false, secondAfterMain = false;
    IExec->Forbid();
    IExec->Forbid();
    auto t = sys->StartTask("other", [&] {
        IExec->Forbid(); // would deadlock if Wait kept the lock
        otherGotIn = true;
        IExec->Signal(me, bit);
        IExec->Permit();
        // Once the main task is back from its Wait, it holds the Forbid again.
        EXPECT_TRUE(WaitUntil([&] { return mainWoke.load(); }));
        IExec->Forbid();
        secondAfterMain = mainDone;
        IExec->Permit();
    });
    EXPECT_EQ(IExec->Wait(bit), bit);
    mainWoke = true;
    EXPECT_TRUE(otherGotIn);
    EXPECT_TRUE(ForbidHeld()) << "Wait gives the Forbid back";
    GiveOthersAChance();
    mainDone = true;
    IExec->Permit();
    EXPECT_TRUE(ForbidHeld()) << "at the depth it had";
    IExec->Permit();
    EXPECT_FALSE(ForbidHeld());
    t->Join();
    EXPECT_TRUE(secondAfterMain);
    FreeBit(bit);
}

struct SemaphoreTest : TaskTest {
    void SetUp() override
    {
        TaskTest::SetUp();
        IExec->InitSemaphore(&sem);
    }
    struct Task* Owner() { return Forbidden([&] { return sem.ss_Owner; }); }
    int Nest() { return Forbidden([&] { return sem.ss_NestCount; }); }
    int Queued() { return Forbidden([&] { return sem.ss_QueueCount; }); }
    bool QueueReaches(int n) { return WaitUntil([&] { return Queued() == n; }); }
    struct SignalSemaphore sem {};
};

TEST_F(SemaphoreTest, NestsForItsHolderAndBlocksOthersUntilTheLastRelease)
{
    struct Task* me = Me();
    IExec->ObtainSemaphore(&sem);
    IExec->ObtainSemaphore(&sem);
    EXPECT_EQ(IExec->AttemptSemaphore(&sem), 1u) << "the holder may attempt too";
    EXPECT_EQ(Nest(), 3);
    std::atomic<bool> got{false};
    struct Task* ownerSeen = nullptr;
    auto t = sys->StartTask("other", [&] {
        IExec->ObtainSemaphore(&sem);
        got = true;
        ownerSeen = sem.ss_Owner;
        IExec->ReleaseSemaphore(&sem);
    });
    EXPECT_TRUE(QueueReaches(1));
    IExec->ReleaseSemaphore(&sem);
    IExec->ReleaseSemaphore(&sem);
    EXPECT_EQ(Owner(), me);
    EXPECT_EQ(Nest(), 1);
    EXPECT_FALSE(got);
    IExec->ReleaseSemaphore(&sem);
    t->Join();
    EXPECT_TRUE(got);
    EXPECT_EQ(ownerSeen, t->task());
    EXPECT_EQ(Owner(), nullptr);
    EXPECT_EQ(Nest(), 0);
    EXPECT_EQ(Queued(), 0);
}

/* A program's own looks for its signals are counted, its Wait calls and its
 * SetSignal polls each, and a wait for a semaphore is neither: it is how the
 * desktop tells a program that polls from one that waits. */
TEST_F(SemaphoreTest, TheProgramsWaitsAndPollsAreCountedAndASemaphoresWaitIsNeither)
{
    IExec->ObtainSemaphore(&sem);
    std::atomic<bool> queued{false}, polled{false};
    auto t = sys->StartTask("looker", [&] {
        IExec->ObtainSemaphore(&sem); // waits: held by the test
        IExec->ReleaseSemaphore(&sem);
        queued = true;
        for (int i = 0; i < 3; ++i)
            IExec->SetSignal(0, SIGBREAKF_CTRL_C);
        polled = true;
        IExec->Wait(SIGBREAKF_CTRL_C);
        IExec->Wait(SIGBREAKF_CTRL_C);
    });
    EXPECT_TRUE(QueueReaches(1));
    const host::System::Looks before = sys->LooksOf(t->task());
    EXPECT_EQ(before.waits, 0);
    EXPECT_EQ(before.polls, 0);
    IExec->ReleaseSemaphore(&sem);
    EXPECT_TRUE(WaitUntil([&] { return polled.load(); }));
    EXPECT_TRUE(queued);
    EXPECT_EQ(sys->LooksOf(t->task()).waits, 0) << "the semaphore's wait counted as the program's";
    EXPECT_EQ(sys->LooksOf(t->task()).polls, 3);
    IExec->Signal(t->task(), SIGBREAKF_CTRL_C);
    EXPECT_TRUE(WaitUntil([&] { return sys->LooksOf(t->task()).waits == 1; }));
    IExec->Signal(t->task(), SIGBREAKF_CTRL_C);
    t->Join();
    EXPECT_EQ(sys->LooksOf(t->task()).waits, -1) << "no live task";
}

TEST_F(SemaphoreTest, AttemptFailsWhileAnotherTaskHoldsIt)
{
    struct Task* me = Me();
    uint32 ready = AllocBit();
    std::atomic<uint32> go{0};
    auto t = sys->StartTask("holder", [&] {
        uint32 g = 1UL << IExec->AllocSignal(-1);
        go = g;
        IExec->ObtainSemaphore(&sem);
        IExec->Signal(me, ready);
        IExec->Wait(g);
        IExec->ReleaseSemaphore(&sem);
        FreeBit(g);
    });
    IExec->Wait(ready);
    EXPECT_EQ(IExec->AttemptSemaphore(&sem), 0u);
    EXPECT_EQ(Queued(), 0) << "a failed attempt does not queue";
    EXPECT_EQ(Owner(), t->task());
    IExec->Signal(t->task(), go);
    t->Join();
    EXPECT_EQ(IExec->AttemptSemaphore(&sem), 1u);
    EXPECT_EQ(Owner(), me);
    IExec->ReleaseSemaphore(&sem);
    FreeBit(ready);
}

TEST_F(SemaphoreTest, WaitersGetItInTheOrderTheyAsked)
{
    IExec->ObtainSemaphore(&sem);
    std::vector<int> order; // written only by the holder of sem
    std::vector<std::unique_ptr<host::System::TaskThread>> tasks;
    for (int i = 0; i < 4; ++i) {
        tasks.push_back(sys->StartTask("waiter" + std::to_string(i), [&, i] {
            IExec->ObtainSemaphore(&sem);
            order.push_back(i);
            IExec->ReleaseSemaphore(&sem);
        }));
        EXPECT_TRUE(QueueReaches(i + 1));
    }
    IExec->ReleaseSemaphore(&sem);
    for (auto& t : tasks)
        t->Join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Owner(), nullptr);
}

TEST_F(SemaphoreTest, ReleaseByATaskThatDoesNotHoldItChangesNothingAndIsTold)
{
    struct Task* me = Me();
    IExec->ObtainSemaphore(&sem);
    std::atomic<bool> waiterGot{false};
    auto waiter = sys->StartTask("waiter", [&] {
        IExec->ObtainSemaphore(&sem);
        waiterGot = true;
        IExec->ReleaseSemaphore(&sem);
    });
    EXPECT_TRUE(QueueReaches(1));
    auto stranger = sys->StartTask("stranger", [&] {
        IExec->ReleaseSemaphore(&sem);
        IExec->ReleaseSemaphore(&sem);
    });
    stranger->Join();
    EXPECT_EQ(Owner(), me);
    EXPECT_EQ(Nest(), 1);
    EXPECT_EQ(Queued(), 1) << "the waiter was not handed it";
    EXPECT_FALSE(waiterGot);
    IExec->ReleaseSemaphore(&sem);
    waiter->Join();
    EXPECT_TRUE(waiterGot);

    // Releasing a free semaphore leaves it free, with no negative nest.
    IExec->ReleaseSemaphore(&sem);
    EXPECT_EQ(Owner(), nullptr);
    EXPECT_EQ(Nest(), 0);
    EXPECT_EQ(IExec->AttemptSemaphore(&sem), 1u);
    EXPECT_EQ(Nest(), 1);
    IExec->ReleaseSemaphore(&sem);
    // Each of the three is the caller's fault, which the platform punishes.
    EXPECT_EQ(sys->misuses().Take(),
              std::vector<std::string>(3, "exec.library: ReleaseSemaphore by a task that does not hold it"));
}

} // namespace
