/* Standard error held in a file of its own while curses has the terminal, and put out on the real one after. */
#include "app.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qd {

/*
 * While curses has the terminal, standard error is a file of its own: a line
 * written there by anything that does not know of the screen (a host fault
 * about to abort the process) would wreck it. What was written is put out on
 * the real standard error once the terminal is given back, a crash's too;
 * only calls safe in a signal handler are made for that.
 */
namespace {

int realStderr = -1;
int heldStderr = -1;

} // namespace

void HoldStderr()
{
    std::fflush(stderr);
    char name[] = "/tmp/quorvdesk-stderr-XXXXXX";
    int held = mkstemp(name);
    if (held < 0)
        return;
    unlink(name);
    int real = dup(STDERR_FILENO);
    if (real < 0 || dup2(held, STDERR_FILENO) < 0) {
        close(held);
        if (real >= 0)
            close(real);
        return;
    }
    realStderr = real;
    heldStderr = held;
}

void ReleaseStderr()
{
    if (heldStderr < 0)
        return;
    std::fflush(stderr);
    dup2(realStderr, STDERR_FILENO);
    char buf[4096];
    lseek(heldStderr, 0, SEEK_SET);
    for (ssize_t n; (n = read(heldStderr, buf, sizeof buf)) > 0;)
        if (write(STDERR_FILENO, buf, static_cast<std::size_t>(n)) < 0)
            break;
    close(heldStderr);
    close(realStderr);
    heldStderr = realStderr = -1;
}

} // namespace qd
