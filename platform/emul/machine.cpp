/*
 * A 68K task's life: its program file loaded, its Process made as the platform
 * lays it out, its run on an engine of its own and its end; and the Machine,
 * the host's side, that starts tasks and waits for them.
 */
#include "task68k.h"
#include "command68k.h"
#include "lists68k.h"

#include <system/hunks.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

namespace emul {

thread_local Task68K::State* current = nullptr;

// ---- a task's life ----------------------------------------------------------------

namespace {

/* The bytes of a program file; false when it cannot be read. */
bool ReadProgram(const std::filesystem::path& path, std::vector<uint8>* file)
{
    std::error_code ec; // a directory or a pipe would throw from the read, or never end
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    file->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

/* The stack a program file asks for with its cookie (m68k.h): the number
 * after the first "$STACK:" in the file, 0 for none; a number past 32 bits
 * stops counting at 2^32, which is refused all the same. */
uint64 StackAsked(const std::vector<uint8>& file)
{
    static const char kCookie[] = "$STACK:";
    auto at = std::search(file.begin(), file.end(), kCookie, kCookie + sizeof kCookie - 1);
    if (at == file.end())
        return 0;
    uint64 n = 0;
    for (at += sizeof kCookie - 1; at != file.end() && *at >= '0' && *at <= '9'; ++at)
        n = std::min<uint64>(n * 10 + (*at - '0'), uint64(1) << 32);
    return n;
}

/* What keeps a program file from loading (m68k.h), or nothing; image is what it holds. */
std::string ImageProblem(const std::vector<uint8>& file, host::HunkImage* image)
{
    if (std::string why = host::ReadHunks(file.data(), file.size(), image); !why.empty())
        return why;
    if (image->hunks.front().type != host::HUNK_CODE)
        return "its first hunk holds no code";
    if (const uint64 stack = StackAsked(file); stack > kMaxStack68KSize)
        return "asks for a stack of " + std::to_string(stack) + " bytes, more than " +
               std::to_string(kMaxStack68KSize);
    return {};
}

} // namespace

std::string ProgramProblem(const std::filesystem::path& path)
{
    std::vector<uint8> file;
    if (!ReadProgram(path, &file))
        return "unreadable";
    host::HunkImage image;
    return ImageProblem(file, &image);
}

bool Task68K::State::Load(Fault* f)
{
    if (program.entry)
        return LoadAt(f);
    ExecIFace* exec = sys.IExec();
    std::vector<uint8> file;
    auto bad = [&](const std::string& why) {
        *f = {"cannot load " + program.file.string() + ": " + why, 0};
        return false;
    };
    if (!ReadProgram(program.file, &file))
        return bad("unreadable");
    host::HunkImage hunks;
    if (std::string why = ImageProblem(file, &hunks); !why.empty())
        return bad(why);
    segList = host::LoadHunks(sys, hunks);
    if (!segList)
        return bad("no memory");

    // The line as the platform's shell passes it: ending in a newline.
    argLine = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(program.args.size() + 2), MEMF_CLEAR));
    // The task record is a view the host refreshes and never reads back:
    // what a program writes there (tc_UserData) harms nothing, so it may.
    record = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(kTaskRecordSize + name.size() + 1), MEMF_CLEAR));
    // The stack is in the arena, as all memory is on the target: what a program
    // builds in its locals it may hand to a library. It lies in the protected
    // zone, writable in this task's engine only, with a page below it that the
    // engine does not map: an overflow faults there or on the read-only memory
    // further down (the page of the block's front wall). Its pages hold
    // nothing else: the engine watches stores to pages that hold translated
    // code, slowly.
    const uint32 stackSize = static_cast<uint32>(
        (std::max<uint64>(StackAsked(file), kStack68KSize) + kPage - 1) / kPage * kPage);
    stackBlock = static_cast<uint8*>(host::SysAlloc(sys, stackSize, true, host::Arena::Zone::Protected, 0));
    if (!argLine || !record || !stackBlock)
        return bad("no memory");
    stackBottom = Addr68K(stackBlock);
    stackTop = stackBottom + stackSize;
    PutBE32(host::From68K(stackTop - 4), m.sentinel); // the program returns there
    std::memcpy(argLine, program.args.c_str(), program.args.size());
    argLine[program.args.size()] = '\n';
    record[NODE68_TYPE] = NT_PROCESS;
    record[TASK68_STATE] = TS68_RUN;
    std::memcpy(record + kTaskNameAt, name.c_str(), name.size() + 1);
    PutBE32(record + NODE68_NAME, Addr68K(record + kTaskNameAt));
    {
        std::lock_guard<std::mutex> g(m.mu);
        m.tasks.push_back(this);
    }

    if (DosNeeded()) {
        dosBase = exec->OpenLibrary("dos.library", 0);
        idos = dosBase ? reinterpret_cast<DOSIFace*>(exec->GetInterface(dosBase, "main", 1, nullptr)) : nullptr;
        if (!idos)
            return bad("no dos.library");
    }
    if (!program.wbDrawer.empty()) {
        wbLock = idos->Lock(program.wbDrawer.c_str(), SHARED_LOCK);
        if (!wbLock || wbLock > 0xFFFFFFFFu)
            return bad("no lock on " + program.wbDrawer);
        wbArg = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(8 + program.wbName.size() + 1), MEMF_CLEAR));
        if (!wbArg)
            return bad("no memory");
        PutBE32(wbArg, static_cast<uint32>(wbLock));
        PutBE32(wbArg + 4, Addr68K(wbArg + 8));
        std::memcpy(wbArg + 8, program.wbName.c_str(), program.wbName.size() + 1);
    }
    if (!program.currentDir.empty()) {
        dirLock = idos->Lock(program.currentDir.c_str(), SHARED_LOCK);
        if (!dirLock || dirLock > 0xFFFFFFFFu)
            return bad("no lock on " + program.currentDir);
        hostTask->pr_CurrentDir = dirLock;
    }
    if (!MakeProcess())
        return bad("no memory");
    hostTask->process68K = Addr68K(record);
    return true;
}

