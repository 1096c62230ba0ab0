#ifndef DEMOCLIENT_RUNNER_H
#define DEMOCLIENT_RUNNER_H
/*
 * Starting the demo clients on tasks of their own, as a person starting the
 * programs would, and telling them to stop (Ctrl-C).
 */
#include "democlient.h"

#include <system/System.h>

#include <atomic>
#include <memory>
#include <string>

namespace demo {

class RunningClient {
public:
    virtual ~RunningClient() = default; // waits for the program to end
    virtual bool Done() const = 0;
    /* Ctrl-C to the program's task. */
    virtual void Break() = 0;
    /* How it ended, once Done: "exit 0", or what stopped it. */
    virtual std::string Ending() const = 0;
    virtual uint32 cpu() const = 0;
};

/* The native client program on a task named after its client. */
std::unique_ptr<RunningClient> StartNative(host::System& sys, const ClientSettings& settings);

/* The 68K client: the 68K demo program on a 68K task where the emulation and
 * the program are built, otherwise the native code standing in as client id 1
 * (its pane says so, and so does *note). */
std::unique_ptr<RunningClient> Start68K(host::System& sys, ClientSettings settings, std::string* note);

} // namespace demo

#endif
