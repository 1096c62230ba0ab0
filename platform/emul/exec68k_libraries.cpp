/*
 * The 68K exec.library's libraries, residents and CPU entries: libraries made
 * by 68K code (MakeLibrary, MakeFunctions, InitStruct, InitResident), on
 * SysBase's LibList (AddLibrary, RemLibrary), 68K disk libraries from LIBS:,
 * SetFunction and SumLibrary, Disable and Enable, the CPU caches.
 *
 * A library 68K code made is a 68K-layout record in 68K memory whose entries
 * are 68K code: the system calls its Open, Close and Expunge on the calling
 * task's engine, nested in the call (RunNested), under the system lock as
 * the platform's exec does. A 68K disk library is a hunk file with a resident
 * tag, started as the platform's ramlib starts one: the file loaded, its
 * resident tag found (the match word followed by the tag's own address) and
 * InitResident run; LIBS: is the system's LIBS:, then a "libs" directory of
 * the current directory, then each of SystemConfig::moreLibsDirs (--libs). Its
 * file is unloaded when its Close or Expunge hands back its segment list.
 *
 * The host keeps what the platform would let go wrong from happening: an
 * InitStruct or MakeFunctions that would write where 68K code may not, a
 * SetFunction of no entry, a jump table changed behind SumLibrary's back,
 * Enable without Disable are refused or recorded, not done.
 */
#include "lists68k.h"
#include "task68k.h"

#include <system/hunks.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace emul {

namespace {

using host::Refuse68KCall;

uint16 ReadBE16(uint32 a)
{
    const uint8* p = From68K<const uint8>(a);
    return static_cast<uint16>((p[0] << 8) | p[1]);
}
uint32 Read32(uint32 a) { return ReadBE32(From68K<const uint8>(a)); }

/* Whether n bytes at a lie in the arena, where the host may read for 68K code. */
bool InArena(host::System& sys, uint32 a, uint32 n)
{
    const uint64 begin = sys.arena().base(), end = begin + sys.arena().size();
    return a >= begin && uint64(a) + n <= end;
}

/* A name at a that ends inside the arena, or nullptr. */
const char* NameAt(host::System& sys, uint32 a)
{
    if (!InArena(sys, a, 1))
        return nullptr;
    const uint64 room = sys.arena().base() + uint64(sys.arena().size()) - a;
    return std::memchr(From68K<const char>(a), 0, room) ? From68K<const char>(a) : nullptr;
}

/* The file part of a library name ("LIBS:x.library", "gadgets/y.gadget"), as
 * the library is named on LibList. */
const char* FilePart(const char* name)
{
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == ':' || *p == '/')
            part = p + 1;
    return part;
}

constexpr int kOpenOffset = -6, kCloseOffset = -12, kExpungeOffset = -18;
constexpr uint32 kMaxVectors = 4096; // more than any library has: a table without its end
constexpr int kMaxNesting = 16;

} // namespace

// ---- running library code ------------------------------------------------------------

uint32 Task68K::State::RunNested(uint32 pc, std::initializer_list<std::pair<int, uint32>> set, bool* ok)
{
    *ok = false;
    if (nestDepth >= kMaxNesting) {
        Refuse68KCall(sys, "library code nested " + std::to_string(kMaxNesting) + " deep, calling " + Hex68K(pc), pc);
        return 0;
    }
    uint32 sp = 0;
    uc_reg_read(uc, UC_M68K_REG_A7, &sp);
    // Below what the interrupted call keeps there, with its return address.
    sp = (sp - 16) & ~3u;
    if (sp < stackBottom + 256 || sp > stackTop) {
        Refuse68KCall(sys, "stack overflow: library code at A7 " + Hex68K(sp) + ", near the stack's bottom " +
                               Hex68K(stackBottom), sp);
        return 0;
    }
    sp -= 4;
    PutBE32(From68K(sp), m.sentinel);
    uc_context* saved = nullptr;
    if (uc_context_alloc(uc, &saved) != UC_ERR_OK || uc_context_save(uc, saved) != UC_ERR_OK) {
        Refuse68KCall(sys, "no room to save the registers for library code", pc);
        return 0;
    }
    uc_reg_write(uc, UC_M68K_REG_A7, &sp);
    for (const auto& [reg, value] : set)
        uc_reg_write(uc, reg, &value);
    ++nestDepth;
    const uc_err err = uc_emu_start(uc, pc, m.sentinel, 0, 0);
    --nestDepth;
    uint32 d0 = 0, end = 0;
    uc_reg_read(uc, UC_M68K_REG_D0, &d0);
    uc_reg_read(uc, UC_M68K_REG_PC, &end);
    uc_context_restore(uc, saved);
    uc_context_free(saved);
    if (stopped) { // a fault or the host's stop in there stops the program
        uc_emu_stop(uc);
        return 0;
    }
    if (err != UC_ERR_OK || end != m.sentinel) {
        Stop(memFaulted ? memFault
                        : Fault{std::string(err != UC_ERR_OK ? uc_strerror(err) : "stopped") + " in library code at PC " +
                                    Hex68K(end), end});
        return 0;
    }
    *ok = true;
    return d0;
}

