/* Every acquisition of each scenario made to fail in turn: whatever the
 * scenario then does, nothing is left behind once its clients have gone, and
 * the same scenario run clean afterwards succeeds. */
#include "GuiFixture.h"

#include <cstdio>

namespace {

// Runs a set of GUI scenarios with every listed kind of acquisition failing once at each point
// where the scenario uses it. Sweep first runs a scenario clean and counts its calls, then repeats
// it once per counted call with that call failing, and compares the resource counts with those at
// the start after each run. Run gives every round fresh clients and expunges the library
// afterwards, so no round inherits state from the one before. Scenarios return false where a fault
// stops them; during the faults that result is ignored, since only leftovers matter there.
constexpr const char* kMain = "Quorvia client";

// Only kinds named here are swept; one a scenario does not use has a count of zero and adds no
// rounds.
const char* const kKinds[] = {"AllocSignal", "CreateMsgPort", "OpenLibrary", "GetInterface", "AllocVec",
                              "NewObject",   "WM_OPEN",       "LockPubScreen", "GetVisualInfo",
                              "AllocListBrowserNode", "AddAppMenuItem", "AddAppIcon", "CreateMenus", "Open",
                              "Lock"};

struct SweepTest : GuiTest {
    /* One run: two fresh clients, the scenario, then both gone and the library
     * expunged. Gives whether the scenario got as far as it wanted. */
    bool Run(const std::function<bool(ClientTask&, ClientTask&)>& scenario)
    {
        // Declared outside the block so that it outlives the clients, which have to be gone before
        // the library can be expunged.
        bool done;
        {
            ClientTask a(*sys, "client A"), b(*sys, "client B");
            // With a failed OpenLibrary or GetInterface a client has no interface; the scenario is
            // then skipped.
            done = a.IGui && b.IGui && scenario(a, b);
            // Close also reaches clients that never opened, or that the hand-over scenario has
            // already closed, so it has to put up with both.
            for (ClientTask* c : {&b, &a})
                if (c->IGui)
                    c->Close();
            desk().SendARexx("NO SUCH PORT", "collect", false);
        }
        if (struct Library* lib = sys->FindLibrary("quorvgui.library"))
            IExec->RemLibrary(lib);
        return done;
    }
    /* The owner handles what arrived, with a bounded wait. */
    static void Serve(ClientTask& c, uint32 mask, host::System& sys)
    {
        c.Run([&] {
            uint32 got = 0;
            for (int i = 0; i < 3000 && !got; ++i) {
                // Reads and clears the signals without blocking. A fault may have kept the message
                // from being sent, and a Wait would then hang; after about three seconds the
                // handler is called with 0 instead.
                got = sys.IExec()->SetSignal(0, mask) & mask;
                if (!got)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return c.IGui->GuiHandleMsgs(got);
        });
    }
    unsigned long Sweep(const char* name, const std::function<bool(ClientTask&, ClientTask&)>& scenario)
    {
        auto start = sys->counts().Take();
        sys->faults().Reset();
        EXPECT_TRUE(Run(scenario)) << name << " runs clean";
        std::map<std::string, unsigned long> calls;
        // Taken right after the clean run, so the numbers are the calls of exactly one run.
        for (const char* k : kKinds)
            calls[k] = sys->faults().Calls(k);
        EXPECT_EQ(sys->counts().Take(), start) << name;
        unsigned long walked = 0;
        for (const auto& [kind, n] : calls)
            for (unsigned long k = 1; k <= n; ++k) {
                SCOPED_TRACE(std::string(name) + ": " + kind + " #" + std::to_string(k));
                sys->faults().Reset();
                sys->faults().FailNth(kind, k);
                Run(scenario);
                // Clears a fault that the run may never have reached, before anything else can
                // meet it.
                sys->faults().Reset();
                EXPECT_EQ(sys->counts().Take(), start);
                ++walked;
            }
        EXPECT_TRUE(Run(scenario)) << name << " runs clean after the faults";
        EXPECT_EQ(sys->counts().Take(), start);
        return walked;
    }
};

TEST_F(SweepTest, EveryScenarioSurvivesEachFailureAndLeavesNothing)
{
    host::System& s = *sys;
    host::Desktop& d = desk();
    struct Scenario {
        const char* name;
        std::function<bool(ClientTask&, ClientTask&)> run;
    } scenarios[] = {
        {"owner", [](ClientTask& a, ClientTask&) { return a.Open(GUI_CPU_PPC) != 0; }},
        {"guest", [](ClientTask& a, ClientTask& b) { return a.Open(GUI_CPU_PPC) && b.Open(GUI_CPU_68K); }},
        {"console line",
         [](ClientTask& a, ClientTask&) {
             if (!a.Open(GUI_CPU_PPC))
                 return false;
             a.ConsoleOut(GUI_CPU_PPC, "a line");
             return true;
         }},
        {"hide and show",
         [&](ClientTask& a, ClientTask&) {
             uint32 m = a.Open(GUI_CPU_PPC);
             if (!m || !d.PickMenuItem(kMain, "Project", "Hide"))
                 return false;
             Serve(a, m, s);
             // Either way back will do: a fault may have cost the GUI its Tools menu item or its
             // icon, but the other can still show it.
             if (!d.PickToolsItem(kMain) && !d.OpenAppIcon("quorv"))
                 return false;
             Serve(a, m, s);
             return true;
         }},
        {"about",
         [&](ClientTask& a, ClientTask&) {
             uint32 m = a.Open(GUI_CPU_PPC);
             if (!m || !d.PickMenuItem(kMain, "Project", "About..."))
                 return false;
             // In the background, because the About requester holds the call until answered. The
             // wait for it is bounded, as a fault may keep it from appearing.
             auto served = a.Start([&] { a.IGui->GuiHandleMsgs(m); });
             if (d.WaitForRequester(2000))
                 d.AnswerRequester(0);
             served.wait();
             return true;
         }},
        {"preferences window",
         [&](ClientTask& a, ClientTask&) {
             uint32 m = a.Open(GUI_CPU_PPC);
             if (!m || !d.PickMenuItem(kMain, "Settings", "Preferences..."))
                 return false;
             Serve(a, m, s);
             if (!d.TypeNumber("GUI Preferences", "_Max. Lines", "300"))
                 return false;
             d.ClickGadget("GUI Preferences", "_Save");
             // A file that cannot be written is told of in a requester, which
             // holds the call until answered.
             auto served = a.Start([&] {
                 uint32 got = 0;
                 for (int i = 0; i < 3000 && !got; ++i) {
                     got = s.IExec()->SetSignal(0, m) & m;
                     if (!got)
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 }
                 a.IGui->GuiHandleMsgs(got);
             });
             // Whether a requester comes depends on the fault, so this looks every 5 ms and
             // answers what it finds until the handler returns.
             while (served.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
                 if (d.Requester())
                     d.AnswerRequester(0);
             return true;
         }},
        {"hand-over",
         [](ClientTask& a, ClientTask& b) {
             if (!a.Open(GUI_CPU_PPC) || !b.Open(GUI_CPU_68K))
                 return false;
             // 1 means that the guest remains and takes over; Run closes it afterwards.
             return a.Close() == 1;
         }},
    };
    unsigned long walked = 0;
    for (const Scenario& sc : scenarios)
        walked += Sweep(sc.name, sc.run);
    std::printf("walked %lu failure points over %zu scenarios\n", walked, std::size(scenarios));
}

} // namespace
