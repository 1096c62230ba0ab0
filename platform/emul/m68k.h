#ifndef EMUL_M68K_H
#define EMUL_M68K_H
/*
 * 68K programs on the host's CPU emulator.
 *
 * Each 68K program runs on a task of its own: a host thread that is a task of
 * the System, with its own signals, and a 68K engine of its own. The engine
 * sees the shared arena at its own addresses, its stack among them, what the
 * host keeps for itself read-only (system/Arena.h), and a read-only low page of
 * its own: 0 at address 0 and SysBase at 4, an ExecBase laid out as the
 * platform's (execbase68k.h) whose ThisTask is the task itself. The host's
 * libraries appear to 68K code as 68K Library records on SysBase's LibList;
 * libraries 68K code makes (MakeLibrary, InitResident, 68K disk libraries from
 * LIBS:) run their own Open, Close and Expunge on the calling task's engine.
 * Library calls reach the host through trap stubs; a program
 * that touches memory it has not got, or hands a library a pointer outside 68K
 * memory, is stopped and reported while everything else goes on.
 *
 * A program file is a hunk file (system/hunks.h) whose first hunk is code: it
 * is loaded as a segment list and entered at the first segment's first byte
 * as a subroutine with A0 = its argument line and D0 = the line's length (the
 * line ends in a newline, as the platform's shell passes it); what it leaves
 * in D0 is its exit code. FindTask(NULL) gives it its Process, laid out as
 * the platform's (platform/include/m68k/process68k.h): the stack's bounds, its port,
 * Input and Output, the current directory, the argument line, and the CLI
 * with its command name and module; or, started from an icon, no CLI and the
 * Workbench start-up message on the port, for it to reply to when it ends.
 */
#ifdef QV_HAVE_UNICORN
#include "emul.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

struct Task;

namespace emul {

/* The low page of every 68K task, and the size of the stack
 * each is given in the arena: 64 KiB, or what the image asks for with a stack
 * cookie, the text "$STACK:" and a decimal number of bytes anywhere in it (the
 * first one counts), as the platform's shell reads it. Less than 64 KiB gets
 * 64 KiB; more than 2 MiB is refused at load. The stack is rounded up to whole
 * pages, and a page below it is left unmapped. */
constexpr uint32 kLowPageSize = 0x1000; // 0..0xFFF, read-only: 0, then SysBase at 4, then zeros
constexpr uint32 kStack68KSize = 0x00010000;
constexpr uint32 kMaxStack68KSize = 0x00200000;

struct Program68K {
    std::filesystem::path file;
    std::string args;
    /* Started from an icon: the drawer (a DOS name) its WBArg gets a lock on,
     * and the icon's name in it. No drawer: a CLI program. */
    std::string wbDrawer;
    std::string wbName;
    /* Run on the program's task once it has ended (returned or stopped), before
     * Done says so: what the host does on its behalf while the task is still
     * its own (a GUI it left attached detached, ...). */
    std::function<void()> atEnd = {};
    /* Input and Output: host descriptors the program reads and writes through
     * duplicates of; -1 gives it NIL:. */
    int input = -1;
    int output = -1;
    /* Its current directory, a DOS name it gets a lock on; none: 0, the
     * system's SYS:. */
    std::string currentDir = {};
    /* The command name in its CLI; none: the file's name. */
    std::string commandName = {};
    /* Started at a 68K address rather than from a file (exec's AddTask): the
     * task record the program made, whose tc_SPReg, tc_SPLower and tc_SPUpper
     * give the stack, and the code the entry returns to (0: none, it ends). */
    uint32 entry = 0;
    uint32 taskRecord = 0;
    uint32 finalPC = 0;
};

struct Exit68K {
    bool faulted = false;
    int32 code = 0;     // D0 at its return, when it returned
    Fault fault;        // what stopped it, when it faulted
    uint32 pc = 0;      // where it stopped, once it ran: in a library call, the address the call returns to
    bool inCall = false;
    std::string report; // the one-line report made of it
};

class Task68K;

/* What keeps a file from loading as a 68K program ("no hunk file",
 * "truncated", ...), or nothing when it would load. */
std::string ProgramProblem(const std::filesystem::path& file);

class Machine {
public:
    explicit Machine(host::System& sys);
    /* Every task must be gone first. */
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    /* Loads the program and starts it on a new task of that name. A file that
     * cannot be loaded ends the task at once, faulted. */
    std::unique_ptr<Task68K> Start(std::string name, const Program68K& program);

    /* The 68K exec.library's native base, for native callers of its 68K
     * entries (Call68K); and SysBase, what a 68K program finds at address 4
     * and holds in A6 to call them. */
    struct Library* execBase() const;
    uint32 sysBase68K() const;

    /* A SignalSemaphore in 68K memory (platform/include/m68k/semaphore68k.h) shared
     * with 68K tasks, obtained (exclusively or shared), attempted and
     * released by the calling host task, as a 68K task's ObtainSemaphore,
     * ObtainSemaphoreShared, AttemptSemaphore and ReleaseSemaphore do. */
    void ObtainSemaphore(uint32 sem, bool shared = false);
    bool AttemptSemaphore(uint32 sem, bool shared = false);
    void ReleaseSemaphore(uint32 sem);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class Task68K {
public:
    /* Stops the program if it still runs (Break), closes the files, locks and
     * libraries it left open, gives back what it was loaded with and ends the
     * task. */
    ~Task68K();

    /* Stops the program at its next library call, or at once where the engine
     * allows; one waiting in a call is woken with what it waits for. It ends
     * faulted, "stopped by the host". */
    void Break();

    /* How the program ended, once it has; waits for that (bounded, as a
     * deadlock guard: a program still running then aborts the process). */
    const Exit68K& Wait();
    bool Done() const;

    /* Runs fn on the task's host thread once the program has ended: what the
     * host does on a stopped program's behalf (GuiClose, ...). */
    void Run(std::function<void()> fn);

    /* The host task. */
    struct Task* task() const;
    /* Where the program's code lies (its first segment), once Wait has returned. */
    uint32 imageBegin() const;
    uint32 imageEnd() const;

    struct State;

private:
    friend class Machine;
    friend struct Machine::Impl;
    explicit Task68K(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

} // namespace emul

#endif
#endif
