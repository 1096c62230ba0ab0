/* Both clients attaching and detaching in a loop while the person picks menu
 * items and presses keys and two other programs send ARexx commands, with tasks
 * that are not attached calling in: every command reaches each client it is
 * meant for exactly once, or is dropped by a rule the library states, and
 * nothing is left behind. Run for longer with `make soak`.
 *
 * The clients pass GuiHandleMsgs only the signals they received, as real ones
 * do. Each sender has flags of its own, so that a reception names its source:
 * the 68K menu gives Restart and Benchmark, the PPC menu Test, Configure and
 * Benchmark All, the Esc key Quit (for both), ARexx Fetch, Flush, Pause and
 * Unpause (for both). Other keys give nothing.
 *
 * Exact accounting: a sender sends a flag again only when its previous send of
 * that flag is settled for every client it was meant for (received, or that
 * client's attachment that could hold it has ended), so no two sends of one
 * flag ever merge into one word. After each send the sender waits until the
 * owner has routed it: an ARexx command's answer comes from the owner's call,
 * and a pick or key is taken from the window's port by the owner's call; then
 * the sender, a task that is not attached, calls GuiHandleMsgs, which must give
 * it nothing and cannot return before that call has ended. */
#include "GuiFixture.h"

#include <devices/rawkeycodes.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

int soakSeconds = 3;

constexpr uint32 kMaxLines = 200;
constexpr uint32 kTick = SIGBREAKF_CTRL_F; // wakes a client so that it can stop
constexpr uint32 kBoth = GUI_CPU_68K | GUI_CPU_PPC;
constexpr uint16 kEsc = RAWKEY_ESC;
constexpr uint32 kUnsettled = 0; // a send's routed time before it is known

/* A flag one sender gives, and to whom. */
struct Source {
    const char* what;
    uint32 bit;
    uint32 to;
    const char *menu, *item; // a menu item by its labels; none for the Esc key or an ARexx word
    const char* word;
};

const Source kInput[] = {
    {"68K Restart", CMD_RESTART, GUI_CPU_68K, "68K Client", "Restart", nullptr},
    {"68K Benchmark", CMD_BENCHMARK, GUI_CPU_68K, "68K Client", "Benchmark", nullptr},
    {"PPC Test", CMD_TEST, GUI_CPU_PPC, "PPC Client", "Test", nullptr},
    {"PPC Configure", CMD_CONFIG, GUI_CPU_PPC, "PPC Client", "Configure", nullptr},
    {"PPC Benchmark All", CMD_BENCHMARKALL, GUI_CPU_PPC, "PPC Client", "Benchmark All", nullptr},
    {"Esc", CMD_QUIT, kBoth, nullptr, nullptr, nullptr},
};
const Source kARexxA[] = {
    {"ARexx FETCH", CMD_FETCH, kBoth, nullptr, nullptr, "FETCH"},
    {"ARexx FLUSH", CMD_FLUSH, kBoth, nullptr, nullptr, "FLUSH"},
};
const Source kARexxB[] = {
    {"ARexx PAUSE", CMD_PAUSE, kBoth, nullptr, nullptr, "PAUSE"},
    {"ARexx UNPAUSE", CMD_UNPAUSE, kBoth, nullptr, nullptr, "UNPAUSE"},
};

uint32 MineOf(uint32 id)
{
    uint32 m = 0;
    for (const Source& s : kInput)
        if (s.to & id)
            m |= s.bit;
    for (const Source& s : kARexxA)
        m |= s.bit;
    for (const Source& s : kARexxB)
        m |= s.bit;
    return m;
}

/* A send: begun at s0, routed by the owner by routed. */
struct Send {
    const Source* src;
    uint64_t s0, routed;
};
/* A GuiHandleMsgs call of a client. */
struct Call {
    uint64_t start, end;
    uint32 result;
};
/* An attachment: GuiOpen begun, returned; GuiClose begun, returned. */
struct Period {
    uint64_t opening, open, close = UINT64_MAX, closed = UINT64_MAX;
};

struct Ledger {
    std::atomic<uint64_t> clock{1};
    uint64_t Now() { return ++clock; }
    std::mutex m;
    std::vector<Send> sends;
    std::vector<Call> calls[3];     // by client id, in order
    std::vector<Period> periods[3]; // by client id, in order
    std::array<uint64_t, 32> lastGot[3] = {}; // by client id and bit: the end of the latest call that gave it
    // Who owns the GUI from when on (0: nobody), in order. An owner is counted
    // from after its GuiOpen returned or the hand-over's GuiClose returned, and
    // until its own GuiClose began: never longer than it owns.
    std::vector<std::pair<uint64_t, uint32>> owners{{0, 0}};