bool Task68K::State::DosNeeded() { return !program.wbDrawer.empty() || !program.currentDir.empty(); }

namespace {

/* A message port whose signal goes to task (none: PA_IGNORE). */
void NewPort68K(uint8* port, uint32 task, uint8 bit)
{
    port[NODE68_TYPE] = NT_MSGPORT;
    port[MSGPORT68_FLAGS] = task ? PA_SIGNAL : PA_IGNORE;
    port[MSGPORT68_SIGBIT] = bit;
    PutBE32(port + MSGPORT68_SIGTASK, task);
    NewList68K(port + MSGPORT68_MSGLIST, NT_MESSAGE);
}

} // namespace

/*
 * The rest of the Process a C runtime's start-up reads: the stack bounds, the
 * port, the streams (Input and Output: the descriptors the program was given,
 * else NIL:), the current directory, the argument line, and either the CLI
 * (a CLI program: command name and module) or, for a program started from
 * an icon, none and the Workbench start-up message on its port, replied to a
 * port of the host's that nobody waits on (the host unloads the program when
 * it ends, replied or not; not replying is a misuse all the same).
 */
bool Task68K::State::MakeProcess()
{
    const uint32 pr = Addr68K(record);
    PutBE32(record + TASK68_SPLOWER, stackBottom);
    PutBE32(record + TASK68_SPUPPER, stackTop);
    NewPort68K(record + PROCESS68_MSGPORT, pr, SIGB_DOS);
    PutBE32(record + PROCESS68_STACKSIZE, stackTop - stackBottom);
    cis = host::StreamFile68K(sys, program.input, &hostTask->pr_Task);
    cos = host::StreamFile68K(sys, program.output, &hostTask->pr_Task);
    if (!cis || !cos || cis > 0xFFFFFFFFu || cos > 0xFFFFFFFFu)
        return false;
    PutBE32(record + PROCESS68_CIS, static_cast<uint32>(cis));
    PutBE32(record + PROCESS68_COS, static_cast<uint32>(cos));
    PutBE32(record + PROCESS68_CURRENTDIR, static_cast<uint32>(dirLock));
    PutBE32(record + PROCESS68_ARGUMENTS, Addr68K(argLine));
    // And on Input, as the shell leaves it there for ReadArgs.
    host::LeaveOnInput68K(sys, cis, {reinterpret_cast<const char*>(argLine), program.args.size() + 1});
    if (program.wbDrawer.empty()) {
        uint8* cli = record + kCliAt;
        PutBE32(record + PROCESS68_CLI, (pr + kCliAt) >> 2);
        std::string command = program.commandName.empty() ? program.file.filename().string() : program.commandName;
        command.resize(std::min<std::size_t>(command.size(), kMaxBstr));
        record[kCommandNameAt] = static_cast<uint8>(command.size());
        std::memcpy(record + kCommandNameAt + 1, command.data(), command.size());
        PutBE32(cli + CLI68_COMMANDNAME, (pr + kCommandNameAt) >> 2);
        for (uint32 at : {CLI68_STANDARDINPUT, CLI68_CURRENTINPUT})
            PutBE32(cli + at, static_cast<uint32>(cis));
        for (uint32 at : {CLI68_STANDARDOUTPUT, CLI68_CURRENTOUTPUT})
            PutBE32(cli + at, static_cast<uint32>(cos));
        PutBE32(cli + CLI68_DEFAULTSTACK, (stackTop - stackBottom) / 4);
        PutBE32(cli + CLI68_MODULE, segList);
        return true;
    }
    wbStartup = static_cast<uint8*>(sys.IExec()->AllocVec(WBSTARTUP68_SIZE + MSGPORT68_SIZE, MEMF_CLEAR));
    if (!wbStartup)
        return false;
    uint8* replyPort = wbStartup + WBSTARTUP68_SIZE;
    NewPort68K(replyPort, 0, 0);
    wbStartup[NODE68_TYPE] = NT_MESSAGE;
    PutBE32(wbStartup + MESSAGE68_REPLYPORT, Addr68K(replyPort));
    PutBE16(wbStartup + MESSAGE68_LENGTH, WBSTARTUP68_SIZE);
    PutBE32(wbStartup + WBSTARTUP68_PROCESS, pr + PROCESS68_MSGPORT);
    PutBE32(wbStartup + WBSTARTUP68_SEGMENT, segList);
    PutBE32(wbStartup + WBSTARTUP68_NUMARGS, 1);
    PutBE32(wbStartup + WBSTARTUP68_ARGLIST, Addr68K(wbArg));
    AddTail(pr + PROCESS68_MSGPORT + MSGPORT68_MSGLIST, Addr68K(wbStartup));
    return true;
}

