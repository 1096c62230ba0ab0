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
const EntryPointers kEntries[] = {
    {"quorvgui.library", 5, "GuiOpen", {{REG68K_A1, PointerKind::WBArg, "wbArg"}, {REG68K_A2, PointerKind::String, "name"}}},
    {"quorvgui.library", 8, "GuiConsoleOut", {{REG68K_A0, PointerKind::String, "text"}}},
    {"exec.library", 49, "FindTask", {{REG68K_A1, PointerKind::String, "name"}}},
    {"exec.library", 92, "OpenLibrary", {{REG68K_A1, PointerKind::String, "name"}}},
    {"exec.library", 104, "CopyMem",
     {{REG68K_A0, PointerKind::Bytes, "source", REG68K_D0}, {REG68K_A1, PointerKind::Bytes, "dest", REG68K_D0, 0, true}}},
    {"exec.library", 62, "GetMsg", {{REG68K_A0, PointerKind::Bytes, "port", -1, 34, true}}},
    {"exec.library", 63, "ReplyMsg", {{REG68K_A1, PointerKind::Bytes, "message", -1, 20, true}}},
    {"exec.library", 64, "WaitPort", {{REG68K_A0, PointerKind::Bytes, "port", -1, 34, true}}},
    // The format and its arguments are checked as they are read (format68k.h).
    {"exec.library", 87, "RawDoFmt", {{REG68K_A2, PointerKind::Bytes, "putChProc", -1, 2}}},
    {"dos.library", 5, "Open", {{REG68K_D1, PointerKind::String, "name"}}},
    {"dos.library", 7, "Read", {{REG68K_D2, PointerKind::Bytes, "buffer", REG68K_D3, 0, true}}},
    {"dos.library", 8, "Write", {{REG68K_D2, PointerKind::Bytes, "buffer", REG68K_D3}}},
    {"dos.library", 12, "DeleteFile", {{REG68K_D1, PointerKind::String, "name"}}},
    {"dos.library", 13, "Rename", {{REG68K_D1, PointerKind::String, "oldName"}, {REG68K_D2, PointerKind::String, "newName"}}},
    {"dos.library", 14, "Lock", {{REG68K_D1, PointerKind::String, "name"}}},
    {"dos.library", 32, "DateStamp", {{REG68K_D1, PointerKind::Bytes, "date", -1, 12, true}}},
    {"dos.library", 25, "LoadSeg", {{REG68K_D1, PointerKind::String, "name"}}},
    {"dos.library", 157, "WriteChars", {{REG68K_D1, PointerKind::Bytes, "buffer", REG68K_D2}}},
    {"dos.library", 158, "PutStr", {{REG68K_D1, PointerKind::String, "text"}}},
};

} // namespace

const EntryPointers* PointersOf(const char* library, int entry)
{
    if (!library)
        return nullptr;
    for (const EntryPointers& e : kEntries)
        if (e.entry == entry && std::strcmp(library, e.library) == 0)
            return &e;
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
