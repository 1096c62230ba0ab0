/* The shared memory arena: its blocks below 4 GiB, their walls, and what is freed. */
#include "Arena.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace host {

namespace {
constexpr std::size_t kAlign = 16;
constexpr std::size_t kGuard = 16; // poisoned bytes after each block, the tail wall's at least
constexpr std::size_t kFront = 16; // the wall before each block, keeping it aligned
// kAlign must be a power of two for this mask: 1 and 16 give 16, 17 gives 32. A size near the top
// of size_t would wrap, which Alloc's size check prevents.
std::size_t RoundUp(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

/* What a wall holds, for the longest wall there is. */
struct WallBytes {
    // A tail wall is 16 to 31 bytes long (31 for a block of 1 byte), so 32 are enough to compare
    // with.
    uint8 b[kAlign + kGuard];
    WallBytes() { std::memset(b, kWallByte, sizeof b); }
};
const WallBytes kWall;

/* The tail wall: from the block's end to its last 16 bytes' end, and a guard more. */
std::size_t TailOf(std::size_t asked) { return RoundUp(asked) + kGuard - asked; }

void StampWalls(char* p, std::size_t asked)
{
    ARENA_UNPOISON(p - kFront, kFront);
    ARENA_UNPOISON(p + asked, TailOf(asked));
    std::memset(p - kFront, kWallByte, kFront);
    std::memset(p + asked, kWallByte, TailOf(asked));
    ARENA_POISON(p - kFront, kFront);
    ARENA_POISON(p + asked, TailOf(asked));
}

struct FreedBytes {
    uint8 b[64];
    FreedBytes()
    {
        // Shifts of 24, 16, 8 and 0 lay down DE AD BE EF whatever the host's byte order.
        for (std::size_t i = 0; i < sizeof b; ++i)
            b[i] = static_cast<uint8>(kFreedPattern >> (24 - 8 * (i % 4)));
    }
};
const FreedBytes kFreed;

/* The pattern from p on, as 68K code reads it (p is 16-byte aligned). */
void FillFreed(char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + sizeof kFreed.b <= n; i += sizeof kFreed.b)
        std::memcpy(p + i, kFreed.b, sizeof kFreed.b);
    // 64 is a multiple of the pattern's 4 bytes, so the rest continues in step: 100 bytes are one
    // copy of 64 and one of 36.
    std::memcpy(p + i, kFreed.b, n - i);
}
// A 68K engine maps the arena as it is, in whole 4 KiB pages.
constexpr std::size_t kPage = Arena::kPageSize;
std::size_t PageRound(std::size_t n) { return (n + kPage - 1) & ~(kPage - 1); }

void* Reserve(std::size_t size)
{
    if constexpr (sizeof(void*) == 4) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    } else {
        // Fixed candidates well below 4 GiB and clear of the usual program and
        // sanitizer mappings; the first that is free is taken.
        for (std::uintptr_t addr = 0x20000000; addr + size <= 0xF0000000u; addr += 0x10000000) {
            // MAP_FIXED_NOREPLACE makes an occupied range fail instead of replacing what is mapped
            // there, and the loop moves on by 256 MiB. For 1 GiB the last address tried is
            // 0xB0000000.
            void* p = mmap(reinterpret_cast<void*>(addr), size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED)
                continue;
            if (p == reinterpret_cast<void*>(addr))
                return p;
            munmap(p, size); // an old kernel ignored the hint
        }
        return nullptr;
    }
}
} // namespace

Arena::Arena(std::size_t size) : size_(PageRound(size))
{
    mem_ = static_cast<char*>(Reserve(size_));
    if (!mem_)
        throw std::runtime_error("cannot reserve the shared arena below 4 GiB");
    // A quarter, rounded down to a page: 16 MiB gives 4 MiB, while 12 KiB gives 0 and no protected
    // zone.
    protected_ = size_ / 4 / kPage * kPage;
    if (protected_)
        AddFree(protectedFree_, 0, protected_);
    if (size_ > protected_)
        AddFree(openFree_, protected_, size_ - protected_);
    ARENA_POISON(mem_, size_);
}

Arena::~Arena()
{
    ARENA_UNPOISON(mem_, size_);
    munmap(mem_, size_);
}

void Arena::AddFree(FreeList& l, std::size_t off, std::size_t len)
{
    // Nodes given back by RemoveFree are used again: a block's split or merge
    // then costs no allocation of the host's own.
    if (l.spareOff) {
        l.spareOff.key() = off;
        l.spareOff.mapped() = len;
        l.byOff.insert(std::move(l.spareOff));
    } else
        l.byOff.emplace(off, len);
    if (l.spareSize) {
        l.spareSize.key() = len;
        l.spareSize.mapped() = off;
        l.bySize.insert(std::move(l.spareSize));
    } else
        l.bySize.emplace(len, off);
}

