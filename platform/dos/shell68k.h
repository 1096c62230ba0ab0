#ifndef HOST_DOS_SHELL68K_H
#define HOST_DOS_SHELL68K_H
/*
 * What dos.library and the 68K CPU share to run CLI programs as the
 * platform's shell does: the argument line left on Input, and a program run
 * on the calling 68K process (RunCommand, SystemTagList, Execute).
 */
#include <exec/types.h>

#include <string>
#include <string_view>

namespace host {

class System;

/* line put before whatever file's buffered reads (FGetC, FGets, FRead,
 * ReadArgs) would give next, as the shell leaves a command's argument line
 * in its Input's buffer. Nothing for a handle that is no file. */
void LeaveOnInput68K(System& sys, BPTR file, std::string_view line);

/* What the buffered reads of file have not yet given, taken away (the
 * shell's flush of Input after a command), or put back. */
std::string TakeAhead68K(System& sys, BPTR file);

/* A loaded program to run on the calling 68K process. */
struct Command68K {
    uint32 segList = 0;    // its code: the first segment's first byte is its entry
    uint32 stackSize = 0;  // bytes of the stack it runs on, its own
    std::string args;      // its argument line, its newline included (A0, D0)
    std::string name;      // its command name in the CLI while it runs; empty: unchanged
    BPTR input = 0;        // its Input and Output while it runs; 0: the caller's
    BPTR output = 0;
};

/* The 68K CPU's side: runs a command on the 68K task of the calling thread
 * and gives its return code, or -1 when it could not be run (no stack). */
class CommandRunner68K {
public:
    virtual int32 RunCommand(const Command68K& command) = 0;

protected:
    ~CommandRunner68K() = default;
};

/* The runner of 68K commands, which runs them on the calling thread's 68K
 * task (the CPU's, set when a machine is made). Without one, RunCommand gives
 * -1. */
void SetCommandRunner68K(CommandRunner68K* runner);

} // namespace host

#endif
