#include "System.h"

#include "../exec/ExecImpl.h"
#include "host.h"
#include "../desktop/Desktop.h"
#include "../dos/ramdisk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cctype>
#include <utility>

namespace host {

const char* ResName(Res r)
{
    static const char* const names[] = {"Tasks",     "Signals", "Ports",       "PublicPorts", "Libraries",
                                        "Interfaces", "Files",   "Locks",       "ArenaBlocks", "Segments"};
    static_assert(sizeof names / sizeof *names == static_cast<int>(Res::Count_));
    return names[static_cast<int>(r)];
}

namespace {
std::atomic<unsigned long> countsSerial{0};
}

Counts::Counts() : serial_(++countsSerial) {}

Counts::Named* Counts::Constant(const char* name, std::size_t length)
{
    // Each task remembers the last few constant names it counted.
    struct Seen {
        unsigned long serial;
        const char* name;
        Named* slot;
    };
    thread_local Seen seen[8] = {};
    Seen& s = seen[(reinterpret_cast<std::uintptr_t>(name) >> 3) % 8];
    if (s.serial != serial_ || s.name != name)
        s = {serial_, name, Find(std::string_view(name, length), true)};
    return s.slot;
}

Counts::~Counts()
{
    for (Named& n : named_)
        delete n.name.load(std::memory_order_relaxed);
}

Counts::Named* Counts::Find(std::string_view name, bool enter) const
{
    std::size_t h = std::hash<std::string_view>{}(name);
    for (std::size_t probe = 0; probe < kNamed; ++probe) {
        Named& n = named_[(h + probe) % kNamed];
        const std::string* have = n.name.load(std::memory_order_acquire);
        if (!have) {
            if (!enter)
                return nullptr;
            auto* mine = new std::string(name);
            if (n.name.compare_exchange_strong(have, mine, std::memory_order_acq_rel))
                return &n;
            delete mine; // another task entered a name here first: look at it
        }
        if (*have == name)
            return &n;
    }
    if (!enter)
        return nullptr;
    // More kinds of counted things than the host has; a fault of the host itself.
    std::fprintf(stderr, "host: more than %zu named counters\n", kNamed);
    std::abort();
}

void Counts::Add(std::string_view name, long delta)
{
    Find(name, true)->value.fetch_add(delta, std::memory_order_relaxed);
}

long Counts::Get(std::string_view name) const
{
    Named* n = Find(name, false);
    return n ? n->value.load(std::memory_order_relaxed) : 0;
}

Snapshot Counts::Take() const
{
    Snapshot s;
    for (int i = 0; i < static_cast<int>(Res::Count_); ++i)
        s[ResName(static_cast<Res>(i))] = v_[i].load();
    for (const Named& n : named_)
        if (const std::string* name = n.name.load(std::memory_order_acquire))
            if (long v = n.value.load(std::memory_order_relaxed))
                s[*name] = v;
    return s;
}

void Faults::Rearm()
{
    armed_.store(counting_ || !failAt_.empty() || !failAlways_.empty() || !actAt_.empty(),
                 std::memory_order_relaxed);
}

void Faults::CountCalls(bool on)
{
    std::lock_guard<std::mutex> g(m_);
    counting_ = on;
    Rearm();
}

void Misuses::Record(std::string what)
{
    std::lock_guard<std::mutex> g(m_);
    what_.push_back(std::move(what));
    count_.store(what_.size(), std::memory_order_release);
}

void Reports::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> g(m_);
    sink_ = std::move(sink);
}

