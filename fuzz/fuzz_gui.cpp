/*
 * The GUI as a state machine: each input is a short program of steps by two
 * clients (each on its own task, with the real library loaded from LIBS:), the
 * person at the desktop, other programs' ARexx commands and failing
 * acquisitions. After every step what can be seen from outside must hold; after
 * the last client has gone every counted resource must be back and nothing left
 * on RAM:.
 */
#include "FuzzSystem.h"

#include <devices/rawkeycodes.h>
#include <intuition/intuition.h>
#include <desktop/Desktop.h>
#include <quorvgui/quorvgui.h>

#include <condition_variable>
#include <functional>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr size_t kMaxSteps = 64;
constexpr uint32 kLineLimit = 200;
const char kWindow[] = "Quorvia client";
const char kPort[] = "QUORV.1";

host::Desktop& Desk() { return host::Desktop::Of(fuzz::Sys()); }

/* Whatever blocks a client on the person (the About requester, the font
 * requester) is answered, so that the client comes back. */
void AnswerBlockers()
{
    if (Desk().Requester())
        Desk().AnswerRequester(0);
    if (Desk().FontRequester())
        Desk().AnswerFontRequester(std::nullopt);
}

/* A client of the library on a task of its own; lives as long as the process.
 * It runs one job at a time, and what a job allocates to be handed over is
 * gone before Run returns: an input ends with as many frees as allocations,
 * so the fuzzer's leak check runs only where something was kept. */
class Client {
public:
    explicit Client(const char* name)
    {
        std::promise<void> started;
        auto ready = started.get_future();
        thread_ = fuzz::Sys().StartTask(name, [this, &started] {
            ExecIFace* exec = fuzz::Sys().IExec();
            task = exec->FindTask(nullptr);
            if (struct Library* base = exec->OpenLibrary("quorvgui.library", 1))
                IGui = reinterpret_cast<struct GuiIFace*>(exec->GetInterface(base, "main", 1, nullptr));
            started.set_value();
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock<std::mutex> g(m_);
                    cv_.wait(g, [&] { return bool(job_); });
                    job.swap(job_);
                }
                job();
                job = nullptr;
                {
                    std::lock_guard<std::mutex> g(m_);
                    done_ = true;
                }
                cv_.notify_all();
            }
        }).release(); // never joined: it serves until the process ends
        ready.get();
    }

    template <class F> auto Run(F fn) -> decltype(fn())
    {
        decltype(fn()) result{};
        ++calls;
        {
            std::lock_guard<std::mutex> g(m_);
            job_ = [&] { result = fn(); }; // two references: held without an allocation
            done_ = false;
        }
        // Woken with the lock free: on one core a client woken under it would
        // run only to sleep on the lock again, two hand-offs more a call.
        cv_.notify_all();
        std::unique_lock<std::mutex> g(m_);
        // A deadlock guard, not a timing check: a client that stays away this
        // long is stuck.
        for (int waited = 0; !cv_.wait_for(g, std::chrono::milliseconds(2), [&] { return done_; }); ++waited) {
            g.unlock();
            AnswerBlockers();
            g.lock();
            if (waited > 15000)
                fuzz::Fail("a client did not come back");
        }
        return result;
    }

    struct Task* task = nullptr;
    struct GuiIFace* IGui = nullptr;
    bool attached = false;
    uint32 mask = 0;
    unsigned long calls = 0; // jobs run, as the fuzzer's thread counts them

private:
    host::System::TaskThread* thread_ = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
    std::function<void()> job_; // the job waiting for the client, if any
    bool done_ = false;         // the last job has run and is gone
};

/* The input, read byte by byte; zeros once it is used up. */
struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte()
    {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    bool More() const { return n > 0; }
};

const char* const kFaults[] = {
    "OpenLibrary",   "GetInterface",          "LockPubScreen",          "GetVisualInfo",
    "CreateMsgPort", "AllocSignal",           "AllocVec",               "NewObject:arexx.class",
    "NewObject:window.class", "NewObject:layout.gadget", "NewObject:listbrowser.gadget", "WM_OPEN",
    "CreateMenus",   "Open",                  "GetDiskObject",          "NewObject",
};
const char* const kWords[] = {"QUIT", "HIDE", "SHOW", "PAUSE", "UNPAUSE", "UPDATE", "FETCH", "FLUSH", "RESTART", "show me", "NOSUCH"};
const uint16 kKeys[] = {RAWKEY_ESC, RAWKEY_SPACE, RAWKEY_RETURN, 0x19, 0x10, 0x21, RAWKEY_ESC | IECODE_UP_PREFIX};

/* What the real system would punish is a broken invariant here as in the tests. */
void CheckMisuses()
{
    if (fuzz::Sys().misuses().Count())
        for (const std::string& what : fuzz::Sys().misuses().Take()) {
            std::fprintf(stderr, "misuse: %s\n", what.c_str());
            fuzz::Fail("a misuse the real system would punish");
        }
}