void Arena::RemoveFree(FreeList& l, std::size_t off, std::size_t len)
{
    // The extract in the initializer takes the entry out in any case; only keeping its node
    // depends on the spare being empty.
    if (auto n = l.byOff.extract(off); !l.spareOff)
        l.spareOff = std::move(n);
    auto [a, b] = l.bySize.equal_range(len);
    for (; a != b; ++a)
        if (a->second == off) {
            if (auto n = l.bySize.extract(a); !l.spareSize)
                l.spareSize = std::move(n);
            return;
        }
}

void* Arena::Alloc(std::size_t size, bool clear, Zone zone, void* owner, Site site, std::size_t pageAt)
{
    // Refusing a size beyond the arena also keeps the sums below from wrapping. pageAt may equal
    // size: the byte just past the block then begins the page.
    if (size == 0 || size > size_ || (pageAt != kNotPaged && pageAt > size))
        return nullptr;
    // On pages of its own: whole pages from the front wall's to the tail
    // wall's, the byte at pageAt beginning one of them.
    const bool paged = pageAt != kNotPaged;
    // Distance from the first page taken to the block. For pageAt 100 it is 4096 - 100 = 3996, so
    // byte 100 falls on the page boundary; a size of 200 then takes 3996 + 208 + 16 = 4220,
    // rounded to 8192.
    const std::size_t front = paged ? PageRound(pageAt + kFront) - pageAt : kFront;
    // Not paged, 20 bytes take 16 + 32 + 16 = 64. Both forms are multiples of 16, which keeps
    // every offset aligned.
    const std::size_t len = paged ? PageRound(front + RoundUp(size) + kGuard) : kFront + RoundUp(size) + kGuard;
    char* p;
    {
        std::lock_guard<std::mutex> g(m_);
        FreeList& l = zone == Zone::Protected ? protectedFree_ : openFree_;
        // The smallest free space that holds it, at a page's start for a paged one.
        auto it = l.bySize.lower_bound(len);
        // A big enough space may still fail once its start is rounded up: 0x1000 bytes from 0x1010
        // hold no whole page, 0x2000 bytes do.
        for (; paged && it != l.bySize.end(); ++it)
            if (PageRound(it->second) + len <= it->second + it->first)
                break;
        if (it == l.bySize.end())
            return nullptr;
        // Copied first, because RemoveFree takes the entry out and AddFree may reuse its node.
        const std::size_t off = it->second, have = it->first;
        const std::size_t start = paged ? PageRound(off) : off;
        RemoveFree(l, off, have);
        if (start > off)
            AddFree(l, off, start - off);
        if (off + have > start + len)
            AddFree(l, start + len, off + have - (start + len));
        const std::size_t user = start + front;
        if (spareLive_) {
            spareLive_.key() = user;
            spareLive_.mapped() = Block{len, size, owner, site, front};
            live_.insert(std::move(spareLive_));
        } else
            live_.emplace(user, Block{len, size, owner, site, front});
        p = mem_ + user;
        ARENA_UNPOISON(p, size);
    }
    StampWalls(p, size);
    if (clear)
        std::memset(p, 0, size);
    return p;
}

// Looks at the tail first, and at the front only when the tail is whole. *at is set only on a
// breach. Both callers hold m_.
bool Arena::WallBreach(const char* p, std::size_t asked, long* at) const
{
    ARENA_UNPOISON(p - kFront, kFront);
    ARENA_UNPOISON(p + asked, TailOf(asked));
    bool breached = false;
    const std::size_t tail = TailOf(asked);
    if (std::memcmp(p + asked, kWall.b, tail) != 0) {
        // No bound is needed: memcmp has just found a byte that differs. With 20 bytes asked and
        // p[22] overwritten, *at is 22.
        std::size_t i = 0;
        while (static_cast<uint8>(p[asked + i]) == kWallByte)
            ++i;
        *at = static_cast<long>(asked + i);
        breached = true;
    } else if (std::memcmp(p - kFront, kWall.b, kFront) != 0) {
        long i = -1; // the write nearest the block
        while (static_cast<uint8>(p[i]) == kWallByte)
            --i;
        *at = i;
        breached = true;
    }
    ARENA_POISON(p - kFront, kFront);
    ARENA_POISON(p + asked, TailOf(asked));
    return breached;
}

bool Arena::Free(void* p, void** owner, std::size_t* asked)
{
    Freed what;
    if (!Free(p, &what))
        return false;
    if (owner)
        *owner = what.owner;
    if (asked)
        *asked = what.asked;
    return true;
}