// ---- the library records ----------------------------------------------------------

bool Task68K::State::KnownLibrary(uint32 base)
{
    host::Forbidden f(sys.priv().forbid);
    if (base == m.sysBase)
        return true;
    for (const auto& l : m.libs68K)
        if (l.base == base && l.listed)
            return true;
    for (const auto& [lib, rec] : sys.priv().libs)
        if (rec.viewMemory && rec.view68K == base)
            return true;
    return false;
}

void Task68K::State::WriteLibrary(uint32 at, const void* bytes, uint32 n)
{
    std::memcpy(From68K(at), bytes, n);
    const uint32 page = Addr68K(m.sysPage);
    if (at < page + kPage && at + n > page) {
        std::lock_guard<std::mutex> g(m.mu);
        m.PublishSysBase();
    }
}

// ---- making libraries ----------------------------------------------------------------

uint32 Task68K::State::MakeFunctions(uint32 target, uint32 functionArray, uint32 funcDispBase)
{
    // The functions first, so that nothing is written for a table without its end.
    std::vector<uint32> functions;
    const bool relative = funcDispBase != 0;
    for (uint32 at = functionArray;; at += relative ? 2 : 4) {
        if (!InArena(sys, at, relative ? 2 : 4) || functions.size() > kMaxVectors) {
            Refuse68KCall(sys, "MakeFunctions: the function table at " + Hex68K(functionArray) +
                                   " has no end in 68K memory", at);
            return 0;
        }
        if (relative) {
            const uint16 w = ReadBE16(at);
            if (w == 0xFFFF)
                break;
            functions.push_back(funcDispBase + static_cast<uint32>(static_cast<int32>(static_cast<int16>(w))));
        } else {
            const uint32 l = Read32(at);
            if (l == 0xFFFFFFFF)
                break;
            functions.push_back(l);
        }
    }
    const auto bytes = static_cast<uint32>(functions.size() * LIB_VECTSIZE);
    if (bytes > target || !Writable(target - bytes, bytes)) {
        Refuse68KCall(sys, "MakeFunctions: a jump table of " + std::to_string(bytes) + " bytes below " + Hex68K(target) +
                               " is not memory 68K code may write", target - bytes);
        return 0;
    }
    for (std::size_t k = 1; k <= functions.size(); ++k) {
        uint8* jmp = From68K(target - static_cast<uint32>(k) * LIB_VECTSIZE);
        PutBE16(jmp, JMP_ABS_L);
        PutBE32(jmp + 2, functions[k - 1]);
    }
    m.CodeChanged(target - bytes, target);
    return bytes;
}

/*
 * The platform's InitStruct: each command byte is ddssnnnn, dd the
 * destination (00 the next bytes, 01 one item repeated, 10 a byte offset
 * follows, 11 a 24-bit offset follows), ss the size (00 long, 01 word, 10
 * byte), nnnn the count less one; word and long data lie on even addresses,
 * and every command begins on one. A zero command byte ends the table.
 */