void Check(Client* const clients[2])
{
    int attached = 0;
    for (int i = 0; i < 2; ++i)
        attached += clients[i]->attached;
    FUZZ_CHECK(attached <= 2);
    CheckMisuses();

    ExecIFace* exec = fuzz::Sys().IExec();
    exec->Forbid();
    struct MsgPort* port = exec->FindPort(kPort);
    struct Task* sigTask = port ? static_cast<struct Task*>(port->mp_SigTask) : nullptr;
    exec->Permit();
    FUZZ_CHECK((port != nullptr) == (attached > 0));
    if (port)
        FUZZ_CHECK((clients[0]->attached && sigTask == clients[0]->task) ||
                   (clients[1]->attached && sigTask == clients[1]->task));

    if (auto w = Desk().FindWindow(kWindow)) {
        FUZZ_CHECK(w->panes.size() == size_t(attached));
        for (const host::PaneView& p : w->panes)
            FUZZ_CHECK(p.total <= kLineLimit);
    }
}

void Step(Input& in, Client* const clients[2])
{
    host::Desktop& desk = Desk();
    uint8_t op = in.Byte();
    Client* c = clients[op >> 7];
    switch (op % 12) {
    case 0: { // GuiOpen, with any id
        uint32 cpu = in.Byte() % 4;
        if (c->attached)
            break;
        uint32 mask = c->Run([&] { return c->IGui->GuiOpen(cpu, nullptr, nullptr, "fuzz client 1.0"); });
        c->attached = mask != 0;
        c->mask = mask;
        break;
    }
    case 1: // GuiClose
        if (!c->attached)
            break;
        c->Run([&] { return c->IGui->GuiClose(nullptr); });
        c->attached = false;
        c->mask = 0;
        break;
    case 2: // GuiHandleMsgs with what has arrived, or the whole mask
        if (!c->attached)
            break;
        c->Run([&] {
            uint32 got = (op & 0x40) ? c->mask : fuzz::Sys().IExec()->SetSignal(0, c->mask) & c->mask;
            return c->IGui->GuiHandleMsgs(got);
        });
        break;
    case 3: { // GuiConsoleOut: any id, a few bytes of text, any overwrite
        uint32 cpu = in.Byte() % 4;
        int32 overwrite = static_cast<int8_t>(in.Byte());
        std::string text;
        for (size_t len = in.Byte() % 24; len > 0 && in.More(); --len)
            if (char ch = static_cast<char>(in.Byte()))
                text += ch;
        if (!c->attached)
            break;
        c->Run([&] {
            c->IGui->GuiConsoleOut(cpu, text.c_str(), overwrite);
            return 0;
        });
        break;
    }
    case 4: { // a menu pick
        int menu = in.Byte() % 5, item = in.Byte() % 13;
        desk.PickMenu(kWindow, menu, item);
        break;
    }
    case 5: { // a key
        uint16 key = kKeys[in.Byte() % std::size(kKeys)];
        if (key & 0x80)
            desk.KeyUp(kWindow, key & 0x7F);
        else
            desk.KeyDown(kWindow, key);
        break;
    }
    case 6:
        desk.ClickCloseGadget(kWindow);
        break;
    case 7:
        desk.ClickIconifyGadget(kWindow);
        break;
    case 8: { // the app icon
        auto icons = desk.AppIcons();
        if (!icons.empty())
            desk.OpenAppIcon(icons.front().title);
        break;
    }
    case 9: { // the Tools-menu item
        auto items = desk.ToolsMenuItems();
        if (!items.empty())
            desk.PickToolsItem(items.front());
        break;
    }
    case 10: // an ARexx word, not waited for
        desk.SendARexx(kPort, kWords[in.Byte() % std::size(kWords)], false);
        break;
    case 11: // the next acquisition of a kind fails
        fuzz::Sys().faults().FailNth(kFaults[in.Byte() % std::size(kFaults)], 1);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Client* clients[2] = {new Client("68K client"), new Client("PPC client")};
    static const host::Snapshot start = [] {
        if (!clients[0]->IGui || !clients[1]->IGui)
            fuzz::Fail("quorvgui.library did not open");
        fuzz::Dos();
        return fuzz::Sys().counts().Take();
    }();
    host::System& sys = fuzz::Sys();
    sys.faults().Reset();

    Input in{data, size};
    for (size_t steps = 0; steps < kMaxSteps && in.More(); ++steps) {
        const unsigned long calls = clients[0]->calls + clients[1]->calls;
        Step(in, clients);
        // Only a client's call changes what the library shows: it has no task
        // of its own, and the desktop's input only queues messages for it.
        if (clients[0]->calls + clients[1]->calls != calls)
            Check(clients);
        else
            CheckMisuses();
    }

    // The end: no more failures, every client gone, every blocker answered.
    sys.faults().Reset();
    for (Client* c : clients)
        if (c->attached) {
            c->Run([&] { return c->IGui->GuiClose(nullptr); });
            c->attached = false;
            c->mask = 0;
        }
    Check(clients);
    // Replies to ARexx commands not waited for are collected by the next send.
    Desk().SendARexx("NO SUCH PORT", "collect", false);
    for (Client* c : clients)
        c->Run([&] { return fuzz::Sys().IExec()->SetSignal(0, ~0u); }); // leftovers of the gone GUI
    // The settings the preferences window stored are put back as they were
    // (none), so that no input sees what an earlier one saved.
    fuzz::Dos()->DeleteFile("ENV:quorvgui_ra.prefs");
    std::error_code ec; // ENVARC: is the fuzzer's own directory: one unlink, not a DOS lookup
    std::filesystem::remove(fuzz::Root() / "envarc" / "quorvgui_ra.prefs", ec);
    fuzz::Clean(start);
    return 0;
}
