/* What a program's author is told: each misuse by the name of the task that
 * made it, what the task leaves behind at its end, and strict mode, which
 * stops a task at its first misuse while the others go on. */
#include "SystemFixture.h"

#include <dos/dos.h>
#include <interfaces/dos.h>
#include <interfaces/utility.h>
#include <system/host.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

class LeftoversTest : public SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        sys->reports().SetSink([this](const std::string& who, const std::string& text) {
            std::lock_guard<std::mutex> g(m_);
            said_.push_back(who + "|" + text);
        });
    }
    /* Runs body on a task named "hello" and ends it as a program ends: what
     * was reported, "who|text", in order. */
    std::vector<std::string> RunProgram(const std::function<void(ExecIFace*)>& body)
    {
        auto t = sys->StartTask("hello", [&] {
            body(IExec);
            sys->TaskEnded(IExec->FindTask(nullptr));
        });
        t->Join();
        std::lock_guard<std::mutex> g(m_);
        return std::exchange(said_, {});
    }
    std::mutex m_;
    std::vector<std::string> said_;
};

TEST_F(LeftoversTest, EachKindOfLeftoverIsNamedWithItsCountAndACleanProgramGetsNoReport)
{
    struct SignalSemaphore sem;
    IExec->InitSemaphore(&sem);
    const std::string dosFile = "ENV:leftover";
    BPTR leftFile = 0, leftLock = 0; // given back by the test once reported
    struct Case {
        const char* name;
        std::function<void(ExecIFace*)> body;
        std::vector<std::string> said;
    } cases[] = {
        {"clean",
         [&](ExecIFace* e) {
             e->FreeSignal(e->AllocSignal(-1));
             e->FreeVec(e->AllocVec(100, MEMF_CLEAR));
             e->DeleteMsgPort(e->CreateMsgPort());
             e->ObtainSemaphore(&sem);
             e->ObtainSemaphore(&sem); // nested: released as often
             e->ReleaseSemaphore(&sem);
             e->ReleaseSemaphore(&sem);
             LibHandle<DOSIFace> dos(e, "dos.library", 36);
             dos->Close(dos->Open(dosFile.c_str(), MODE_NEWFILE));
             dos->UnLock(dos->Lock("ENV:", ACCESS_READ));
         },
         {}},
        {"signals",
         [](ExecIFace* e) {
             e->AllocSignal(-1);
             e->AllocSignal(20);
             e->FreeSignal(e->AllocSignal(-1));
         },
         {"hello|hello: left behind: 2 signals"}},
        {"memory",
         [](ExecIFace* e) {
             e->AllocVec(1000, 0);
             e->AllocVec(24, MEMF_CLEAR);
             e->FreeVec(e->AllocVec(5000, 0));
         },
         {"hello|hello: left behind: 2 allocations (1,024 bytes)"}},
        {"library and interface",
         [](ExecIFace* e) {
             struct Library* u = e->OpenLibrary("utility.library", 1);
             e->GetInterface(u, "main", 1, nullptr);
             e->OpenLibrary("utility.library", 1);
             e->OpenLibrary("dos.library", 36);
         },
         {"hello|hello: left behind: 3 libraries open (dos.library, utility.library 2 times), 1 interface not "
          "dropped (utility.library)"}},
        {"semaphore",
         [&](ExecIFace* e) {
             e->ObtainSemaphore(&sem);
             e->ObtainSemaphore(&sem);
             e->ReleaseSemaphore(&sem);
         },
         // Whoever asks for it next waits for ever: a misuse besides.
         {"hello|hello: ended holding 1 semaphore", "hello|hello: left behind: 1 semaphore held",
          "hello|hello: misuses: ended holding 1 semaphore"}},
        // A port's signal and memory go with the port: one thing, said once.
        {"port", [](ExecIFace* e) { e->CreateMsgPort(); }, {"hello|hello: left behind: 1 port not deleted"}},
        {"file and lock",
         [&](ExecIFace* e) {
             LibHandle<DOSIFace> dos(e, "dos.library", 36);
             leftFile = dos->Open(dosFile.c_str(), MODE_NEWFILE);
             leftLock = dos->Lock("ENV:", ACCESS_READ);
         },
         {"hello|hello: left behind: 1 file open, 1 lock not unlocked"}},
        {"misuse",
         [](ExecIFace* e) {
             for (int i = 0; i < 3; ++i)
                 e->DebugReport("quorvgui.library: a made-up misuse"); // said once, counted each time
             e->DebugReport("another one");
         },
         {"hello|hello: quorvgui.library: a made-up misuse", "hello|hello: another one",
          "hello|hello: misuses: another one; quorvgui.library: a made-up misuse (3 times)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunProgram(c.body), c.said);
        sys->misuses().Take(); // provoked on purpose; what was said shows them
        Rebaseline(); // what a case leaves stays left
    }
    {
        LibHandle<DOSIFace> dos(IExec, "dos.library", 36);
        EXPECT_TRUE(dos->Close(leftFile));
        dos->UnLock(leftLock);
    }
    Rebaseline();
}

TEST_F(LeftoversTest, WhatAnotherTaskGivesBackIsNoLongerTheMakers)
{
    // A block or a port made by the program and given back by another task
    // (a message freed by its receiver) is not left behind.
    std::atomic<void*> block{nullptr};
    std::atomic<struct MsgPort*> port{nullptr};
    struct Task* self = nullptr;
    std::vector<std::string> said;
    auto t = sys->StartTask("hello", [&] {
        self = IExec->FindTask(nullptr);
        block = IExec->AllocVec(64, 0);
        port = IExec->CreateMsgPort();
        IExec->Wait(SIGBREAKF_CTRL_C);
        IExec->FreeSignal(port.load()->mp_SigBit); // as a library hands its ports over
        said = sys->Leftovers(self);
    });
    ASSERT_TRUE(WaitUntil([&] { return port.load() != nullptr; }));
    IExec->FreeVec(block);
    // Handed over: it signals this task now, which deletes it later.
    IExec->Forbid();
    port.load()->mp_SigTask = IExec->FindTask(nullptr);
    IExec->Permit();
    IExec->Signal(self, SIGBREAKF_CTRL_C);
    t->Join();
    EXPECT_EQ(said, std::vector<std::string>{});
    IExec->DeleteMsgPort(port);
}

TEST_F(LeftoversTest, AMisuseTheHostRecordsIsReportedByTheTaskThatMadeIt)
{
    auto t = sys->StartTask("hello", [&] { sys->misuses().Record("window.class: something wrong"); });
    t->Join();
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{"window.class: something wrong"});
    std::lock_guard<std::mutex> g(m_);
    EXPECT_EQ(said_, std::vector<std::string>{"hello|hello: window.class: something wrong"});
}

TEST_F(LeftoversTest, AThreadThatEndsHoldingASemaphoreIsAMisuseAndOneThatGaveItBackIsNot)
{
    struct SignalSemaphore sem;
    IExec->InitSemaphore(&sem);
    for (bool giveBack : {true, false}) {
        SCOPED_TRACE(giveBack ? "given back" : "kept");
        sys->StartTask("worker", [&] {
            IExec->ObtainSemaphore(&sem);
            if (giveBack)
                IExec->ReleaseSemaphore(&sem);
        })->Join();
        EXPECT_EQ(sys->misuses().Take(),
                  giveBack ? std::vector<std::string>{} : std::vector<std::string>{"ended holding 1 semaphore"});
    }
}

TEST_F(LeftoversTest, StrictStopsATaskAtItsNextWaitAfterItsFirstMisuseWhileTheOthersGoOn)
{
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        sys->SetStrict(strict);
        std::atomic<bool> started{false}, pastWait{false}, otherWoke{false};
        std::atomic<struct Task*> culprit{nullptr}, other{nullptr};
        auto bystander = sys->StartTask("bystander", [&] {
            other = IExec->FindTask(nullptr);
            IExec->Wait(SIGBREAKF_CTRL_C);
            otherWoke = true;
        });
        auto t = sys->StartTask("hello", [&] {
            culprit = IExec->FindTask(nullptr);
            IExec->Forbid(); // not left held by a task stopped inside it
            IExec->DebugReport("a misuse");
            started = true;
            IExec->Wait(SIGBREAKF_CTRL_F);
            IExec->Permit();
            pastWait = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return started && other; }));
        IExec->Signal(culprit, SIGBREAKF_CTRL_F); // what it waits for: only strict keeps it from going on
        t->Join();
        EXPECT_EQ(pastWait.load(), !strict);
        // The system lock is free and the other task is woken as ever.
        IExec->Forbid();
        IExec->Permit();
        IExec->Signal(other, SIGBREAKF_CTRL_C);
        bystander->Join();
        EXPECT_TRUE(otherWoke);
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::string> expected{"hello|hello: a misuse"};
        if (strict)
            expected.push_back("hello|hello: stopped at its first misuse");
        EXPECT_EQ(std::exchange(said_, {}), expected);
    }
    // The host's own thread (this one, adopted) is told but never stopped.
    IExec->DebugReport("the host's own");
    IExec->Signal(IExec->FindTask(nullptr), SIGBREAKF_CTRL_F);
    EXPECT_EQ(IExec->Wait(SIGBREAKF_CTRL_F), SIGBREAKF_CTRL_F);
    std::lock_guard<std::mutex> g(m_);
    EXPECT_EQ(said_, std::vector<std::string>{"test|test: the host's own"});
}

