/* exec's tasks, signals, semaphores, lists, pools, ports and timer.device as
 * a 68K program uses them (tests/m68k/exec.c does each part and says what it
 * found, a line a fact), and a semaphore shared with a native task. */
#include "SystemFixture.h"

#if defined(QV_HAVE_UNICORN) && defined(QV_M68K_DIR)
#include <emul/m68k.h>

#include <exec/memory.h>
#include <exec/tasks.h>
#include <system/Memory68K.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace {

// Runs a 68K test program on an emulated machine over the system fixture and compares the lines it
// writes, its exit and the system's misuse records with what is expected. Most tests go through
// Run, which starts the program, waits for it and reads back its file. Tests that must act while
// the program is still running call Start themselves, follow its progress through a word in shared
// memory, and then call Wait and Output. The report sink appends to a vector under a mutex,
// because tasks may report from other threads. A Start needs a later Output, which closes the
// descriptor that Start opened.
struct Exec68KTest : SystemTest {
    void SetUp() override
    {
        SystemTest::SetUp();
        machine = std::make_unique<emul::Machine>(*sys);
        sys->reports().SetSink([this](const std::string& who, const std::string& text) {
            std::lock_guard<std::mutex> g(reportsMu);
            reports.push_back(who + ": " + text);
        });
    }
    void TearDown() override
    {
        // The machine goes first, while the sink is still in place, so that anything reported
        // during its teardown still has a live vector to land in. The sink captures this, so it
        // must be taken off before the fixture's members are destroyed.
        machine.reset();
        sys->reports().SetSink(nullptr);
        SystemTest::TearDown();
    }
    /* The program started with args, its Output going to a file. */
    std::unique_ptr<emul::Task68K> Start(const std::string& args, const char* level = "")
    {
        emul::Program68K p;
        // The level goes between the name and the extension: ".O0" gives exec.O0.68k, and the
        // empty default gives exec.68k.
        p.file = std::filesystem::path(QV_M68K_DIR) / (std::string("exec") + level + ".68k");
        p.args = args;
        // O_TRUNC matters because one test may start the program many times with the same file;
        // without it, lines of a longer earlier run could remain behind the new ones. The
        // descriptor is kept in the fixture, so a second Start before Output would lose the first
        // one.
        output = ::open((tmp / "output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        p.output = output;
        return machine->Start("exec", p);
    }
    // Call this once for each Start and after the program has ended, since it closes the
    // descriptor before it reads the file by name. A program that wrote nothing gives an empty
    // vector.
    std::vector<std::string> Output()
    {
        ::close(output);
        std::vector<std::string> lines;
        std::ifstream o(tmp / "output");
        for (std::string l; std::getline(o, l);)
            lines.push_back(l);
        return lines;
    }
    /* Run to its end at each optimisation level; what it wrote. */
    std::vector<std::string> Run(const std::string& args, const char* level = "")
    {
        {
            // The inner scope destroys the task before the reports are checked and the output is
            // read. The exit record is held by reference, so it is used while the task object
            // still exists.
            auto task = Start(args, level);
            const emul::Exit68K& e = task->Wait();
            EXPECT_FALSE(e.faulted) << e.report;
            EXPECT_EQ(e.code, 0);
        }
        std::lock_guard<std::mutex> g(reportsMu);
        // The message after << is evaluated just when the expectation fails, so front() is not
        // called on an empty vector.
        EXPECT_TRUE(reports.empty()) << reports.front() << " (the tasks it started end as they should)";
        reports.clear();
        return Output();
    }
    std::unique_ptr<emul::Machine> machine;
    int output = -1;
    std::mutex reportsMu;
    std::vector<std::string> reports;
};

// File name suffixes of the three builds. Running the same checks on each shows that results do
// not depend on how the compiler passes arguments or orders code; SCOPED_TRACE names the suffix in
// a failure.
constexpr const char* kLevels[] = {".O0", "", ".Os"};

// Measured times come back as yes or no, not as figures, so the expected lines hold whatever the
// speed of the host. The exact numbers are results that do not depend on the clock, such as return
// codes and the time sums.
TEST_F(Exec68KTest, TimerDeviceDelaysAbortsAndTellsTheTime)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run("timer", level), (std::vector<std::string>{
                                           "open 0",
                                           "on DeviceList yes, named timer.device",
                                           "doio 0, slept yes, eclock yes, frequency 709379",
                                           "sendio 0, done at once no, slept yes, done after yes, port empty yes",
                                           "abort 0, error -2, at once yes, again -1",
                                           "getsystime 0, since 1978 yes, advancing yes, quick yes",
                                           "setsystime -3",
                                           "addtime 8.100000",
                                           "subtime 3.700000",
                                           "cmptime -1 1 0",
                                           "closed: device ffffffff, unit ffffffff, length 40",
                                           "vblank 0, eclock 0, unit 9 -1",
                                           "vblank doio 0, a whole blank yes",
                                           "no such device -1",
                                       }));
        EXPECT_EQ(sys->misuses().Count(), 0u);
    }
}

