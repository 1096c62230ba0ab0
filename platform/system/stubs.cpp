/*
 * The stubs' records, and which entries follow pointers handed to them.
 */
#include "stubs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace host {

namespace {

/* The entries whose native code follows a pointer argument, by library name and
 * entry number. Kept here rather than in the libraries, which trust their
 * callers; a library missing from the table takes no pointers from 68K code. */
struct NamedEntry {
    const char* library;
    EntryPointers pointers;
};
const NamedEntry kEntries[] = {
    {"dos.library", {5, "Open", {{REG68K_D1, PointerKind::String, "name"}}}},
    {"dos.library", {7, "Read", {{REG68K_D2, PointerKind::Bytes, "buffer", REG68K_D3, 0, true}}}},
    {"dos.library", {8, "Write", {{REG68K_D2, PointerKind::Bytes, "buffer", REG68K_D3}}}},
    {"dos.library", {12, "DeleteFile", {{REG68K_D1, PointerKind::String, "name"}}}},
    {"dos.library", {13, "Rename", {{REG68K_D1, PointerKind::String, "oldName"}, {REG68K_D2, PointerKind::String, "newName"}}}},
    {"dos.library", {14, "Lock", {{REG68K_D1, PointerKind::String, "name"}}}},
    {"dos.library", {32, "DateStamp", {{REG68K_D1, PointerKind::Bytes, "date", -1, 12, true}}}},
    {"dos.library", {25, "LoadSeg", {{REG68K_D1, PointerKind::String, "name"}}}},
};

} // namespace

const EntryPointers* PointersOf(const EntryPointers* table, const char* library, int entry)
{
    for (; table && table->entry != 0; ++table)
        if (table->entry == entry)
            return table;
    if (!library)
        return nullptr;
    for (const NamedEntry& e : kEntries)
        if (e.pointers.entry == entry && std::strcmp(library, e.library) == 0)
            return &e.pointers;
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