void Task68K::State::Execute()
{
    Exit68K e;
    Fault f;
    uint32 stopPC = 0, stopSP = 0;
    if (!Load(&f) || !SetUpEngine(&f)) {
        e.faulted = true;
        e.fault = f;
    } else {
        {
            std::lock_guard<std::mutex> g(mu);
            running = uc;
        }
        current = this;
        host::ProgramStarts(hostTask); // what it holds now is the host's doing
        uc_err err = uc_emu_start(uc, program.entry ? program.entry : host::SegmentStart(segList), m.sentinel, 0, 0);
        // The 68K libraries it left open are closed for it, their Close run,
        // when it ended well; a stopped program's stay open.
        const bool returned = err == UC_ERR_OK && !stopped;
        uint32 endPc = 0, endD0 = 0;
        uc_reg_read(uc, UC_M68K_REG_PC, &endPc);
        uc_reg_read(uc, UC_M68K_REG_D0, &endD0);
        while (returned && !opened68K.empty() && !stopped)
            CloseLibrary68K(opened68K.back());
        uc_reg_write(uc, UC_M68K_REG_PC, &endPc);
        uc_reg_write(uc, UC_M68K_REG_D0, &endD0);
        current = nullptr;
        sys.priv().forbid.Break(); // a task that ends in Forbid ends it
        {
            std::lock_guard<std::mutex> g(mu);
            running = nullptr;
        }
        uint32 pc = 0, d0 = 0, sp = 0;
        uc_reg_read(uc, UC_M68K_REG_PC, &pc);
        uc_reg_read(uc, UC_M68K_REG_D0, &d0);
        uc_reg_read(uc, UC_M68K_REG_A7, &sp);
        // Stopped in a library call: where the program called it from (not
        // after RemTask, whose stack is no longer the task's).
        e.pc = pc;
        stopPC = pc;
        stopSP = sp >= stackBottom && sp < stackTop && sp % 2 == 0 ? sp : stackTop;
        for (const auto& [begin, end] : hooked)
            if (!removed && pc >= begin && pc < end && sp >= stackBottom && sp + 4 <= stackTop) {
                e.pc = ReadBE32(From68K<const uint8>(sp));
                e.inCall = true;
                stopSP = sp + 4;
            }
        if (removed) {
            e.code = 0;
        } else if (stopped) {
            e.faulted = true;
            e.fault = stopFault;
        } else if (err != UC_ERR_OK) {
            e.faulted = true;
            e.fault = memFaulted ? memFault : Fault{std::string(uc_strerror(err)) + " at PC " + Hex68K(pc), pc};
        } else if (pc != m.sentinel) {
            e.faulted = true;
            e.fault = {"stopped at PC " + Hex68K(pc), pc};
        } else {
            e.code = static_cast<int32>(d0);
            if (wbStartup && !Replied())
                sys.misuses().Record("ended without replying to its Workbench start-up message");
        }
    }
    if (uc) {
        CloseEngine(uc);
        uc = nullptr;
    }
    if (hostTask)
        host::CheckWallsOf(sys, hostTask->ledger); // what it wrote past its blocks, now it has ended
    if (e.faulted) {
        // As the platform's debugging tools tell it: the entry the program was
        // in, and where in its hunks it was, with the file's symbol.
        e.report = "68K task \"" + name + "\" stopped: " + e.fault.what + " (address " + Hex68K(e.fault.address);
        if (e.inCall) {
            e.report += ", in the call from PC " + Hex68K(e.pc);
            if (std::string entry = EntryName(sys, stopPC); !entry.empty())
                e.report += " to " + entry;
        } else if (e.pc && e.fault.what.find("PC ") == std::string::npos)
            e.report += ", PC " + Hex68K(e.pc);
        e.report += ")";
        if (std::string where = host::Where68K(sys, e.pc); !where.empty()) {
            e.report += "; in " + where;
            // And the function that called the one it was in.
            if (const uint32 caller = host::Caller68K(sys, {e.pc, stopSP, stackTop}))
                e.report += ", called from " + host::Where68K(sys, caller);
        }
        sys.reports().Say(name, e.report);
    }
    LeaveTaskLists(); // its run is over: its record is the program's to free
    Finish(std::move(e));
}