    /* Whether id owned the GUI from a to b: its call then took whatever was
     * routed meanwhile, and gave its own flags back. */
    bool OwnedThroughout(uint32 id, uint64_t a, uint64_t b) const
    {
        auto it = std::upper_bound(owners.begin(), owners.end(), a,
                                   [](uint64_t t, const std::pair<uint64_t, uint32>& o) { return t < o.first; });
        return std::prev(it)->second == id && (it == owners.end() || it->first > b);
    }

    /* Whether a send is settled for every client it was meant for: received,
     * or the client is not in an attachment that began before it was routed. */
    bool Settled(const Send& s)
    {
        std::lock_guard<std::mutex> g(m);
        int bit = __builtin_ctz(s.src->bit);
        for (uint32 id : {GUI_CPU_68K, GUI_CPU_PPC}) {
            if (!(s.src->to & id) || lastGot[id][bit] > s.s0)
                continue;
            const auto& p = periods[id];
            if (!p.empty() && p.back().closed == UINT64_MAX && p.back().opening < s.routed)
                return false;
        }
        return true;
    }
};

/* What each thread is doing, for the watchdog's report. */
struct Progress {
    std::atomic<uint64_t> steps{0};
    std::atomic<const char*> state{"starting"};
    void At(const char* s)
    {
        state = s;
        ++steps;
    }
};

struct SoakTest : TwoClientsTest {};