void Task68K::State::InitStruct(uint32 table, uint32 memory, uint32 size)
{
    if (size && !Writable(memory, size)) {
        Refuse68KCall(sys, "InitStruct: memory of " + std::to_string(size) + " bytes at " + Hex68K(memory) +
                               " is not memory 68K code may write", memory);
        return;
    }
    if (size)
        std::memset(From68K(memory), 0, size);
    if (!table)
        return;
    uint32 src = table, dst = memory;
    auto refuse = [&](const std::string& what, uint32 at) {
        Refuse68KCall(sys, "InitStruct: " + what, at);
    };
    for (;;) {
        if (!InArena(sys, src, 1))
            return refuse("the table at " + Hex68K(table) + " has no end in 68K memory", src);
        const uint8 cmd = *From68K<const uint8>(src++);
        if (cmd == 0)
            return;
        const uint32 dest = cmd >> 6, sizeCode = (cmd >> 4) & 3, count = (cmd & 15) + 1;
        if (sizeCode == 3)
            return refuse("a command " + Hex68K(cmd) + " of no size at " + Hex68K(src - 1), src - 1);
        const uint32 item = sizeCode == 0 ? 4 : sizeCode == 1 ? 2 : 1;
        if (dest == 2) {
            if (!InArena(sys, src, 1))
                return refuse("the table ends in an offset", src);
            dst = memory + *From68K<const uint8>(src++);
        } else if (dest == 3) {
            if (!InArena(sys, src, 3))
                return refuse("the table ends in an offset", src);
            const uint8* p = From68K<const uint8>(src);
            dst = memory + ((uint32(p[0]) << 16) | (uint32(p[1]) << 8) | p[2]);
            src += 3;
        }
        if (item > 1)
            src = (src + 1) & ~1u;
        const uint32 dataBytes = dest == 1 ? item : item * count;
        if (!InArena(sys, src, dataBytes))
            return refuse("the table's data at " + Hex68K(src) + " is not in 68K memory", src);
        if (!Writable(dst, item * count))
            return refuse(std::to_string(item * count) + " bytes at " + Hex68K(dst) +
                              " are not memory 68K code may write", dst);
        if (dest == 1) {
            for (uint32 i = 0; i < count; ++i)
                std::memcpy(From68K(dst + i * item), From68K<const uint8>(src), item);
        } else {
            std::memmove(From68K(dst), From68K<const uint8>(src), item * count);
        }
        dst += item * count;
        src += dataBytes;
        src = (src + 1) & ~1u;
    }
}

uint32 Task68K::State::MakeLibrary(uint32 vectors, uint32 structure, uint32 init, uint32 dataSize, uint32 segList)
{
    if (!InArena(sys, vectors, 2)) {
        Refuse68KCall(sys, "MakeLibrary: vectors at " + Hex68K(vectors) + " are not in 68K memory", vectors);
        return 0;
    }
    if (dataSize < LIBRARY68_SIZE || dataSize > 0xFFFF) {
        Refuse68KCall(sys, "MakeLibrary: a base of " + std::to_string(dataSize) + " bytes, " +
                               (dataSize < LIBRARY68_SIZE ? "smaller than a Library" : "more than a base may have"),
                      vectors);
        return 0;
    }
    // The short form: the word -1, then word offsets from the table.
    const bool relative = ReadBE16(vectors) == 0xFFFF;
    const uint32 functions = relative ? vectors + 2 : vectors, dispBase = relative ? vectors : 0;
    uint32 n = 0;
    for (uint32 at = functions;; at += relative ? 2 : 4, ++n) {
        if (!InArena(sys, at, relative ? 2 : 4) || n > kMaxVectors) {
            Refuse68KCall(sys, "MakeLibrary: the vectors at " + Hex68K(vectors) + " have no end in 68K memory", at);
            return 0;
        }
        if (relative ? ReadBE16(at) == 0xFFFF : Read32(at) == 0xFFFFFFFF)
            break;
    }
    // The jump table ends a page and the base begins the next: the CPU runs
    // the table, the library's code writes its base.
    const uint32 negSize = (n * LIB_VECTSIZE + 3) & ~3u;
    auto* block = static_cast<uint8*>(host::AllocPaged(sys, negSize + dataSize, negSize, true));
    if (!block)
        return 0;
    const uint32 base = Addr68K(block) + negSize;
    if (MakeFunctions(base, functions, dispBase) != n * LIB_VECTSIZE) {
        sys.IExec()->FreeVec(block);
        return 0;
    }
    PutBE16(From68K(base + LIBRARY68_NEGSIZE), static_cast<uint16>(negSize));
    PutBE16(From68K(base + LIBRARY68_POSSIZE), static_cast<uint16>(dataSize));
    if (structure)
        InitStruct(structure, base, 0);
    if (!init)
        return base;
    bool ok = false;
    const uint32 made =
        RunNested(init, {{UC_M68K_REG_D0, base}, {UC_M68K_REG_A0, segList}, {UC_M68K_REG_A6, m.sysBase}}, &ok);
    return ok ? made : 0;
}

