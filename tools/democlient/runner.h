#ifndef DEMOCLIENT_RUNNER_H
#define DEMOCLIENT_RUNNER_H
/*
 * Starting the demo clients on tasks of their own, as a person starting the
 * programs would, and telling them to stop (Ctrl-C).
 */
#include "democlient.h"

#include <system/System.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace demo {

class RunningClient {
public:
    virtual ~RunningClient() = default; // waits for the program to end
    virtual bool Done() const = 0;
    /* Ctrl-C to the program's task. */
    virtual void Break() = 0;
    /* Stops a program that does not stop of itself, where the host can (a
     * 68K program, on its CPU), and gives what stopped it and where it was;
     * empty where it cannot. */
    virtual std::string Stop() { return {}; }
    /* How it ended, once Done: "exit 0", or what stopped it. */
    virtual std::string Ending() const = 0;
    virtual uint32 cpu() const = 0;
    /* The task the program runs on. */
    virtual struct Task* task() const = 0;
};

/* The native client program on a task named after its client. */
std::unique_ptr<RunningClient> StartNative(host::System& sys, const ClientSettings& settings);

/* The 68K client: the 68K demo program on a 68K task where the emulation and
 * the program are built, otherwise the native code standing in as client id 1
 * (its pane says so, and so does *note). */
std::unique_ptr<RunningClient> Start68K(host::System& sys, ClientSettings settings, std::string* note);

/* A person's own client programs, each on a task named after its file and
 * with its Workbench argument when the settings give a drawer: a 68K program
 * file (platform/emul/m68k.h) on a 68K task, or a native program file (a
 * loadable module with a program entry point, dos/dos.h) started as a command.
 * Check the file with ProgramProblem first. args is the argument line: a 68K
 * program's Main gets it, a native one's entry point gets it with its length. */
std::unique_ptr<RunningClient> StartProgram(host::System& sys, uint32 cpu, const std::filesystem::path& file,
                                            const ClientSettings& settings, const std::string& args = {});

/* Why file cannot run as a client program of that kind, in one line ("a 68K
 * program: start it as the 68K client"); empty when it can. */
std::string ProgramProblem(uint32 cpu, const std::filesystem::path& file);

} // namespace demo

#endif