bool Arena::Free(void* p, Freed* what, Site site)
{
    if (!Contains(p))
        return false;
    std::lock_guard<std::mutex> g(m_);
    const std::size_t user = static_cast<std::size_t>(static_cast<char*>(p) - mem_);
    auto it = live_.find(user);
    if (it == live_.end()) {
        // Different offsets can share a slot, so the whole offset is compared. An unused slot
        // holds ~0, which no block has.
        if (const FreedRecord& f = freed_[SlotOf(user)]; f.off == user) {
            what->twice = true;
            what->asked = f.asked;
            what->firstFreed = f.site;
        }
        return false;
    }
    const Block b = it->second;
    what->owner = b.owner;
    what->asked = b.asked;
    what->allocated = b.site;
    // The walls are read while their bytes still stand. A breach is reported but does not stop the
    // free.
    what->breached = WallBreach(static_cast<char*>(p), b.asked, &what->breachAt);
    if (auto n = live_.extract(it); !spareLive_)
        spareLive_ = std::move(n);
    // Under AddressSanitizer this must come before the poisoning below, which closes these bytes
    // to writes.
    FillFreed(static_cast<char*>(p), b.asked);
    freed_[SlotOf(user)] = {user, b.asked, site};
    std::size_t off = user - b.front, len = b.len;
    ARENA_POISON(mem_ + off, len);
    // Coalesce with the free neighbours of its own zone.
    FreeList& l = ListOf(off);
    auto next = l.byOff.find(off + len);
    if (next != l.byOff.end()) {
        std::size_t nlen = next->second;
        RemoveFree(l, next->first, nlen);
        len += nlen;
    }
    // The entry just before off is the only one that can end there. Free spaces 0-64 and 128-256
    // around a freed 64-128 become one of 256 bytes at 0.
    auto prev = l.byOff.lower_bound(off);
    if (prev != l.byOff.begin()) {
        --prev;
        if (prev->first + prev->second == off) {
            std::size_t poff = prev->first, plen = prev->second;
            RemoveFree(l, poff, plen);
            off = poff;
            len += plen;
        }
    }
    AddFree(l, off, len);
    return true;
}

// Tests the range only, not whether a block is live. It takes no lock because mem_ and size_ do
// not change after construction.
bool Arena::Contains(const void* p) const
{
    auto c = static_cast<const char*>(p);
    return c >= mem_ && c < mem_ + size_;
}

std::size_t Arena::BlockSize(const void* p) const
{
    if (!Contains(p))
        return 0;
    std::lock_guard<std::mutex> g(m_);
    // Only the block's first byte finds it; a pointer into its middle gives 0.
    auto it = live_.find(static_cast<std::size_t>(static_cast<const char*>(p) - mem_));
    return it == live_.end() ? 0 : it->second.asked;
}

bool Arena::FreedBefore(const void* p, Freed* what) const
{
    if (!Contains(p))
        return false;
    const std::size_t user = static_cast<std::size_t>(static_cast<const char*>(p) - mem_);
    std::lock_guard<std::mutex> g(m_);
    const FreedRecord& f = freed_[SlotOf(user)];
    // A record outlives the reuse of its offset, so a block given out again there must be ruled
    // out.
    if (f.off != user || live_.count(user))
        return false;
    what->twice = true;
    what->asked = f.asked;
    what->firstFreed = f.site;
    return true;
}

void Arena::CheckWalls(const void* owner, const std::function<void(const void* block, const Freed&)>& breached)
{
    // Breaches are gathered under the lock and told after it is released, so the callback can call
    // the arena, whose mutex is not recursive.
    std::vector<std::pair<const void*, Freed>> found;
    {
        std::lock_guard<std::mutex> g(m_);
        for (const auto& [user, b] : live_) {
            if (owner && b.owner != owner)
                continue;
            char* p = mem_ + user;
            Freed f;
            if (!WallBreach(p, b.asked, &f.breachAt))
                continue;
            f.breached = true;
            f.owner = b.owner;
            f.asked = b.asked;
            f.allocated = b.site;
            StampWalls(p, b.asked);
            found.emplace_back(p, f);
        }
    }
    for (const auto& [p, f] : found)
        breached(p, f);
}

std::size_t Arena::FreeBytes(bool largest) const
{
    std::lock_guard<std::mutex> g(m_);
    // bySize is sorted by length, so its last key is the largest. The figure includes room for
    // walls: a free space of 64 serves at most 32 bytes.
    if (largest)
        return openFree_.bySize.empty() ? 0 : openFree_.bySize.rbegin()->first;
    std::size_t n = 0;
    for (const auto& f : openFree_.byOff)
        n += f.second;
    return n;
}

std::size_t Arena::liveBlocks() const
{
    std::lock_guard<std::mutex> g(m_);
    return live_.size();
}

} // namespace host