uint32 Task68K::State::InitResident(uint32 resident, uint32 segList)
{
    if (!InArena(sys, resident, RESIDENT68_SIZE) || ReadBE16(resident) != RTC68_MATCHWORD ||
        Read32(resident + RESIDENT68_MATCHTAG) != resident) {
        Refuse68KCall(sys, "InitResident: " + Hex68K(resident) + " is no resident tag", resident);
        return 0;
    }
    const uint8* tag = From68K<const uint8>(resident);
    const uint32 init = Read32(resident + RESIDENT68_INIT);
    bool ok = false;
    if (!(tag[RESIDENT68_FLAGS] & RTF68_AUTOINIT)) {
        if (!init)
            return 0;
        const uint32 d0 =
            RunNested(init, {{UC_M68K_REG_D0, 0}, {UC_M68K_REG_A0, segList}, {UC_M68K_REG_A6, m.sysBase}}, &ok);
        return ok ? d0 : 0;
    }
    if (!InArena(sys, init, 16)) {
        Refuse68KCall(sys, "InitResident: the auto-init table at " + Hex68K(init) + " is not in 68K memory", init);
        return 0;
    }
    const uint32 lib = MakeLibrary(Read32(init + AUTOINIT68_VECTORS), Read32(init + AUTOINIT68_STRUCTURE),
                                   Read32(init + AUTOINIT68_INITFUNC), Read32(init + AUTOINIT68_DATASIZE), segList);
    if (!lib || stopped)
        return 0;
    switch (tag[RESIDENT68_TYPE]) {
    case NT_LIBRARY:
        AddLibrary(lib);
        break;
    case NT_DEVICE:
    case NT_RESOURCE:
        if (Writable(lib, NODE68_SIZE))
            m.LinkSystemNode(tag[RESIDENT68_TYPE] == NT_DEVICE ? EXECBASE68_DEVICELIST : EXECBASE68_RESOURCELIST, lib,
                             true);
        break;
    default:
        break;
    }
    return lib;
}

// ---- the library list -------------------------------------------------------------------

void Task68K::State::SumLibrary(uint32 library)
{
    if (!KnownLibrary(library)) {
        Refuse68KCall(sys, "SumLibrary: " + Hex68K(library) + " is no library on LibList", library);
        return;
    }
    const uint8* lib = From68K<const uint8>(library);
    const uint32 negSize = ReadBE16(library + LIBRARY68_NEGSIZE) & ~3u;
    uint32 sum = 0;
    for (uint32 at = library - negSize; at < library; at += 4)
        sum += Read32(at);
    const uint8 flags = lib[LIBRARY68_FLAGS];
    if ((flags & LIBF68_SUMUSED) && !(flags & LIBF68_CHANGED) && sum != Read32(library + LIBRARY68_SUM)) {
        const char* name = NameAt(sys, Read32(library + NODE68_NAME));
        sys.misuses().Record(std::string("library checksum failure: the jump table of ") + (name ? name : "a library") +
                             " at " + Hex68K(library) + " was changed other than by SetFunction");
    }
    uint8 bytes[4];
    PutBE32(bytes, sum);
    WriteLibrary(library + LIBRARY68_SUM, bytes, 4);
    const uint8 cleared = static_cast<uint8>(flags & ~LIBF68_CHANGED);
    WriteLibrary(library + LIBRARY68_FLAGS, &cleared, 1);
}

void Task68K::State::AddLibrary(uint32 library)
{
    {
        host::Forbidden f(sys.priv().forbid);
        for (const auto& l : m.libs68K)
            if (l.base == library && l.listed) {
                sys.misuses().Record("AddLibrary of the library at " + Hex68K(library) + ", which is on LibList already");
                return;
            }
        std::erase_if(m.libs68K, [&](const auto& l) { return l.base == library; });
        m.libs68K.push_back({library, 0, true});
        uint8* lib = From68K(library);
        lib[NODE68_TYPE] = NT_LIBRARY;
        lib[LIBRARY68_FLAGS] |= LIBF68_CHANGED;
    }
    SumLibrary(library);
    m.LinkSystemNode(EXECBASE68_LIBLIST, library, true);
}

