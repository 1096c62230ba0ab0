/* Message ports: creation and its failures, delivery and signalling, reply,
 * WaitPort, and the public port list. */
#include "SystemFixture.h"

#include <system/Arena.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using host::Res;

// The helpers read state without changing it. Tests take counts first and compare differences, and
// they clear a port's signal bit before checking who gets signalled next.
struct PortTest : SystemTest {
    long Count(Res r) { return sys->counts().Get(r); }
    // With a mask of 0 SetSignal changes nothing and just returns the pending bits of the calling
    // task.
    uint32 Pending() { return IExec->SetSignal(0, 0); }
    // The result depends on the caller: inside a StartTask body it is the new task, so a test that
    // needs its own task there saves the pointer first.
    struct Task* Me() { return IExec->FindTask(nullptr); }
    // Computed from the port's present mp_SigBit, so the mask follows when a test changes that
    // field; bit 31 gives 0x80000000.
    static uint32 BitOf(const struct MsgPort* p) { return 1UL << p->mp_SigBit; }
};

TEST_F(PortTest, CreateMsgPortTakesASignalOfTheCallingTaskAndDeleteFreesIt)
{
    long sigs = Count(Res::Signals), ports = Count(Res::Ports);
    struct MsgPort* port = IExec->CreateMsgPort();
    ASSERT_NE(port, nullptr);
    // Bits 16 to 31 are the ones a task can allocate; the lower sixteen belong to the system.
    EXPECT_GE(port->mp_SigBit, 16);
    EXPECT_LE(port->mp_SigBit, 31);
    EXPECT_TRUE(Me()->tc_SigAlloc & BitOf(port));
    EXPECT_EQ(port->mp_SigTask, Me());
    EXPECT_EQ(port->mp_Node.ln_Type, NT_MSGPORT);
    EXPECT_EQ(port->mp_Flags & PF_ACTION, PA_SIGNAL);
    EXPECT_TRUE(IsListEmpty(&port->mp_MsgList));
    EXPECT_TRUE(sys->arena().Contains(port));
    EXPECT_EQ(Count(Res::Signals) - sigs, 1);
    EXPECT_EQ(Count(Res::Ports) - ports, 1);

    // Kept in a local because the port must not be read once it is deleted.
    int bit = port->mp_SigBit;
    IExec->DeleteMsgPort(port);
    EXPECT_EQ(Count(Res::Signals), sigs);
    EXPECT_EQ(Count(Res::Ports), ports);
    EXPECT_FALSE(Me()->tc_SigAlloc & (1UL << bit));
    // Asking for one given bit succeeds only when that bit is free, so this proves that the delete
    // released it.
    EXPECT_EQ(IExec->AllocSignal(bit), bit);
    IExec->FreeSignal(bit);

    // Not a port of this system, or none: nothing happens.
    IExec->DeleteMsgPort(nullptr);
    struct MsgPort fake {};
    IExec->DeleteMsgPort(&fake);
    EXPECT_EQ(Count(Res::Ports), ports);
}

TEST_F(PortTest, APortCreatedByAnotherTaskSignalsThatTask)
{
    // The port is gone before the task ends, so what the test needs is copied into these locals
    // and checked after Join.
    struct Task* owner = nullptr;
    bool bitIsTheirs = false;
    auto t = sys->StartTask("owner", [&] {
        struct MsgPort* p = IExec->CreateMsgPort();
        // A failed ASSERT leaves just this lambda; owner then stays null and the comparison after
        // Join fails as well.
        ASSERT_NE(p, nullptr);
        owner = p->mp_SigTask;
        bitIsTheirs = IExec->FindTask(nullptr)->tc_SigAlloc & BitOf(p);
        IExec->DeleteMsgPort(p);
    });
    t->Join();
    EXPECT_EQ(owner, t->task());
    EXPECT_TRUE(bitIsTheirs);
}

