/*
 * Lists in 68K memory (process68k.h has their layout), changed by the host
 * on a 68K task's behalf. Each link is read only where it lies in 68K memory
 * and written only where the task may write (or in a list of the host's own,
 * the system's lists), all writes of one change checked before the first is
 * made: where the platform would follow a bad link and write wherever it
 * leads, the call is refused and the program stopped, the list as it was.
 */
#ifndef EMUL_LISTS68K_H
#define EMUL_LISTS68K_H

#include "task68k.h"

#include <initializer_list>
#include <string>

namespace emul {

class Links68K {
public:
    /* For the task t (NULL: the host itself, which may write anywhere in the
     * arena), in the entry named entry. hostList is a list of the host's
     * that may be written whoever asks. */
    Links68K(host::System& sys, const Task68K::State* t, const char* entry, const uint8* hostList = nullptr)
        : sys_(sys), t_(t), entry_(entry), hostList_(hostList ? Addr68K(hostList) : 0)
    {
    }
    bool ok() const { return ok_; }
    /* The long word at node + offset; 0, refused, when it is not in 68K memory. */
    uint32 Get(uint32 node, uint32 offset);
    /* A byte, the same way. */
    uint8 Byte(uint32 node, uint32 offset);
    struct Store {
        uint32 at;
        uint32 value;
    };
    /* All the stores, or (refused) none. */
    bool Put(std::initializer_list<Store> stores);
    /* A string at address in 68K memory, or false. */
    bool String(uint32 address, std::string* out) const;
    /* Nodes walked so far in one call: more than there can be means the list loops. */
    bool Step();

    // The list operations, as exec does them.
    void AddHead(uint32 list, uint32 node);
    void AddTail(uint32 list, uint32 node);
    void Insert(uint32 list, uint32 node, uint32 pred);
    void Remove(uint32 node);
    uint32 RemHead(uint32 list);
    uint32 RemTail(uint32 list);
    void Enqueue(uint32 list, uint32 node);
    /* From the node or list header at from: the first node after it named name. */
    uint32 FindName(uint32 from, const std::string& name);
    /* Whether node is one of the list's. */
    bool Contains(uint32 list, uint32 node);

    void Refuse(const std::string& what, uint32 address);
    /* Where a refusal's text goes instead, off a 68K task's thread. */
    std::string* quiet = nullptr;

private:
    bool Readable(uint32 a, uint32 n) const;
    bool WritableByCaller(uint32 a, uint32 n) const;
    host::System& sys_;
    const Task68K::State* t_;
    const char* entry_;
    uint32 hostList_;
    bool ok_ = true;
    uint64 steps_ = 0;
};

/* An empty list at list. */
void NewList68K(uint8* list, uint8 type);

} // namespace emul

#endif
