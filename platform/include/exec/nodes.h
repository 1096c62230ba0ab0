/*
 * Links and a type tag that larger structures such as Task, Message and Library embed as their
 * first member, so the structure itself is what gets queued.
 */
#ifndef EXEC_NODES_H
#define EXEC_NODES_H
/* The nodes of Exec's lists and their types. */
#include <exec/types.h>

struct Node {
    /* The successor must stay first and the predecessor second: a List header's three pointers
       double as its two end nodes in this layout. */
    struct Node* ln_Succ;
    struct Node* ln_Pred;
    uint8 ln_Type;
    int8 ln_Pri;
    STRPTR ln_Name;
};

struct MinNode {
    struct MinNode* mln_Succ;
    struct MinNode* mln_Pred;
};

/* ln_Type values */
enum {
    NT_UNKNOWN = 0,
    NT_TASK = 1,
    NT_INTERRUPT = 2,
    NT_DEVICE = 3,
    NT_MSGPORT = 4,
    NT_MESSAGE = 5,
    NT_FREEMSG = 6,
    NT_REPLYMSG = 7,
    NT_RESOURCE = 8,
    NT_LIBRARY = 9,
    NT_MEMORY = 10,
    NT_SOFTINT = 11,
    NT_FONT = 12,
    NT_PROCESS = 13,
    NT_SEMAPHORE = 14,
    NT_SIGNALSEM = 15,
    NT_INTERFACE = 16,
};

#endif