uint32 Task68K::State::RemLibrary(uint32 library)
{
    bool known68K = false;
    {
        host::Forbidden f(sys.priv().forbid);
        for (const auto& l : m.libs68K)
            known68K = known68K || l.base == library;
    }
    if (!known68K) {
        if (!KnownLibrary(library))
            Refuse68KCall(sys, "RemLibrary: " + Hex68K(library) + " is no library on LibList", library);
        return 0; // the host's libraries stay
    }
    uint32 unload = 0, seg = 0;
    {
        host::SystemWork work;
        host::Forbidden f(sys.priv().forbid);
        bool ok = false;
        seg = RunNested(library + static_cast<uint32>(kExpungeOffset), {{UC_M68K_REG_A6, library}}, &ok);
        if (ok && seg)
            unload = seg;
    }
    if (unload)
        m.UnloadLibrary(library, static_cast<uint32>(unload));
    return seg;
}

uint32 Task68K::State::SetFunction(uint32 library, int32 offset, uint32 function)
{
    if (!KnownLibrary(library)) {
        Refuse68KCall(sys, "SetFunction: " + Hex68K(library) + " is no library on LibList", library);
        return 0;
    }
    const uint32 negSize = ReadBE16(library + LIBRARY68_NEGSIZE);
    if (offset >= 0 || -offset % LIB_VECTSIZE != 0 || static_cast<uint32>(-offset) > negSize) {
        Refuse68KCall(sys, "SetFunction: " + std::to_string(offset) + " is no entry of the library at " +
                               Hex68K(library) + " (its jump table has " + std::to_string(negSize / LIB_VECTSIZE) +
                               ")", library);
        return 0;
    }
    const uint32 at = library + static_cast<uint32>(offset);
    host::Forbidden f(sys.priv().forbid);
    if (ReadBE16(at) != JMP_ABS_L) {
        Refuse68KCall(sys, "SetFunction: entry " + std::to_string(offset) + " of the library at " + Hex68K(library) +
                               " holds no JMP", at);
        return 0;
    }
    const uint32 old = Read32(at + 2);
    uint8 jmp[LIB_VECTSIZE];
    PutBE16(jmp, JMP_ABS_L);
    PutBE32(jmp + 2, function);
    const uint8 changed = static_cast<uint8>(From68K<const uint8>(library)[LIBRARY68_FLAGS] | LIBF68_CHANGED);
    WriteLibrary(library + LIBRARY68_FLAGS, &changed, 1);
    WriteLibrary(at, jmp, LIB_VECTSIZE);
    m.CodeChanged(at, at + LIB_VECTSIZE);
    SumLibrary(library);
    return old;
}

// ---- opening and closing -------------------------------------------------------------

uint32 Task68K::State::OpenLibrary68K(const char* name, uint32 version)
{
    const char* part = FilePart(name);
    auto find = [&] {
        for (const auto& l : m.libs68K)
            if (const char* n = l.listed ? NameAt(sys, Read32(l.base + NODE68_NAME)) : nullptr;
                n && host::SameName(n, part))
                return l.base;
        return uint32(0);
    };
    uint32 base;
    {
        host::Forbidden f(sys.priv().forbid);
        base = find();
    }
    if (!base) {
        LoadDiskLibrary(name);
        if (stopped)
            return 0;
        host::Forbidden f(sys.priv().forbid);
        base = find();
    }
    if (!base || ReadBE16(base + LIBRARY68_VERSION) < version)
        return 0;
    uint32 opened = 0;
    {
        host::SystemWork work; // what a library makes as it opens is its own
        host::Forbidden f(sys.priv().forbid);
        bool ok = false;
        opened = RunNested(base + static_cast<uint32>(kOpenOffset), {{UC_M68K_REG_D0, version}, {UC_M68K_REG_A6, base}},
                           &ok);
        if (!ok)
            return 0;
    }
    if (opened) {
        opened68K.push_back(opened);
        sys.counts().Add(host::Res::Libraries, 1);
    }
    return opened;
}