// Each line follows from the one before. From e b d a f c g, taking off both ends leaves b d a f
// c, and adding them again restores the order. Then c is moved behind e, and f to the head, giving
// f e c b d a g; RemHead and RemTail take f and g, which leaves e c b d a.
TEST_F(Exec68KTest, ListFunctionsKeepKnownOrders)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run("lists", level), (std::vector<std::string>{
                                           "enqueue e b d a f c g",
                                           "remove b d a f c",
                                           "add e b d a f c g",
                                           "insert e c b d a f g",
                                           "insert at head f e c b d a g",
                                           "remhead f, remtail g",
                                           "left e c b d a",
                                           "findname d yes, after d none, z none",
                                           "empty remhead none, remtail none",
                                       }));
    }
}

TEST_F(Exec68KTest, PoolsGiveClearedBlocksAndDeletePoolFreesAll)
{
    // Taken before the run and compared afterwards, so blocks the system already holds do not
    // count; a difference means the program's pool left something allocated.
    const long blocks = sys->counts().Get(host::Res::ArenaBlocks);
    EXPECT_EQ(Run("pools"), (std::vector<std::string>{
                                "thresh above puddle refused",
                                "pooled 300, not cleared 0, type 5, outside 0, avail yes",
                                "copymemquick 1 8",
                            }));
    EXPECT_EQ(sys->counts().Get(host::Res::ArenaBlocks), blocks) << "the pool's blocks and header are freed";
    EXPECT_EQ(sys->misuses().Count(), 0u);
}

// The queue count is -1 when free and rises by one for each hold or waiter. Two nested holds give
// 1; one release lowers it to 0 and the waiting child raises it to 1 again. The child therefore
// still waits at counter 5, and counts to 6 once the last hold is gone.
TEST_F(Exec68KTest, ASemaphoreIsSharedWithATaskTheProgramStarts)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run("semaphore", level), (std::vector<std::string>{
                                               "held nest 2, queue 1, owner me yes, on SemaphoreList yes",
                                               "child found yes, attempt failed, shared failed",
                                               "after one release queue 1, counter 5",
                                               "child counted 6, free yes",
                                               "shared nest 2, owner none yes, exclusive attempt failed",
                                               "after remsemaphore gone, on SemaphoreList no",
                                           }));
        EXPECT_EQ(sys->misuses().Count(), 0u);
    }
}

/* As the platform keeps them: the running task is ThisTask, on no list; one
 * asleep in a Wait is on TaskWait; an ended one on neither. */
TEST_F(Exec68KTest, ATaskAsleepIsOnTaskWaitAndARunningOneOnNoList)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        // The states are those of exec/tasks.h: 4 is TS_WAIT, 2 is TS_RUN and 6 is TS_REMOVED.
        EXPECT_EQ(Run("tasklists", level),
                  (std::vector<std::string>{
                      "asleep: on TaskWait yes, state 4; me on TaskWait no, on TaskReady no, state 2",
                      "ended: woke yes, on TaskWait no, on TaskReady no, state 6",
                  }));
        EXPECT_EQ(sys->misuses().Count(), 0u);
    }
}

TEST_F(Exec68KTest, MessagesGoBetweenTasksThroughAPublicPort)
{
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run("ports", level), (std::vector<std::string>{
                                           "port bit 31, task me yes, alloc 30, free again -1",
                                           "freed 30, allocated again 30",
                                           "findport yes, other none, on PortList yes",
                                           "addtask yes, pri 0 then 3",
                                           "got 42, type 5",
                                           "child got the reply yes",
                                           "after remport gone, on PortList no",
                                       }));
        EXPECT_EQ(sys->misuses().Count(), 0u);
    }
}

/* The semaphore lies in 68K memory; the step word after it says how far the
 * program has come. */
