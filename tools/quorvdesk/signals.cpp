/* The process's signals: SIGINT, SIGTERM and SIGHUP ask the App to quit; a crash first gives the terminal back. */
#include "app.h"

#include <curses.h>
#include <csignal>
#include <cstdlib>

namespace qd {

namespace {

std::atomic<App*> signalledApp{nullptr};
struct sigaction previous[NSIG];
const int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

/* Whether curses owns the terminal: nothing may write to it then but the UI. */
std::atomic<bool> terminalInUse{false};

void OnQuitSignal(int)
{
    if (App* app = signalledApp.load()) {
        app->RequestQuit();
        app->desk().ChangedInSignal(); // wakes the display's loop, whichever thread took the signal
    }
}

/* A crash anywhere (a client's task included): the terminal is put back before
 * whatever handled the signal before us reports it. */
void OnCrashSignal(int sig)
{
    if (terminalInUse.exchange(false)) {
        endwin();
        ReleaseStderr();
    }
    sigaction(sig, &previous[sig], nullptr);
    raise(sig);
}

void RestoreAtExit()
{
    if (terminalInUse.exchange(false)) {
        endwin();
        ReleaseStderr();
    }
}

} // namespace

void TerminalInUse(bool inUse)
{
    if (inUse && !terminalInUse)
        HoldStderr();
    else if (!inUse && terminalInUse)
        ReleaseStderr();
    terminalInUse = inUse;
}

bool TerminalInUse() { return terminalInUse; }

void InstallSignalHandlers(App* app)
{
    signalledApp = app;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = OnQuitSignal;
    for (int s : kQuitSignals)
        sigaction(s, &sa, nullptr);
    static bool once = false;
    if (once)
        return;
    once = true;
    std::atexit(RestoreAtExit);
    sa.sa_handler = OnCrashSignal;
    sa.sa_flags = SA_NODEFER;
    for (int s : kCrashSignals)
        sigaction(s, &sa, &previous[s]);
}

} // namespace qd