bool Task68K::State::CloseLibrary68K(uint32 base)
{
    auto it = std::find(opened68K.rbegin(), opened68K.rend(), base);
    if (base == 0 || it == opened68K.rend())
        return false;
    opened68K.erase(std::next(it).base());
    sys.counts().Add(host::Res::Libraries, -1);
    uint32 seg = 0;
    {
        host::SystemWork work;
        host::Forbidden f(sys.priv().forbid);
        bool ok = false;
        seg = RunNested(base + static_cast<uint32>(kCloseOffset), {{UC_M68K_REG_A6, base}}, &ok);
        if (!ok)
            return true;
    }
    if (seg)
        m.UnloadLibrary(base, seg);
    return true;
}

/* Where the library's file lies in LIBS:, found as the platform's ramlib
 * finds it, then loaded and its resident tag started. What it adds to LibList
 * is then its file's. */
uint32 Task68K::State::LoadDiskLibrary(const char* name)
{
    std::string rel = name;
    if (auto colon = rel.find(':'); colon != std::string::npos)
        rel = rel.substr(colon + 1);
    if (rel.empty() || rel.find("..") != std::string::npos || rel.front() == '/')
        return 0;
    std::vector<std::filesystem::path> dirs;
    if (!sys.config().libsDir.empty())
        dirs.push_back(sys.config().libsDir);
    std::error_code ec;
    if (auto cwd = std::filesystem::current_path(ec); !ec)
        dirs.push_back(cwd / "libs");
    dirs.insert(dirs.end(), sys.config().moreLibsDirs.begin(), sys.config().moreLibsDirs.end());
    for (const auto& dir : dirs) {
        const std::filesystem::path file = dir / rel;
        if (!std::filesystem::is_regular_file(file, ec))
            continue;
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        host::HunkImage image;
        if (!in || !host::ReadHunks(bytes.data(), bytes.size(), &image).empty())
            continue; // a native library, or no library: the next directory may have one
        host::SystemWork work;
        const uint32 seg = host::LoadHunks(sys, image);
        if (!seg)
            return 0;
        // The resident tag: its match word, then its own address.
        uint32 tag = 0;
        for (uint32 s = seg; s && !tag; s = host::NextSegment(s)) {
            const uint32 begin = host::SegmentStart(s), end = begin + host::SegmentSize(s);
            for (uint32 at = begin; at + RESIDENT68_SIZE <= end; at += 2)
                if (ReadBE16(at) == RTC68_MATCHWORD && Read32(at + RESIDENT68_MATCHTAG) == at) {
                    tag = at;
                    break;
                }
        }
        uint32 lib = 0;
        if (tag && From68K<const uint8>(tag)[RESIDENT68_TYPE] == NT_LIBRARY)
            lib = InitResident(tag, seg);
        bool mine = false;
        {
            host::Forbidden f(sys.priv().forbid);
            for (auto& l : m.libs68K)
                if (l.base == lib && l.seg == 0) {
                    l.seg = seg;
                    mine = true;
                }
        }
        if (!mine) {
            if (!tag)
                sys.misuses().Record("LIBS:" + rel + " has no resident tag");
            host::UnLoadSeg68K(sys, seg);
            return 0;
        }
        return lib;
    }
    return 0;
}

void Machine::Impl::UnloadLibrary(uint32 base, uint32 seg)
{
    bool unload = false;
    {
        host::Forbidden f(sys.priv().forbid);
        for (auto it = libs68K.begin(); it != libs68K.end(); ++it)
            if (it->base == base) {
                unload = it->seg == seg;
                if (!unload)
                    sys.misuses().Record("the library at " + Hex68K(base) + " handed back " + Hex68K(seg * 4) +
                                         ", not the segment list it was loaded from");
                libs68K.erase(it);
                break;
            }
    }
    if (unload)
        host::UnLoadSeg68K(sys, seg);
}

// ---- the entries ---------------------------------------------------------------------

uint32 Exec68K::MakeLibrary(uint32 vectors, uint32 structure, uint32 init, uint32 dataSize, uint32 segList)
{
    return current ? current->MakeLibrary(vectors, structure, init, dataSize, segList) : 0;
}
uint32 Exec68K::MakeFunctions(uint32 target, uint32 functionArray, uint32 funcDispBase)
{
    return current ? current->MakeFunctions(target, functionArray, funcDispBase) : 0;
}
void Exec68K::InitStruct(uint32 initTable, uint32 memory, uint32 size)
{
    if (current)
        current->InitStruct(initTable, memory, size);
}
uint32 Exec68K::InitResident(uint32 resident, uint32 segList)
{
    return current ? current->InitResident(resident, segList) : 0;
}

