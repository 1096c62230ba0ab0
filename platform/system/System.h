#ifndef HOST_SYSTEM_H
#define HOST_SYSTEM_H
/*
 * The host system: one running instance of the operating system model, with its
 * own Exec, its libraries, its tasks, its shared memory arena and its assigns.
 * Several may exist in one process one after another (each test makes a fresh
 * one). This is the host's own API, for tests and tools; programs of the target
 * world see only the Exec interface that it hands out.
 */
#include "OpenTable.h"

#include <exec/resident.h>
#include <exec/tasks.h>
#include <interfaces/exec.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct WBArg;

namespace host {

class Arena;
struct SystemPrivate;
struct HostTask;

struct SystemConfig {
    std::filesystem::path envDir;    // ENV:
    std::filesystem::path envarcDir; // ENVARC:
    std::filesystem::path libsDir;   // LIBS: where loadable libraries are found
    std::filesystem::path sysDir;    // SYS: and the current directory of a new task
    std::size_t arenaSize = 64u << 20;
    /* The host's strictness: its counts (Res and the named counters), the
     * ledgers behind a task's leftovers, and the misuse checks (a semaphore
     * held across a library call or a task's end, a list or a menu strip
     * changed while shown, a call on an object that is not there). The real
     * system pays for none of it; a benchmark may turn it off to measure the
     * library as the platform runs it. The desktop and the tests keep it on:
     * nothing is counted nor recorded while it is off. */
    bool checks = true;
    // Further directories of LIBS: (--libs), searched after libsDir in order;
    // 68K programs find 68K disk libraries in the current directory's "libs"
    // between the two.
    std::vector<std::filesystem::path> moreLibsDirs;
    /* ENV: in RAM: ("RAM:Env", say) filled from ENVARC: at the start, as the
     * platform's startup copies it, so that a setting used lasts until the
     * system ends and one saved beyond. */
    bool envFromEnvarc = false;
};

/* Resources the host counts. Tests take a snapshot before and compare after. */
enum class Res : int {
    Tasks,
    Signals,     // user signal bits (16-31) allocated, over all tasks
    Ports,       // message ports created
    PublicPorts, // ports on the public list
    Libraries,   // successful OpenLibrary calls not yet closed
    Interfaces,  // GetInterface calls not yet dropped
    Files,       // DOS file handles
    Locks,       // DOS locks
    ArenaBlocks, // live blocks of the shared arena
    Segments,    // loaded segment lists
    // What the toolkit and Workbench hand out, each taken back by its own call.
    Windows,          // open windows
    Requesters,       // requesters shown
    ScreenLocks,      // LockPubScreen not yet unlocked
    MenuStrips,       // menu strips made (CreateMenus) not yet freed
    VisualInfo,       // GetVisualInfo not yet freed
    ListBrowserNodes, // list browser nodes allocated
    DiskObjects,      // icons read (GetDiskObject) not yet freed
    AppIcons,         // Workbench app icons
    ToolsMenuItems,   // Workbench Tools-menu items
    Count_
};

const char* ResName(Res r);

using Snapshot = std::map<std::string, long>;

class Counts {
public:
    void Add(Res r, long delta)
    {
        if (on_)
            v_[static_cast<int>(r)].fetch_add(delta, std::memory_order_relaxed);
    }
    long Get(Res r) const { return v_[static_cast<int>(r)].load(std::memory_order_relaxed); }
    /* Named counters for what is counted by a name made as it goes (objects by
     * class); what is counted by a fixed kind is a Res. */
    void Add(std::string_view name, long delta);
    /* The same for a name that is a constant (a string literal): found again
     * by its address, without hashing or comparing it. */
    template <std::size_t N> void Add(const char (&name)[N], long delta)
    {
        if (on_)
            Constant(name, N - 1)->value.fetch_add(delta, std::memory_order_relaxed);
    }
    /* A Res by its name (ResName), or a named counter. */
    long Get(std::string_view name) const;
    /* Every counter by name; named counters at 0 are left out, so a snapshot
     * taken before a counter first appeared still compares equal. */
    Snapshot Take() const;
    /* Take() == s, without building a snapshot: what a check after every
     * input or test asks, at no allocation. */
    bool Matches(const Snapshot& s) const;

