/* Both clients attaching and detaching in a loop while the person picks menu
 * items and presses keys and another program sends ARexx commands: every flag
 * reaches only its clients, none twice, none lost for a client that stayed to
 * fetch it, and nothing is left behind. Run for longer with `make soak`.
 *
 * Each sender has flags of its own, so that receptions can be told apart:
 * Restart only from the 68K menu, Test only from the PPC menu, Fetch, Pause
 * and Unpause only from ARexx (for both). Keys other than Esc give nothing. */
#include "GuiFixture.h"

#include <algorithm>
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
constexpr uint32 kFrom68KMenu = CMD_RESTART;
constexpr uint32 kFromPPCMenu = CMD_TEST;
constexpr uint32 kFromARexx = CMD_FETCH | CMD_PAUSE | CMD_UNPAUSE;
constexpr uint32 kARexxTo = GUI_CPU_68K | GUI_CPU_PPC;
constexpr uint32 kBits[] = {CMD_RESTART, CMD_TEST, CMD_FETCH, CMD_PAUSE, CMD_UNPAUSE};

/* Sent for a client: started at s0, done (queued for the GUI) at s1. */
struct Send {
    uint32 to; // client ids, OR-ed
    uint32 bits;
    uint64_t s0, s1;
};
/* A GuiHandleMsgs call; owner when the client surely owned the GUI throughout. */
struct Call {
    uint64_t start, end;
    uint32 result;
    bool owner;
};
/* An attachment: GuiOpen begun, returned; GuiClose begun. */
struct Period {
    uint64_t opening, open, close;
};