/* No interrupts reach 68K code on the host; Disable keeps every other task
 * out as the platform's does (the system lock), counted in IDNestCnt. */
void Exec68K::Disable()
{
    if (!current)
        return;
    current->sys.priv().forbid.Lock();
    std::lock_guard<std::mutex> g(current->m.mu);
    ++current->idNestCnt;
    current->WriteOwnSysFields();
}
void Exec68K::Enable()
{
    if (!current)
        return;
    if (current->idNestCnt < 0 || !current->sys.priv().forbid.HeldByMe()) {
        current->sys.misuses().Record("Enable without a Disable");
        return;
    }
    {
        std::lock_guard<std::mutex> g(current->m.mu);
        --current->idNestCnt;
        current->WriteOwnSysFields();
    }
    current->sys.priv().forbid.Unlock();
}

/* A node on one of SysBase's lists (found by following its predecessors to
 * the list's header) is unlinked by the machine, where its neighbours may be
 * the host's records; any other where 68K code may write. A library 68K code
 * made that leaves LibList is no longer found by name. */
void Exec68K::Remove(uint32 node)
{
    if (!current)
        return;
    Task68K::State& s = *current;
    host::Forbidden f(s.sys.priv().forbid);
    auto onSystemList = [&] {
        static constexpr uint32 kLists[] = {EXECBASE68_MEMLIST,  EXECBASE68_RESOURCELIST, EXECBASE68_DEVICELIST,
                                            EXECBASE68_INTRLIST, EXECBASE68_LIBLIST,      EXECBASE68_PORTLIST,
                                            EXECBASE68_TASKREADY, EXECBASE68_TASKWAIT,    EXECBASE68_SEMAPHORELIST};
        uint32 at = node;
        for (int steps = 0; steps < 100000 && InArena(s.sys, at, NODE68_SIZE); ++steps) {
            const uint32 pred = Read32(at + NODE68_PRED);
            if (pred == 0) // a list's header: its tail-pred field is 0... or its own head
                break;
            for (uint32 l : kLists)
                if (pred == s.m.sysBase + l)
                    return true;
            at = pred;
        }
        return false;
    };
    if (onSystemList()) {
        s.m.UnlinkSystemNode(node);
    } else {
        Links68K links(s.sys, &s, "Remove");
        links.Remove(node);
        if (!links.ok())
            return;
    }
    // Off LibList: one made by a program is forgotten, one loaded from a file
    // waits for its file to be handed back.
    std::erase_if(s.m.libs68K, [&](const auto& l) { return l.base == node && l.seg == 0; });
    for (auto& l : s.m.libs68K)
        if (l.base == node)
            l.listed = false;
}

void Exec68K::AddLibrary(uint32 library)
{
    if (current)
        current->AddLibrary(library);
}
uint32 Exec68K::RemLibrary(uint32 library) { return current ? current->RemLibrary(library) : 0; }
uint32 Exec68K::OldOpenLibrary(uint32 name) { return OpenLibrary(name, 0); }
uint32 Exec68K::SetFunction(uint32 library, int32 funcOffset, uint32 newFunction)
{
    return current ? current->SetFunction(library, funcOffset, newFunction) : 0;
}
void Exec68K::SumLibrary(uint32 library)
{
    if (current)
        current->SumLibrary(library);
}

uint32 Exec68K::OpenResource(uint32 name)
{
    if (!current)
        return 0;
    Task68K::State& s = *current;
    host::Forbidden f(s.sys.priv().forbid);
    const uint32 list = s.m.sysBase + EXECBASE68_RESOURCELIST;
    for (uint32 n = Read32(list + LIST68_HEAD); Read32(n + NODE68_SUCC) != 0; n = Read32(n + NODE68_SUCC))
        if (const char* nn = NameAt(s.sys, Read32(n + NODE68_NAME)); nn && host::SameName(nn, From68K<const char>(name)))
            return n;
    return 0;
}

void Exec68K::CacheClearU()
{
    if (current)
        current->m.CodeChanged(0, 0, true);
}
void Exec68K::CacheClearE(uint32 address, uint32 length, uint32 /*caches*/)
{
    if (current && length)
        current->m.CodeChanged(address, std::min<uint64>(uint64(address) + length, uint64(1) << 32));
}

} // namespace emul