    /* on: whether anything is counted (SystemConfig::checks). */
    explicit Counts(bool on);
    ~Counts();
    Counts(const Counts&) = delete;
    Counts& operator=(const Counts&) = delete;

private:
    /* Named counters live in a fixed table, found by hashing the name: a name
     * is entered once (one compare-and-swap) and then counted with one atomic
     * add, so counting takes no lock. Entered names stay as long as the table. */
    struct Named {
        explicit Named(std::string_view n) : name(n) {}
        const std::string name;
        std::atomic<long> value{0};
    };
    struct NamedTraits {
        using Key = std::string_view;
        static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
        static bool Matches(std::uintptr_t w, std::string_view name)
        {
            return reinterpret_cast<const Named*>(w)->name == name;
        }
    };
    Named* Find(std::string_view name, bool enter) const;
    Named* Constant(const char* name, std::size_t length);
    const unsigned long serial_; // tells this table from one made later at the same address
    const bool on_;
    std::array<std::atomic<long>, static_cast<int>(Res::Count_)> v_{};
    mutable OpenTable<NamedTraits, 256> named_; // Find serves Get too, which only looks
};

/*
 * Fault injection. Every acquisition the host makes calls Hit with its kind
 * ("AllocSignal", "CreateMsgPort", "OpenLibrary", "GetInterface", "AllocVec",
 * "Open", "Lock", ...) and, where it has one, a name (the library's, the file's).
 * A call is counted under the kind and under "kind:name"; a rule on either can make
 * it fail.
 */
class Faults {
public:
    /* The n-th call of kind from now on (1 = the next) fails, once. */
    void FailNth(std::string kind, unsigned long n);
    /* Every call of kind fails until cleared. */
    void FailAlways(std::string kind);
    /* The n-th call of kind from now on runs act first (a test's way of
     * stopping a program there, as a crash or a kill would); the call then
     * goes on as any other. */
    void OnNth(std::string kind, unsigned long n, std::function<void()> act);
    void Clear(std::string_view kind);
    /* Forget all rules and all counts. */
    void Reset();
    unsigned long Calls(std::string_view kind) const;

    /* A library that OpenLibrary does not find (by its file name part). */
    void SetLibraryMissing(std::string name, bool missing);
    /* A library that reports this version instead of its own; 0 restores it. */
    void SetLibraryVersion(std::string name, unsigned version);
    bool LibraryMissing(std::string_view name) const;
    unsigned LibraryVersion(std::string_view name, unsigned actual) const;

    /* Whether calls are counted while no rule is set (tests count them to walk
     * every failure point; otherwise only a rule starts the counting). */
    void CountCalls(bool on);

    /* Called at each acquisition: true when this call is to fail. While no rule
     * is set and calls are not counted, one relaxed load. */
    bool Hit(std::string_view kind, std::string_view name = {})
    {
        return armed_.load(std::memory_order_relaxed) && HitArmed(kind, name);
    }

private:
    bool HitArmed(std::string_view kind, std::string_view name);
    bool HitOne(std::string_view key, std::vector<std::function<void()>>* acts);
    void Rearm(); // under m_
    std::atomic<bool> armed_{false};
    // Whether any library is made missing or given another version: OpenLibrary
    // asks at each call, and without such a rule it is one relaxed load.
    std::atomic<bool> libraryRules_{false};
    bool counting_ = false;
    mutable std::mutex m_;
    // Looked up at every call while armed: hashed, so that a call costs one
    // compare of its key, not one at each level of a tree.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
    };
    std::unordered_map<std::string, unsigned long, KeyHash, std::equal_to<>> calls_;
    std::map<std::string, unsigned long, std::less<>> failAt_; // absolute ordinal
    std::map<std::string, std::pair<unsigned long, std::function<void()>>, std::less<>> actAt_;
    std::map<std::string, bool, std::less<>> failAlways_;
    std::map<std::string, bool, std::less<>> missing_;
    std::map<std::string, unsigned, std::less<>> version_;
};

