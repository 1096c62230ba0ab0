#ifndef HOST_ARENA_H
#define HOST_ARENA_H
/*
 * The shared memory arena: one mapping below 4 GiB from which every allocation of
 * the system comes, so that a 32-bit 68K address and the host address of the same
 * byte are one number. On a 64-bit host it is reserved at a fixed address (the
 * next free one of a few candidates, so two systems can coexist); on a 32-bit host
 * any address is below 4 GiB and mmap chooses.
 *
 * Allocation is best fit over free blocks kept outside the arena, so that code
 * writing past its block (68K code included) cannot corrupt the bookkeeping.
 * The mapping is page-aligned and a whole number of 4 KiB pages, as a 68K engine
 * maps it. Blocks are 16-byte aligned. Under AddressSanitizer the free space and a guard
 * after each block are poisoned.
 *
 * The arena has two zones. The lowest quarter holds what the host keeps for
 * itself (library bases and jump tables, interfaces, the host's records) and
 * the 68K stacks: a 68K engine maps it read-only, so that no store of 68K code
 * can change them (a task's engine maps its own stack writable). The rest is
 * the memory clients get, writable by all. Lying lowest, the protected zone
 * also catches a 68K stack that runs away downwards: below any stack there is
 * only read-only memory, then nothing.
 */
#include <exec/types.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <unordered_map>

namespace host {

class Arena {
public:
    explicit Arena(std::size_t size);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    enum class Zone { Open, Protected };
    /* owner is the caller's note of whose block it is, handed back by Free. */
    void* Alloc(std::size_t size, bool clear, Zone zone = Zone::Open, void* owner = nullptr);
    /* false when p is not a live block of this arena (nothing is freed);
     * otherwise the block's owner and the size asked for, when wanted. */
    bool Free(void* p, void** owner = nullptr, std::size_t* asked = nullptr);
    bool Contains(const void* p) const;
    /* The size asked for when p was allocated, 0 for no live block. */
    std::size_t BlockSize(const void* p) const;

    uint32 base() const { return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(mem_)); }
    std::size_t size() const { return size_; }
    void* memory() const { return mem_; }
    /* The protected zone: [base(), base() + protectedSize()), page-aligned. */
    std::size_t protectedSize() const { return protected_; }
    std::size_t liveBlocks() const;
    /* The open zone's free bytes, or (largest) its largest free block. */
    std::size_t FreeBytes(bool largest = false) const;

private:
    struct FreeList {
        std::map<std::size_t, std::size_t> byOff;
        std::multimap<std::size_t, std::size_t> bySize;
        // One node of each kept from the last removal, for the next addition.
        std::map<std::size_t, std::size_t>::node_type spareOff;
        std::multimap<std::size_t, std::size_t>::node_type spareSize;
    };
    FreeList& ListOf(std::size_t off) { return off < protected_ ? protectedFree_ : openFree_; }
    static void AddFree(FreeList& l, std::size_t off, std::size_t len);
    static void RemoveFree(FreeList& l, std::size_t off, std::size_t len);
    char* mem_ = nullptr;
    std::size_t size_ = 0;
    std::size_t protected_ = 0;
    mutable std::mutex m_;
    // One list per zone, so that no block spans the two.
    FreeList openFree_, protectedFree_;
    struct Block { std::size_t len; std::size_t asked; void* owner; };
    std::unordered_map<std::size_t, Block> live_;
    std::unordered_map<std::size_t, Block>::node_type spareLive_; // from the last Free
};

} // namespace host

#endif
