/*
 * A native client that takes its time over each batch of command flags: it
 * computes for a tenth of a second (without sleeping) before it says which
 * batch it handled, "batch N: flags 0x...". As a guest it shows whether those
 * who wait for it wait until it has dealt with what was sent to it, and not
 * only until the window's owner has.
 */
#include "clients/guiclient.h"

#include <chrono>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int32 SlowMain(CONST_STRPTR, int32, struct ExecIFace* IExec,
                                                                 struct WBArg* wbArg)
{
    return testclient::RunClient(IExec, wbArg, "slow 1.0", [IExec](struct GuiIFace* IGui, uint32 mask) {
        IGui->GuiConsoleOut(GUI_CPU_PPC, "slow client started", 0);
        unsigned batches = 0;
        testclient::Serve(IExec, IGui, mask, [&](uint32 flags) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            volatile unsigned spin = 0;
            while (std::chrono::steady_clock::now() < until)
                spin = spin + 1;
            char line[80];
            std::snprintf(line, sizeof line, "batch %u: flags 0x%03x", ++batches, unsigned(flags));
            IGui->GuiConsoleOut(GUI_CPU_PPC, line, 0);
        });
    });
}
