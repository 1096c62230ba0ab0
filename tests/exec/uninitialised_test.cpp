/* A signal semaphore used before InitSemaphore made it: the platform's first
 * waiter would corrupt memory, so the host records it. */
#include "SystemFixture.h"

#include <exec/semaphores.h>

#include <cstring>

namespace {

TEST_F(SystemTest, ASemaphoreUsedBeforeItIsMadeIsTold)
{
    struct SignalSemaphore sem;
    std::memset(&sem, 0, sizeof sem);
    IExec->ObtainSemaphore(&sem);
    IExec->ReleaseSemaphore(&sem);
    EXPECT_EQ(IExec->AttemptSemaphore(&sem), 1u);
    IExec->ReleaseSemaphore(&sem);
    EXPECT_EQ(sys->misuses().Take(),
              (std::vector<std::string>{"exec.library: ObtainSemaphore on a semaphore InitSemaphore never made",
                                        "exec.library: AttemptSemaphore on a semaphore InitSemaphore never made"}));
    IExec->InitSemaphore(&sem);
    IExec->ObtainSemaphore(&sem);
    IExec->ReleaseSemaphore(&sem);
    EXPECT_EQ(sys->misuses().Take(), std::vector<std::string>{});
}

} // namespace