struct SharedSemaphore {
    // The block is cleared so that the step word starts at 0 and a wait for step 1 cannot succeed
    // on old contents. The tests declare this object before the task, so it is destroyed after it
    // and the memory outlives the task object.
    explicit SharedSemaphore(ExecIFace* exec) : exec(exec), block(static_cast<uint8*>(exec->AllocVec(64, MEMF_CLEAR))) {}
    ~SharedSemaphore() { exec->FreeVec(block); }
    uint32 sem() const { return host::Addr68K(block); }
    // The semaphore's last field read here ends at byte 46, so offset 48 is the next longword
    // boundary behind it and well inside the 64 bytes.
    uint32 step() const { return host::ReadBE32(block + 48); }
    // 68K memory is big-endian, so the high byte comes first whatever the host's order. The cast
    // to int16 restores the sign: bytes FF FF read as -1, not 65535.
    int16 nest() const { return static_cast<int16>((block[14] << 8) | block[15]); }
    int16 queue() const { return static_cast<int16>((block[44] << 8) | block[45]); }
    ExecIFace* exec;
    uint8* block;
};

// Control alternates between the two sides: the program raises the step word, the host acts and
// then sends CTRL_D to let it go on. The queue count shows each stage: 0 for one holder, 1 for a
// holder with a waiter or a second sharer, -1 when free.
TEST_F(Exec68KTest, ASemaphoreIsSharedBetweenA68KTaskAndANativeOne)
{
    SharedSemaphore s(IExec);
    auto task = Start("native " + std::to_string(s.sem()));
    // Done() ends the wait early if the program stops before reaching the step, so a failure shows
    // in the checks that follow instead of using up the whole timeout.
    ASSERT_TRUE(WaitUntil([&] { return s.step() == 1 || task->Done(); }));
    machine->ObtainSemaphore(s.sem());
    EXPECT_EQ(s.nest(), 1);
    IExec->Signal(task->task(), SIGBREAKF_CTRL_D);
    // The program waits in ObtainSemaphoreShared, queued behind the native holder
    // (the record read once it sleeps, as the host wrote it before).
    ASSERT_TRUE(WaitUntil([&] { return s.step() == 2 || task->Done(); }));
    // Step 2 alone does not prove that the program is queued, since it is written before the
    // semaphore call; the queue count is settled once the task sleeps.
    ASSERT_TRUE(WaitUntil([&] { return sys->TaskSleeps(task->task()); }));
    EXPECT_EQ(s.queue(), 1);
    EXPECT_EQ(s.step(), 2u) << "still waiting";
    machine->ReleaseSemaphore(s.sem());
    ASSERT_TRUE(WaitUntil([&] { return s.step() == 3 || task->Done(); }));
    EXPECT_FALSE(machine->AttemptSemaphore(s.sem())) << "the program shares it";
    // A shared attempt joins the program's shared hold, so the nest count goes from 1 to 2; the
    // release after it brings it back to 1 for the next part.
    EXPECT_TRUE(machine->AttemptSemaphore(s.sem(), true));
    EXPECT_EQ(s.nest(), 2);
    machine->ReleaseSemaphore(s.sem());
    // A native task of its own waits for it exclusively while the program shares it.
    std::atomic<bool> got{false};
    auto waiter = sys->StartTask("waiter", [&] {
        machine->ObtainSemaphore(s.sem());
        got = true;
        machine->ReleaseSemaphore(s.sem());
    });
    // Waiting until the task sleeps makes the check of got meaningful: it has reached
    // ObtainSemaphore and is held there, not merely slow to start.
    ASSERT_TRUE(WaitUntil([&] { return sys->TaskSleeps(waiter->task()); }));
    EXPECT_FALSE(got);
    EXPECT_EQ(s.queue(), 1) << "the program's hold and the native waiter";
    IExec->Signal(task->task(), SIGBREAKF_CTRL_D);
    // The join comes before got is read for the last time, and ensures that the lambda, which
    // refers to locals of this test, has finished and released the semaphore.
    waiter->Join();
    EXPECT_TRUE(got) << "handed over at the program's release";
    const emul::Exit68K& e = task->Wait();
    EXPECT_FALSE(e.faulted) << e.report;
    EXPECT_EQ(Output(), (std::vector<std::string>{
                            "native holds it: attempt failed, shared failed",
                            "shared after its release, nest 1",
                            "released",
                        }));
    EXPECT_TRUE(machine->AttemptSemaphore(s.sem())) << "free again";
    machine->ReleaseSemaphore(s.sem());
    EXPECT_EQ(s.queue(), -1);
    EXPECT_EQ(sys->misuses().Count(), 0u);
    // One release too many, on purpose. The count was checked to be 0 just before, so the single
    // record taken next can come from this call alone.
    machine->ReleaseSemaphore(s.sem());
    EXPECT_EQ(sys->misuses().Take(), (std::vector<std::string>{"ReleaseSemaphore of the semaphore at " +
                                                               host::Hex68K(s.sem()) + ", which the task does not hold"}));
}

