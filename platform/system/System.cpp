/* One running system: its start and end, tasks and signals, assigns, counts and reports of misuse. */
#include "System.h"

#include "../exec/ExecImpl.h"
#include "host.h"
#include "../desktop/Desktop.h"
#include "../dos/ramdisk.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <cctype>
#include <utility>

namespace host {

// Builds one host system, runs its tasks and tears it down again. The constructor makes exec by
// hand, then the ROM residents through it, then the desktop and the assigns; the destructor ends
// the tasks before it lets the libraries go. A thread finds its task through a thread-local
// binding stamped with the system's generation, and ledgers and misuse reports are charged through
// that binding. A misuse goes from Misuses::Record to System::Attribute, which enters it in the
// task's ledger; Leftovers later compares that ledger with what ProgramStarts saved. Counters are
// atomic, while tasks, assigns, fault rules and reports each have a mutex.
const char* ResName(Res r)
{
    // The enumerator's value is the index, so the names must stand in the order of Res. The assert
    // compares only the number of names, not their order.
    static const char* const names[] = {
        "Tasks",      "Signals",    "Ports",       "PublicPorts", "Libraries",        "Interfaces",
        "Files",      "Locks",      "ArenaBlocks", "Segments",    "Windows",          "Requesters",
        "ScreenLocks", "MenuStrips", "VisualInfo", "ListBrowserNodes", "DiskObjects", "AppIcons",
        "ToolsMenuItems"};
    static_assert(sizeof names / sizeof *names == static_cast<int>(Res::Count_));
    return names[static_cast<int>(r)];
}

namespace {
// Numbers the Counts objects from 1, so that the zero-filled cache entries in Constant match none
// of them.
std::atomic<unsigned long> countsSerial{0};
}

Counts::Counts(bool on) : serial_(++countsSerial), on_(on) {}

// Remembers counters by the address of the name, not by its text, so a pointer must go on meaning
// the same text, as a string literal does. A buffer filled anew would get the counter of its
// earlier text.
Counts::Named* Counts::Constant(const char* name, std::size_t length)
{
    // Each task remembers the last few constant names it counted.
    struct Seen {
        unsigned long serial;
        const char* name;
        Named* slot;
    };
    thread_local Seen seen[8] = {};
    // An address of 0x1008 shifted right by 3 is 0x201, which picks entry 1. Two names that share
    // an entry displace each other, which costs one more Find and nothing else.
    Seen& s = seen[(reinterpret_cast<std::uintptr_t>(name) >> 3) % 8];
    // The cache outlives a Counts object, so the serial is compared too: a slot remembered from a
    // destroyed object points to a deleted Named.
    if (s.serial != serial_ || s.name != name)
        s = {serial_, name, Find(std::string_view(name, length), true)};
    return s.slot;
}

// Entered records are deleted here and not before, so a Named pointer from Find or Constant holds
// as long as this object does.
Counts::~Counts()
{
    named_.ForEach([](std::uintptr_t w) { delete reinterpret_cast<Named*>(w); });
}

// Looks the name up without a lock. With enter false an unknown name gives null; with enter true
// the result is not null, since a full table ends the process.
Counts::Named* Counts::Find(std::string_view name, bool enter) const
{
    if (std::uintptr_t w = named_.Find(name))
        return reinterpret_cast<Named*>(w);
    if (!enter)
        return nullptr;
    auto* mine = new Named(name);
    // Insert gives back the word that holds the name, so comparing it with mine tells whose record
    // went in. Two tasks that race on a new name both go on with the winner's counter.
    std::uintptr_t w = named_.Insert(name, reinterpret_cast<std::uintptr_t>(mine));
    if (w != reinterpret_cast<std::uintptr_t>(mine))
        delete mine; // another task entered the name first, or there is no room
    if (w == named_.kEmpty) {
        // More kinds of counted things than the host has; a fault of the host itself.
        std::fprintf(stderr, "host: more than %zu named counters\n", named_.kCapacity);
        std::abort();
    }
    return reinterpret_cast<Named*>(w);
}

void Counts::Add(std::string_view name, long delta)
{
    // Relaxed order is enough: each counter stands alone and no other data is published through
    // it.
    if (on_)
        Find(name, true)->value.fetch_add(delta, std::memory_order_relaxed);
}

// The fixed resource names come first, so a named counter spelled like one of them is not reached
// from here. An unknown name reads as 0 and is not entered, so asking uses up no slot.
long Counts::Get(std::string_view name) const
{
    for (int r = 0; r < static_cast<int>(Res::Count_); ++r)
        if (name == ResName(static_cast<Res>(r)))
            return Get(static_cast<Res>(r));
    Named* n = Find(name, false);
    return n ? n->value.load(std::memory_order_relaxed) : 0;
}

// Resources are written even at 0, named counters only when they are not at 0; Matches relies on
// both. The values are read one after another, not frozen together, so the tasks should be quiet
// for an exact picture.
Snapshot Counts::Take() const
{
    Snapshot s;
    for (int i = 0; i < static_cast<int>(Res::Count_); ++i)
        s[ResName(static_cast<Res>(i))] = v_[i].load();
    named_.ForEach([&](std::uintptr_t w) {
        const Named* n = reinterpret_cast<const Named*>(w);
        if (long v = n->value.load(std::memory_order_relaxed))
            s[n->name] = v;
    });
    return s;
}

// Compares the live counts with s without building a second snapshot. If s holds A=2 while the
// counters hold A=2 and B=1, the loop matches one name but two are nonzero, so the answer is
// false.
bool Counts::Matches(const Snapshot& s) const
{
    std::size_t res = 0, named = 0;
    for (const auto& [name, value] : s) {
        int r = 0;
        while (r < static_cast<int>(Res::Count_) && name != ResName(static_cast<Res>(r)))
            ++r;
        if (r < static_cast<int>(Res::Count_)) {
            if (v_[r].load() != value)
                return false;
            ++res;
            continue;
        }
        const Named* n = Find(name, false);
        if (!n || n->value.load(std::memory_order_relaxed) != value)
            return false;
        ++named;
    }
    // Take writes each resource, so a snapshot that lacks one is a difference even if all it does
    // hold agrees.
    if (res != static_cast<std::size_t>(Res::Count_))
        return false;
    // Every named counter not at 0 is one of those matched (Take leaves out
    // those at 0, so one at 0 in s is a difference too).
    std::size_t nonzero = 0;
    named_.ForEach([&](std::uintptr_t w) {
        nonzero += reinterpret_cast<const Named*>(w)->value.load(std::memory_order_relaxed) != 0;
    });
    return nonzero == named;
}

// Works out again whether any rule or the counting needs the calls to be looked at. Callers hold
// m_, and each change to counting_, failAt_, failAlways_ or actAt_ must be followed by this, or
// the flag no longer tells the truth. Library rules have a flag of their own.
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

// The list's lock is let go before Attribute is called, so it is not held while that takes the
// ledger's and the reports' locks.
void Misuses::Record(std::string what)
{
    {
        std::lock_guard<std::mutex> g(m_);
        what_.push_back(what);
        // Stored under the lock, so that count_ keeps in step with the length of what_.
        count_.store(what_.size(), std::memory_order_release);
    }
    sys_.Attribute(what);
}

void Reports::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> g(m_);
    sink_ = std::move(sink);
}