void Task68K::State::Finish(Exit68K e)
{
    if (program.atEnd)
        program.atEnd();
    {
        std::lock_guard<std::mutex> g(mu);
        exit = std::move(e);
        done = true;
    }
    cv.notify_all();
}

void Task68K::State::Cleanup()
{
    ExecIFace* exec = sys.IExec();
    TaskEnds68K(*this);
    m.TakeOffWhatItPublished(*this); // before its memory goes
    LeaveTaskLists();
    {
        std::lock_guard<std::mutex> g(m.mu);
        std::erase(m.tasks, this);
    }
    if (hostTask) {
        hostTask->process68K = 0;
        host::ReleaseDosOf(sys, &hostTask->pr_Task);
        host::UnLoadSegsOf(sys, &hostTask->pr_Task);
        if (dirLock) {
            hostTask->pr_CurrentDir = 0;
            idos->UnLock(dirLock);
        }
    }
    while (!opened.empty()) {
        exec->CloseLibrary(opened.back());
        opened.pop_back();
    }
    if (wbLock)
        idos->UnLock(wbLock);
    if (idos)
        exec->DropInterface(reinterpret_cast<struct Interface*>(idos));
    if (dosBase)
        exec->CloseLibrary(dosBase);
    host::UnLoadSeg68K(sys, segList);
    if (program.entry)
        record = nullptr; // the program's own
    for (uint8* p : {argLine, wbArg, wbStartup, record, stackBlock, formatted})
        if (p)
            exec->FreeVec(p);
    if (execOpens > 0) // what it left open of exec
        m.CountExecOpen(-execOpens);
    std::lock_guard<std::mutex> g(m.mu); // off the task list already: no one publishes to it
    std::free(sysPage);
    sysPage = nullptr;
}

