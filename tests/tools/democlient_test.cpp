/* The demo clients: their prime counting, their work buffers, what they do for
 * each command flag, and the program itself on the library's GUI. */
#include "DosFixture.h"
#include "GuiFixture.h"
#include "IconWriter.h"

#include <devices/rawkeycodes.h>
#include <democlient/democlient.h>
#include <democlient/primes.h>
#include <democlient/runner.h>
#include <democlient/workbuffer.h>

#include <exec/tasks.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sys/wait.h>
#include <thread>

namespace {

using demo::Core;

TEST(Primes, BothCoresGiveTheKnownCountsAndAgreeOnAwkwardRanges)
{
    for (Core core : demo::kCores) {
        SCOPED_TRACE(demo::CoreName(core));
        std::string wrong;
        EXPECT_EQ(demo::SelfTest(core, &wrong), demo::kKnownCountCount) << wrong;
    }
    struct Range {
        uint32 from, to, primes;
    } ranges[] = {
        {0, 0, 0}, {5, 3, 0},  {0, 2, 0},  {2, 3, 1},    {0, 3, 1}, {1, 4, 2},
        {24, 29, 0}, {24, 30, 1}, {97, 98, 1}, {4294967291u, 4294967295u, 1}, // the largest 32-bit prime
        {999983, 1000003, 1}, // 999983 is prime, 1000003 the next one, not included
    };
    for (const Range& r : ranges)
        for (Core core : demo::kCores)
            EXPECT_EQ(demo::CountPrimes(core, r.from, r.to), r.primes)
                << demo::CoreName(core) << " [" << r.from << ", " << r.to << ")";
    for (uint32 from : {0u, 1u, 7919u, 65536u, 123456u})
        EXPECT_EQ(demo::CountPrimes(Core::Trial, from, from + 5000), demo::CountPrimes(Core::Sieve, from, from + 5000))
            << from;
}

struct WorkBufferTest : DosTest {
    void SetUp() override
    {
        DosTest::SetUp();
        std::filesystem::create_directories(tmp / "sys" / "work");
    }
    demo::WorkBuffer Make(uint32 inCap = 3, uint32 outCap = 5)
    {
        demo::WorkBuffer b(IDOS, "SYS:work", 1000, inCap, outCap);
        EXPECT_TRUE(b.Load());
        return b;
    }
    std::filesystem::path File(const char* name) { return tmp / "sys" / "work" / name; }
};

TEST_F(WorkBufferTest, UnitsGoFromFetchThroughTheBuffersToTheSentLogAndSurviveARestart)
{
    demo::WorkBuffer b = Make();
    EXPECT_TRUE(b.in().empty());
    EXPECT_EQ(b.Fetch(), 3);
    ASSERT_EQ(b.in().size(), 3u);
    for (uint32 i = 0; i < 3; ++i)
        EXPECT_EQ(b.in()[i], (demo::Unit{i, i * 1000, 1000, 0}));
    EXPECT_EQ(b.Fetch(), 0) << "full already";
    EXPECT_TRUE(b.Complete(168));
    EXPECT_EQ(b.Fetch(), 1);
    EXPECT_EQ(b.in().back().id, 3u) << "ids are never handed out twice";
    EXPECT_TRUE(b.Complete(135));

    demo::WorkBuffer again = Make();
    EXPECT_EQ(again.in(), b.in());
    EXPECT_EQ(again.out(), b.out());
    EXPECT_EQ(again.out().front(), (demo::Unit{0, 0, 1000, 168}));

    EXPECT_EQ(again.Flush(), 2);
    EXPECT_TRUE(again.out().empty());
    EXPECT_TRUE(again.Complete(127));
    EXPECT_EQ(again.Flush(), 1);
    EXPECT_EQ(again.Flush(), 0);
    auto sent = again.Sent();
    ASSERT_EQ(sent.size(), 3u) << "the log is appended to";
    EXPECT_EQ(sent[0].primes, 168u);
    EXPECT_EQ(sent[2], (demo::Unit{2, 2000, 1000, 127}));
    EXPECT_TRUE(Make().out().empty());
}

TEST_F(WorkBufferTest, DamagedFilesLoseOnlyTheirBadLinesAndNeverReuseAnId)
{
    Put(File("in.buffer"), "unit 7 7000 1000\nrubbish\nunit 8 8000\n\nunit 9 9000 1000\n");
    Put(File("out.buffer"), "unit 12 12000 1000 99\nunit 13 13000 1000\n");
    Put(File("next"), "3\n"); // behind what the buffers hold
    demo::WorkBuffer b = Make(4);
    ASSERT_EQ(b.in().size(), 2u);
    EXPECT_EQ(b.in()[1].id, 9u);
    ASSERT_EQ(b.out().size(), 1u);
    EXPECT_EQ(b.next(), 13u);
    EXPECT_EQ(b.Fetch(), 2);
    EXPECT_EQ(b.in()[2].id, 13u);
    EXPECT_EQ(Get(File("next")), "15\n");
}

TEST_F(WorkBufferTest, AMissingDirectoryIsReportedNotIgnored)
{
    demo::WorkBuffer b(IDOS, "SYS:nowhere", 1000, 2, 2);
    EXPECT_TRUE(b.Load()) << "nothing there yet is an empty buffer";
    EXPECT_EQ(b.Fetch(), -1);
    EXPECT_TRUE(b.in().empty()) << "units that cannot be kept are not taken";
    EXPECT_EQ(b.next(), 0u);
}

/* A client killed at a write, in a process of its own, at every write of its
 * first units: whatever the moment, the files it leaves hold every unit it
 * was given, each result with its right count, and a client started on them
 * goes on. */
#ifdef QV_KILLWRITE
struct KilledClientTest : WorkBufferTest {
    /* Runs qvkillwrite with its SYS: in the host directory dir; its exit
     * status. */
    static int KillAt(const std::filesystem::path& dir, const char* cpu, const char* kind, unsigned long n)
    {
        std::filesystem::create_directories(dir);
        std::string cmd = std::string(QV_KILLWRITE) + " " + dir.string() + " " + cpu + " " + kind + " " +
                          std::to_string(n) + " 2>" + (dir / "killwrite.err").string();
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    /* Every unit handed out in the work directory of that volume is in a
     * buffer or the sent log, once in the buffers; every result is right. The
     * number of results. */
    std::size_t CheckEveryUnitKept(const std::string& volume, const std::string& where)
    {
        demo::WorkBuffer b(IDOS, volume + ":work", 1000, 4, 8);
        EXPECT_TRUE(b.Load()) << where;
        std::vector<demo::Unit> sent = b.Sent();
        std::map<uint32, int> inBuffers;
        for (const auto* list : {&b.in(), &b.out()})
            for (const demo::Unit& u : *list)
                ++inBuffers[u.id];
        for (uint32 id = 0; id < b.next(); ++id) {
            bool logged = std::any_of(sent.begin(), sent.end(), [&](const demo::Unit& u) { return u.id == id; });
            EXPECT_TRUE(inBuffers[id] == 1 || (inBuffers[id] == 0 && logged))
                << where << ": unit " << id << " is " << inBuffers[id] << " times in the buffers"
                << (logged ? " and sent" : ", not sent");
        }
        std::size_t results = 0;
        for (const std::vector<demo::Unit>* list : {&b.out(), static_cast<const std::vector<demo::Unit>*>(&sent)})
            for (const demo::Unit& u : *list) {
                ++results;
                EXPECT_EQ(u.primes, demo::CountPrimes(Core::Sieve, u.from, u.from + u.count))
                    << where << ": unit " << u.id;
            }
        return results;
    }
    /* Kills at each of the first writes, each in a directory of its own, a
     * few processes at a time. */
    void KillEverywhere(const char* cpu, unsigned long writes)
    {
        std::vector<int> status(writes + 1, -1);
        auto dir = [&](unsigned long n) { return tmp / ("k" + std::to_string(n)); };
        const unsigned long atOnce = 4;
        for (unsigned long first = 1; first <= writes; first += atOnce) {
            std::vector<std::future<void>> runs;
            for (unsigned long n = first; n < first + atOnce && n <= writes; ++n)
                runs.push_back(std::async(std::launch::async, [&, n] { status[n] = KillAt(dir(n), cpu, "Write", n); }));
            for (auto& r : runs)
                r.get();
        }
        for (unsigned long n = 1; n <= writes; ++n) {
            std::string where = std::string(cpu) + " killed at write " + std::to_string(n);
            if (status[n] == 5)
                GTEST_SKIP() << "the 68K demo program is not built";
            ASSERT_EQ(status[n], 9) << where << ": " << Get(dir(n) / "killwrite.err");
            sys->SetAssign("K" + std::to_string(n), dir(n));
            CheckEveryUnitKept("K" + std::to_string(n), where);
            if (HasFailure())
                return;
        }
        // Killed again between a file written and its rename, then again at a
        // write, it goes on from what it left each time.
        const std::string last = "K" + std::to_string(writes);
        std::size_t before = CheckEveryUnitKept(last, "before the restarts");
        ASSERT_EQ(KillAt(dir(writes), cpu, "Rename", 4), 9) << Get(dir(writes) / "killwrite.err");
        CheckEveryUnitKept(last, std::string(cpu) + " killed at a rename");
        ASSERT_EQ(KillAt(dir(writes), cpu, "Write", 12), 9) << Get(dir(writes) / "killwrite.err");
        EXPECT_GT(CheckEveryUnitKept(last, std::string(cpu) + " killed after a restart"), before);
    }
};

TEST_F(KilledClientTest, TheNativeClientKilledAtAnyWriteLosesNoUnitAndNoResult)
{
    KillEverywhere("ppc", 36);
}

TEST_F(KilledClientTest, The68KProgramKilledAtAnyWriteLosesNoUnitAndNoResult)
{
    KillEverywhere("68k", 36);
}
#endif

/* The worker without a GUI: its lines, and whether each replaces the last. */
struct WorkerTest : WorkBufferTest {
    struct Line {
        std::string text;
        bool replace;
    };
    void SetUp() override
    {
        WorkBufferTest::SetUp();
        settings.workDir = "SYS:work";
        settings.unitSize = 1000;
        settings.sliceSize = 250;
        buffer.emplace(IDOS, settings.workDir, settings.unitSize, 2, 3);
        ASSERT_TRUE(buffer->Load());
        worker.emplace(settings, *buffer, [this](const std::string& t, bool r) { lines.push_back({t, r}); });
    }
    void TearDown() override
    {
        worker.reset();
        buffer.reset();
        WorkBufferTest::TearDown();
    }
    std::vector<std::string> Said(std::size_t from = 0)
    {
        std::vector<std::string> out;
        for (std::size_t i = from; i < lines.size(); ++i)
            out.push_back(lines[i].text);
        return out;
    }
    demo::ClientSettings settings;
    std::optional<demo::WorkBuffer> buffer;
    std::optional<demo::Worker> worker;
    std::vector<Line> lines;
};

TEST_F(WorkerTest, AUnitIsCountedInSlicesOnOneLineAndItsResultStays)
{
    worker->Slice(); // fetches, then counts the first slice
    ASSERT_EQ(buffer->in().size(), 2u);
    for (int i = 0; i < 3; ++i)
        worker->Slice();
    worker->Slice(); // the next unit's first slice
    std::vector<Line> expect = {
        {"in-buffer empty: 2 units fetched, 2 in the in-buffer", false},
        {"unit 0: 25% (250 of 1000)", false},
        {"unit 0: 50% (500 of 1000)", true},
        {"unit 0: 75% (750 of 1000)", true},
        {"unit 0 [0, 1000): 168 primes", true},
        {"unit 1: 25% (250 of 1000)", false},
    };
    ASSERT_EQ(lines.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(lines[i].text, expect[i].text);
        EXPECT_EQ(lines[i].replace, expect[i].replace) << lines[i].text;
    }
    EXPECT_EQ(buffer->out().front().primes, 168u);
}

TEST_F(WorkerTest, PauseRestartAndQuit)
{
    worker->Slice();
    worker->Slice();
    ASSERT_EQ(worker->position(), 500u);
    struct Step {
        uint32 flags;
        bool paused;          // after the flags
        uint32 positionAfter; // after the flags and one slice
        const char* said;     // the line the flags gave, or nullptr
    } steps[] = {
        {CMD_PAUSE, true, 500, "unit 0: paused at 50%"},
        {CMD_PAUSE, true, 500, nullptr},                 // paused already
        {CMD_PAUSE | CMD_UNPAUSE, true, 500, nullptr},   // toggled twice: no change
        {CMD_RESTART, true, 0, "unit 0: restarted"},
        {CMD_UNPAUSE, false, 250, "resumed"},
        {CMD_PAUSE | CMD_UNPAUSE, false, 500, nullptr},
        {CMD_RESTART | CMD_PAUSE, true, 0, "unit 0: paused at 0%"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.flags);
        std::size_t before = lines.size();
        EXPECT_TRUE(worker->Handle(s.flags));
        EXPECT_EQ(worker->paused(), s.paused);
        if (s.said)
            EXPECT_EQ(lines.back().text, s.said);
        else
            EXPECT_EQ(lines.size(), before);
        worker->Slice();
        EXPECT_EQ(worker->position(), s.positionAfter);
    }
    EXPECT_FALSE(worker->Handle(CMD_QUIT));
    EXPECT_FALSE(worker->Handle(CMD_QUIT | CMD_PAUSE));
}

/* Working at the real client's pace (units of 100000 numbers, 5000 a tick of
 * 20 ms, buffers of 4 and 8), the files are written at most once a second of
 * ticks and on a pause or a quit; they then hold exactly what the worker has. */
TEST_F(WorkerTest, WorkIsKeptAtMostOnceASecondAndAtAPauseAndAQuit)
{
    demo::ClientSettings real;
    real.workDir = settings.workDir;
    demo::WorkBuffer b(IDOS, real.workDir, real.unitSize, real.inCapacity, real.outCapacity);
    ASSERT_TRUE(b.Load());
    std::vector<Line> said;
    demo::Worker w(real, b, [&](const std::string& t, bool r) { said.push_back({t, r}); });
    auto calls = [&] {
        // Each Open has its Close; the sent log's, one Seek to its end.
        auto& f = sys->faults();
        return 2 * f.Calls("Open") + f.Calls("Write") + f.Calls("Rename") + f.Calls("Lock") + b.Sent().size() / 8;
    };
    auto filesHold = [&](const demo::WorkBuffer& mine) {
        demo::WorkBuffer again(IDOS, real.workDir, real.unitSize, real.inCapacity, real.outCapacity);
        EXPECT_TRUE(again.Load());
        return again.in() == mine.in() && again.out() == mine.out() && again.next() == mine.next() &&
               again.Sent().size() == mine.Sent().size();
    };
    sys->faults().CountCalls(true);
    const uint32 ticksASecond = 1000 / real.tickMs;
    // Ten seconds of ticks: 25 units, three flushes of a full out-buffer.
    unsigned long writesBefore = 0;
    uint32 quietTicks = 0, longestQuiet = 0;
    for (uint32 tick = 0; tick < 10 * ticksASecond; ++tick) {
        writesBefore = sys->faults().Calls("Write");
        w.Slice();
        const bool wrote = sys->faults().Calls("Write") != writesBefore;
        quietTicks = wrote ? 0 : quietTicks + 1;
        longestQuiet = std::max(longestQuiet, quietTicks);
    }
    EXPECT_EQ(b.Sent().size(), 24u) << "three flushes of eight";
    EXPECT_LE(calls(), 20u * 10) << "file system calls in ten seconds of work: " << sys->faults().Calls("Open")
                                 << " opens, " << sys->faults().Calls("Write") << " writes, "
                                 << sys->faults().Calls("Rename") << " renames";
    EXPECT_LE(longestQuiet, ticksASecond) << "work done was left unwritten for more than a second";
    const unsigned long beforePause = calls();
    EXPECT_TRUE(w.Handle(CMD_PAUSE));
    EXPECT_GT(calls(), beforePause) << "the pause wrote what was done";
    EXPECT_TRUE(filesHold(b)) << "paused";
    EXPECT_TRUE(w.Handle(CMD_UNPAUSE));
    for (int i = 0; i < 30; ++i)
        w.Slice();
    EXPECT_FALSE(filesHold(b)) << "a unit done within a second is not written at once";
    EXPECT_FALSE(w.Handle(CMD_QUIT));
    EXPECT_TRUE(filesHold(b)) << "quit";
}

TEST_F(WorkerTest, ReportingAndBufferFlags)
{
    struct Case {
        uint32 flags;
        std::vector<std::string> starts; // how each line it says begins
    } cases[] = {
        {CMD_CONFIG, {"config: PPC client (id 2), sieve core, units of 1000", "config: work in SYS:work, in-buffer 0 of 2"}},
        {CMD_TEST, {"test trial: 7 of 7 known counts right: passed", "test sieve: 7 of 7 known counts right: passed"}},
        {CMD_BENCHMARK, {"benchmark sieve: 1000000 numbers in "}},
        {CMD_BENCHMARKALL, {"benchmark trial: ", "benchmark sieve: "}},
        {CMD_FETCH, {"fetch: 2 units fetched, 2 in the in-buffer"}},
        {CMD_FLUSH, {"flush: 0 results sent"}},
        {CMD_UPDATE, {"fetch: 0 units fetched, 2 in the in-buffer", "flush: 0 results sent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::size_t before = lines.size();
        EXPECT_TRUE(worker->Handle(c.flags));
        auto said = Said(before);
        ASSERT_EQ(said.size(), c.starts.size());
        for (std::size_t i = 0; i < said.size(); ++i)
            EXPECT_EQ(said[i].rfind(c.starts[i], 0), 0u) << said[i];
    }
    EXPECT_NE(lines[4].text.find("(70435 primes)"), std::string::npos) << lines[4].text;
    // A finished unit waits in the out-buffer until a flush sends it.
    for (int i = 0; i < 4; ++i)
        worker->Slice();
    ASSERT_EQ(buffer->out().size(), 1u);
    worker->Handle(CMD_FLUSH);
    EXPECT_EQ(lines.back().text, "flush: 1 result sent, out-buffer empty");
    EXPECT_EQ(buffer->Sent().size(), 1u);
}

/* The program itself, on its own task, with the library's window on the desktop. */
struct ClientProgramTest : GuiTest {
    void TearDown() override
    {
        task.reset();
        GuiTest::TearDown();
    }
    void Start(demo::ClientSettings s)
    {
        std::filesystem::create_directories(tmp / "sys" / "work");
        s.workDir = "SYS:work";
        s.unitSize = 2000;
        s.sliceSize = 1000;
        s.tickMs = 1;
        task = sys->StartTask("demo client", [this, s] {
            code = demo::RunClient(sys->IExec(), s);
            ended = true;
        });
    }
    bool PaneShows(std::size_t pane, const std::string& text)
    {
        return WaitUntil([&] {
            auto w = MainWindow();
            if (!w || w->panes.size() <= pane)
                return false;
            for (const auto& row : w->panes[pane].rows)
                if (row.find(text) != std::string::npos)
                    return true;
            return false;
        });
    }
    std::unique_ptr<host::System::TaskThread> task;
    std::atomic<int32> code{-1};
    std::atomic<bool> ended{false};
};

TEST_F(ClientProgramTest, WorksAnswersItsMenuAndQuitsLeavingNothingBehind)
{
    Start({});
    ASSERT_TRUE(PaneShows(0, "unit 0 [0, 2000): 303 primes"));
    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", "PPC Client", "Test"));
    EXPECT_TRUE(PaneShows(0, "test sieve: 7 of 7 known counts right: passed"));
    ASSERT_TRUE(desk().KeyDown("Quorvia client", RAWKEY_ESC));
    ASSERT_TRUE(WaitUntil([&] { return ended.load(); }));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(MainWindow());
    task->Join();
    EXPECT_NE(std::filesystem::file_size(tmp / "sys" / "work" / "out.buffer"), 0u) << "the result was kept";
}

TEST_F(ClientProgramTest, FromAnIconWithHideItStartsHiddenAndCtrlCStopsIt)
{
    qvtest::IconParts icon;
    icon.toolTypes = {"HIDE"};
    qvtest::WriteIcon(tmp / "sys" / "Icons" / "democlient.info", icon);
    demo::ClientSettings s;
    s.cpu = GUI_CPU_68K;
    s.wbDrawer = "SYS:Icons";
    s.wbName = "democlient";
    Start(s);
    ASSERT_TRUE(WaitUntil([&] { return desk().AppIcons().size() == 1; }));
    EXPECT_FALSE(MainWindow());
    ASSERT_TRUE(desk().OpenAppIcon("quorv"));
    ASSERT_TRUE(PaneShows(0, "68K demo client: sieve core"));
    IExec->Signal(task->task(), SIGBREAKF_CTRL_C);
    ASSERT_TRUE(WaitUntil([&] { return ended.load(); }));
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(MainWindow());
}

TEST_F(ClientProgramTest, WithoutTheLibraryItEndsAtOnce)
{
    sys->faults().SetLibraryMissing("quorvgui.library", true);
    Start({});
    ASSERT_TRUE(WaitUntil([&] { return ended.load(); }));
    EXPECT_EQ(code, 20);
}

/* The 68K demo program on the emulated CPU beside the native PPC client, both as
 * the front end starts them: the same result lines, and a pause for the 68K
 * client leaves the PPC client counting. */
struct BothClientsTest : GuiTest {
    void TearDown() override
    {
        for (auto* c : {ppc.get(), m68k.get()})
            if (c) {
                c->Break();
                EXPECT_TRUE(WaitUntil([&] { return c->Done(); }));
            }
        ppc.reset();
        m68k.reset();
        GuiTest::TearDown();
    }
    std::optional<host::PaneView> Pane(const char* column)
    {
        auto w = MainWindow();
        if (w)
            for (const auto& p : w->panes)
                if (p.columnTitle.find(column) != std::string::npos)
                    return p;
        return std::nullopt;
    }
    bool Shows(const char* column, const std::string& text)
    {
        return WaitUntil([&] {
            auto p = Pane(column);
            if (p)
                for (const auto& row : p->rows)
                    if (row.find(text) != std::string::npos)
                        return true;
            return false;
        });
    }
    std::string ReadWork(const char* name)
    {
        std::ifstream in(tmp / "sys" / "work" / "68k" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteWork(const char* name, const std::string& text)
    {
        std::ofstream(tmp / "sys" / "work" / "68k" / name, std::ios::binary) << text;
    }
    std::unique_ptr<demo::RunningClient> ppc, m68k;
};

TEST_F(BothClientsTest, The68KProgramCountsAsTheNativeClientAndPausesAlone)
{
    std::filesystem::create_directories(tmp / "sys" / "work" / "ppc");
    std::filesystem::create_directories(tmp / "sys" / "work" / "68k");
    demo::ClientSettings s68k;
    s68k.workDir = "SYS:work/68k";
    std::string note;
    m68k = demo::Start68K(*sys, s68k, &note);
    if (!note.empty())
        GTEST_SKIP() << note;
    demo::ClientSettings sppc;
    sppc.workDir = "SYS:work/ppc";
    sppc.unitSize = 2000;
    sppc.sliceSize = 1000;
    sppc.tickMs = 1;
    ppc = demo::StartNative(*sys, sppc);

    ASSERT_TRUE(Shows("68K", "unit 0 [0, 100000): 9592 primes"));
    ASSERT_TRUE(Shows("PowerPC", "primes"));
    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", "68K Client", "Pause"));
    ASSERT_TRUE(Shows("68K", ": paused at "));
    std::string paused = Pane("68K")->rows.back();
    // Paused, the 68K program has kept its work, in the files the native
    // client writes: the units done in the out-buffer, the rest of the four
    // fetched in the in-buffer, each once.
    const std::string out = ReadWork("out.buffer"), in = ReadWork("in.buffer");
    EXPECT_EQ(out.substr(0, 21), "unit 0 0 100000 9592\n");
    const char* units[] = {"unit 0 0 100000 9592\n", "unit 1 100000 100000", "unit 2 200000 100000",
                           "unit 3 300000 100000"};
    for (const char* u : units)
        EXPECT_EQ((out.find(u) != std::string::npos) + (in.find(u) != std::string::npos), 1) << u << " in " << out << in;
    EXPECT_EQ(ReadWork("next"), "4\n");
    EXPECT_EQ(in.substr(0, 21), "unit " + std::to_string(std::count(out.begin(), out.end(), '\n')) + " " +
                                    std::to_string(std::count(out.begin(), out.end(), '\n')) + "00000 100000\n")
        << "the paused unit heads the in-buffer";
    // The PPC client goes on for ten units; then the 68K client answers a
    // command with nothing counted between the pause and its answer.
    auto ppcUnit = [&] {
        auto p = Pane("PowerPC");
        return p && !p->rows.empty() && p->rows.back().rfind("unit ", 0) == 0
                   ? std::stoul(p->rows.back().substr(5))
                   : 0ul;
    };
    unsigned long from = ppcUnit();
    ASSERT_TRUE(WaitUntil([&] { return ppcUnit() >= from + 10; }));
    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", "68K Client", "Configure"));
    ASSERT_TRUE(Shows("68K", "config: work in SYS:work/68k"));
    auto rows = Pane("68K")->rows;
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[rows.size() - 3], paused) << "the 68K client counted on while paused";
    EXPECT_EQ(Pane("PowerPC")->rows.back().find("paused"), std::string::npos);
    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", "68K Client", "Pause"));
    EXPECT_TRUE(Shows("68K", "resumed"));
}

/* Paused, both clients sleep: nothing wakes their tasks until a command
 * comes, where a clock would wake each at every tick. Going on, the clock
 * wakes them again. */
TEST_F(BothClientsTest, PausedClientsSleepUntilACommandComes)
{
    std::filesystem::create_directories(tmp / "sys" / "work" / "ppc");
    std::filesystem::create_directories(tmp / "sys" / "work" / "68k");
    demo::ClientSettings s68k;
    s68k.workDir = "SYS:work/68k";
    std::string note;
    m68k = demo::Start68K(*sys, s68k, &note);
    if (!note.empty())
        GTEST_SKIP() << note;
    demo::ClientSettings sppc;
    sppc.workDir = "SYS:work/ppc";
    sppc.unitSize = 2000;
    sppc.sliceSize = 100;
    sppc.tickMs = 1; // a thousand wake-ups a second, if the clock ran while paused
    ppc = demo::StartNative(*sys, sppc);
    ASSERT_TRUE(Shows("68K", "%"));
    ASSERT_TRUE(Shows("PowerPC", "%"));

    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", "Project", "Pause All"));
    // "unit N: paused at P%", or "paused" between units.
    ASSERT_TRUE(Shows("68K", "paused"));
    ASSERT_TRUE(Shows("PowerPC", "paused"));
    struct Task* tasks[] = {IExec->FindTask("68K demo client"), IExec->FindTask("PPC demo client")};
    long before[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(tasks[i]);
        before[i] = sys->WakeUps(tasks[i]);
    }
    // A second in which nothing may happen at all: a count, not a time.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(sys->WakeUps(tasks[0]), before[0]) << "the paused 68K client woke";
    EXPECT_EQ(sys->WakeUps(tasks[1]), before[1]) << "the paused PPC client woke";

    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", "Project", "Pause All"));
    ASSERT_TRUE(Shows("68K", "resumed"));
    ASSERT_TRUE(Shows("PowerPC", "resumed"));
    // The clock is back: each counts on, woken by its ticks.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(WaitUntil([&] { return sys->WakeUps(tasks[i]) > before[i] + 20; })) << i;
}

/* The 68K program goes on from the files it finds, damaged ones included, and
 * keeps to their format: what it sends is added to the sent log. */
TEST_F(BothClientsTest, The68KProgramGoesOnFromItsWorkFilesAndAddsToTheSentLog)
{
    std::filesystem::create_directories(tmp / "sys" / "work" / "68k");
    WriteWork("in.buffer", "unit 7 700000 100000\nunit x 1 2\nunit 9 900000\n");
    WriteWork("out.buffer", "unit 5 500000 100000 7\n");
    WriteWork("next", "6\n"); // behind the ids in the buffers
    WriteWork("sent.log", "unit 1 100000 100000 9\n");
    demo::ClientSettings s;
    s.workDir = "SYS:work/68k";
    std::string note;
    m68k = demo::Start68K(*sys, s, &note);
    if (!note.empty())
        GTEST_SKIP() << note;

    const std::string unit7 = std::to_string(demo::CountPrimes(Core::Sieve, 700000, 800000));
    ASSERT_TRUE(Shows("68K", "1 unit in the in-buffer, 1 result in the out-buffer"));
    ASSERT_TRUE(Shows("68K", "unit 7 [700000, 800000): " + unit7 + " primes"));
    ASSERT_TRUE(Shows("68K", "in-buffer empty: 4 units fetched, 4 in the in-buffer"));

    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", "68K Client", "Flush"));
    ASSERT_TRUE(Shows("68K", "flush: 2 results sent, out-buffer empty"));
    // What the fetch took is written before the flush sends.
    EXPECT_EQ(ReadWork("in.buffer").substr(0, 21), "unit 8 800000 100000\n") << "an id handed out twice";
    EXPECT_EQ(ReadWork("sent.log"), "unit 1 100000 100000 9\nunit 5 500000 100000 7\nunit 7 700000 100000 " + unit7 + "\n");
    EXPECT_EQ(ReadWork("out.buffer"), "");

    // Its benchmark is timed by the DOS clock.
    ASSERT_TRUE(desk().PickMenuItem("Quorvia client", "68K Client", "Benchmark"));
    ASSERT_TRUE(Shows("68K", "benchmark sieve: 1000000 numbers in "));
    // The row itself: counting goes on after it, and its progress may follow.
    const std::vector<std::string> rows = Pane("68K")->rows;
    const auto at = std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("benchmark ", 0) == 0; });
    ASSERT_NE(at, rows.end());
    const std::string bench = *at;
    const std::regex line(
        R"(benchmark sieve: 1000000 numbers in (\d+ ms, \d+\.\d\d M numbers/s|under a tick) \(70435 primes\))");
    EXPECT_TRUE(std::regex_match(bench, line)) << bench;
}

} // namespace