/*
 * Misuses that the real system would punish, sooner or later and often far from
 * their cause (a list changed while a list browser shows it, an attribute set on
 * a disposed object, a menu strip changed while a window shows it). The host
 * goes on as if nothing happened but records each one here, where tests look.
 * Recording is rare; asking whether anything was recorded is one atomic load.
 */
class System;

class Misuses {
public:
    explicit Misuses(System& sys) : sys_(sys) {}
    /* Recorded, and reported at once by the name of the task that made it
     * (see System::Attribute). */
    void Record(std::string what);
    std::size_t Count() const { return count_.load(std::memory_order_acquire); }
    /* What was recorded, oldest first, and forgets it. */
    std::vector<std::string> Take();

private:
    System& sys_;
    std::atomic<std::size_t> count_{0};
    mutable std::mutex m_;
    std::vector<std::string> what_;
};

/*
 * What the host has to tell a person, as it happens: a 68K task stopped by a
 * fault, a misuse by a client, what a client left behind at its end. Each
 * report is one line that reads on its own (it names the task or client it
 * is about); who is that task's name, for a front end to sort by. With no
 * sink set they go to standard error; a front end that owns the terminal
 * sets one and shows them itself.
 */
class Reports {
public:
    using Sink = std::function<void(const std::string& who, const std::string& text)>;
    void SetSink(Sink sink);
    void Say(const std::string& who, const std::string& text);

private:
    std::mutex m_;
    Sink sink_;
};

/*
 * The host's own work on a task's thread for as long as it lives: a library's
 * Open, Close or Expunge, or the host cleaning up after a program that
 * stopped. What is made or given back there is not the task's, and what goes
 * wrong there is not its author's to hear of.
 */
struct SystemWork {
    SystemWork();
    ~SystemWork();
    SystemWork(const SystemWork&) = delete;
    SystemWork& operator=(const SystemWork&) = delete;
    static bool Active();
};

class System {
public:
    explicit System(SystemConfig config);
    ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    /* The Exec interface, as a program is handed it at its start. No reference is
     * taken for the caller. */
    ExecIFace* IExec() const;

    Counts& counts() { return counts_; }
    Faults& faults() { return faults_; }
    Misuses& misuses() { return misuses_; }
    Reports& reports() { return reports_; }
    Arena& arena();
    const SystemConfig& config() const { return config_; }
    /* Whether the host checks and counts (SystemConfig::checks): fixed for
     * the system's life, one load where a check is made. */
    bool checks() const { return checks_; }

    /* A task running fn on a thread of its own. The task is gone when fn has
     * returned and Join has been called (or the handle destroyed). */
    class TaskThread {
    public:
        ~TaskThread();
        void Join();
        struct Task* task() const { return task_; }

    private:
        friend class System;
        std::thread thread_;
        struct Task* task_ = nullptr;
        System* sys_ = nullptr;
    };
    std::unique_ptr<TaskThread> StartTask(std::string name, std::function<void()> fn);

    /* Called on the task's own thread when the function of a task started
     * here has returned (the desktop counts it as a change); nullptr for none. */
    void SetTaskEndHook(std::function<void()> hook);

    /* Makes the calling thread a task of this system (done lazily by every Exec
     * call that needs the current task). */
    struct Task* AdoptThread(std::string name = "thread");

    /* How many times the task has returned from Wait; -1 for no live task. */
    long WakeUps(const struct Task* task) const;
    /* How often the program on the task has looked for its signals: its own
     * Wait calls returned (not the waits inside a semaphore's), and its
     * SetSignal calls (a program that polls); -1 each for no live task. */
    struct Looks {
        long waits = 0, polls = 0;
    };
    Looks LooksOf(const struct Task* task) const;

    /* A task of this system that is still alive, or nullptr. */
    bool IsTask(const struct Task* task) const;