void Task68K::State::Body()
{
    hostTask = host::CurrentTask(sys);
    hostTask->emulated = true;
    Execute();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> g(mu);
            cv.wait(g, [&] { return quit || !jobs.empty(); });
            if (jobs.empty())
                break;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
    Cleanup();
}

// ---- the host's side ----------------------------------------------------------------

Machine::Machine(host::System& sys) : impl_(std::make_unique<Impl>(sys))
{
    static std::once_flag first;
    std::call_once(first, [&] {
        if (uc_engine* uc = NewEngine(sys.arena()))
            CloseEngine(uc);
    });
    struct TagItem tags[] = {{CLT_DataSize, sizeof(struct Library)},
                             {CLT_Vector68K, reinterpret_cast<std::uintptr_t>(ExecVectors68K())},
                             {CLT_Pointers68K, reinterpret_cast<std::uintptr_t>(ExecPointers68K())},
                             {TAG_DONE, 0}};
    // Named as it is made, as the faults of its callers name it.
    static const struct Resident named = {0, nullptr, nullptr, 0, 0, NT_LIBRARY, 0, "exec.library", nullptr, nullptr};
    impl_->exec = host::CreateLibraryFrom(sys, tags, &named, 0);
    if (!impl_->exec)
        throw std::runtime_error("no memory for the 68K exec.library");
    impl_->exec->lib_Version = sys.priv().execBase->lib_Version;
    impl_->exec->lib_Revision = sys.priv().execBase->lib_Revision;
    impl_->MakeSysBase();
    host::SetCommandRunner68K(&CommandRunner());
    // The libraries there are on LibList, and those that come later as they come.
    {
        host::Forbidden f(sys.priv().forbid);
        for (struct Node* n = sys.priv().libList.lh_Head; n && n->ln_Succ; n = n->ln_Succ)
            if (auto it = sys.priv().libs.find(reinterpret_cast<struct Library*>(n));
                it != sys.priv().libs.end() && it->second.viewMemory)
                impl_->LinkSystemNode(EXECBASE68_LIBLIST, it->second.view68K);
        sys.priv().list68K = [impl = impl_.get()](uint32 view, bool listed) {
            if (listed)
                impl->LinkSystemNode(EXECBASE68_LIBLIST, view);
            else
                impl->UnlinkSystemNode(view);
        };
        // A running task is SysBase's ThisTask, on no list; one asleep in a
        // Wait is on TaskWait, as the platform keeps them.
        sys.priv().wait68K = [impl = impl_.get()](host::HostTask* t, bool waiting) {
            Task68K::State* s = current;
            if (!s || &s->m != impl || s->hostTask != t || !s->record || s->onTaskWait == waiting)
                return;
            const uint32 node = Addr68K(s->record);
            if (waiting) {
                s->record[TASK68_STATE] = TS68_WAIT;
                impl->LinkSystemNode(EXECBASE68_TASKWAIT, node);
            } else {
                impl->UnlinkSystemNode(node);
                s->record[TASK68_STATE] = TS68_RUN;
            }
            s->onTaskWait = waiting;
        };
    }
    // Segments loaded by the host, for a task starting or a program's LoadSeg.
    StartDevices68K(*impl_);
    std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
    sys.priv().codeWritten = [impl = impl_.get()](uint32 begin, uint32 end) { impl->CodeChanged(begin, end); };
}

