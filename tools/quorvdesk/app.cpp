/* The App: the host system with its desktop, the clients started on it, the REXX host, and the one loop that shows it on a display. */
#include "app.h"
#include "pixeldesk.h"

#ifdef QV_HAVE_CAIRO
#include <fonts.h>
#include <screen.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace fs = std::filesystem;

namespace qd {

namespace {

const char* CpuKey(uint32 cpu) { return cpu == GUI_CPU_68K ? "68k" : "ppc"; }

} // namespace

std::filesystem::path PictureFile(const App& app) { return NewFile(app, "pictures", "screen", ".png"); }

std::filesystem::path NewFile(const App& app, const std::string& folder, const std::string& name, const std::string& ext)
{
    namespace fs = std::filesystem;
    fs::path dir = app.options().configDir / folder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    fs::path file = dir / (name + "-" + std::string(stamp) + ext);
    for (int n = 2; fs::exists(file, ec); ++n)
        file = dir / (name + "-" + std::string(stamp) + "-" + std::to_string(n) + ext);
    return file;
}

// ---- The application -------------------------------------------------------

App::App(const Options& opt) : opt_(opt)
{
    std::error_code ec;
    log_ = std::make_unique<Log>(opt.logFile.empty() ? opt.configDir / "quorvdesk.log" : opt.logFile);
    log_->Write("desktop", "started, configuration " + opt.configDir.string() + ", work " + opt.workDir.string());
    host::SystemConfig cfg;
    cfg.libsDir = opt.libsDir;
    cfg.moreLibsDirs = opt.moreLibsDirs;
    cfg.checks = true; // client authors here want the misuse report
    cfg.envarcDir = opt.envarcDir;
    cfg.sysDir = opt.configDir;
    for (const fs::path& d : {cfg.sysDir, cfg.envarcDir, opt.workDir / "ppc", opt.workDir / "68k"})
        fs::create_directories(d, ec);
    // ENV: in RAM: unless --env names a directory: filled from ENVARC: at the
    // start, as the platform's startup does, so "Use" lasts until the desktop
    // ends and "Save" beyond. T: in RAM: too, as on the platform.
    if (!opt.envDir.empty()) {
        cfg.envDir = opt.envDir;
        fs::create_directories(cfg.envDir, ec);
    } else {
        cfg.envDir = "RAM:Env";
        cfg.envFromEnvarc = true;
    }
    sys_ = std::make_unique<host::System>(cfg);
    sys_->SetAssign("T", "RAM:T");
    sys_->SetStrict(opt.strict);
    sys_->SetAssign("WORK", opt.workDir);
    sys_->AdoptThread("quorvdesk");
    desk_ = &host::Desktop::Of(*sys_);
    // Every line a client writes reaches the log, whatever its pane shows.
    desk_->KeepListLines(true);
    // The screen of the size asked for; the pointer rests in its top-left
    // corner, so that a window placed under it opens there.
    host::ScreenSetup screen;
    screen.width = opt.screenWidth;
    screen.height = opt.screenHeight;
    desk_->SetScreen(screen);
    desk_->SetMouse(0, 0);
    qs::OfferInstalledFonts(*desk_);

    Ui::Hooks hooks;
    hooks.arexx = [this](const std::string& w) { SendARexxLater(w); };
    hooks.rexxFile = [this](const std::string& f) { RunRexxLater(f); };
    hooks.quit = [this] { RequestQuit(); };
    hooks.stopRexx = [this] {
        if (!rexx_->StopRunning())
            ui_->Message("no REXX script is running");
    };
    hooks.newFile = [this](const std::string& name) { return NewFile(*this, "saved", name, ".txt").string(); };
    hooks.picture = [this] {
        std::string file = PictureFile(*this).string(), why;
        ui_->Message(WritePicture(file, &why) ? "picture saved: " + file : why);
    };
    ui_ = std::make_unique<Ui>(*desk_, hooks, opt.rexx.string());
    ui_->SetLog(log_.get());
    ui_->SetLineNames([this](const struct Task* task) {
        for (const auto& c : clients_)
            if (c->task() == task)
                return std::string("pane ") + (c->cpu() == GUI_CPU_68K ? "M68K" : "PowerPC");
        return std::string("pane"); // a task of no client's
    });
    if (!log_->problem().empty())
        ui_->Message(log_->problem(), false);
    // What the host has to tell a person: in the log, and on the screen while
    // curses has it (a line written past it would wreck it), else on stderr.
    sys_->reports().SetSink([this](const std::string&, const std::string& text) {
        log_->Write("report", text);
        if (TerminalInUse())
            ui_->Message(text, false);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    });
    rexx_ = std::make_unique<RexxHost>([this](const std::string& host, const std::string& c) { return SendToHost(host, c); },
                                       [this](const std::string& line) {
                                           log_->Write("rexx", line);
                                           ui_->Message("REXX: " + line, false);
                                       });
    rexx_->WaitReady();
    cmdThread_ = std::thread([this] {
        std::unique_lock<std::mutex> g(cmdMutex_);
        for (;;) {
            cmdCv_.wait(g, [&] { return cmdStop_ || !commands_.empty(); });
            if (cmdStop_)
                return;
            std::string word = commands_.front();
            commands_.pop_front();
            g.unlock();
            std::optional<int32> rc = SendARexx(word);
            std::string answer = rc ? "RC " + std::to_string(*rc) : std::string("no answer");
            log_->Write("command", "ARexx prompt: \"" + word + "\" to " + kRexxPort + ": " + answer);
            ui_->Message("ARexx " + word + ": " + answer, false);
            g.lock();
        }
    });
}

App::~App()
{
    {
        std::lock_guard<std::mutex> g(cmdMutex_);
        cmdStop_ = true;
    }
    cmdCv_.notify_all();
    cmdThread_.join();
    StopClients();
    rexx_.reset();
    clients_.clear();
    // The library stays loaded after its last close; take it out before the system goes.
    if (struct Library* lib = sys_->FindLibrary("quorvgui.library"))
        sys_->IExec()->RemLibrary(lib);
    sys_->reports().SetSink(nullptr);
    ui_.reset();
    sys_.reset();
    log_->Write("desktop", "ended");
}

bool App::Start()
{
    ExecIFace* IExec = sys_->IExec();
    for (std::size_t i = 0; i < opt_.clients.size(); ++i) {
        uint32 cpu = opt_.clients[i];
        demo::ClientSettings s;
        s.cpu = cpu;
        s.name = cpu == GUI_CPU_68K ? "Quorvia 68K demo client 1.0" : "Quorvia PPC demo client 1.0";
        s.workDir = std::string("WORK:") + CpuKey(cpu);
        if (i == 0 && !opt_.icon.empty()) {
            // As Workbench starts a program from its icon: a lock on the drawer
            // and the icon's name.
            sys_->SetAssign("ICONS", opt_.icon.parent_path());
            s.wbDrawer = "ICONS:";
            s.wbName = opt_.icon.stem().string();
        }
        // Said here with the host's path and the way out; the client itself
        // knows only its DOS name.
        const fs::path work = opt_.workDir / CpuKey(cpu);
        const fs::path probe = work / ".quorvdesk-probe";
        std::error_code ec;
        bool writable = std::ofstream(probe).good();
        fs::remove(probe, ec);
        if (!writable)
            ui_->Message("cannot write to " + work.string() + ": the " + demo::CpuName(cpu) +
                         " client can keep no work; name another directory with --work DIR or --config DIR");
        std::string note;
        const fs::path& own = cpu == GUI_CPU_68K ? opt_.program68K : opt_.programNative;
        if (!own.empty())
            clients_.push_back(demo::StartProgram(*sys_, cpu, own, s, cpu == GUI_CPU_68K ? opt_.args68K : opt_.argsNative));
        else
            clients_.push_back(cpu == GUI_CPU_68K ? demo::Start68K(*sys_, s, &note) : demo::StartNative(*sys_, s));
        labels_.push_back(own.empty() ? std::string(demo::CpuName(cpu)) + " demo client" : own.filename().string());
        log_->Write("client", labels_.back() + " started" + (own.empty() ? std::string() : " (" + own.string() + ")") +
                                  (s.wbName.empty() ? "" : " from its icon " + opt_.icon.string()));
        reported_.push_back(false);
        if (!note.empty())
            ui_->Message(note);
        // The next client attaches as guest once this one has built the GUI.
        if (i + 1 < opt_.clients.size()) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!IExec->FindPort(kRexxPort) && !clients_.back()->Done() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (!opt_.rexx.empty())
        RunRexxLater(opt_.rexx.string());
    return !ClientsDone();
}

int App::Run(Display& d)
{
    using Clock = Display::Clock;
    bool due = true;      // a frame is to be drawn
    bool at_once = true;  // for input: not held back by the pace
    Clock::time_point drawnAt{};
    std::optional<Size> said; // the screen's size the display asked for last
    unsigned long seen = 0;
    while (!QuitRequested()) {
        ReportEndings();
        if (d.EndsWithClients() && ClientsDone())
            break;
        if (std::optional<Size> size = d.ScreenSize(); size && size != said) {
            said = size;
            desk_->ResizeScreen(size->width, size->height);
            due = at_once = true;
        }
        if (due && (at_once || Clock::now() >= drawnAt + d.Pace())) {
            // Drained before the desktop is read: a change from here on wakes the next wait.
            desk_->DrainChanges();
            seen = desk_->Changes();
            ui_->Refresh();
            std::vector<Box> damage;
#ifdef QV_HAVE_CAIRO
            if (PixelDesk* pixels = d.Pixels())
                pixels->Draw(&damage);
#endif
            d.Present(damage);
            drawnAt = Clock::now();
            due = at_once = false;
        }
        Waiting w;
        w.changeFd = desk_->ChangeFd();
        // A change that came while drawing is seen at once.
        w.changes = !due && desk_->Changes() == seen;
        if (!due && !w.changes)
            due = true;
        w.until = ui_->NextMessageExpiry();
        if (due && (!w.until || drawnAt + d.Pace() < *w.until))
            w.until = drawnAt + d.Pace();
        switch (d.Wait(w)) {
        case Display::Woke::kInput: due = at_once = true; break;
        case Display::Woke::kChanged:
        case Display::Woke::kTime: due = true; break;
        case Display::Woke::kGone: RequestQuit(); break;
        }
    }
    d.Close();
    const bool themselves = ClientsDone() && !QuitRequested();
    StopClients();
    d.Ended(themselves);
    return d.Status();
}

bool App::ClientsDone() const
{
    for (const auto& c : clients_)
        if (!c->Done())
            return false;
    return true;
}

void App::ReportEndings()
{
    ui_->NoteLines(); // a client's last lines come before its end
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (!reported_[i] && clients_[i]->Done()) {
            reported_[i] = true;
            std::string text = labels_[i] + " ended (" + clients_[i]->Ending() + ")";
            log_->Write("client", text);
            ui_->Message(text, false);
        }
}

void App::StopClients()
{
    // However they were told (q, Ctrl-Q, a script's quit, the close gadget),
    // each client's end is logged and said.
    StopAll();
    ReportEndings();
}

void App::StopAll()
{
    // Waits for the clients to end, answering what blocks them: a client held
    // by a requester sees nothing until it is answered.
    auto stopWithin = [this](std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!ClientsDone() && std::chrono::steady_clock::now() < end) {
            if (desk_->Requester())
                desk_->AnswerRequester(0);
            if (desk_->FontRequester())
                desk_->AnswerFontRequester(std::nullopt);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ClientsDone();
    };
    if (ClientsDone())
        return;
    // The quit reaches only the clients attached by then: one just started
    // (a guest still loading) is let come to its loop first, its first look
    // for its signals (a Wait, or a poll), bounded by the same wait as the
    // quit's.
    auto inLoop = [this] {
        for (const auto& c : clients_) {
            if (c->Done() || sys_->TaskSleeps(c->task()))
                continue;
            const host::System::Looks looks = sys_->LooksOf(c->task());
            if (looks.waits <= 0 && looks.polls <= 0)
                return false;
        }
        return true;
    };
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         !inLoop() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // As a person quits: the library's own quit first, which reaches both
    // clients whether the window is shown or hidden (ARexx QUIT, not the
    // menu, which a hidden window has not got); not waited for, as an owner
    // that handles nothing would hold it. Then Ctrl-C to those still running.
    desk_->SendARexx(kRexxPort, "QUIT", false);
    if (stopWithin(std::chrono::seconds(2)))
        return;
    for (auto& c : clients_)
        if (!c->Done())
            c->Break();
    if (stopWithin(std::chrono::seconds(10)))
        return;
    ReportEndings(); // those that did end
    // Named, and where the host can stop it, stopped, with where it was.
    for (std::size_t i = 0; i < clients_.size(); ++i)
        if (!clients_[i]->Done()) {
            const std::string where = clients_[i]->Stop();
            sys_->reports().Say(labels_[i],
                                "quorvdesk: " + labels_[i] + " does not stop" + (where.empty() ? "" : ": " + where));
        }
    std::_Exit(1);
}

std::optional<int32> App::SendARexx(const std::string& word, int timeoutMs)
{
    return desk_->SendARexx(kRexxPort, word, true, timeoutMs);
}

RexxHost::Answer App::SendToHost(const std::string& host, const std::string& command)
{
    // QUORV, the scripts' default host, is the library's port.
    std::string port = host == "QUORV" ? std::string(kRexxPort) : host;
    bool there;
    {
        ExecIFace* IExec = sys_->IExec();
        IExec->Forbid();
        there = IExec->FindPort(port.c_str()) != nullptr;
        IExec->Permit();
    }
    if (!there)
        return {RexxHost::Answer::NoHost, 0};
    std::optional<int32> rc = desk_->SendARexx(port, command, true, 10000);
    std::string script = rexx_->Running();
    log_->Write("command", "REXX " + script.substr(script.find_last_of('/') + 1) + ": \"" + command + "\" to " + port +
                               ": " + (rc ? "RC " + std::to_string(*rc) : std::string("no answer")));
    return rc ? RexxHost::Answer{RexxHost::Answer::Rc, *rc} : RexxHost::Answer{};
}

void App::SendARexxLater(const std::string& word)
{
    std::lock_guard<std::mutex> g(cmdMutex_);
    commands_.push_back(word);
    cmdCv_.notify_all();
}

void App::RunRexxLater(const std::string& file)
{
    std::string running = rexx_->Running();
    auto name = [](const std::string& f) { return f.substr(f.find_last_of('/') + 1); };
    ui_->Message("REXX " + file + (running.empty() ? ": running" : ": queued after " + name(running) + " (Ctrl-X stops it)"));
    rexx_->Run(file, [this](const RexxHost::Outcome& out) { ui_->Message(out.summary); });
}

bool App::WritePicture(const std::string& path, std::string* why)
{
#ifdef QV_HAVE_CAIRO
    auto [menu, item] = ui_->HeldMenu();
    std::vector<std::string> notes;
    bool written = qs::WriteScreenPicture(*desk_, path, why, qs::Held{menu, item}, &notes);
    for (const std::string& note : notes)
        ui_->Message(note);
    return written;
#else
    *why = "pictures are not built in (no cairo or no fonts-amiga was found): " + path + " not drawn";
    return false;
#endif
}

} // namespace qd
