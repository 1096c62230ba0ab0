/*
 * The 68K exec.library's list functions, on lists in the program's memory,
 * and the checked links they and the other entries change lists by.
 */
#include "lists68k.h"

#include <cstring>

namespace emul {

// The sum is taken in 64 bits so that a range near the top of the address space cannot wrap: a =
// 0xFFFFFFFC with n = 8 ends at 0x100000004 and fails, where 32 bits would give 4.
bool Links68K::Readable(uint32 a, uint32 n) const
{
    host::Arena& arena = sys_.arena();
    const uint64 begin = arena.base(), end = begin + arena.size();
    return a >= begin && uint64(a) + n <= end;
}

bool Links68K::WritableByCaller(uint32 a, uint32 n) const
{
    // Only the header of hostList_ is exempt; its nodes must still pass the check below.
    if (hostList_ && a >= hostList_ && uint64(a) + n <= uint64(hostList_) + LIST68_SIZE)
        return true;
    // Without a task the arena's bounds are the only limit.
    return t_ ? t_->Writable(a, n) : Readable(a, n);
}

void Links68K::Refuse(const std::string& what, uint32 address)
{
    // The first refusal sticks: later ones are dropped, so the text tells what went wrong first,
    // and from then on Get, Byte and Put do nothing.
    if (!ok_)
        return;
    ok_ = false;
    const std::string text = std::string(entry_) + ": " + what;
    if (quiet)
        *quiet = text;
    else if (t_)
        host::Refuse68KCall(sys_, text, address);
    else
        sys_.misuses().Record(text);
}

// Yields 0 once anything was refused, so callers may chain reads and leave the test to Put. A tail
// node's successor is 0 too, so where 0 selects a case, ok_ must be looked at first.
uint32 Links68K::Get(uint32 node, uint32 offset)
{
    if (!ok_)
        return 0;
    if (!Readable(node + offset, 4)) {
        Refuse("a link at " + Hex68K(node + offset) + " is not in 68K memory", node + offset);
        return 0;
    }
    return ReadBE32(From68K<const uint8>(node + offset));
}

uint8 Links68K::Byte(uint32 node, uint32 offset)
{
    if (!ok_)
        return 0;
    if (!Readable(node + offset, 1)) {
        Refuse("the node at " + Hex68K(node) + " is not in 68K memory", node);
        return 0;
    }
    return From68K<const uint8>(node)[offset];
}

bool Links68K::Put(std::initializer_list<Store> stores)
{
    if (!ok_)
        return false;
    // Every address is checked before the first store, so a refused change leaves the list as it
    // was, not half linked.
    for (const Store& s : stores)
        if (!WritableByCaller(s.at, 4)) {
            Refuse("the node link at " + Hex68K(s.at) + " is not memory 68K code may write", s.at);
            return false;
        }
    for (const Store& s : stores)
        PutBE32(From68K(s.at), s.value);
    return true;
}

// A bad string is not refused: ok_ stays as it was and out is untouched, so a search can pass over
// such a node.
bool Links68K::String(uint32 address, std::string* out) const
{
    if (!Readable(address, 1))
        return false;
    host::Arena& arena = sys_.arena();
    const auto* p = From68K<const char>(address);
    const std::size_t room = arena.base() + arena.size() - uint64(address);
    const void* nul = std::memchr(p, 0, room);
    if (!nul)
        return false;
    out->assign(p, static_cast<const char*>(nul));
    return true;
}

bool Links68K::Step()
{
    // Nodes that do not overlap cannot outnumber the arena's size divided by the smallest node, so
    // a longer walk must be going round. The count is not reset here: walks on one object share
    // it.
    if (++steps_ <= sys_.arena().size() / MINNODE68_SIZE)
        return true;
    Refuse("the list loops", 0);
    return false;
}

void Links68K::AddHead(uint32 list, uint32 node)
{
    // An empty list needs no case of its own: with the list at 0x1000, head is its tail field at
    // 0x1004, whose predecessor field is the list's own tail-pred at 0x1008.
    const uint32 head = Get(list, LIST68_HEAD);
    Put({{node + NODE68_SUCC, head}, {node + NODE68_PRED, list}, {head + NODE68_PRED, node}, {list + LIST68_HEAD, node}});
}

void Links68K::AddTail(uint32 list, uint32 node)
{
    const uint32 last = Get(list, LIST68_TAILPRED);
    Put({{node + NODE68_SUCC, list + LIST68_TAIL},
         {node + NODE68_PRED, last},
         {last + NODE68_SUCC, node},
         {list + LIST68_TAILPRED, node}});
}

void Links68K::Insert(uint32 list, uint32 node, uint32 pred)
{
    if (pred == 0)
        return AddHead(list, node);
    const uint32 succ = Get(pred, NODE68_SUCC);
    // A failed read also gives 0 and would be taken for the tail node below.
    if (!ok_)
        return;
    if (succ == 0) { // pred is the list's tail node: before it, at the end
        const uint32 last = Get(pred, NODE68_PRED);
        Put({{node + NODE68_SUCC, pred}, {node + NODE68_PRED, last}, {last + NODE68_SUCC, node}, {pred + NODE68_PRED, node}});
        return;
    }
    Put({{node + NODE68_SUCC, succ}, {node + NODE68_PRED, pred}, {succ + NODE68_PRED, node}, {pred + NODE68_SUCC, node}});
}

// The list is not needed, since its header fields serve as the neighbours of the first and last
// node. The node's own links keep their old values.
void Links68K::Remove(uint32 node)
{
    const uint32 succ = Get(node, NODE68_SUCC), pred = Get(node, NODE68_PRED);
    Put({{pred + NODE68_SUCC, succ}, {succ + NODE68_PRED, pred}});
}

uint32 Links68K::RemHead(uint32 list)
{
    const uint32 head = Get(list, LIST68_HEAD);
    const uint32 succ = Get(head, NODE68_SUCC);
    if (!ok_ || succ == 0) // the head is the tail node: empty
        return 0;
    return Put({{list + LIST68_HEAD, succ}, {succ + NODE68_PRED, list}}) ? head : 0;
}

uint32 Links68K::RemTail(uint32 list)
{
    const uint32 last = Get(list, LIST68_TAILPRED);
    const uint32 pred = Get(last, NODE68_PRED);
    // In an empty list last is the header itself, and its predecessor field is the list's tail
    // field, which holds 0.
    if (!ok_ || pred == 0) // the last is the head node: empty
        return 0;
    return Put({{list + LIST68_TAILPRED, pred}, {pred + NODE68_SUCC, list + LIST68_TAIL}}) ? last : 0;
}

/* After the last node of the same priority or higher, so that equals keep
 * the order they came in. */
void Links68K::Enqueue(uint32 list, uint32 node)
{
    // Priorities are signed: the byte 0xFB is -5 and sorts below 0.
    const auto pri = static_cast<int8>(Byte(node, NODE68_PRI));
    uint32 n = Get(list, LIST68_HEAD);
    // Ends on the first node of lower priority or on the tail node, and the new node goes before
    // it either way. Adding 0 to 5, 0, -5 stops at -5 and gives 5, 0, 0, -5.
    for (uint32 succ; ok_ && (succ = Get(n, NODE68_SUCC)) != 0 && Step(); n = succ)
        if (static_cast<int8>(Byte(n, NODE68_PRI)) < pri)
            break;
    const uint32 pred = Get(n, NODE68_PRED);
    Put({{node + NODE68_SUCC, n}, {node + NODE68_PRED, pred}, {pred + NODE68_SUCC, node}, {n + NODE68_PRED, node}});
}

uint32 Links68K::FindName(uint32 from, const std::string& name)
{
    // Starts after from: a list's header leads to its first node, and a node found earlier
    // continues the search behind it.
    uint32 n = Get(from, NODE68_SUCC);
    for (uint32 succ; ok_ && (succ = Get(n, NODE68_SUCC)) != 0 && Step(); n = succ) {
        std::string here;
        const uint32 at = Get(n, NODE68_NAME);
        if (at && String(at, &here) && here == name)
            return n;
    }
    return 0;
}

bool Links68K::Contains(uint32 list, uint32 node)
{
    uint32 n = Get(list, LIST68_HEAD);
    for (uint32 succ; ok_ && (succ = Get(n, NODE68_SUCC)) != 0 && Step(); n = succ)
        if (n == node)
            return true;
    return false;
}

// Writes through the host's pointer with none of the checks above, so the caller must own a whole
// list header there. At 0x1000 the fields become 0x1004, 0 and 0x1000.
void NewList68K(uint8* list, uint8 type)
{
    const uint32 at = Addr68K(list);
    PutBE32(list + LIST68_HEAD, at + LIST68_TAIL);
    PutBE32(list + LIST68_TAIL, 0);
    PutBE32(list + LIST68_TAILPRED, at + LIST68_HEAD);
    list[LIST68_TYPE] = type;
}

// ---- the entries: the program's own lists, not locked, as on the platform ----

void Exec68K::Insert(uint32 list, uint32 node, uint32 pred)
{
    // Each entry makes its own Links68K, so a refusal or step count does not carry over to the
    // next call.
    if (current)
        Links68K(current->sys, current, "Insert").Insert(list, node, pred);
}
void Exec68K::AddHead(uint32 list, uint32 node)
{
    if (current)
        Links68K(current->sys, current, "AddHead").AddHead(list, node);
}
void Exec68K::AddTail(uint32 list, uint32 node)
{
    if (current)
        Links68K(current->sys, current, "AddTail").AddTail(list, node);
}
// A result of 0 stands for an empty list as well as for a refused call.
uint32 Exec68K::RemHead(uint32 list) { return current ? Links68K(current->sys, current, "RemHead").RemHead(list) : 0; }
uint32 Exec68K::RemTail(uint32 list) { return current ? Links68K(current->sys, current, "RemTail").RemTail(list) : 0; }
void Exec68K::Enqueue(uint32 list, uint32 node)
{
    if (current)
        Links68K(current->sys, current, "Enqueue").Enqueue(list, node);
}
uint32 Exec68K::FindName(uint32 list, uint32 name)
{
    return current ? Links68K(current->sys, current, "FindName").FindName(list, From68K<const char>(name)) : 0;
}

} // namespace emul