struct Ledger {
    std::atomic<uint64_t> clock{0};
    uint64_t Now() { return ++clock; }
    std::mutex m;
    std::vector<Send> sends;
    std::vector<Call> calls[3];     // by client id
    std::vector<Period> periods[3]; // by client id
    void AddSend(const Send& s)
    {
        std::lock_guard<std::mutex> g(m);
        sends.push_back(s);
    }
    void AddCall(uint32 id, const Call& c)
    {
        std::lock_guard<std::mutex> g(m);
        calls[id].push_back(c);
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

    Ledger ledger;
    std::atomic<bool> stopSenders{false}, stopClients{false}, stopTicker{false};
    std::atomic<uint32> failures{0};
    std::atomic<uint32> maxRows{0};
    Progress prog[6]; // 68K, PPC, input, ARexx, ticker, monitor
    const char* const names[6] = {"68K client", "PPC client", "input", "ARexx", "ticker", "pane monitor"};

    // Who owns the GUI as far as the clients know: changed only with attachM
    // held, together with the GuiOpen or GuiClose that changed it.
    std::mutex attachM;
    uint32 attached = 0;
    std::atomic<uint32> owner{0};

    auto client = [&](uint32 id) {
        Progress& p = prog[id - 1];
        ClientTask* t = tasks[id];
        ExecIFace* exec = sys->IExec();
        std::mt19937 rng(id * 7919u);
        uint32 line = 0;
        while (!stopClients) {
            uint32 mask;
            Period period;
            {
                std::lock_guard<std::mutex> g(attachM);
                p.At("GuiOpen");
                period.opening = ledger.Now();
                mask = t->IGui->GuiOpen(id, nullptr, nullptr, "soak client 1.0");
                if (mask == 0) {
                    ADD_FAILURE() << names[id - 1] << " could not attach";
                    ++failures;
                    return;
                }
                if (attached == 0)
                    owner = id;
                attached |= id;
                period.open = ledger.Now();
            }
            int rounds = 20 + static_cast<int>(rng() % 200);
            for (int i = 0; i < rounds && !stopClients; i++) {
                p.At("GuiConsoleOut");
                char text[48];
                std::snprintf(text, sizeof text, "client %u line %u", id, line++);
                t->IGui->GuiConsoleOut(id, text, (rng() % 3) == 0);
                if (rng() % 2)
                    continue;
                p.At("Wait");
                exec->Wait(mask | kTick);
                bool surelyOwner = owner == id;
                Call c;
                c.start = ledger.Now();
                p.At("GuiHandleMsgs");
                // The whole mask: a message that signalled the previous owner
                // just before the handover has not signalled this one.
                c.result = t->IGui->GuiHandleMsgs(mask);
                c.end = ledger.Now();
                c.owner = surelyOwner;
                ledger.AddCall(id, c);
            }
            {
                std::lock_guard<std::mutex> g(attachM);
                period.close = ledger.Now();
                p.At("GuiClose");
                uint32 stays = t->IGui->GuiClose(nullptr);
                attached &= ~id;
                if (owner == id)
                    owner = stays ? attached : 0;
            }
            {
                std::lock_guard<std::mutex> g(ledger.m);
                ledger.periods[id].push_back(period);
            }
            exec->SetSignal(0, kTick);
            if (rng() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        p.At("done");
    };

    auto input = [&] {
        Progress& p = prog[2];
        std::mt19937 rng(11);
        const uint16 keys[] = {0x20, 0x21, 0x22, 0x40, 0x4C}; // never Esc, never a shortcut's letter
        while (!stopSenders) {
            Send s{};
            bool sent = false;
            s.s0 = ledger.Now();
            switch (rng() % 5) {
            case 0:
            case 1:
                p.At("68K Restart");
                sent = desk().PickMenu("Quorvia client", 1, 2);
                s.to = GUI_CPU_68K;
                s.bits = kFrom68KMenu;
                break;
            case 2:
            case 3:
                p.At("PPC Test");
                sent = desk().PickMenu("Quorvia client", 2, 5);
                s.to = GUI_CPU_PPC;
                s.bits = kFromPPCMenu;
                break;
            default: {
                p.At("key");
                uint16 k = keys[rng() % std::size(keys)];
                desk().KeyDown("Quorvia client", k);
                desk().KeyUp("Quorvia client", k);
                break;
            }
            }
            if (sent) {
                s.s1 = ledger.Now();
                ledger.AddSend(s);
            }
            if (rng() % 8 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        p.At("done");
    };

    auto arexx = [&] {
        Progress& p = prog[3];
        std::mt19937 rng(13);
        const std::pair<const char*, uint32> words[] = {{"FETCH", CMD_FETCH}, {"PAUSE", CMD_PAUSE}, {"UNPAUSE", CMD_UNPAUSE}};
        while (!stopSenders) {
            const auto& w = words[rng() % std::size(words)];
            Send s{kARexxTo, w.second, ledger.Now(), 0};
            p.At(w.first);
            bool sent = desk().SendARexx("QUORV.1", w.first, false).has_value();
            s.s1 = ledger.Now();
            if (sent)
                ledger.AddSend(s);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        p.At("done");
    };

    // The clients' bounded wait: a break signal now and then, from a task.
    auto ticker = sys->StartTask("soak ticker", [&] {
        ExecIFace* ex = sys->IExec();
        while (!stopTicker) {
            prog[4].At("ticking");
            ex->Signal(c68k->task(), kTick);
            ex->Signal(cppc->task(), kTick);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        prog[4].At("done");
    });

    // Watches the panes while they fill, and fails the run when nothing moves.
    std::atomic<bool> stopMonitor{false};
    std::thread monitor([&] {
        uint64_t last = 0;
        auto still = std::chrono::steady_clock::now();
        while (!stopMonitor) {
            prog[5].At("looking");
            if (auto w = desk().FindWindow("Quorvia client")) {
                for (const host::PaneView& pane : w->panes) {
                    uint32 seen = maxRows;
                    while (pane.total > seen && !maxRows.compare_exchange_weak(seen, pane.total)) {
                    }
                }
            }
            uint64_t now = 0;
            for (int i = 0; i < 5; i++)
                now += prog[i].steps;
            if (now != last) {
                last = now;
                still = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - still > std::chrono::seconds(20)) {
                std::fprintf(stderr, "soak: no progress for 20 s\n");
                for (int i = 0; i < 6; i++)
                    std::fprintf(stderr, "  %-13s %s (%llu steps)\n", names[i], prog[i].state.load(),
                                 static_cast<unsigned long long>(prog[i].steps.load()));
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    auto run68K = c68k->Start([&] { client(GUI_CPU_68K); });
    auto runPPC = cppc->Start([&] { client(GUI_CPU_PPC); });
    auto inputTask = sys->StartTask("soak input", input);
    auto arexxTask = sys->StartTask("soak arexx", arexx);

    std::this_thread::sleep_for(std::chrono::seconds(soakSeconds));
    stopSenders = true;
    inputTask->Join();
    arexxTask->Join();
    stopClients = true;
    run68K.wait();
    runPPC.wait();
    stopTicker = true;
    ticker->Join();
    stopMonitor = true;
    monitor.join();
    ASSERT_EQ(failures.load(), 0u);

    EXPECT_LE(maxRows.load(), kMaxLines) << "a pane held more than its line limit";
    EXPECT_FALSE(desk().FindWindow("Quorvia client").has_value()) << "the window outlived its clients";
    for (uint32 id : {GUI_CPU_68K, GUI_CPU_PPC})
        EXPECT_EQ(tasks[id]->SigAlloc(), sigStart[id]) << names[id - 1] << "'s signals";

    // The accounting. The calls that surely were the owner's, by start, with the earliest end
    // among those that start later (the first to have handled what came before).
    std::vector<std::pair<uint64_t, uint64_t>> ownerCalls;
    for (uint32 id : {GUI_CPU_68K, GUI_CPU_PPC})
        for (const Call& c : ledger.calls[id])
            if (c.owner)
                ownerCalls.emplace_back(c.start, c.end);
    std::sort(ownerCalls.begin(), ownerCalls.end());
    std::vector<uint64_t> ownerStarts, ownerFirstEnd(ownerCalls.size());
    for (const auto& c : ownerCalls)
        ownerStarts.push_back(c.first);
    for (std::size_t i = ownerCalls.size(); i-- > 0;)
        ownerFirstEnd[i] = i + 1 < ownerCalls.size() ? std::min(ownerCalls[i].second, ownerFirstEnd[i + 1])
                                                     : ownerCalls[i].second;
    std::vector<Send> sends = ledger.sends;
    std::sort(sends.begin(), sends.end(), [](const Send& a, const Send& b) { return a.s0 < b.s0; });
    std::vector<uint64_t> arexxAt;
    for (const Send& s : sends)
        if (s.to == kARexxTo)
            arexxAt.push_back(s.s0);
    // The end of the first call that surely owned the GUI and began after t.
    auto handledBy = [&](uint64_t t) {
        auto o = std::upper_bound(ownerStarts.begin(), ownerStarts.end(), t) - ownerStarts.begin();
        return o == static_cast<std::ptrdiff_t>(ownerStarts.size()) ? UINT64_MAX : ownerFirstEnd[o];
    };
    auto supersededBy = [&](const Send& s, uint64_t handled) {
        auto next = std::upper_bound(arexxAt.begin(), arexxAt.end(), s.s0);
        return next != arexxAt.end() && *next < handled;
    };
    std::size_t checkedLoss = 0;
    for (uint32 id : {GUI_CPU_68K, GUI_CPU_PPC}) {
        const uint32 mine = (id == GUI_CPU_68K ? kFrom68KMenu : kFromPPCMenu) | kFromARexx;
        const auto& calls = ledger.calls[id]; // in order: one thread made them
        std::vector<uint64_t> starts;
        for (const Call& c : calls)
            starts.push_back(c.start);
        for (const Call& c : calls)
            EXPECT_EQ(c.result & ~mine, 0u) << names[id - 1] << " got flags of no sender of its own";

        for (uint32 bit : kBits) {
            if ((mine & bit) == 0)
                continue;
            // Within an attachment each reception takes at least one send that
            // had begun before it ended and had not been handled before the
            // client attached (what was handled then was delivered or dropped
            // before); batching only ever merges.
            std::vector<std::pair<uint64_t, uint64_t>> sentAt; // begun, surely handled by
            std::vector<uint64_t> gotAt;
            for (const Send& s : sends)
                if ((s.to & id) && (s.bits & bit))
                    sentAt.emplace_back(s.s0, handledBy(s.s1));
            for (const Call& c : calls)
                if (c.result & bit)
                    gotAt.push_back(c.end);
            for (const Period& per : ledger.periods[id]) {
                auto got = std::lower_bound(gotAt.begin(), gotAt.end(), per.open);
                std::size_t taken = 0, owed = 0;
                auto sent = sentAt.begin();
                for (; got != gotAt.end() && *got < per.close; ++got) {
                    for (; sent != sentAt.end() && sent->first < *got; ++sent)
                        if (sent->second > per.opening)
                            ++owed;
                    if (++taken > owed) {
                        ADD_FAILURE() << names[id - 1] << ": flag " << bit << " received " << taken
                                      << " times by " << *got << " in the attachment from " << per.opening
                                      << ", sent for it " << owed << " times";
                        break;
                    }
                }
            }

            // A send made while the client was attached, then handled by a call
            // of whichever client surely owned the GUI, then followed by a call
            // of the client itself, all within that attachment: it got the flag.
            for (const Period& per : ledger.periods[id]) {
                auto from = std::lower_bound(sends.begin(), sends.end(), per.open,
                                             [](const Send& s, uint64_t t) { return s.s0 < t; });
                for (auto it = from; it != sends.end() && it->s0 < per.close; ++it) {
                    const Send& s = *it;
                    if (!(s.to & id) || !(s.bits & bit) || s.s1 > per.close)
                        continue;
                    uint64_t handled = handledBy(s.s1);
                    if (handled > per.close)
                        continue;
                    auto f = std::upper_bound(starts.begin(), starts.end(), handled) - starts.begin();
                    if (f == static_cast<std::ptrdiff_t>(starts.size()) || calls[f].end > per.close)
                        continue;
                    // Of ARexx commands taken in one dispatch only the last one's
                    // flag counts: a later one that may have been there too
                    // leaves nothing owed for this one.
                    if (s.to == kARexxTo && supersededBy(s, handled))
                        continue;
                    ++checkedLoss;
                    auto g = std::upper_bound(gotAt.begin(), gotAt.end(), s.s0);
                    EXPECT_TRUE(g != gotAt.end() && *g < per.close)
                        << names[id - 1] << ": flag " << bit << " sent at " << s.s0 << " within its attachment ["
                        << per.open << ", " << per.close << "] lost";
                }
            }
        }
    }
    std::printf("soak: %zu sends, %zu + %zu calls, %zu + %zu attachments, %zu deliveries owed, at most %u rows\n",
                ledger.sends.size(), ledger.calls[1].size(), ledger.calls[2].size(), ledger.periods[1].size(),
                ledger.periods[2].size(), checkedLoss, maxRows.load());
    EXPECT_GT(checkedLoss, 0u) << "the run never came to a delivery it could check";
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
