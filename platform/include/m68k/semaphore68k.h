#ifndef SEMAPHORE68K_H
#define SEMAPHORE68K_H
/*
 * Signal semaphores and the lists they queue on, laid out as the platform
 * lays them: where each field lies, in bytes from the record's start. The
 * host reads and writes them by these numbers; a 68K program through the
 * structures below, checked against them when it is compiled.
 *
 * A semaphore is free when ss_QueueCount is -1; each holder's obtain and each
 * waiter counts one more. An exclusive holder is ss_Owner (a shared one
 * leaves it NULL), and ss_NestCount counts the obtains held.
 */
#include "process68k.h"

/* struct MinNode, struct MinList */
#define MINNODE68_SUCC 0
#define MINNODE68_PRED 4
#define MINNODE68_SIZE 8
#define MINLIST68_HEAD 0
#define MINLIST68_TAIL 4
#define MINLIST68_TAILPRED 8
#define MINLIST68_SIZE 12

/* struct SemaphoreRequest */
#define SEMAPHOREREQUEST68_WAITER 8
#define SEMAPHOREREQUEST68_SIZE 12

/* struct SignalSemaphore: a Node, then these */
#define SIGNALSEMAPHORE68_NESTCOUNT 14
#define SIGNALSEMAPHORE68_WAITQUEUE 16
#define SIGNALSEMAPHORE68_MULTIPLELINK 28
#define SIGNALSEMAPHORE68_OWNER 40
#define SIGNALSEMAPHORE68_QUEUECOUNT 44
#define SIGNALSEMAPHORE68_SIZE 46

/* Node types */
#define NT68_TASK 1
#define NT68_DEVICE 3
#define NT68_MSGPORT 4
#define NT68_MESSAGE 5
#define NT68_FREEMSG 6
#define NT68_REPLYMSG 7
#define NT68_LIBRARY 9
#define NT68_MEMORY 10
#define NT68_SIGNALSEM 15

#ifdef __mc68000__
struct MinNode68 {
    struct MinNode68* mln_Succ;
    struct MinNode68* mln_Pred;
};

struct MinList68 {
    struct MinNode68* mlh_Head;
    struct MinNode68* mlh_Tail;
    struct MinNode68* mlh_TailPred;
};

struct SemaphoreRequest68 {
    struct MinNode68 sr_Link;
    struct Task68* sr_Waiter;
};

struct SignalSemaphore68 {
    struct Node68 ss_Link;
    short ss_NestCount;
    struct MinList68 ss_WaitQueue;
    struct SemaphoreRequest68 ss_MultipleLink;
    struct Task68* ss_Owner;
    short ss_QueueCount;
};

#define SEMAPHORE68_CHECK(type, field, offset) \
    _Static_assert(__builtin_offsetof(struct type, field) == (offset), #type "." #field " lies where the platform has it")
SEMAPHORE68_CHECK(MinNode68, mln_Pred, MINNODE68_PRED);
_Static_assert(sizeof(struct MinNode68) == MINNODE68_SIZE, "a MinNode is 8 bytes");
SEMAPHORE68_CHECK(MinList68, mlh_Tail, MINLIST68_TAIL);
SEMAPHORE68_CHECK(MinList68, mlh_TailPred, MINLIST68_TAILPRED);
_Static_assert(sizeof(struct MinList68) == MINLIST68_SIZE, "a MinList is 12 bytes");
SEMAPHORE68_CHECK(SemaphoreRequest68, sr_Waiter, SEMAPHOREREQUEST68_WAITER);
_Static_assert(sizeof(struct SemaphoreRequest68) == SEMAPHOREREQUEST68_SIZE, "a SemaphoreRequest is 12 bytes");
SEMAPHORE68_CHECK(SignalSemaphore68, ss_NestCount, SIGNALSEMAPHORE68_NESTCOUNT);
SEMAPHORE68_CHECK(SignalSemaphore68, ss_WaitQueue, SIGNALSEMAPHORE68_WAITQUEUE);
SEMAPHORE68_CHECK(SignalSemaphore68, ss_MultipleLink, SIGNALSEMAPHORE68_MULTIPLELINK);
SEMAPHORE68_CHECK(SignalSemaphore68, ss_Owner, SIGNALSEMAPHORE68_OWNER);
SEMAPHORE68_CHECK(SignalSemaphore68, ss_QueueCount, SIGNALSEMAPHORE68_QUEUECOUNT);
_Static_assert(sizeof(struct SignalSemaphore68) == SIGNALSEMAPHORE68_SIZE, "a SignalSemaphore is 46 bytes");
#undef SEMAPHORE68_CHECK
#endif

#endif
