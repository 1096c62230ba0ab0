#ifndef HOST_OPENTABLE_H
#define HOST_OPENTABLE_H
/*
 * A fixed table of words, found by hashing a key and read without a lock: the
 * host's answer to "is this a stub, a live object, a counter I know?", asked
 * on every call a program makes.
 *
 * Each slot is one atomic word: empty, erased, or an entry. The word of an entry
 * tells its own key (Traits::Matches), so a reader that loads a word has all of
 * the entry at once and never pairs one entry's key with another's value. A
 * word that points somewhere must stay readable while a reader may still hold
 * it: the owners keep such records for as long as the table lives.
 *
 * Open addressing with linear probing from a Fibonacci hash of Traits::Hash.
 * Erase leaves a mark that later inserts take again; marks that no probe has
 * to pass any more (those just before an empty slot) are emptied at once, so
 * a table that comes and goes does not fill with them.
 *
 * Find runs alongside anything. Insert and Put may run in many threads at once
 * while nobody erases (the compare-and-swap on an empty slot decides who
 * enters); a table that is erased from is changed by one writer at a time
 * (under its owner's lock), since a mark taken again could otherwise give one
 * key two slots. A full table refuses (kEmpty, false): what that means is the
 * owner's to say.
 *
 * Traits: using Key = ...; static std::size_t Hash(const Key&);
 *         static bool Matches(Word, const Key&); Words 0 and 1 are the table's.
 */
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace host {

template <class Traits, std::size_t Capacity> class OpenTable {
    static_assert(Capacity >= 2 && std::has_single_bit(Capacity), "a power of two");

public:
    using Key = typename Traits::Key;
    using Word = std::uintptr_t;
    static constexpr Word kEmpty = 0;
    static constexpr Word kErased = 1;
    static constexpr std::size_t kCapacity = Capacity;

    OpenTable() = default;
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

    /* The word entered for k, or kEmpty. */
    Word Find(const Key& k) const
    {
        std::size_t i = Start(k);
        for (std::size_t n = 0; n < Capacity; ++n, i = Next(i)) {
            Word w = slots_[i].load(std::memory_order_acquire);
            if (w == kEmpty)
                return kEmpty;
            if (w != kErased && Traits::Matches(w, k))
                return w;
        }
        return kEmpty;
    }

    /* The word entered for k: the one already there, else word, entered now.
     * kEmpty when k is not there and the table is full. */
    Word Insert(const Key& k, Word word) { return Enter(k, word, false); }

    /* Enters word for k, in place of the one there if any. False when full. */
    bool Put(const Key& k, Word word) { return Enter(k, word, true) != kEmpty; }

    /* Takes k's word out; false when k was not there. */
    bool Erase(const Key& k)
    {
        std::size_t i = Start(k);
        for (std::size_t n = 0; n < Capacity; ++n, i = Next(i)) {
            Word w = slots_[i].load(std::memory_order_acquire);
            if (w == kEmpty)
                return false;
            if (w != kErased && Traits::Matches(w, k)) {
                if (!slots_[i].compare_exchange_strong(w, kErased, std::memory_order_acq_rel))
                    return false; // another writer took it out first
                Sweep(i);
                return true;
            }
        }
        return false;
    }

    /* Every word entered, in slot order. */
    template <class F> void ForEach(F&& f) const
    {
        for (const auto& s : slots_) {
            Word w = s.load(std::memory_order_acquire);
            if (w != kEmpty && w != kErased)
                f(w);
        }
    }

    /* Slots not empty: the entries and the marks still kept. */
    std::size_t Used() const
    {
        std::size_t n = 0;
        for (const auto& s : slots_)
            n += s.load(std::memory_order_relaxed) != kEmpty;
        return n;
    }

private:
    static constexpr int kBits = std::countr_zero(Capacity);
    static std::size_t Start(const Key& k)
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(Traits::Hash(k)) * 0x9E3779B97F4A7C15ull) >>
                                        (64 - kBits));
    }
    static std::size_t Next(std::size_t i) { return (i + 1) & (Capacity - 1); }
    static std::size_t Prev(std::size_t i) { return (i - 1) & (Capacity - 1); }

    Word Enter(const Key& k, Word word, bool replace)
    {
        for (;;) {
            std::atomic<Word>* free = nullptr;
            Word freeWas = kEmpty;
            bool lost = false;
            std::size_t i = Start(k);
            for (std::size_t n = 0; n < Capacity; ++n, i = Next(i)) {
                Word w = slots_[i].load(std::memory_order_acquire);
                if (w == kEmpty) {
                    if (!free)
                        free = &slots_[i], freeWas = kEmpty;
                    break;
                }
                if (w == kErased) {
                    if (!free)
                        free = &slots_[i], freeWas = kErased;
                    continue; // k may still be further on
                }
                if (Traits::Matches(w, k)) {
                    if (!replace)
                        return w;
                    if (slots_[i].compare_exchange_strong(w, word, std::memory_order_acq_rel))
                        return word;
                    lost = true;
                    break;
                }
            }
            if (lost)
                continue;
            if (!free)
                return kEmpty;
            if (free->compare_exchange_strong(freeWas, word, std::memory_order_acq_rel))
                return word;
            // Another writer took that slot: what it entered may be k.
        }
    }

    /* A mark just before an empty slot ends no probe that goes on: empty it,
     * and the marks before it. */
    void Sweep(std::size_t i)
    {
        if (slots_[Next(i)].load(std::memory_order_acquire) != kEmpty)
            return;
        for (std::size_t n = 0; n < Capacity; ++n, i = Prev(i)) {
            Word w = kErased;
            if (!slots_[i].compare_exchange_strong(w, kEmpty, std::memory_order_acq_rel))
                return;
        }
    }

    std::array<std::atomic<Word>, Capacity> slots_{};
};

} // namespace host

#endif
