#ifndef HOST_DOS_DOSFILES_H
#define HOST_DOS_DOSFILES_H
/* dos.library's files and locks as the host keeps them, shared by its native
 * functions (dos.cpp) and its 68K entries (dos68k.cpp). */
#include "../exec/ExecImpl.h"
#include "ramdisk.h"

#include <exec/emulation.h>
#include <interfaces/dos.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

HOST_INTERFACE_IMPL(DosImpl, DOSIFace, DOS_FUNCS);

/* The 68K entry table and its pointer checks (dos68k.cpp, from dos.fd). */
extern const APTR dosVectors68K[];
extern const struct EmuEntryPointers dosPointers68K[];

namespace dosfs {

namespace fs = std::filesystem;

struct Place {
    std::string volume; // as names give it (upper case): "SYS", "RAM", an assign
    fs::path root;
    std::vector<std::string> comps;
    bool ram = false; // on RAM: (ramdisk.h), comps from its root
    fs::path Host() const
    {
        fs::path p = root;
        for (const auto& c : comps)
            p /= c;
        return p;
    }
};

/*
 * Files and locks are allocated in the shared arena, so that a handle is a
 * 32-bit value 68K code can hold, and each says what it is: a lock handed to
 * Close is refused, not taken for a file. owner68K is the 68K task that made
 * it through the 68K entries, so that what a stopped program left open can be
 * given back on its behalf.
 */
struct DosObject {
    enum class Kind { File, Lock } kind;
    struct Task* owner68K = nullptr;
    TaskLedger* maker = nullptr; // the task that opened or locked it, for its end summary
};

struct FileHandle : DosObject {
    static constexpr Kind kKind = Kind::File;
    FileHandle(std::FILE* file, std::string n) : DosObject{kKind}, f(file), name(std::move(n)) {}
    std::FILE* f = nullptr;
    std::string name; // as it was opened, for the faults of its writes
    bool writing = false; // the last access, so a switch can reposition first
    bool stream = false;  // a terminal, pipe or NIL: (StreamFile68K): no positions, reads take what is there
    // The buffered reads' bytes (FGetC, FGets, FRead): what the shell left
    // there (the argument line), what UnGetC gave back and, on a stream,
    // what one read brought beyond what was asked. Read takes none of it, as
    // on the platform, where Read goes past the handle's buffer.
    std::string ahead;
    int32 lastGot = -2; // what the last buffered read gave (-1 the end), -2 none; for UnGetC(-1)
    bool ungot = false; // UnGetC's one character is back
    std::optional<Place> place; // where it was opened, for ExamineFH (none for a stream)
};

struct FileLock : DosObject {
    static constexpr Kind kKind = Kind::Lock;
    FileLock(Place p, bool d) : DosObject{kKind}, place(std::move(p)), dir(d) {}
    Place place;
    bool dir = false;
    std::vector<std::string> listing; // a directory's entries as Examine found them, for ExNext
    bool examined = false;
};


/* The calling task's IoErr. */
void SetIoErr(System& sys, int32 code);

/* The variables local to each 68K process, by type (LV_VAR, LV_ALIAS, ...)
 * and name without case, as the platform keeps them with the process: its
 * commands see them (they run on it), and they go when it ends. */
struct LocalVar {
    std::string name, value;
};
extern std::mutex localVarsMutex;
extern std::map<const struct Task*, std::map<std::pair<uint32, std::string>, LocalVar>> localVars;

/* Whether two names are the same without case, in the system's character set. */
bool SameNoCase(std::string_view a, std::string_view b);
/* The entry's name as the host spells it, when one matches without case. */
std::string MatchCase(const fs::path& dir, const std::string& comp);
/* Where a name lies, or none with IoErr set. */
std::optional<Place> Resolve(System& sys, CONST_STRPTR name);
/* The handle for a stream just opened, on either kind of volume. */
BPTR NewFile(System& sys, std::FILE* f, CONST_STRPTR name);
/* A handle counted for its maker (add) or no longer (not add). */
void Track(System& sys, DosObject* h, bool add);
/* Reads and writes of one stream take turns only past a reposition. */
void Switch(FileHandle* fh, bool writing);

template <class T> T* Known(System& sys, BPTR h)
{
    std::lock_guard<std::mutex> g(sys.priv().dosMutex);
    if (!h || !sys.priv().dosHandles.count(reinterpret_cast<const void*>(h)))
        return nullptr;
    auto* object = reinterpret_cast<DosObject*>(h);
    return object->kind == T::kKind ? static_cast<T*>(object) : nullptr;
}

template <class T, class... Args> T* NewInArena(System& sys, Args&&... args)
{
    // The host's own objects behind a handle: no 68K store may reach them.
    void* mem = sys.arena().Alloc(sizeof(T), false, Arena::Zone::Protected);
    return mem ? new (mem) T(std::forward<Args>(args)...) : nullptr;
}

template <class T> void DeleteInArena(System& sys, T* p)
{
    p->~T();
    sys.arena().Free(p);
}


} // namespace dosfs
} // namespace host

#endif
