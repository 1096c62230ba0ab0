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
constexpr std::size_t kGuard = 16; // poisoned bytes after each block
std::size_t RoundUp(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
// A 68K engine maps the arena as it is, in whole 4 KiB pages.
constexpr std::size_t kPage = 4096;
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

void* Arena::Alloc(std::size_t size, bool clear, Zone zone, void* owner)
{
    if (size == 0 || size > size_)
        return nullptr;
    const std::size_t len = RoundUp(size) + kGuard;
    char* p;
    {
        std::lock_guard<std::mutex> g(m_);
        FreeList& l = zone == Zone::Protected ? protectedFree_ : openFree_;
        auto it = l.bySize.lower_bound(len);
        if (it == l.bySize.end())
            return nullptr;
        const std::size_t off = it->second, have = it->first;
        RemoveFree(l, off, have);
        if (have > len)
            AddFree(l, off + len, have - len);
        if (spareLive_) {
            spareLive_.key() = off;
            spareLive_.mapped() = Block{len, size, owner};
            live_.insert(std::move(spareLive_));
        } else
            live_.emplace(off, Block{len, size, owner});
        p = mem_ + off;
        ARENA_UNPOISON(p, size);
    }
    if (clear)
        std::memset(p, 0, size);
    return p;
}

bool Arena::Free(void* p, void** owner, std::size_t* asked)
{
    if (!Contains(p))
        return false;
    std::lock_guard<std::mutex> g(m_);
    std::size_t off = static_cast<std::size_t>(static_cast<char*>(p) - mem_);
    auto it = live_.find(off);
    if (it == live_.end())
        return false;
    std::size_t len = it->second.len;
    if (owner)
        *owner = it->second.owner;
    if (asked)
        *asked = it->second.asked;
    if (auto n = live_.extract(it); !spareLive_)
        spareLive_ = std::move(n);
    ARENA_POISON(p, len);
    // Coalesce with the free neighbours of its own zone.
    FreeList& l = ListOf(off);
    auto next = l.byOff.find(off + len);
    if (next != l.byOff.end()) {
        std::size_t nlen = next->second;
        RemoveFree(l, next->first, nlen);
        len += nlen;
    }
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
    auto it = live_.find(static_cast<std::size_t>(static_cast<const char*>(p) - mem_));
    return it == live_.end() ? 0 : it->second.asked;
}

std::size_t Arena::FreeBytes(bool largest) const
{
    std::lock_guard<std::mutex> g(m_);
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
