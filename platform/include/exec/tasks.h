#ifndef EXEC_TASKS_H
#define EXEC_TASKS_H
/* Tasks, their states and their signals, the break signals among them. */
#include <exec/nodes.h>

/*
 * The visible part of a task. Every task on this system is a host thread; its
 * signal words are read and written only through the Exec functions, which keep
 * them consistent between threads.
 */
struct Task {
    struct Node tc_Node;
    uint32 tc_SigAlloc; /* bits in use; 0-15 always belong to the system */
    uint32 tc_SigWait;  /* what the task is waiting for, while it waits */
    uint32 tc_SigRecvd; /* bits received and not yet taken */
    APTR tc_UserData;
};

/* Every task is a process: it has a current directory for DOS. */
struct Process {
    struct Task pr_Task;
    BPTR pr_CurrentDir;
    int32 pr_Result2; /* secondary result of the last DOS call (IoErr) */
};

/* Signal bits owned by the system */
#define SIGB_ABORT 0
#define SIGB_CHILD 1
#define SIGB_BLIT 4
#define SIGB_SINGLE 4 /* semaphore hand-over */
#define SIGB_INTUITION 5
#define SIGB_DOS 8
#define SIGBREAKB_CTRL_C 12
#define SIGBREAKB_CTRL_D 13
#define SIGBREAKB_CTRL_E 14
#define SIGBREAKB_CTRL_F 15

#define SIGF_ABORT (1UL << SIGB_ABORT)
#define SIGF_CHILD (1UL << SIGB_CHILD)
#define SIGF_SINGLE (1UL << SIGB_SINGLE)
#define SIGF_INTUITION (1UL << SIGB_INTUITION)
#define SIGF_DOS (1UL << SIGB_DOS)
#define SIGBREAKF_CTRL_C (1UL << SIGBREAKB_CTRL_C)
#define SIGBREAKF_CTRL_D (1UL << SIGBREAKB_CTRL_D)
#define SIGBREAKF_CTRL_E (1UL << SIGBREAKB_CTRL_E)
#define SIGBREAKF_CTRL_F (1UL << SIGBREAKB_CTRL_F)

/* The signals a new task starts with allocated: all of the system's. */
#define SYS_SIGALLOC 0x0000FFFFUL

#endif