Machine::~Machine()
{
    {
        std::vector<std::unique_ptr<Task68K>> added;
        {
            std::lock_guard<std::mutex> g(impl_->addedMu);
            added.swap(impl_->added);
        }
    }
    StopDevices68K(*impl_);
    {
        host::Forbidden f(impl_->sys.priv().forbid);
        impl_->sys.priv().list68K = nullptr;
        impl_->sys.priv().wait68K = nullptr;
    }
    {
        std::lock_guard<std::mutex> g(impl_->sys.priv().segs68KMutex);
        impl_->sys.priv().codeWritten = nullptr;
    }
    // The 68K libraries still loaded go with the machine that ran them.
    for (const auto& l : impl_->libs68K) {
        const uint32 negSize = ReadBE32(From68K<const uint8>(l.base + LIBRARY68_NEGSIZE)) >> 16;
        if (l.seg)
            host::UnLoadSeg68K(impl_->sys, l.seg);
        if (l.listed && impl_->sys.arena().BlockSize(From68K(l.base - negSize)))
            impl_->sys.IExec()->FreeVec(From68K(l.base - negSize));
    }
    host::FreeLibraryMemory(impl_->sys, impl_->exec);
    host::SysFree(impl_->sys, impl_->sysBlock);
}

struct Library* Machine::execBase() const { return impl_->exec; }
uint32 Machine::sysBase68K() const { return impl_->sysBase; }

std::unique_ptr<Task68K> Machine::Start(std::string name, const Program68K& program)
{
    return impl_->Start(std::move(name), program);
}

std::unique_ptr<Task68K> Machine::Impl::Start(std::string name, const Program68K& program)
{
    auto s = std::make_unique<Task68K::State>(*this, name, program);
    Task68K::State* raw = s.get();
    s->thread = sys.StartTask(std::move(name), [raw] { raw->Body(); });
    return std::unique_ptr<Task68K>(new Task68K(std::move(s)));
}

Task68K::State* Machine::Impl::TaskAt(uint32 address)
{
    for (Task68K::State* t : tasks)
        if (address && Addr68K(t->record) == address)
            return t;
    return nullptr;
}

Task68K::Task68K(std::unique_ptr<State> state) : s_(std::move(state)) {}

Task68K::~Task68K()
{
    if (!Done())
        Break();
    Wait();
    {
        std::lock_guard<std::mutex> g(s_->mu);
        s_->quit = true;
    }
    s_->cv.notify_all();
    s_->thread->Join();
}

const Exit68K& Task68K::Wait()
{
    std::unique_lock<std::mutex> g(s_->mu);
    if (!s_->cv.wait_for(g, kDeadlockGuard, [&] { return s_->done; })) {
        std::fprintf(stderr, "68K task \"%s\" did not end\n", s_->name.c_str());
        std::abort();
    }
    return s_->exit;
}

void Task68K::Break()
{
    s_->breakRequested = true;
    host::HostTask* h = host::HostOf(task());
    auto deadline = std::chrono::steady_clock::now() + kDeadlockGuard;
    while (!Done() && std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> g(s_->mu);
            if (s_->running)
                uc_emu_stop(s_->running);
        }
        // A program waiting in a library call gets what it waits for, and is
        // stopped when the call returns.
        uint32 waiting;
        {
            std::lock_guard<std::mutex> g(h->m);
            waiting = h->pr_Task.tc_SigWait;
        }
        if (waiting)
            s_->sys.IExec()->Signal(task(), waiting);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool Task68K::Done() const
{
    std::lock_guard<std::mutex> g(s_->mu);
    return s_->done;
}

void Task68K::Run(std::function<void()> fn)
{
    auto job = std::make_shared<std::packaged_task<void()>>(std::move(fn));
    auto result = job->get_future();
    {
        std::lock_guard<std::mutex> g(s_->mu);
        s_->jobs.push_back([job] { (*job)(); });
    }
    s_->cv.notify_all();
    if (result.wait_for(kDeadlockGuard) != std::future_status::ready) {
        std::fprintf(stderr, "68K task \"%s\" did not run a job\n", s_->name.c_str());
        std::abort();
    }
    result.get();
}

struct Task* Task68K::task() const { return s_->thread->task(); }
uint32 Task68K::imageBegin() const { return s_->segList ? host::SegmentStart(s_->segList) : 0; }
uint32 Task68K::imageEnd() const
{
    return s_->segList ? host::SegmentStart(s_->segList) + host::SegmentSize(s_->segList) : 0;
}

} // namespace emul
