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
 * maps it. Blocks are 16-byte aligned (one on pages of its own, below, as
 * aligned as the byte that begins a page leaves it). Under AddressSanitizer the free space and a guard
 * after each block are poisoned.
 *
 * Each block lies between two walls of a known byte (kWallByte): 16 bytes
 * before it, and after it the rest of its last 16 bytes and 16 more. Free
 * looks at both and says which byte was the first written (as does
 * CheckWalls, for the blocks still live); what nobody writes through a
 * pointer of its own, a write past the end or before the start of a block
 * did. A freed block's bytes are filled with kFreedPattern, so that what reads
 * it later reads 0xDEADBEEF (a long word 68K code would follow faults there).
 * The last frees are remembered (about kFreesKept of them): a second free of
 * the same block is told apart from a pointer that never was one, with where
 * the first free was.
 *
 * The arena has two zones. The lowest quarter holds what the host keeps for
 * itself (library bases and jump tables, interfaces, the host's records) and
 * the 68K stacks: a 68K engine maps it read-only, so that no store of 68K code
 * can change them (a task's engine maps its own stack writable). The rest is
 * the memory clients get, writable by all. Lying lowest, the protected zone
 * also catches a 68K stack that runs away downwards: below any stack there is
 * only read-only memory, then nothing.
 *
 * A block may be asked for on pages of its own: a byte of it (pageAt) begins a
 * page, and the pages it covers, walls and all, hold nothing else. The CPU
 * emulation watches stores to pages that hold code it has translated, slowly:
 * code (a jump table, a stack a program may put code on) lies apart from what
 * is written, and a page is given out whole.
 */
#include <exec/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace host {

/* Where a block was allocated or freed: the PC a 68K program called from
 * (and the PC that called the code there), or the return address of a
 * native caller; 0 when not known. */
struct Site {
    std::uintptr_t at = 0;
    bool m68k = false;
    std::uintptr_t caller = 0; // a 68K call's caller, where its stack shows one
};

constexpr uint8 kWallByte = 0xFD;
constexpr uint32 kFreedPattern = 0xDEADBEEF; // big-endian in memory, as 68K code reads it

class Arena {
public:
    explicit Arena(std::size_t size);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    enum class Zone { Open, Protected };
    static constexpr std::size_t kPageSize = 4096; // a 68K engine's page
    static constexpr std::size_t kNotPaged = ~std::size_t(0);
    /* owner is the caller's note of whose block it is, handed back by Free;
     * pageAt, when given, the byte that begins a page, the block's pages its
     * own (above). */
    void* Alloc(std::size_t size, bool clear, Zone zone = Zone::Open, void* owner = nullptr, Site site = {},
                std::size_t pageAt = kNotPaged);

    /* What Free found of a block. */
    struct Freed {
        void* owner = nullptr;
        std::size_t asked = 0;
        Site allocated;
        // The first byte written in a wall, from the block's start (negative:
        // before it); none when both hold.
        bool breached = false;
        long breachAt = 0;
        // Not a live block, but one freed before: where.
        bool twice = false;
        Site firstFreed;
    };
    /* false when p is not a live block of this arena (nothing is freed);
     * otherwise the block's owner and the size asked for, when wanted. */
    bool Free(void* p, void** owner = nullptr, std::size_t* asked = nullptr);
    /* The same, telling what it found (*what also when false: twice). */
    bool Free(void* p, Freed* what, Site site = {});

    /* Whether p is no live block but one freed before (what->twice, asked
     * and firstFreed). */
    bool FreedBefore(const void* p, Freed* what) const;
    /* The walls of every live block of owner (any owner's for nullptr), each
     * breach handed to breached with the block, and its walls made whole
     * again so that it is told once. */
    void CheckWalls(const void* owner, const std::function<void(const void* block, const Freed&)>& breached);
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
    // front: from the first byte of the space it took to the block's own
    // (kFront, or more for a block on pages of its own).
    struct Block { std::size_t len; std::size_t asked; void* owner; Site site; std::size_t front; };
    // Keyed by the offset of the block's first byte; the front wall and the
    // free space it came from begin kFront bytes before.
    std::unordered_map<std::size_t, Block> live_;
    std::unordered_map<std::size_t, Block>::node_type spareLive_; // from the last Free
    // The last frees, by the offset of what was freed, in a table of
    // kFreesKept slots by that offset's hash: a later free whose slot is the
    // same takes it over. Looked at only for what is no live block, so a
    // block given out again is freed as any. No allocation of the host's.
    struct FreedRecord { std::size_t off; std::size_t asked; Site site; };
    static constexpr std::size_t kFreesKept = 1024;
    static std::size_t SlotOf(std::size_t off) { return (off >> 4) * 0x9E3779B97F4A7C15ull >> 54; }
    std::vector<FreedRecord> freed_ = std::vector<FreedRecord>(kFreesKept, FreedRecord{~std::size_t(0), 0, {}});
    bool WallBreach(const char* p, std::size_t asked, long* at) const;
};

} // namespace host

#endif