// The sink runs with m_ held, which keeps reports from several tasks apart. It must not call Say
// or SetSink itself, as that would lock the same mutex again. Without a sink who is dropped, which
// is why Attribute puts the task's name in the text as well.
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

// n counts from now on, not from the first call ever. With 3 calls already counted and n = 2 the
// rule holds 5, so the fifth call fails, and HitOne then drops the rule. A second rule for the
// same kind replaces the first.
void Faults::FailNth(std::string kind, unsigned long n)
{
    std::lock_guard<std::mutex> g(m_);
    auto it = calls_.find(kind);
    unsigned long done = it == calls_.end() ? 0 : it->second;
    failAt_[std::move(kind)] = done + n;
    Rearm();
}

// Stands until Clear or Reset takes it out; HitOne looks only at whether the entry is there.
void Faults::FailAlways(std::string kind)
{
    std::lock_guard<std::mutex> g(m_);
    failAlways_[std::move(kind)] = true;
    Rearm();
}

// Counts n as FailNth does. The action runs once, on the thread that makes that call, after
// HitArmed has let the lock go.
void Faults::OnNth(std::string kind, unsigned long n, std::function<void()> act)
{
    std::lock_guard<std::mutex> g(m_);
    auto it = calls_.find(kind);
    unsigned long done = it == calls_.end() ? 0 : it->second;
    actAt_[std::move(kind)] = {done + n, std::move(act)};
    Rearm();
}