void Reports::Say(const std::string& who, const std::string& text)
{
    std::lock_guard<std::mutex> g(m_);
    if (sink_)
        sink_(who, text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

std::vector<std::string> Misuses::Take()
{
    std::lock_guard<std::mutex> g(m_);
    std::vector<std::string> out;
    out.swap(what_);
    count_.store(0, std::memory_order_release);
    return out;
}

void Faults::FailNth(std::string kind, unsigned long n)
{
    std::lock_guard<std::mutex> g(m_);
    auto it = calls_.find(kind);
    unsigned long done = it == calls_.end() ? 0 : it->second;
    failAt_[std::move(kind)] = done + n;
    Rearm();
}

void Faults::FailAlways(std::string kind)
{
    std::lock_guard<std::mutex> g(m_);
    failAlways_[std::move(kind)] = true;
    Rearm();
}

void Faults::OnNth(std::string kind, unsigned long n, std::function<void()> act)
{
    std::lock_guard<std::mutex> g(m_);
    auto it = calls_.find(kind);
    unsigned long done = it == calls_.end() ? 0 : it->second;
    actAt_[std::move(kind)] = {done + n, std::move(act)};
    Rearm();
}

void Faults::Clear(std::string_view kind)
{
    std::lock_guard<std::mutex> g(m_);
    if (auto it = failAt_.find(kind); it != failAt_.end())
        failAt_.erase(it);
    if (auto it = failAlways_.find(kind); it != failAlways_.end())
        failAlways_.erase(it);
    if (auto it = actAt_.find(kind); it != actAt_.end())
        actAt_.erase(it);
    Rearm();
}

void Faults::Reset()
{
    std::lock_guard<std::mutex> g(m_);
    calls_.clear();
    failAt_.clear();
    failAlways_.clear();
    actAt_.clear();
    Rearm();
}

unsigned long Faults::Calls(std::string_view kind) const
{
    std::lock_guard<std::mutex> g(m_);
    auto it = calls_.find(kind);
    return it == calls_.end() ? 0 : it->second;
}

void Faults::SetLibraryMissing(std::string name, bool missing)
{
    std::lock_guard<std::mutex> g(m_);
    missing_[std::move(name)] = missing;
}

void Faults::SetLibraryVersion(std::string name, unsigned version)
{
    std::lock_guard<std::mutex> g(m_);
    version_[std::move(name)] = version;
}

bool Faults::LibraryMissing(std::string_view name) const
{
    std::lock_guard<std::mutex> g(m_);
    auto it = missing_.find(name);
    return it != missing_.end() && it->second;
}

unsigned Faults::LibraryVersion(std::string_view name, unsigned actual) const
{
    std::lock_guard<std::mutex> g(m_);
    auto it = version_.find(name);
    return it == version_.end() || it->second == 0 ? actual : it->second;
}

bool Faults::HitOne(const std::string& key, std::vector<std::function<void()>>* acts)
{
    unsigned long n = ++calls_[key];
    if (auto it = actAt_.find(key); it != actAt_.end() && it->second.first == n) {
        acts->push_back(std::move(it->second.second));
        actAt_.erase(it);
        Rearm();
    }
    if (auto it = failAlways_.find(key); it != failAlways_.end())
        return true;
    if (auto it = failAt_.find(key); it != failAt_.end() && it->second == n) {
        failAt_.erase(it);
        Rearm();
        return true;
    }
    return false;
}

bool Faults::HitArmed(std::string_view kind, std::string_view name)
{
    std::vector<std::function<void()>> acts;
    bool fail;
    {
        std::lock_guard<std::mutex> g(m_);
        std::string key(kind);
        fail = HitOne(key, &acts);
        if (!name.empty()) {
            key += ':';
            key += name;
            fail = HitOne(key, &acts) || fail;
        }
    }
    for (auto& act : acts)
        act();
    return fail;
}

SystemPrivate::SystemPrivate(std::size_t arenaSize) : arena(arenaSize) {}
SystemPrivate::~SystemPrivate() = default;

namespace {
std::atomic<unsigned long> nextGeneration{1};

struct ThreadBinding {
    unsigned long generation = 0;
    HostTask* task = nullptr;
};
thread_local ThreadBinding binding;

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

System::System(SystemConfig config) : config_(std::move(config)), p_(std::make_unique<SystemPrivate>(config_.arenaSize))
{
    p_->generation = nextGeneration.fetch_add(1);
    ExecImpl::NewList(nullptr, &p_->libList);
    ExecImpl::NewList(nullptr, &p_->portList);
    // Exec is the one library made by hand: everything else is made through it.
    p_->execBase = CreateLibraryFrom(*this, static_cast<struct TagItem*>(execResident.rt_Init), &execResident, 0);
    reinterpret_cast<HostLibBase*>(p_->execBase)->sys = this;
    p_->execBase->lib_Revision = 1;
    p_->iexec = reinterpret_cast<ExecIFace*>(LibExtension(p_->execBase)->MainIFace);
    p_->iexec->Obtain();
    p_->execBase->lib_OpenCnt = 1;
    ExecImpl::AddLibrary(p_->iexec, p_->execBase);
    for (const struct Resident* const* r = romResidents; *r; ++r)
        AddRomResident(*r);
    p_->desktop = std::make_unique<Desktop>(*this);
    if (!config_.envDir.empty())
        SetAssign("ENV", config_.envDir);
    if (!config_.envarcDir.empty())
        SetAssign("ENVARC", config_.envarcDir);
    if (!config_.libsDir.empty())
        SetAssign("LIBS", config_.libsDir);
    if (!config_.sysDir.empty())
        SetAssign("SYS", config_.sysDir);
}

System::~System()
{
    // Tasks still running would touch a dead system: join what was started.
    std::vector<std::unique_ptr<HostTask>> tasks;
    {
        std::lock_guard<std::mutex> g(p_->tasksMutex);
        tasks.swap(p_->ownedTasks);
        p_->tasks.clear();
    }
    tasks.clear();
    // Loaded libraries are asked to go; those still open go with the arena, and
    // their files are unloaded all the same.
    std::vector<std::pair<struct Library*, BPTR>> loaded;
    for (auto& [lib, rec] : p_->libs)
        if (rec.seg)
            loaded.emplace_back(lib, rec.seg);
    for (auto [lib, seg] : loaded) {
        ExecImpl::RemLibrary(p_->iexec, lib);
        if (p_->libs.count(lib))
            UnLoadSeg(*this, seg);
    }
    if (binding.generation == p_->generation)
        binding = {};
}

ExecIFace* System::IExec() const { return p_->iexec; }
Arena& System::arena() { return p_->arena; }

HostTask* CurrentTask(System& sys)
{
    if (binding.generation == sys.priv().generation && binding.task)
        return binding.task;
    return HostOf(sys.AdoptThread());
}

namespace {
std::unique_ptr<HostTask> NewTask(System& sys, std::string name)
{
    auto t = std::make_unique<HostTask>();
    t->sys = &sys;
    t->name = std::move(name);
    t->pr_Task.tc_Node.ln_Type = NT_PROCESS;
    t->pr_Task.tc_Node.ln_Name = t->name.data();
    t->pr_Task.tc_SigAlloc = SYS_SIGALLOC;
    return t;
}
} // namespace

HostTask* System::RegisterTask(std::string name)
{
    auto t = NewTask(*this, std::move(name));
    HostTask* raw = t.get();
    {
        std::lock_guard<std::mutex> g(p_->tasksMutex);
        p_->tasks.insert(&raw->pr_Task);
        p_->ownedTasks.push_back(std::move(t));
    }
    counts_.Add(Res::Tasks, 1);
    return raw;
}

struct Task* System::AdoptThread(std::string name)
{
    if (binding.generation == p_->generation && binding.task)
        return &binding.task->pr_Task;
    HostTask* raw = RegisterTask(std::move(name));
    binding = {p_->generation, raw};
    return &raw->pr_Task;
}

bool System::IsTask(const struct Task* task) const
{
    std::lock_guard<std::mutex> g(p_->tasksMutex);
    return p_->tasks.count(task) != 0;
}

std::unique_ptr<System::TaskThread> System::StartTask(std::string name, std::function<void()> fn)
{
    auto handle = std::unique_ptr<TaskThread>(new TaskThread);
    HostTask* raw = RegisterTask(std::move(name));
    handle->task_ = &raw->pr_Task;
    handle->sys_ = this;
    unsigned long gen = p_->generation;
    handle->thread_ = std::thread([raw, gen, fn = std::move(fn)] {
        binding = {gen, raw};
        fn();
        binding = {};
    });
    return handle;
}

void System::TaskThread::Join()
{
    if (!thread_.joinable())
        return;
    thread_.join();
    SystemPrivate& p = sys_->priv();
    std::lock_guard<std::mutex> g(p.tasksMutex);
    p.tasks.erase(task_);
    auto it = std::find_if(p.ownedTasks.begin(), p.ownedTasks.end(),
                           [&](const auto& t) { return &t->pr_Task == task_; });
    if (it != p.ownedTasks.end()) {
        p.ownedTasks.erase(it);
        sys_->counts().Add(Res::Tasks, -1);
    }
}

System::TaskThread::~TaskThread() { Join(); }

void System::AddRomResident(const struct Resident* resident)
{
    // Built-in libraries are made at once, as a system makes its ROM residents
    // when it starts, and stay for its whole life.
    ExecImpl::InitResident(p_->iexec, const_cast<struct Resident*>(resident), 0);
}

void System::SetAssign(std::string name, std::filesystem::path dir)
{
    if (auto in = ram::TargetOf(dir))
        ram::MakeDirs(*this, *in); // as the startup makes RAM:Env and RAM:T
    std::lock_guard<std::mutex> g(p_->assignsMutex);
    p_->assigns[Upper(std::move(name))] = std::move(dir);
}

std::filesystem::path System::AssignDir(std::string_view name) const
{
    std::lock_guard<std::mutex> g(p_->assignsMutex);
    auto it = p_->assigns.find(Upper(std::string(name)));
    return it == p_->assigns.end() ? std::filesystem::path{} : it->second;
}

struct Library* System::FindLibrary(std::string_view name)
{
    std::string n(name);
    Forbidden f(p_->forbid);
    return reinterpret_cast<struct Library*>(ExecImpl::FindName(p_->iexec, &p_->libList, n.c_str()));
}

void System::EnableTrace(bool on) { tracing_ = on; }

std::vector<std::string> System::TakeTrace()
{
    std::lock_guard<std::mutex> g(traceMutex_);
    return std::exchange(trace_, {});
}

void System::TraceEvent(std::string_view what, std::string_view name)
{
    if (!tracing_)
        return;
    std::lock_guard<std::mutex> g(traceMutex_);
    trace_.push_back(std::string(what) + " " + std::string(name));
}

bool System::IsTrapStub(uint32 address) const { return p_->stubs->Find(address) != nullptr; }

uint32 System::DispatchTrap(uint32 address, uint32* regs)
{
    const StubRecord* r = p_->stubs->Find(address);
    if (!r || !r->trap) // no stub, or an entry 68K code is not given
        return 0;
    return CallTrap(*r, regs);
}

} // namespace host
