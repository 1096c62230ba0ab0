/*
 * The stubs' records, and which entries follow pointers handed to them: each
 * library says so in its creation tags, from its description.
 */
#include "stubs.h"

#include <cstdio>
#include <cstdlib>

namespace host {

const EntryPointers* PointersOf(const EntryPointers* table, int entry)
{
    for (; table && table->entry != 0; ++table)
        if (table->entry == entry)
            return table;
    return nullptr;
}

void StubTable::Add(const StubRecord& r)
{
    records_.push_back(r);
    if (slots_.Put(r.stub, reinterpret_cast<std::uintptr_t>(&records_.back())))
        return;
    std::fprintf(stderr, "host: more than %zu 68K stubs\n", slots_.kCapacity);
    std::abort();
}

} // namespace host