/* Strict: what the author is told is what happened. A program stopped at its
 * next Wait is said to be stopped, once; one that makes no Wait after its
 * misuse runs on to its end, and is told so, not that it was stopped. Each
 * misuse is counted once. */
TEST_F(LeftoversTest, StrictSaysStoppedOnlyOfAProgramThatWasStopped)
{
    sys->SetStrict(true);
    struct Case {
        const char* what;
        bool waits;
        std::vector<std::string> said;
    } cases[] = {
        {"waits after it", true,
         {"hello|hello: a misuse", "hello|hello: stopped at its first misuse",
          "hello|hello: misuses: a misuse (2 times)"}},
        {"ends without a Wait", false,
         {"hello|hello: a misuse",
          "hello|hello: not stopped at its first misuse: it called no Wait after it, where a native program is "
          "stopped, and ran on to its end",
          "hello|hello: misuses: a misuse (2 times)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> ranOn{false}, stopped{false};
        auto t = sys->StartTask("hello", [&] {
            try {
                IExec->DebugReport("a misuse");
                IExec->DebugReport("a misuse");
                if (c.waits) {
                    IExec->Signal(IExec->FindTask(nullptr), SIGBREAKF_CTRL_F);
                    IExec->Wait(SIGBREAKF_CTRL_F);
                }
                ranOn = true;
            } catch (const host::TaskStopped&) {
                stopped = true; // as the host's runner of a program catches it
            }
            sys->TaskEnded(IExec->FindTask(nullptr));
        });
        t->Join();
        EXPECT_EQ(stopped.load(), c.waits);
        EXPECT_EQ(ranOn.load(), !c.waits);
        std::lock_guard<std::mutex> g(m_);
        EXPECT_EQ(std::exchange(said_, {}), c.said);
    }
}

} // namespace
