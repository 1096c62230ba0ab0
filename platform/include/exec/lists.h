#ifndef EXEC_LISTS_H
#define EXEC_LISTS_H
/* Exec's doubly linked lists and the operations on them. */
#include <exec/nodes.h>

/*
 * A doubly linked list with a head and a tail node folded into one header:
 * lh_Head/lh_Tail form the head node, lh_Tail/lh_TailPred the tail node, and lh_Tail
 * is always NULL. An empty list has lh_TailPred pointing at the list itself.
 */
struct List {
    struct Node* lh_Head;
    struct Node* lh_Tail;
    struct Node* lh_TailPred;
    uint8 lh_Type;
    uint8 l_pad;
};

struct MinList {
    struct MinNode* mlh_Head;
    struct MinNode* mlh_Tail;
    struct MinNode* mlh_TailPred;
};

#define IsListEmpty(l) ((l)->lh_TailPred == (struct Node*)(l))
#define IsMinListEmpty(l) ((l)->mlh_TailPred == (struct MinNode*)(l))

#endif