TEST_F(SoakTest, ClientsComeAndGoWhileCommandsFlow)
{
    ClientTask* tasks[3] = {nullptr, c68k.get(), cppc.get()};
    const uint32 sigStart[3] = {0, c68k->SigAlloc(), cppc->SigAlloc()};
    // The senders are tasks of their own that never attach.
    auto inputTask = std::make_unique<ClientTask>(*sys, "soak input");
    auto arexxTaskA = std::make_unique<ClientTask>(*sys, "soak ARexx A");
    auto arexxTaskB = std::make_unique<ClientTask>(*sys, "soak ARexx B");

    Ledger ledger;
    std::atomic<bool> stopSenders{false}, stopClients{false}, stopTicker{false};
    std::atomic<uint32> failures{0};
    std::atomic<uint32> maxRows{0};
    std::atomic<uint64_t> strangerCalls{0}, secondIdOpens{0}, handOvers{0}, otherKeys{0}, refused{0};
    Progress prog[7]; // 68K, PPC, input, ARexx A and B, ticker, monitor
    const char* const names[7] = {"68K client", "PPC client", "input", "ARexx A", "ARexx B", "ticker", "pane monitor"};
    auto fail = [&](const std::string& why) {
        ADD_FAILURE() << why;
        ++failures;
    };

    // Attaching and detaching are serialized, so that who owns is known.
    std::mutex attachM;
    uint32 attached = 0, owner = 0;

    auto client = [&](uint32 id) {
        Progress& p = prog[id - 1];
        ClientTask* t = tasks[id];
        ExecIFace* exec = sys->IExec();
        std::mt19937 rng(id * 7919u);
        const uint32 otherId = id ^ kBoth;
        uint32 line = 0;
        while (!stopClients) {
            uint32 mask;
            {
                std::lock_guard<std::mutex> g(attachM);
                p.At("GuiOpen");
                {
                    std::lock_guard<std::mutex> l(ledger.m);
                    ledger.periods[id].push_back({ledger.Now(), 0});
                }
                mask = t->IGui->GuiOpen(id, nullptr, nullptr, "soak client 1.0");
                if (mask == 0) {
                    fail(std::string(names[id - 1]) + " could not attach");
                    return;
                }
                {
                    std::lock_guard<std::mutex> l(ledger.m);
                    ledger.periods[id].back().open = ledger.Now();
                    if (attached == 0)
                        ledger.owners.emplace_back(ledger.periods[id].back().open, id);
                }
                if (attached == 0)
                    owner = id;
                attached |= id;
            }
            int rounds = 20 + static_cast<int>(rng() % 200);
            for (int i = 0; i < rounds && !stopClients; i++) {
                p.At("GuiConsoleOut");
                char text[48];
                std::snprintf(text, sizeof text, "client %u line %u", id, line++);
                t->IGui->GuiConsoleOut(id, text, (rng() % 3) == 0);
                if (rng() % 16 == 0) {
                    // The same task under the other id: refused, nothing changes.
                    p.At("GuiOpen, other id");
                    ++secondIdOpens;
                    if (t->IGui->GuiOpen(otherId, nullptr, nullptr, "soak client 1.0") != 0)
                        fail(std::string(names[id - 1]) + " attached under both ids");
                }
                if (rng() % 2)
                    continue;
                p.At("Wait");
                uint32 got = exec->Wait(mask | kTick);
                Call c;
                c.start = ledger.Now();
                p.At("GuiHandleMsgs");
                c.result = t->IGui->GuiHandleMsgs(got);
                c.end = ledger.Now();
                std::lock_guard<std::mutex> l(ledger.m);
                ledger.calls[id].push_back(c);
                for (uint32 r = c.result; r; r &= r - 1)
                    ledger.lastGot[id][__builtin_ctz(r)] = c.end;
            }
            {
                std::lock_guard<std::mutex> g(attachM);
                {
                    std::lock_guard<std::mutex> l(ledger.m);
                    ledger.periods[id].back().close = ledger.Now();
                    if (owner == id)
                        ledger.owners.emplace_back(ledger.periods[id].back().close, 0);
                }
                p.At("GuiClose");
                uint32 stays = t->IGui->GuiClose(nullptr);
                {
                    std::lock_guard<std::mutex> l(ledger.m);
                    ledger.periods[id].back().closed = ledger.Now();
                    if (owner == id && (attached & ~id))
                        ledger.owners.emplace_back(ledger.periods[id].back().closed, attached & ~id);
                }
                attached &= ~id;
                if (stays != (attached != 0 ? 1u : 0u))
                    fail(std::string(names[id - 1]) + ": GuiClose gave " + std::to_string(stays));
                if (owner == id && attached) {
                    owner = attached;
                    ++handOvers;
                } else if (!attached) {
                    owner = 0;
                }
            }
            exec->SetSignal(0, kTick | mask);
            if (rng() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        p.At("done");
    };

    // The sender's barrier: a task that is not attached gets nothing, and its
    // call waits for the owner's call in progress.
    auto barrier = [&](ClientTask* self, const char* who) {
        ++strangerCalls;
        if (uint32 r = self->IGui->GuiHandleMsgs(~0u))
            fail(std::string(who) + ", not attached, was given " + std::to_string(r));
    };

    // Sends from sources whose previous send has settled; the sources are the
    // sender's own, so nobody else sends their flags.
    auto sender = [&](int which, ClientTask* self, const Source* sources, std::size_t n, uint32 seed) {
        Progress& p = prog[which];
        std::mt19937 rng(seed);
        std::vector<std::optional<Send>> last(n);
        const uint16 keys[] = {0x20, 0x21, 0x22, 0x40, 0x4C}; // never Esc, never a shortcut's letter
        while (!stopSenders) {
            if (rng() % 6 == 0) {
                p.At("another key");
                uint16 k = keys[rng() % std::size(keys)];
                if (desk().KeyDown("Quorvia client", k))
                    ++otherKeys;
                desk().KeyUp("Quorvia client", k);
                continue;
            }
            // A burst of up to three sends, one after the other with no wait
            // for routing between them, so that one call may take several.
            std::vector<std::size_t> burst;
            for (std::size_t want = 1 + rng() % 3; burst.size() < want;) {
                std::size_t i = rng() % n;
                if (std::find(burst.begin(), burst.end(), i) != burst.end() || (last[i] && !ledger.Settled(*last[i])))
                    break;
                burst.push_back(i);
            }
            if (burst.empty()) {
                p.At("waiting for a flag to settle");
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            std::vector<Send> made;
            bool input = false;
            const auto began = std::chrono::steady_clock::now();
            for (std::size_t i : burst) {
                const Source& src = sources[i];
                p.At(src.what);
                Send s{&src, ledger.Now(), kUnsettled};
                bool sent;
                if (src.word) {
                    std::optional<int32> rc = desk().SendARexx("QUORV.1", src.word, true, 20000);
                    sent = rc == 0;
                    // No answer at once is no port: the GUI went. No answer in
                    // time is a command that nobody was woken for.
                    if (!rc && std::chrono::steady_clock::now() - began > std::chrono::seconds(19))
                        fail(std::string(src.what) + ": no answer within 20 s");
                    if (rc && *rc != 0 && *rc != 20) // 20: the GUI went before it looked
                        fail(std::string(src.word) + " answered " + std::to_string(*rc));
                } else {
                    sent = src.menu ? desk().PickMenuItem("Quorvia client", src.menu, src.item)
                                   : desk().KeyDown("Quorvia client", kEsc);
                    input |= sent;
                }
                if (sent)
                    made.push_back(s);
                else
                    ++refused;
            }
            // Picks and keys are taken from the window's port by the owner's
            // call, or go with the window.
            while (input && desk().QueuedInput("Quorvia client") > 0) {
                if (std::chrono::steady_clock::now() - began > std::chrono::seconds(20)) {
                    fail("input not taken within 20 s");
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            if (made.empty()) {
                std::this_thread::yield();
                continue;
            }
            barrier(self, names[which]);
            uint64_t routed = ledger.Now();
            std::lock_guard<std::mutex> l(ledger.m);
            for (Send& s : made) {
                s.routed = routed;
                last[s.src - sources] = s;
                ledger.sends.push_back(s);
            }
        }
        p.At("done");
    };

    // The clients' bounded wait: a break signal now and then, from a task.
    auto ticker = sys->StartTask("soak ticker", [&] {
        ExecIFace* ex = sys->IExec();
        while (!stopTicker) {
            prog[5].At("ticking");
            ex->Signal(c68k->task(), kTick);
            ex->Signal(cppc->task(), kTick);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        prog[5].At("done");
    });

    // Watches the panes while they fill, and fails the run when nothing moves.
    std::atomic<bool> stopMonitor{false};
    std::atomic<uint64_t> lostWakeups{0};
    std::thread monitor([&] {
        uint64_t last = 0;
        int inVain = 0; // samples in a row in which input waited for a client that sleeps
        auto still = std::chrono::steady_clock::now();
        while (!stopMonitor) {
            prog[6].At("looking");
            if (auto w = desk().FindWindow("Quorvia client")) {
                for (const host::PaneView& pane : w->panes) {
                    uint32 seen = maxRows;
                    while (pane.total > seen && !maxRows.compare_exchange_weak(seen, pane.total)) {
                    }
                }
            }
            // A wake-up lost for good, not one on its way: seen twice in a row.
            if (desk().InputWaitsInVain("Quorvia client") || sys->WaitsInVain("QUORV.1")) {
                if (++inVain == 2)
                    ++lostWakeups;
            } else {
                inVain = 0;
            }
            uint64_t now = 0;
            for (int i = 0; i < 6; i++)
                now += prog[i].steps;
            if (now != last) {
                last = now;
                still = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - still > std::chrono::seconds(25)) {
                std::fprintf(stderr, "soak: no progress for 25 s\n");
                for (int i = 0; i < 7; i++)
                    std::fprintf(stderr, "  %-13s %s (%llu steps)\n", names[i], prog[i].state.load(),
                                 static_cast<unsigned long long>(prog[i].steps.load()));
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    auto run68K = c68k->Start([&] { client(GUI_CPU_68K); });
    auto runPPC = cppc->Start([&] { client(GUI_CPU_PPC); });
    auto runInput = inputTask->Start([&] { sender(2, inputTask.get(), kInput, std::size(kInput), 11); });
    auto runARexxA = arexxTaskA->Start([&] { sender(3, arexxTaskA.get(), kARexxA, std::size(kARexxA), 13); });
    auto runARexxB = arexxTaskB->Start([&] { sender(4, arexxTaskB.get(), kARexxB, std::size(kARexxB), 17); });

    std::this_thread::sleep_for(std::chrono::seconds(soakSeconds));
    stopSenders = true;
    runInput.wait();
    runARexxA.wait();
    runARexxB.wait();
    stopClients = true;
    run68K.wait();
    runPPC.wait();
    stopTicker = true;
    ticker->Join();
    stopMonitor = true;
    monitor.join();
    ASSERT_EQ(failures.load(), 0u);
    EXPECT_EQ(lostWakeups.load(), 0u) << "input waited at a port while its client slept unsignalled";

    EXPECT_LE(maxRows.load(), kMaxLines) << "a pane held more than its line limit";
    EXPECT_FALSE(desk().FindWindow("Quorvia client").has_value()) << "the window outlived its clients";
    for (uint32 id : {GUI_CPU_68K, GUI_CPU_PPC})
        EXPECT_EQ(tasks[id]->SigAlloc(), sigStart[id]) << names[id - 1] << "'s signals";

    // The accounting, per client and flag. The sends of one flag follow each
    // other only once settled, so each reception falls in the window of one
    // send: from its start to the next one's.
    std::size_t owed = 0, delivered = 0, dropped = 0, receptions = 0, ownerRouted = 0;
    for (uint32 id : {GUI_CPU_68K, GUI_CPU_PPC}) {
        const std::string who = names[id - 1];
        const uint32 mine = MineOf(id);
        const auto& calls = ledger.calls[id];
        const auto& periods = ledger.periods[id];
        for (const Call& c : calls)
            if (c.result & ~mine)
                ADD_FAILURE() << who << " got flags " << (c.result & ~mine) << " of no sender of its own";
        // The attachment a time falls in, by its GuiOpen's start.
        auto periodAt = [&](uint64_t t) -> const Period* {
            auto it = std::upper_bound(periods.begin(), periods.end(), t,
                                       [](uint64_t v, const Period& p) { return v < p.opening; });
            return it == periods.begin() ? nullptr : &*std::prev(it);
        };
        for (uint32 bit = 1; bit <= CMD_CONFIG; bit <<= 1) {
            if (!(mine & bit))
                continue;
            std::vector<const Send*> sends;
            for (const Send& s : ledger.sends)
                if ((s.src->to & id) && s.src->bit == bit)
                    sends.push_back(&s);
            std::sort(sends.begin(), sends.end(), [](const Send* a, const Send* b) { return a->s0 < b->s0; });
            std::vector<int> got(sends.size(), 0);
            for (const Call& c : calls) {
                if (!(c.result & bit))
                    continue;
                ++receptions;
                auto it = std::upper_bound(sends.begin(), sends.end(), c.end,
                                           [](uint64_t t, const Send* s) { return t < s->s0; });
                if (it == sends.begin()) {
                    ADD_FAILURE() << who << ": flag " << bit << " at " << c.end << " before any send of it";
                    continue;
                }
                std::size_t k = std::prev(it) - sends.begin();
                const Period* in = periodAt(c.start);
                if (!in || in->opening > sends[k]->routed)
                    ADD_FAILURE() << who << ": flag " << bit << " at " << c.end << " in an attachment that began after "
                                  << "its send was routed (" << sends[k]->routed << ")";
                if (++got[k] > 1)
                    ADD_FAILURE() << who << ": flag " << bit << " sent at " << sends[k]->s0 << " received twice";
            }
            // Owed: the client was attached from before the send until after it
            // was routed, and then still made a call in that attachment; or it
            // owned the GUI all that time, so that its own call routed the send
            // and gave the flag back then, a call it made whether or not it
            // made another before leaving.
            for (std::size_t k = 0; k < sends.size(); ++k) {
                const Send& s = *sends[k];
                const Period* in = periodAt(s.s0);
                bool throughout = in && in->open < s.s0 && in->close > s.routed;
                bool calledAfter = false;
                if (throughout) {
                    auto c = std::upper_bound(calls.begin(), calls.end(), s.routed,
                                              [](uint64_t t, const Call& x) { return t < x.start; });
                    calledAfter = c != calls.end() && c->end < in->close;
                }
                bool routedByItsCall = throughout && ledger.OwnedThroughout(id, s.s0, s.routed);
                if (routedByItsCall && !calledAfter)
                    ++ownerRouted;
                if (throughout && (calledAfter || routedByItsCall)) {
                    ++owed;
                    if (got[k] == 0)
                        ADD_FAILURE() << who << ": " << s.src->what << " sent at " << s.s0 << ", routed by "
                                      << s.routed << " within its attachment [" << in->open << ", " << in->close
                                      << "], lost" << (calledAfter ? "" : " by the owner's own last call");
                }
                (got[k] ? delivered : dropped) += 1;
            }
        }
    }
    std::printf("soak: %zu sends (%llu more refused: no window, or that client's menu disabled), %llu other keys; %zu + %zu calls, %zu receptions; "
                "%zu + %zu attachments, %llu hand-overs, %llu second-id opens refused, %llu stranger calls; "
                "%zu deliveries owed (%zu of them routed by the owner's last call before it left), %zu delivered, %zu dropped (client not attached throughout, or left before "
                "fetching); at most %u rows\n",
                ledger.sends.size(), static_cast<unsigned long long>(refused.load()),
                static_cast<unsigned long long>(otherKeys.load()), ledger.calls[1].size(), ledger.calls[2].size(),
                receptions, ledger.periods[1].size(), ledger.periods[2].size(),
                static_cast<unsigned long long>(handOvers.load()), static_cast<unsigned long long>(secondIdOpens.load()),
                static_cast<unsigned long long>(strangerCalls.load()), owed, ownerRouted, delivered, dropped, maxRows.load());
    EXPECT_GT(owed, 0u) << "the run never came to a delivery it could check";
    EXPECT_GT(ownerRouted, 0u) << "the run never checked a send its owner routed in its last call";
    EXPECT_GT(handOvers.load(), 0u) << "the run never handed the GUI over";
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* env = std::getenv("QV_SOAK_SECONDS"))
        soakSeconds = std::atoi(env);
    if (argc > 1)
        soakSeconds = std::atoi(argv[1]);
    if (soakSeconds < 1)
        soakSeconds = 1;
    return RUN_ALL_TESTS();
}