// Takes out the rules of this kind but leaves its call count, so a later FailNth still counts on
// from the calls already made.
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

// Library rules and counting_ are left as they were; only the call counts and the failure and
// action rules go.
void Faults::Reset()
{
    std::lock_guard<std::mutex> g(m_);
    // The counts go back to 0 but their names stay: a fuzzer resets at every
    // input and would otherwise allocate each name anew at its first call.
    for (auto& [key, n] : calls_)
        n = 0;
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

// Entering false keeps an entry that reads as not missing. The flag set here is not taken back, so
// from the first rule on each library look-up takes the lock.
void Faults::SetLibraryMissing(std::string name, bool missing)
{
    std::lock_guard<std::mutex> g(m_);
    missing_[std::move(name)] = missing;
    libraryRules_.store(true, std::memory_order_relaxed);
}

void Faults::SetLibraryVersion(std::string name, unsigned version)
{
    std::lock_guard<std::mutex> g(m_);
    version_[std::move(name)] = version;
    libraryRules_.store(true, std::memory_order_relaxed);
}

bool Faults::LibraryMissing(std::string_view name) const
{
    if (!libraryRules_.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> g(m_);
    auto it = missing_.find(name);
    return it != missing_.end() && it->second;
}

// A version of 0 means no rule: the actual version is given back, just as for a name never set.
unsigned Faults::LibraryVersion(std::string_view name, unsigned actual) const
{
    if (!libraryRules_.load(std::memory_order_relaxed))
        return actual;
    std::lock_guard<std::mutex> g(m_);
    auto it = version_.find(name);
    return it == version_.end() || it->second == 0 ? actual : it->second;
}

// Counts one call under key and says whether it must fail; m_ must be held. The number is raised
// before it is compared, so the first call is 1. Actions that are due are handed out through acts,
// not run here, since they may call Faults again and would lock m_ twice.
bool Faults::HitOne(std::string_view key, std::vector<std::function<void()>>* acts)
{
    auto at = calls_.find(key);
    if (at == calls_.end())
        at = calls_.emplace(std::string(key), 0).first;
    unsigned long n = ++at->second;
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

// Counts the call under its kind and, when a name is given, under "kind:name" as well, so a rule
// may be set for either. A call of kind "Open" with name "a" raises both "Open" and "Open:a".
bool Faults::HitArmed(std::string_view kind, std::string_view name)
{
    std::vector<std::function<void()>> acts;
    bool fail;
    {
        std::lock_guard<std::mutex> g(m_);
        fail = HitOne(kind, &acts);
        if (!name.empty()) {
            // "kind:name" put together on the stack: a call allocates nothing
            // once its names are known.
            char buf[192];
            std::string longKey;
            std::string_view key;
            // The colon counts too: a kind of 4 and a name of 10 characters need 15. No room for a
            // closing zero is needed, since the view carries its length.
            if (kind.size() + 1 + name.size() <= sizeof buf) {
                std::memcpy(buf, kind.data(), kind.size());
                buf[kind.size()] = ':';
                std::memcpy(buf + kind.size() + 1, name.data(), name.size());
                key = std::string_view(buf, kind.size() + 1 + name.size());
            } else {
                longKey = std::string(kind) + ':' + std::string(name);
                key = longKey;
            }
            // HitOne must stand before the ||: the other way round, a call that already fails by
            // its kind would not be counted under its name.
            fail = HitOne(key, &acts) || fail;
        }
    }
    // Run without the lock, so an action may set or clear rules itself, and before the caller
    // learns whether its call fails.
    for (auto& act : acts)
        act();
    return fail;
}

SystemPrivate::SystemPrivate(std::size_t arenaSize) : arena(arenaSize) {}
SystemPrivate::~SystemPrivate() = default;

namespace {
// Starts at 1, so the generation 0 of a thread that was never bound fits no system.
std::atomic<unsigned long> nextGeneration{1};

// Ties a thread to its task. The task pointer may be used only while the generation equals that of
// the system asking, so a binding left over from a destroyed system is passed over. A thread has
// one binding: being adopted by a second system replaces the first.
struct ThreadBinding {
    unsigned long generation = 0;
    HostTask* task = nullptr;
};
thread_local ThreadBinding binding;

std::string Upper(std::string s)
{
    // toupper is undefined for negative values other than EOF, which a plain char above 127 may
    // be, hence the cast.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

// The order is fixed: both lists before exec is added, exec's interface before the residents that
// are made through it, and the desktop and assigns last.
System::System(SystemConfig config)
    : config_(std::move(config)), checks_(config_.checks), counts_(checks_), misuses_(*this), p_(std::make_unique<SystemPrivate>(config_.arenaSize))
{
    p_->generation = nextGeneration.fetch_add(1);
    ExecImpl::NewList(nullptr, &p_->libList);
    ExecImpl::NewList(nullptr, &p_->portList);
    // Exec is the one library made by hand: everything else is made through it.
    p_->execBase = CreateLibraryFrom(*this, static_cast<struct TagItem*>(execResident.rt_Init), &execResident, 0);
    // Exec did not come through its own calls, so its link to the system, its obtained interface
    // and its open count of 1 are set by hand before it joins the library list.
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
    // Copies only if ENV lies on the RAM disk; for any other directory TargetOf gives nothing.
    // SetAssign has made that directory just above.
    if (config_.envFromEnvarc && !config_.envarcDir.empty())
        if (std::optional<ram::Path> env = ram::TargetOf(config_.envDir))
            ram::CopyIn(*this, config_.envarcDir, *env);
    if (!config_.libsDir.empty())
        SetAssign("LIBS", config_.libsDir);
    if (!config_.sysDir.empty())
        SetAssign("SYS", config_.sysDir);
}

// Destroys the tasks first, then resets the timer, then removes the loaded libraries, whose code
// still needs exec and the arena.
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
    ResetTimer(*this);
    // The calling thread's task went with them: what the libraries' Expunge
    // calls below does so on a task of its own, not on a freed one.
    if (binding.generation == p_->generation)
        binding = {};
    // Loaded libraries are asked to go; those still open go with the arena, and
    // their files are unloaded all the same.
    std::vector<std::pair<struct Library*, BPTR>> loaded;
    // Collected into a list first, since RemLibrary may take entries out of libs while they are
    // being walked. A library still in libs afterwards did not go, and its segment is unloaded
    // here.
    for (auto& [lib, rec] : p_->libs)
        if (rec.seg)
            loaded.emplace_back(lib, rec.seg);
    for (auto [lib, seg] : loaded) {
        ExecImpl::RemLibrary(p_->iexec, lib);
        if (p_->libs.count(lib))
            UnLoadSeg(*this, seg);
    }
    // The library code run above may have had this thread adopted again, and that task dies with
    // the system too.
    if (binding.generation == p_->generation)
        binding = {};
}

ExecIFace* System::IExec() const { return p_->iexec; }
Arena& System::arena() { return p_->arena; }

// Gives null for a thread with no task in this system; CurrentTask would adopt the thread instead.
HostTask* BoundTask(System& sys)
{
    return binding.generation == sys.priv().generation ? binding.task : nullptr;
}

namespace {
// How many SystemWork scopes are open on this thread. It is a count so that scopes nest: when the
// inner of two ends, 2 becomes 1 and the work is still the system's. Meanwhile LedgerOfCaller
// gives null and Attribute returns at once.
thread_local int systemWork = 0;
}

SystemWork::SystemWork() { ++systemWork; }
SystemWork::~SystemWork() { --systemWork; }
bool SystemWork::Active() { return systemWork != 0; }

// Null means the call is charged to nobody: system work, checks turned off, or a thread with no
// task here.
TaskLedger* LedgerOfCaller(System& sys)
{
    if (systemWork || !sys.checks())
        return nullptr;
    HostTask* t = BoundTask(sys);
    return t ? t->ledger : nullptr;
}

// The member pointer picks which of the ledger's name counts to change. A count stops at 0, so 1
// with a delta of -3 becomes 0, and a drop for a name not yet known enters nothing.
void LedgerCount(TaskLedger* ledger, std::map<std::string, long, std::less<>> TaskLedger::*map, std::string_view name,
                 long delta)
{
    if (!ledger)
        return;
    std::lock_guard<std::mutex> g(ledger->m);
    auto& m = ledger->*map;
    auto it = m.find(name);
    if (it == m.end()) {
        if (delta > 0)
            m.emplace(std::string(name), delta);
        return;
    }
    it->second = std::max(0L, it->second + delta);
}

// Saves what the task holds now, so that Leftovers does not lay earlier holdings to the program.
// The task's own lock is let go before the ledger's is taken, so the two are not held together.
void ProgramStarts(HostTask* t)
{
    TaskLedger& l = *t->ledger;
    uint32 sigs;
    {
        std::lock_guard<std::mutex> g(t->m);
        sigs = t->pr_Task.tc_SigAlloc;
    }
    std::lock_guard<std::mutex> g(l.m);
    l.startBlocks = l.blocks;
    l.startBytes = l.bytes;
    l.startPorts = l.ports;
    l.startFiles = l.files;
    l.startLocks = l.locks;
    l.startSemaphores = l.semaphores;
    l.startSigAlloc = sigs;
    l.startLibraries = l.libraries;
    l.startInterfaces = l.interfaces;
}

void System::SetStrict(bool on) { p_->strict = on; }
bool System::strict() const { return p_->strict; }

// Charges the misuse to the task of the calling thread, or reports it without a name when there is
// none. With once set, a text seen before is still counted but not said again.
void System::Attribute(const std::string& what, bool once)
{
    if (SystemWork::Active())
        return; // recorded for the tests all the same
    HostTask* t = BoundTask(*this);
    if (!t || !t->ledger) {
        reports_.Say("", what);
        return;
    }
    long n;
    {
        std::lock_guard<std::mutex> g(t->ledger->m);
        n = ++t->ledger->misuses[what];
    }
    if (!once || n == 1)
        reports_.Say(t->name, t->name + ": " + what);
    // The reason is written before the flag is set, because StoppedAtMisuse reads it after seeing
    // the flag. Later misuses find the flag set and leave the first reason in place.
    if (p_->strict && t->program && !t->ledger->stopRequested.load()) {
        {
            std::lock_guard<std::mutex> g(t->ledger->m);
            t->ledger->stopReason = what;
        }
        // Said where it is stopped: native code at its next Wait, 68K code by
        // its runner once the call returns.
        t->ledger->stopRequested = true;
    }
}

// Tells whether a stop has been asked for, which may be before the task has stopped. The task must
// be one of the host's, since its record is read directly; what may be null.
bool System::StoppedAtMisuse(const struct Task* task, std::string* what)
{
    TaskLedger* l = HostOf(const_cast<struct Task*>(task))->ledger;
    if (!l || !l->stopRequested.load())
        return false;
    if (what) {
        std::lock_guard<std::mutex> g(l->m);
        *what = l->stopReason;
    }
    return true;
}

namespace {
/* 1024 as "1,024". */
std::string Grouped(long n)
{
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: in 12345 that is at i = 2,
        // giving "12,345". The test of i keeps 123456 from starting with one.
        if (i && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string Counted(long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/* What is in now and was not at the start, by name: "dos.library, utility.library 2 times". */
long NamesLeft(const std::map<std::string, long, std::less<>>& now, const std::map<std::string, long, std::less<>>& start,
               std::string* names)
{
    long total = 0;
    for (const auto& [name, n] : now) {
        auto it = start.find(name);
        // With 3 now and 1 at the start, 2 are left and the name is followed by "2 times". A name
        // held less often than at the start is skipped, so it does not lower the total.
        long left = n - (it == start.end() ? 0 : it->second);
        if (left <= 0)
            continue;
        total += left;
        if (!names->empty())
            *names += ", ";
        *names += name;
        if (left > 1)
            *names += " " + std::to_string(left) + " times";
    }
    return total;
}
} // namespace

// Gives one line each, where there is something to say, for what is still held, for a stop that
// never took place and for the misuses. The task must still exist and have its ledger.
std::vector<std::string> System::Leftovers(struct Task* task)
{
    std::vector<std::string> lines;
    HostTask* t = HostOf(task);
    TaskLedger& l = *t->ledger;
    uint32 sigs;
    {
        std::lock_guard<std::mutex> g(t->m);
        sigs = t->pr_Task.tc_SigAlloc;
    }
    long ports = 0;
    {
        // A port is the task's that made it while it still signals that task
        // (a port handed over signals its new holder); its bit goes with it.
        Forbidden f(p_->forbid);
        for (const auto& [port, maker] : p_->ports)
            if (maker == &l && port->mp_SigTask == task) {
                // A port with mp_SigBit 17 clears bit 17 here, so its signal is not listed a
                // second time beside the port.
                sigs &= ~(1UL << port->mp_SigBit);
                ++ports;
            }
    }
    std::vector<std::string> held;
    std::lock_guard<std::mutex> g(l.m);
    // Leaves out the bits held when the program started and those each task has from the system,
    // then counts the rest.
    if (long n = std::popcount(sigs & ~l.startSigAlloc & ~SYS_SIGALLOC))
        held.push_back(Counted(n, "signal", "signals"));
    if (long n = l.blocks - l.startBlocks; n > 0)
        held.push_back(Counted(n, "allocation", "allocations") + " (" + Grouped(l.bytes - l.startBytes) + " bytes)");
    std::string names;
    if (long n = NamesLeft(l.libraries, l.startLibraries, &names))
        held.push_back(Counted(n, "library open", "libraries open") + " (" + names + ")");
    // NamesLeft adds to the string it is given, so the library names must go before the interfaces
    // are listed.
    names.clear();
    if (long n = NamesLeft(l.interfaces, l.startInterfaces, &names))
        held.push_back(Counted(n, "interface not dropped", "interfaces not dropped") + " (" + names + ")");
    if (long n = l.semaphores - l.startSemaphores; n > 0)
        held.push_back(Counted(n, "semaphore held", "semaphores held"));
    if (long n = ports - l.startPorts; n > 0)
        held.push_back(Counted(n, "port not deleted", "ports not deleted"));
    if (long n = l.files - l.startFiles; n > 0)
        held.push_back(Counted(n, "file open", "files open"));
    if (long n = l.locks - l.startLocks; n > 0)
        held.push_back(Counted(n, "lock not unlocked", "locks not unlocked"));
    if (!held.empty()) {
        std::string line = t->name + ": left behind: ";
        for (std::size_t i = 0; i < held.size(); ++i)
            line += (i ? ", " : "") + held[i];
        lines.push_back(line);
    }
    if (l.stopRequested.load() && !l.stopped.load() && !t->emulated)
        lines.push_back(t->name + ": not stopped at its first misuse: it called no Wait after it, where a native "
                                  "program is stopped, and ran on to its end");
    if (!l.misuses.empty()) {
        std::string line = t->name + ": misuses: ";
        bool first = true;
        for (const auto& [what, n] : l.misuses) {
            line += (first ? "" : "; ") + what;
            if (n > 1)
                line += " (" + std::to_string(n) + " times)";
            first = false;
        }
        lines.push_back(line);
    }
    return lines;
}

namespace {
/* A task that ends holding a semaphore leaves every other task that asks for
 * it waiting for ever: a misuse, recorded once for the task on its own
 * thread (so that it is named), at its program's end or its thread's. */
void EndsHolding(System& sys, HostTask* t)
{
    TaskLedger* l = t->ledger;
    if (!l || l->endChecked || !sys.checks())
        return;
    l->endChecked = true;
    if (long n = l->semaphores.load(std::memory_order_relaxed); n > 0)
        sys.misuses().Record("ended holding " + std::to_string(n) + (n == 1 ? " semaphore" : " semaphores"));
}
} // namespace

void System::TaskEnded(struct Task* task)
{
    if (!task || !IsTask(task))
        return;
    // Record charges the calling thread's task, so these checks run only on the ended task's own
    // thread. They come before Leftovers, so that what they record is in its lines.
    if (HostOf(task) == BoundTask(*this)) {
        EndsHolding(*this, HostOf(task));
        CheckWallsOf(*this, HostOf(task)->ledger);
    }
    for (const std::string& line : Leftovers(task))
        reports_.Say(HostOf(task)->name, line);
}

namespace {
/* A thread the system has not met yet: taken in as a task of its own. Out of
 * line, so that a bound task's look-up (every semaphore call) needs no frame. */
[[gnu::noinline, gnu::cold]] HostTask* AdoptCurrent(System& sys) { return HostOf(sys.AdoptThread()); }
} // namespace

HostTask* CurrentTask(System& sys)
{
    if (binding.generation == sys.priv().generation && binding.task) [[likely]]
        return binding.task;
    return AdoptCurrent(sys);
}

// Keeps only the first refusal, with its address, until refused68K is emptied again.
void Refuse68KCall(System& sys, std::string what, uint32 address)
{
    HostTask* t = CurrentTask(sys);
    if (t->refused68K.empty()) {
        t->refused68K = std::move(what);
        t->refusedAt68K = address;
    }
}

namespace {
std::unique_ptr<HostTask> NewTask(System& sys, std::string name)
{
    auto t = std::make_unique<HostTask>();
    t->sys = &sys;
    t->name = std::move(name);
    t->pr_Task.tc_Node.ln_Type = NT_PROCESS;
    // Points into the task's own string, so name must not be changed or moved from while the task
    // lives.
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
        // The ledger belongs to the system, not the task: Join frees the task but leaves the
        // ledger, which the port list may still name as a port's maker.
        raw->ledger = &p_->ledgers.emplace_back();
        p_->tasks.insert(&raw->pr_Task);
        p_->ownedTasks.push_back(std::move(t));
    }
    counts_.Add(Res::Tasks, 1);
    return raw;
}

// A thread already bound keeps its task, and the name is then ignored. An adopted task has no
// handle to join, so it stays with the system until the destructor.
struct Task* System::AdoptThread(std::string name)
{
    if (binding.generation == p_->generation && binding.task)
        return &binding.task->pr_Task;
    HostTask* raw = RegisterTask(std::move(name));
    binding = {p_->generation, raw};
    return &raw->pr_Task;
}

// Compares addresses only and never reads through the pointer, so it may be asked about a task
// that is gone.
bool System::IsTask(const struct Task* task) const
{
    std::lock_guard<std::mutex> g(p_->tasksMutex);
    return p_->tasks.count(task) != 0;
}

// The task is registered before its thread starts, so the handle can name it at once. Dropping the
// handle waits for fn to end, and it must go before the system does, because Join uses both.
std::unique_ptr<System::TaskThread> System::StartTask(std::string name, std::function<void()> fn)
{
    auto handle = std::unique_ptr<TaskThread>(new TaskThread);
    HostTask* raw = RegisterTask(std::move(name));
    raw->program = true;
    handle->task_ = &raw->pr_Task;
    handle->sys_ = this;
    unsigned long gen = p_->generation;
    handle->thread_ = std::thread([this, raw, gen, fn = std::move(fn)] {
        // Must come first: without it the first call in fn that asks for the current task would
        // adopt the thread as a second one.
        binding = {gen, raw};
        // Only TaskStopped is caught; any other exception leaving fn ends the whole process.
        try {
            fn();
        } catch (const TaskStopped&) {
            // Stopped at a misuse (strict) outside any program the host started.
        }
        // Runs while the thread is still bound, so that a semaphore still held is charged to this
        // task.
        EndsHolding(*this, raw);
        RunTaskEndHook();
        binding = {};
    });
    return handle;
}

// Waits for a hook that is running, so once this returns the old hook is no longer in use.
void System::SetTaskEndHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> g(taskEndMutex_);
    taskEndHook_ = std::move(hook);
}

// The hook runs under the lock: tasks that end together take turns, and a hook must not call
// SetTaskEndHook.
void System::RunTaskEndHook()
{
    std::lock_guard<std::mutex> g(taskEndMutex_);
    if (taskEndHook_)
        taskEndHook_();
}

// A second call finds nothing to join and returns. Once the thread has ended its task is freed, so
// the task pointer must not be used after this.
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
    // Names are kept in upper case and AssignDir raises its argument too, so "env" and "ENV" are
    // one assign. Setting a name again replaces its directory.
    p_->assigns[Upper(std::move(name))] = std::move(dir);
}

// An empty path means there is no such assign.
std::filesystem::path System::AssignDir(std::string_view name) const
{
    std::lock_guard<std::mutex> g(p_->assignsMutex);
    auto it = p_->assigns.find(Upper(std::string(name)));
    return it == p_->assigns.end() ? std::filesystem::path{} : it->second;
}

// The view need not end in a zero, hence the copy. Forbidden covers only the walk through the
// list: the library is not opened, so nothing here keeps it from being removed afterwards.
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

// A result of 0 may also come from the call itself; IsTrapStub tells whether the address is a stub
// at all.
uint32 System::DispatchTrap(uint32 address, uint32* regs)
{
    const StubRecord* r = p_->stubs->Find(address);
    if (!r || !r->trap) // no stub, or an entry 68K code is not given
        return 0;
    return CallTrap(*r, regs);
}

} // namespace host
