/* Exec lists. A NULL list or node is ignored (or gives NULL), as a careful caller
 * of the real system would never pass one; nothing here needs the system lock,
 * callers that share a list lock it themselves. */
#include "ExecImpl.h"

#include <cstring>

namespace host {

void ExecImpl::NewList(ExecIFace*, struct List* list)
{
    if (!list)
        return;
    list->lh_Head = reinterpret_cast<struct Node*>(&list->lh_Tail);
    list->lh_Tail = nullptr;
    list->lh_TailPred = reinterpret_cast<struct Node*>(&list->lh_Head);
}

void ExecImpl::AddHead(ExecIFace*, struct List* list, struct Node* node)
{
    if (!list || !node)
        return;
    node->ln_Succ = list->lh_Head;
    node->ln_Pred = reinterpret_cast<struct Node*>(&list->lh_Head);
    list->lh_Head->ln_Pred = node;
    list->lh_Head = node;
}

void ExecImpl::AddTail(ExecIFace*, struct List* list, struct Node* node)
{
    if (!list || !node)
        return;
    struct Node* tail = reinterpret_cast<struct Node*>(&list->lh_Tail);
    node->ln_Succ = tail;
    node->ln_Pred = list->lh_TailPred;
    list->lh_TailPred->ln_Succ = node;
    list->lh_TailPred = node;
}

void ExecImpl::Remove(ExecIFace*, struct Node* node)
{
    if (!node || !node->ln_Succ || !node->ln_Pred)
        return;
    node->ln_Pred->ln_Succ = node->ln_Succ;
    node->ln_Succ->ln_Pred = node->ln_Pred;
    // A removed node is left unlinked so a second Remove does no harm.
    node->ln_Succ = nullptr;
    node->ln_Pred = nullptr;
}

struct Node* ExecImpl::RemHead(ExecIFace* self, struct List* list)
{
    if (!list || IsListEmpty(list))
        return nullptr;
    struct Node* n = list->lh_Head;
    Remove(self, n);
    return n;
}

struct Node* ExecImpl::RemTail(ExecIFace* self, struct List* list)
{
    if (!list || IsListEmpty(list))
        return nullptr;
    struct Node* n = list->lh_TailPred;
    Remove(self, n);
    return n;
}

struct Node* ExecImpl::FindName(ExecIFace*, struct List* list, CONST_STRPTR name)
{
    if (!list || !name)
        return nullptr;
    for (struct Node* n = list->lh_Head; n->ln_Succ; n = n->ln_Succ)
        if (n->ln_Name && SameName(n->ln_Name, name))
            return n;
    return nullptr;
}

} // namespace host