    /* A lost wake-up: the port (or the public port of that name) holds
     * messages, and the task it signals sleeps in Wait on the port's bit
     * without having received it, so nothing will ever wake it for them. */
    bool WaitsInVain(struct MsgPort* port);
    bool WaitsInVain(std::string_view publicPort);
    /* The port holds no message; *sigTask is the live task it would signal,
     * or nullptr. True too for a port that is gone. */
    bool PortEmpty(struct MsgPort* port, const struct Task** sigTask);
    /* The task sleeps in Wait with nothing received that would wake it: it
     * has done what it was woken for. True too for one that has ended. */
    bool TaskSleeps(const struct Task* task);

    /* The library of that name on the system's list (open or not), or nullptr. */
    struct Library* FindLibrary(std::string_view name);

    /* A record of events ("OpenLibrary dos.library", "CloseLibrary ...",
     * "GetInterface ...", "DropInterface ...", "Open ENV:x" for files) while
     * enabled, for checking order. */
    void EnableTrace(bool on);
    std::vector<std::string> TakeTrace();
    void TraceEvent(std::string_view what, std::string_view name);

    /* A library built into the system ("in ROM"): made at once, found by name
     * before anything in LIBS:, never unloaded. */
    void AddRomResident(const struct Resident* resident);

    /* Adds or replaces an assign: NAME: then means the host directory dir. */
    void SetAssign(std::string name, std::filesystem::path dir);
    /* The host directory of an assign (without the colon), or an empty path. */
    std::filesystem::path AssignDir(std::string_view name) const;

    /* Loads a file as a segment list and starts it as a command on the calling
     * task: calls its program entry point (ProgramEntry, dos/dos.h) with the
     * Exec interface and wbArg, and gives its result. -1 when it cannot be
     * loaded. */
    int32 RunCommand(const std::filesystem::path& file, std::string_view args = {}, struct WBArg* wbArg = nullptr);

    /* Why file cannot be started as a command of this machine, in a few words
     * ("built for m68k", "no program entry point", "a library, not a
     * program", the loader's complaint); empty when it can. Loads and unloads
     * it to find out. */
    static std::string CommandProblem(const std::filesystem::path& file);

    /* What the calling task did wrong, for its author: reported at once as
     * "<task>: <what>" (the first time only when once, for what a program may
     * do in a loop), and counted for the summary at the task's end. In strict
     * mode the task is stopped: a native task at its next Wait, which unwinds
     * to where the host started its program (TaskStopped); a 68K task by its
     * runner when the call returns. A thread that is no task names none; a
     * thread of the host's own (adopted, not started) is never stopped. */
    void Attribute(const std::string& what, bool once = false);
    /* Strict mode: a task is stopped at its first misuse, as at a fault. */
    void SetStrict(bool on);
    bool strict() const;
    /* Whether the task was stopped at a misuse (strict), and at which. */
    bool StoppedAtMisuse(const struct Task* task, std::string* what = nullptr);

    /* What the task leaves behind now, one line for each of what it holds
     * ("hello: left behind: 2 signals, 1 allocation (1,024 bytes), 1 library
     * open (dos.library)") and what it did wrong ("hello: misuses: ..."), or
     * nothing for a clean task. The task must still be alive. */
    std::vector<std::string> Leftovers(struct Task* task);
    /* Its program has ended: reports its Leftovers, by its name. */
    void TaskEnded(struct Task* task);

    /* The native side of a 68K trap stub: calls the trap record whose stub is at
     * the 68K address, with the register set. Used by the 68K emulator. */
    bool IsTrapStub(uint32 address) const;
    uint32 DispatchTrap(uint32 address, uint32* regs);

    SystemPrivate& priv() { return *p_; }

private:
    struct HostTask* RegisterTask(std::string name);
    SystemConfig config_;
    const bool checks_;
    Counts counts_;
    Faults faults_;
    Misuses misuses_;
    Reports reports_;
    std::unique_ptr<SystemPrivate> p_;
    std::atomic<bool> tracing_{false};
    std::mutex traceMutex_;
    std::vector<std::string> trace_;
    std::mutex taskEndMutex_;
    std::function<void()> taskEndHook_;
    void RunTaskEndHook();
};

} // namespace host

#endif