TEST_F(Exec68KTest, AProgramWaitingForASemaphoreIsStoppedByTheHost)
{
    SharedSemaphore s(IExec);
    auto task = Start("native " + std::to_string(s.sem()));
    ASSERT_TRUE(WaitUntil([&] { return s.step() == 1 || task->Done(); }));
    machine->ObtainSemaphore(s.sem());
    IExec->Signal(task->task(), SIGBREAKF_CTRL_D);
    ASSERT_TRUE(WaitUntil([&] { return s.step() == 2 || task->Done(); }));
    ASSERT_TRUE(WaitUntil([&] { return sys->TaskSleeps(task->task()); }));
    EXPECT_EQ(s.queue(), 1);
    // The native task still holds the semaphore, so the program cannot leave its wait by itself.
    // Stopping it must also take its request out of the queue, which drops from 1 to 0; the later
    // release then gives -1 and hands the semaphore to nobody.
    task->Break();
    const emul::Exit68K& e = task->Wait();
    EXPECT_TRUE(e.faulted);
    EXPECT_NE(e.report.find("stopped by the host"), std::string::npos) << e.report;
    EXPECT_EQ(s.queue(), 0) << "no longer queued: only the native holder";
    machine->ReleaseSemaphore(s.sem());
    EXPECT_EQ(s.queue(), -1);
    // The lines are not compared here; the call closes the descriptor opened by Start.
    Output();
}

/* Where the platform would corrupt memory or wait for ever, the host stops
 * the program with what it did (refused) or records the misuse and goes on. */
TEST_F(Exec68KTest, MisusesAreRefusedOrRecorded)
{
    struct Case {
        const char* what;
        const char* refused; // the stop's report holds it; NULL: the program goes on
        const char* misuse;  // the misuse recorded, its start; NULL: none
        const char* said = nullptr; // a line before "went on"
    };
    // A case may have both texts: in selfwait the program is stopped while it holds the semaphore,
    // so its end is recorded as a misuse too. The order matters for findleft, which looks at the
    // public lists after leftport and leftsem have ended with their entries still on them.
    const Case cases[] = {
        {"link", "AddHead: the node link at", nullptr},
        {"uninitialised", "which InitSemaphore did not make a semaphore", nullptr},
        {"selfwait", "which the task holds shared: it would wait for itself", "ended holding the semaphore at "},
        {"release", nullptr, "ReleaseSemaphore of the semaphore at "},
        {"holding", nullptr, "ended holding the semaphore at "},
        {"freepooled", nullptr, "FreePooled of 48 bytes at "},
        {"waitio", nullptr, "WaitIO of the request at "},
        {"signal", nullptr, "Signal of "},
        {"publicport", nullptr, "DeleteMsgPort of the port at "},
        {"leftport", nullptr, "ended with its port \"left.port\" at "},
        {"leftsem", nullptr, "ended with its semaphore \"left.sem\" at "},
        {"findleft", nullptr, nullptr, "PortList empty, SemaphoreList empty"}, // they were taken off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            auto task = Start(std::string("misuse ") + c.what);
            const emul::Exit68K& e = task->Wait();
            EXPECT_EQ(e.faulted, c.refused != nullptr) << e.report;
            if (c.refused) {
                EXPECT_NE(e.report.find(c.refused), std::string::npos) << e.report;
            }
        }
        const auto lines = Output();
        std::vector<std::string> said;
        // A refused program is stopped before its closing line, so no output is expected from it.
        // Otherwise "went on" proves that it survived the misuse; findleft expects its list line
        // first and then "went on".
        if (!c.refused && c.said)
            said.push_back(c.said);
        if (!c.refused)
            said.push_back("went on");
        EXPECT_EQ(lines, said);
        // Take must leave the record empty, since each case expects exactly its own entry or none.
        const auto misuses = sys->misuses().Take();
        if (c.misuse) {
            ASSERT_EQ(misuses.size(), 1u);
            // rfind with position 0 can match at the start alone, so this tests a prefix; the
            // address that follows differs between runs and is left out.
            EXPECT_EQ(misuses[0].rfind(c.misuse, 0), 0u) << misuses[0];
        } else {
            EXPECT_EQ(misuses, std::vector<std::string>{});
        }
        std::lock_guard<std::mutex> g(reportsMu);
        // Reports are not checked here, as stopped programs may cause them; they are dropped so
        // that they do not pile up from case to case.
        reports.clear();
    }
}

} // namespace
#endif
