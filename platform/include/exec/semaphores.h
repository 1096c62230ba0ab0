#ifndef EXEC_SEMAPHORES_H
#define EXEC_SEMAPHORES_H
/* Signal semaphores. */
#include <exec/lists.h>
#include <exec/tasks.h>

/*
 * A signal semaphore: one task holds it at a time, and may obtain it again while
 * it holds it (the nest count goes up). Tasks that want it queue in ss_WaitQueue
 * and sleep on SIGF_SINGLE until the holder hands it over.
 */
struct SignalSemaphore {
    struct Node ss_Link;
    int16 ss_NestCount;
    struct MinList ss_WaitQueue;
    struct Task* ss_Owner;
    int16 ss_QueueCount;
};

/* A waiter's entry in ss_WaitQueue; it lives on the waiter's stack. */
struct SemaphoreRequest {
    struct MinNode sr_Link;
    struct Task* sr_Waiter;
};

#endif
