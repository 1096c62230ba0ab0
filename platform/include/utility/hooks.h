#ifndef UTILITY_HOOKS_H
#define UTILITY_HOOKS_H
/* Hooks: call-backs with an object and a message. */
#include <exec/nodes.h>

/* A call-back: h_Entry is called with the hook, an object and a message. */
struct Hook {
    struct MinNode h_MinNode;
    uint32 (*h_Entry)(struct Hook* hook, APTR object, APTR message);
    APTR h_SubEntry;
    APTR h_Data;
};

#endif
