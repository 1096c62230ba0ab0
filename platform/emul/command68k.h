#ifndef EMUL_COMMAND68K_H
#define EMUL_COMMAND68K_H
/*
 * The 68K CPU's side of running a command on the calling process (dos's
 * RunCommand, SystemTagList and Execute; dos/shell68k.h): one runner for
 * every machine, which runs on whichever 68K task's thread calls it.
 */
#include <dos/shell68k.h>

namespace emul {

host::CommandRunner68K& CommandRunner();

} // namespace emul

#endif