TEST_F(PortTest, CreateMsgPortFailsCleanly)
{
    // arrange sets up one reason to fail and undo takes it away, so that the same call can succeed
    // afterwards.
    struct Case {
        const char* why;
        std::function<void()> arrange, undo;
    };
    // Shared by the arrange and undo of the first case, which capture it by reference.
    std::vector<int8> held;
    Case cases[] = {
        {"no free signal",
         [&] {
             // Takes bits until AllocSignal gives -1, and remembers each so that undo frees
             // exactly those.
             for (int8 b; (b = IExec->AllocSignal(-1)) >= 0;)
                 held.push_back(b);
         },
         [&] {
             for (int8 b : held)
                 IExec->FreeSignal(b);
             held.clear();
         }},
        {"CreateMsgPort fault", [&] { sys->faults().FailNth("CreateMsgPort", 1); }, [] {}},
        {"AllocSignal fault", [&] { sys->faults().FailNth("AllocSignal", 1); }, [] {}},
        {"AllocVec fault", [&] { sys->faults().FailNth("AllocVec", 1); }, [] {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.arrange();
        // Taken after arrange, because the first case itself allocates signals and these must not
        // look like a leak.
        host::Snapshot before = sys->counts().Take();
        uint32 allocBefore = Me()->tc_SigAlloc;
        // Creating a port needs both a signal and memory; whichever was obtained before the
        // failure has to be given back.
        EXPECT_EQ(IExec->CreateMsgPort(), nullptr);
        EXPECT_EQ(sys->counts().Take(), before) << "the failure leaked something";
        EXPECT_EQ(Me()->tc_SigAlloc, allocBefore) << "a signal bit was kept";
        c.undo();
        struct MsgPort* p = IExec->CreateMsgPort();
        EXPECT_NE(p, nullptr) << "only one call fails";
        IExec->DeleteMsgPort(p);
    }
}

TEST_F(PortTest, PutMsgSignalsTheTaskAndBitThePortHasAtThatMoment)
{
    struct Task* me = Me();
    struct MsgPort* port = IExec->CreateMsgPort();
    ASSERT_NE(port, nullptr);
    const uint8 ownBit = port->mp_SigBit;
    // A separate bit for the other task's "ready", so that it cannot be mistaken for a signal from
    // the port.
    const int8 readyBit = IExec->AllocSignal(-1);
    std::atomic<int> theirBit{-1};
    std::atomic<bool> woke{false};
    uint32 got = 0;
    auto t = sys->StartTask("new owner", [&] {
        // Hold the old bit number here too, so that the new bit differs and a
        // put that used the old one could not pass for it.
        int8 held = IExec->AllocSignal(ownBit);
        int8 b = IExec->AllocSignal(-1);
        // Stored before the Signal, so the main task finds the number set when its Wait returns.
        theirBit = b;
        IExec->Signal(me, 1UL << readyBit);
        got = IExec->Wait((1UL << b) | SIGBREAKF_CTRL_C); // CTRL-C: the guard below
        woke = true;
        IExec->FreeSignal(b);
        IExec->FreeSignal(held);
    });
    IExec->Wait(1UL << readyBit);
    const int newBit = theirBit;
    ASSERT_NE(newBit, ownBit);

    struct Message first {}, second {};
    // Clears the port's bit, so that finding it set later can come only from the first put.
    IExec->SetSignal(0, BitOf(port));
    // Task and bit have to change together. Under Forbid, no other task that takes Forbid can come
    // between the two writes and see the new task with the old bit.
    IExec->Forbid();
    IExec->PutMsg(port, &first);
    port->mp_SigTask = t->task();
    port->mp_SigBit = static_cast<uint8>(newBit);
    IExec->PutMsg(port, &second);
    IExec->Permit();
    EXPECT_EQ(Pending() & (1UL << ownBit), 1UL << ownBit) << "the first put signals the creator";

    // If the wake-up never comes, CTRL-C ends the other task's Wait; otherwise the Join below
    // would hang instead of reporting a failure.
    if (!WaitUntil([&] { return woke.load(); })) {
        ADD_FAILURE() << "the second put did not wake the port's new task";
        IExec->Signal(t->task(), SIGBREAKF_CTRL_C);
    }
    t->Join();
    // Compares the whole result of Wait, so a wake-up through CTRL-C fails here too.
    EXPECT_EQ(got, 1UL << newBit);
    // Changing the signalled task does not move the queue: both messages are on the same port, in
    // the order they were put.
    EXPECT_EQ(IExec->GetMsg(port), &first);
    EXPECT_EQ(IExec->GetMsg(port), &second);

    // DeleteMsgPort frees the port's signal bit, so the creator's task and bit go back first and
    // the bit freed is the one CreateMsgPort took.
    port->mp_SigTask = me;
    port->mp_SigBit = ownBit;
    IExec->SetSignal(0, BitOf(port));
    IExec->FreeSignal(readyBit);
    IExec->DeleteMsgPort(port);
}

TEST_F(PortTest, GetMsgIsFirstInFirstOutAndNullWhenEmpty)
{
    struct MsgPort* port = IExec->CreateMsgPort();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(IExec->GetMsg(port), nullptr);
    struct Message m[4] {};
    IExec->PutMsg(port, &m[0]);
    IExec->PutMsg(port, &m[1]);
    EXPECT_EQ(m[0].mn_Node.ln_Type, NT_MESSAGE);
    EXPECT_EQ(IExec->GetMsg(port), &m[0]);
    // m[1] is still queued when these two arrive, so the order is also checked across a partly
    // emptied queue.
    IExec->PutMsg(port, &m[2]);
    IExec->PutMsg(port, &m[3]);
    EXPECT_EQ(IExec->GetMsg(port), &m[1]);
    EXPECT_EQ(IExec->GetMsg(port), &m[2]);
    EXPECT_EQ(IExec->GetMsg(port), &m[3]);
    EXPECT_EQ(IExec->GetMsg(port), nullptr);
    EXPECT_TRUE(IsListEmpty(&port->mp_MsgList));

    EXPECT_EQ(IExec->GetMsg(nullptr), nullptr);
    IExec->PutMsg(port, nullptr);
    EXPECT_EQ(IExec->GetMsg(port), nullptr);
    // GetMsg removes messages but not the signal, so the bit set by the puts is cleared by hand
    // before it returns to the free ones.
    IExec->SetSignal(0, BitOf(port));
    IExec->DeleteMsgPort(port);
}

TEST_F(PortTest, ReplyMsgSendsTheMessageBackMarkedReplied)
{
    struct MsgPort* port = IExec->CreateMsgPort();
    struct MsgPort* reply = IExec->CreateMsgPort();
    ASSERT_NE(port, nullptr);
    ASSERT_NE(reply, nullptr);
    struct Message msg {};
    msg.mn_ReplyPort = reply;
    IExec->PutMsg(port, &msg);
    ASSERT_EQ(IExec->GetMsg(port), &msg);
    // The put has signalled port; with both bits cleared, what is pending below comes from
    // ReplyMsg alone.
    IExec->SetSignal(0, BitOf(port) | BitOf(reply));

    IExec->ReplyMsg(&msg);
    EXPECT_EQ(msg.mn_Node.ln_Type, NT_REPLYMSG);
    EXPECT_EQ(Pending() & BitOf(reply), BitOf(reply));
    EXPECT_EQ(IExec->GetMsg(reply), &msg);
    EXPECT_EQ(IExec->GetMsg(port), nullptr);

    // Without a reply port the message is only marked.
    struct Message lone {};
    IExec->PutMsg(port, &lone);
    ASSERT_EQ(IExec->GetMsg(port), &lone);
    IExec->SetSignal(0, BitOf(port) | BitOf(reply));
    IExec->ReplyMsg(&lone);
    EXPECT_EQ(lone.mn_Node.ln_Type, NT_REPLYMSG);
    EXPECT_EQ(IExec->GetMsg(port), nullptr);
    EXPECT_EQ(IExec->GetMsg(reply), nullptr);
    EXPECT_EQ(Pending() & (BitOf(port) | BitOf(reply)), 0u);
    IExec->ReplyMsg(nullptr);

    IExec->DeleteMsgPort(reply);
    IExec->DeleteMsgPort(port);
}

TEST_F(PortTest, ARoundTripBetweenTwoTasks)
{
    struct MsgPort* port = IExec->CreateMsgPort();
    ASSERT_NE(port, nullptr);
    uint8 typeWhenWoken = 0;
    bool cameBack = false;
    auto client = sys->StartTask("client", [&] {
        struct MsgPort* reply = IExec->CreateMsgPort();
        ASSERT_NE(reply, nullptr);
        // The message lives on this task's stack, so the task must not return before the reply has
        // come back.
        struct Message msg {};
        msg.mn_ReplyPort = reply;
        msg.mn_Length = sizeof msg;
        IExec->PutMsg(port, &msg);
        IExec->Wait(BitOf(reply));
        // The reply port's owner may look at the message as soon as it is woken.
        typeWhenWoken = msg.mn_Node.ln_Type;
        cameBack = IExec->GetMsg(reply) == &msg;
        IExec->DeleteMsgPort(reply);
    });
    struct Message* m = IExec->WaitPort(port);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(IExec->GetMsg(port), m);
    EXPECT_EQ(m->mn_Node.ln_Type, NT_MESSAGE);
    EXPECT_EQ(m->mn_Length, sizeof(struct Message));
    // From here on the message is the client's again and may vanish with its stack, so m is not
    // read after this call.
    IExec->ReplyMsg(m);
    client->Join();
    // Needs the type to be set before the reply is signalled; the client reads it straight after
    // its Wait, before GetMsg.
    EXPECT_EQ(typeWhenWoken, NT_REPLYMSG);
    EXPECT_TRUE(cameBack);
    IExec->SetSignal(0, BitOf(port));
    IExec->DeleteMsgPort(port);
}

TEST_F(PortTest, WaitPortBlocksUntilAMessageArrivesAndLeavesItQueued)
{
    struct MsgPort* port = IExec->CreateMsgPort();
    ASSERT_NE(port, nullptr);
    // The port's bit without a message: WaitPort must not take that for one.
    IExec->Signal(Me(), BitOf(port));
    struct Message msg {};
    auto sender = sys->StartTask("sender", [&] {
        // Lets WaitPort find the port empty first; it must pass whenever the put comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        IExec->PutMsg(port, &msg);
    });
    // The stale bit may end the first wait with the queue still empty, so WaitPort has to look at
    // the queue again and go on waiting.
    EXPECT_EQ(IExec->WaitPort(port), &msg);
    sender->Join();
    EXPECT_EQ(IExec->WaitPort(port), &msg) << "a waiting message is returned at once";
    EXPECT_EQ(IExec->GetMsg(port), &msg) << "WaitPort leaves it on the port";
    EXPECT_EQ(IExec->GetMsg(port), nullptr);
    EXPECT_EQ(IExec->WaitPort(nullptr), nullptr);

    IExec->SetSignal(0, BitOf(port));
    IExec->DeleteMsgPort(port);
}

TEST_F(PortTest, PublicPortsAreFoundByNameUntilRemoved)
{
    long pub = Count(Res::PublicPorts);
    char nameA[] = "qv.port.a", nameB[] = "qv.port.b";
    struct MsgPort* a = IExec->CreateMsgPort();
    struct MsgPort* b = IExec->CreateMsgPort();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The node stores just the pointer, so the arrays must stay valid and unchanged for as long as
    // the ports can be found by name.
    a->mp_Node.ln_Name = nameA;
    b->mp_Node.ln_Name = nameB;
    EXPECT_EQ(IExec->FindPort(nameA), nullptr) << "named but not yet public";

    IExec->AddPort(a);
    IExec->AddPort(b);
    IExec->AddPort(a); // already public
    // Three calls but two entries: adding a twice must not link its node in again.
    EXPECT_EQ(Count(Res::PublicPorts) - pub, 2);
    // A literal has another address than nameA, so a match here means the characters were compared
    // and not the pointers.
    EXPECT_EQ(IExec->FindPort("qv.port.a"), a);
    EXPECT_EQ(IExec->FindPort("qv.port.b"), b);
    EXPECT_EQ(IExec->FindPort("qv.port.c"), nullptr);
    EXPECT_EQ(IExec->FindPort(nullptr), nullptr);
    struct MsgPort* seenByOther = nullptr;
    auto t = sys->StartTask("other", [&] { seenByOther = IExec->FindPort("qv.port.b"); });
    t->Join();
    EXPECT_EQ(seenByOther, b) << "the list is the system's, not the task's";

    IExec->RemPort(a);
    // The second call finds a off the list already and must leave both the list and the count
    // alone.
    IExec->RemPort(a);
    EXPECT_EQ(IExec->FindPort("qv.port.a"), nullptr);
    EXPECT_EQ(IExec->FindPort("qv.port.b"), b);
    EXPECT_EQ(Count(Res::PublicPorts) - pub, 1);

    // Deleting a port that is still public takes it off the list.
    IExec->DeleteMsgPort(b);
    EXPECT_EQ(IExec->FindPort("qv.port.b"), nullptr);
    EXPECT_EQ(Count(Res::PublicPorts), pub);
    IExec->AddPort(a);
    EXPECT_EQ(IExec->FindPort("qv.port.a"), a) << "a removed port can be added again";
    // a is public again at this point, so this delete also has to bring the count back to where it
    // started.
    IExec->DeleteMsgPort(a);
    EXPECT_EQ(Count(Res::PublicPorts), pub);
}

} // namespace
