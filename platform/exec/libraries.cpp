/*
 * The library manager: libraries by name and version, interfaces, and creating a
 * library from its creation tags (the auto-init of a resident).
 *
 * Layout of a created library, one arena block:
 *
 *     [ 68K jump table: JMP abs.l per entry, entry k at base - 6k ]  lib_NegSize
 *     [ the base: struct Library and the library's own fields     ]  lib_PosSize
 *     [ struct ExtendedLibrary                                     ]
 *
 * lib_NegSize is the jump table rounded up to 8 bytes, lib_PosSize the data size
 * rounded up to 8, so the base and the extension stay aligned for the host.
 * Interfaces are arena blocks of their own: InterfaceData and the slots.
 *
 * A library with 68K entries has a 68K view too, another block of the protected
 * zone: what 68K code holds as its base, laid out as the platform's
 * (execbase68k.h), with a jump table of its own leading to the same stubs:
 *
 *     [ 68K jump table, entry k at view - 6k ] [ 68K Library ] [ name ] [ id ]
 *
 * Its version, revision, open count and flags are the base's, written there
 * as they change (SyncView68K); once the library is on the system's list, its
 * view is on the 68K LibList (SystemPrivate::list68K).
 *
 * The system lock is held across a library's Open, Close and Expunge, as on the
 * target; a library that waits for a semaphore there gives it up meanwhile.
 */
#include "ExecImpl.h"

#include <m68k/execbase68k.h>

#include <array>
#include <cstring>
#include <utility>

namespace host {

namespace {

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

std::size_t CountVectors(const APTR* v)
{
    std::size_t n = 0;
    while (v[n] != VECTOR_END)
        ++n;
    return n;
}

CONST_STRPTR FileName(CONST_STRPTR name)
{
    CONST_STRPTR part = name;
    for (CONST_STRPTR p = name; *p; ++p)
        if (*p == '/' || *p == ':')
            part = p + 1;
    return part;
}

/*
 * The call boundary of a library loaded from LIBS:. Each slot of its
 * interfaces calls a checking entry of the host's, which calls the library's
 * function and looks, when it returns, whether the caller's task holds more
 * semaphores than it did before: a library that returns holding one it took
 * on the way in (a Release forgotten on one path) leaves its next caller, or
 * the other client, waiting for ever. On the target this shows only as a hang
 * much later; the host records it as a misuse at once.
 *
 * The library's functions are in the interface block behind the slots, and
 * the system behind them:
 *
 *     [ InterfaceData ][ slots: checking entries ][ the library's functions ][ System* ]
 *
 * A checking entry passes eight words on and gives one back: every slot of
 * such a library takes the interface and at most seven integer or pointer
 * arguments and gives at most a word, in registers (as the library's vector
 * tables have it); a slot taking more, floating point or a structure by value
 * would need an entry of its own. The cost while nothing is held is a
 * thread-local look-up and two relaxed loads.
 */
using Word = std::uintptr_t;
using AnySlot = Word (*)(void*, Word, Word, Word, Word, Word, Word, Word);
constexpr std::size_t kCheckedSlots = 64;

#if defined(__clang__)
#define QV_ANY_SIGNATURE __attribute__((no_sanitize("function")))
#else
#define QV_ANY_SIGNATURE
#endif

APTR* SlotsOf(struct Interface* iface)
{
    return reinterpret_cast<APTR*>(reinterpret_cast<uint8*>(iface) + sizeof(struct InterfaceData));
}

long HeldBy(HostTask* t) { return t && t->ledger ? t->ledger->semaphores.load(std::memory_order_relaxed) : 0; }

void ReturnedHolding(System& sys, struct Interface* iface, std::size_t slot)
{
    const char* lib = iface->Data.LibBase->lib_Node.ln_Name;
    sys.misuses().Record(std::string(lib ? lib : "a library") + " returned from slot " + std::to_string(slot) +
                         " of its \"" + iface->Data.Name + "\" interface holding a semaphore it took");
}

template <std::size_t K>
QV_ANY_SIGNATURE Word CheckedSlot(void* self, Word a, Word b, Word c, Word d, Word e, Word f, Word g)
{
    auto* iface = static_cast<struct Interface*>(self);
    APTR* real = SlotsOf(iface) + iface->Data.NumSlots;
    System& sys = **reinterpret_cast<System**>(real + iface->Data.NumSlots);
    HostTask* caller = BoundTask(sys);
    long before = HeldBy(caller);
    Word result = reinterpret_cast<AnySlot>(real[K])(self, a, b, c, d, e, f, g);
    if (caller ? HeldBy(caller) > before : HeldBy(BoundTask(sys)) > 0)
        ReturnedHolding(sys, iface, K);
    return result;
}

template <std::size_t... K> constexpr std::array<APTR, sizeof...(K)> CheckedSlots(std::index_sequence<K...>)
{
    return {reinterpret_cast<APTR>(&CheckedSlot<K>)...};
}

const std::array<APTR, kCheckedSlots>& CheckingEntries()
{
    static const auto entries = CheckedSlots(std::make_index_sequence<kCheckedSlots>());
    return entries;
}

/* checked: the library comes from LIBS: and its slots are to be watched. */
struct Interface* MakeInterface(System& sys, struct Library* base, const struct TagItem* decl, bool checked)
{
    auto name = reinterpret_cast<CONST_STRPTR>(TagValue(decl, MIT_Name, 0));
    auto vectors = reinterpret_cast<const APTR*>(TagValue(decl, MIT_VectorTable, 0));
    if (!name || !vectors)
        return nullptr;
    std::size_t slots = CountVectors(vectors);
    checked = checked && slots <= kCheckedSlots && sys.checks();
    std::size_t size = sizeof(struct InterfaceData) + slots * sizeof(APTR);
    if (checked)
        size += slots * sizeof(APTR) + sizeof(System*);
    auto* mem = static_cast<uint8*>(SysAlloc(sys, size, true, Arena::Zone::Protected));
    if (!mem)
        return nullptr;
    auto* iface = reinterpret_cast<struct Interface*>(mem);
    iface->Data.LibBase = base;
    iface->Data.Version = static_cast<uint32>(TagValue(decl, MIT_Version, 1));
    iface->Data.Flags = static_cast<uint32>(TagValue(decl, MIT_Flags, 0));
    iface->Data.Name = name;
    iface->Data.NumSlots = static_cast<uint32>(slots);
    std::memcpy(mem + sizeof(struct InterfaceData), vectors, slots * sizeof(APTR));
    if (checked) {
        APTR* entries = SlotsOf(iface);
        APTR* real = entries + slots;
        std::memcpy(real, vectors, slots * sizeof(APTR));
        for (std::size_t k = 0; k < slots; ++k)
            if (real[k])
                entries[k] = CheckingEntries()[k]; // an absent slot stays absent
        System* self = &sys;
        std::memcpy(real + slots, &self, sizeof self);
    }
    return iface;
}

/* Whose open or close it is: the calling task's, unless the call comes from a
 * loaded library's own code (see InLibraryCode). */
TaskLedger* CallerLedger(System& sys, const void* returnAddress)
{
    TaskLedger* l = LedgerOfCaller(sys);
    return l && !InLibraryCode(sys, returnAddress) ? l : nullptr;
}

} // namespace

namespace {

/* The 68K view of base (above), its stubs called with it in A6. */
bool MakeView68K(System& sys, struct Library* base, std::size_t n68)
{
    const char* name = base->lib_Node.ln_Name ? base->lib_Node.ln_Name : "";
    const char* id = base->lib_IdString ? static_cast<const char*>(base->lib_IdString) : "";
    const std::size_t neg = (n68 * LIB_VECTSIZE + 3) & ~std::size_t{3}, pos = (LIBRARY68_SIZE + 3) & ~3;
    const std::size_t nameLen = std::strlen(name) + 1, idLen = std::strlen(id) + 1;
    auto* mem = static_cast<uint8*>(SysAlloc(sys, neg + pos + nameLen + idLen, true, Arena::Zone::Protected));
    if (!mem)
        return false;
    uint8* view = mem + neg;
    std::memcpy(view - n68 * LIB_VECTSIZE, reinterpret_cast<uint8*>(base) - n68 * LIB_VECTSIZE, n68 * LIB_VECTSIZE);
    std::memcpy(view + pos, name, nameLen);
    std::memcpy(view + pos + nameLen, id, idLen);
    view[NODE68_TYPE] = base->lib_Node.ln_Type;
    view[NODE68_PRI] = static_cast<uint8>(base->lib_Node.ln_Pri);
    PutBE32(view + NODE68_NAME, Addr68K(view + pos));
    PutBE16(view + LIBRARY68_NEGSIZE, static_cast<uint16>(n68 * LIB_VECTSIZE));
    PutBE16(view + LIBRARY68_POSSIZE, LIBRARY68_SIZE);
    PutBE32(view + LIBRARY68_IDSTRING, Addr68K(view + pos + nameLen));
    Forbidden f(sys.priv().forbid);
    sys.priv().libs[base].viewMemory = mem;
    SetView68K(sys, base, Addr68K(view));
    return true;
}

} // namespace

void SyncView68K(System& sys, struct Library* lib)
{
    Forbidden f(sys.priv().forbid);
    auto it = sys.priv().libs.find(lib);
    if (it == sys.priv().libs.end() || !it->second.viewMemory)
        return;
    uint8* view = From68K(it->second.view68K);
    view[LIBRARY68_FLAGS] = lib->lib_Flags;
    PutBE16(view + LIBRARY68_VERSION, lib->lib_Version);
    PutBE16(view + LIBRARY68_REVISION, lib->lib_Revision);
    PutBE16(view + LIBRARY68_OPENCNT, lib->lib_OpenCnt);
}

struct Library* CreateLibraryFrom(System& sys, struct TagItem* tags, const struct Resident* resident, BPTR seg)
{
    std::size_t dataSize = TagValue(tags, CLT_DataSize, 0);
    if (dataSize < sizeof(struct Library) || dataSize > 0xFFF0)
        return nullptr;
    auto vec68 = reinterpret_cast<const APTR*>(TagValue(tags, CLT_Vector68K, 0));
    std::size_t n68 = vec68 ? CountVectors(vec68) : 0;
    auto pointers68 = reinterpret_cast<const EntryPointers*>(TagValue(tags, CLT_Pointers68K, 0));
    std::size_t neg = Align8(n68 * LIB_VECTSIZE), pos = Align8(dataSize);
    if (neg > 0xFFF0 || pos > 0xFFF0)
        return nullptr;
    auto* mem = static_cast<uint8*>(SysAlloc(sys, neg + pos + sizeof(struct ExtendedLibrary), true, Arena::Zone::Protected));
    if (!mem)
        return nullptr;
    auto* base = reinterpret_cast<struct Library*>(mem + neg);
    base->lib_NegSize = static_cast<uint16>(neg);
    base->lib_PosSize = static_cast<uint16>(pos);
    base->lib_Node.ln_Type = NT_LIBRARY;
    if (resident) {
        base->lib_Node.ln_Name = const_cast<STRPTR>(resident->rt_Name);
        base->lib_Node.ln_Type = resident->rt_Type;
        base->lib_Node.ln_Pri = resident->rt_Pri;
        base->lib_Version = resident->rt_Version;
        base->lib_IdString = const_cast<STRPTR>(resident->rt_IdString);
    }
    LibRecord rec;
    rec.memory = mem;
    rec.seg = seg;
    rec.view68K = Addr68K(base);
    {
        Forbidden f(sys.priv().forbid);
        sys.priv().libs.emplace(base, rec);
    }
    struct ExtendedLibrary* ext = LibExtension(base);
    bool ok = true;

    // Interfaces, in declaration order on the extension's list.
    auto decls = reinterpret_cast<const struct TagItem* const*>(TagValue(tags, CLT_Interfaces, 0));
    struct Interface** link = &ext->FirstIFace;
    for (std::size_t i = 0; ok && decls && decls[i]; ++i) {
        struct Interface* iface = MakeInterface(sys, base, decls[i], seg != 0);
        if (!iface) {
            ok = false;
            break;
        }
        *link = iface;
        link = &iface->Data.Next;
        if (std::strcmp(iface->Data.Name, "main") == 0)
            ext->MainIFace = iface;
        else if (std::strcmp(iface->Data.Name, "__library") == 0)
            ext->ILibrary = reinterpret_cast<struct LibraryManagerInterface*>(iface);
    }

    // 68K jump table: a JMP to a stub of its own for each trap record.
    if (ok && n68) {
        auto* stubs = static_cast<uint8*>(SysAlloc(sys, n68 * 4, true, Arena::Zone::Protected));
        if (!stubs)
            ok = false;
        for (std::size_t k = 1; ok && k <= n68; ++k) {
            uint8* stub = stubs + (k - 1) * 4;
            PutBE16(stub, OPCODE_RTS);
            PutBE16(stub + 2, OPCODE_RTS);
            auto addr = Addr68K(stub);
            uint8* jmp = reinterpret_cast<uint8*>(base) - k * LIB_VECTSIZE;
            PutBE16(jmp, JMP_ABS_L);
            PutBE32(jmp + 2, addr);
            StubRecord r;
            r.stub = addr;
            r.trap = static_cast<const struct EmuTrap*>(vec68[k - 1]);
            r.base = base;
            r.a6 = Addr68K(base);
            r.entry = static_cast<int>(k);
            r.pointers = PointersOf(pointers68, r.entry);
            r.seg = seg;
            Forbidden f(sys.priv().forbid);
            sys.priv().stubs->Add(r);
            sys.priv().libs[base].stubs.push_back(addr);
        }
        ext->Vectors68K = const_cast<APTR>(static_cast<CONST_APTR>(vec68));
        ext->Num68K = static_cast<uint32>(n68);
        ok = ok && MakeView68K(sys, base, n68);
    }
    if (!ok) {
        FreeLibraryMemory(sys, base);
        return nullptr;
    }

    auto init = reinterpret_cast<LibInitFunc>(TagValue(tags, CLT_InitFunc, 0));
    if (init) {
        struct Library* result = init(base, seg, sys.IExec());
        if (!result) {
            FreeLibraryMemory(sys, base);
            return nullptr;
        }
        base = result;
    }
    SyncView68K(sys, base);
    return base;
}

void SetView68K(System& sys, struct Library* lib, uint32 a6)
{
    Forbidden f(sys.priv().forbid);
    auto it = sys.priv().libs.find(lib);
    if (it == sys.priv().libs.end())
        return;
    it->second.view68K = a6;
    sys.priv().stubs->SetA6(lib, a6);
}

void FreeLibraryMemory(System& sys, struct Library* lib)
{
    LibRecord rec;
    {
        Forbidden f(sys.priv().forbid);
        auto it = sys.priv().libs.find(lib);
        if (it == sys.priv().libs.end())
            return;
        rec = it->second;
        if (rec.viewMemory && sys.priv().list68K)
            sys.priv().list68K(rec.view68K, false);
        sys.priv().libs.erase(it);
        for (uint32 a : rec.stubs)
            sys.priv().stubs->Remove(a);
    }
    if (!rec.stubs.empty())
        SysFree(sys, From68K<void>(rec.stubs.front()));
    if (rec.viewMemory)
        SysFree(sys, rec.viewMemory);
    for (struct Interface* i = LibExtension(lib)->FirstIFace; i;) {
        struct Interface* next = i->Data.Next;
        SysFree(sys, i);
        i = next;
    }
    SysFree(sys, rec.memory);
}

struct Library* ExecImpl::CreateLibrary(ExecIFace* self, struct TagItem* tags)
{
    if (!tags)
        return nullptr;
    return CreateLibraryFrom(SysOf(self), tags, nullptr, static_cast<BPTR>(TagValue(tags, CLT_Seglist, 0)));
}

void ExecImpl::DeleteLibrary(ExecIFace* self, struct Library* library)
{
    if (library)
        FreeLibraryMemory(SysOf(self), library);
}

void ExecImpl::AddLibrary(ExecIFace* self, struct Library* library)
{
    System& sys = SysOf(self);
    Forbidden f(sys.priv().forbid);
    if (!library || !sys.priv().libs.count(library) || library->lib_Node.ln_Succ)
        return;
    AddTail(self, &sys.priv().libList, &library->lib_Node);
    if (const LibRecord& rec = sys.priv().libs[library]; rec.viewMemory && sys.priv().list68K)
        sys.priv().list68K(rec.view68K, true);
}

APTR ExecImpl::InitResident(ExecIFace* self, struct Resident* resident, BPTR segList)
{
    if (!resident || resident->rt_MatchWord != RTC_MATCHWORD || resident->rt_MatchTag != resident)
        return nullptr;
    if (!(resident->rt_Flags & RTF_AUTOINIT))
        return nullptr; // only auto-init residents are supported
    struct Library* lib = CreateLibraryFrom(SysOf(self), static_cast<struct TagItem*>(resident->rt_Init), resident, segList);
    if (lib && resident->rt_Type == NT_LIBRARY)
        AddLibrary(self, lib);
    return lib;
}

namespace {

/* A library of the system by name, loading it from LIBS: when it is not yet
 * there. Called with the system lock held. */
struct Library* FindOrLoad(System& sys, CONST_STRPTR name)
{
    ExecIFace* exec = sys.IExec();
    CONST_STRPTR part = FileName(name);
    if (auto* lib = reinterpret_cast<struct Library*>(ExecImpl::FindName(exec, &sys.priv().libList, part)))
        return lib;
    // LIBS:, where a name may carry a drawer ("gadgets/layout.gadget"): each
    // of its directories in order.
    std::filesystem::path rel;
    std::string given = name;
    if (auto colon = given.find(':'); colon != std::string::npos)
        given = given.substr(colon + 1);
    for (std::size_t a = 0, b; a <= given.size(); a = b + 1) {
        b = given.find('/', a);
        if (b == std::string::npos)
            b = given.size();
        std::string comp = given.substr(a, b - a);
        if (comp.empty() || comp == "." || comp == "..")
            return nullptr;
        rel /= comp;
    }
    std::filesystem::path file;
    std::error_code ec;
    std::vector<std::filesystem::path> dirs{sys.config().libsDir};
    dirs.insert(dirs.end(), sys.config().moreLibsDirs.begin(), sys.config().moreLibsDirs.end());
    for (const auto& dir : dirs)
        if (!dir.empty() && std::filesystem::is_regular_file(dir / rel, ec)) {
            file = dir / rel;
            break;
        }
    if (file.empty())
        return nullptr;
    BPTR seg = LoadSeg(sys, file);
    if (!seg)
        return nullptr;
    const struct Resident* res = FindResident(seg);
    struct Library* lib = nullptr;
    if (res && res->rt_Type == NT_LIBRARY && std::strcmp(res->rt_Name, part) == 0)
        lib = static_cast<struct Library*>(ExecImpl::InitResident(exec, const_cast<struct Resident*>(res), seg));
    if (!lib)
        UnLoadSeg(sys, seg);
    return lib;
}

} // namespace

struct Library* ExecImpl::OpenLibrary(ExecIFace* self, CONST_STRPTR name, uint32 version)
{
    System& sys = SysOf(self);
    if (!name || sys.faults().Hit("OpenLibrary", FileName(name)) || sys.faults().LibraryMissing(FileName(name)))
        return nullptr;
    TaskLedger* opener = CallerLedger(sys, __builtin_return_address(0));
    struct Library* result = nullptr;
    {
        SystemWork work; // what a library makes as it opens is its own
        Forbidden f(sys.priv().forbid);
        struct Library* lib = FindOrLoad(sys, name);
        if (!lib || sys.faults().LibraryVersion(FileName(name), lib->lib_Version) < version)
            return nullptr;
        struct LibraryManagerInterface* mgr = LibExtension(lib)->ILibrary;
        if (!mgr || !mgr->Open_)
            return nullptr;
        result = mgr->Open(version);
        SyncView68K(sys, lib);
    }
    if (result) {
        LedgerCount(opener, &TaskLedger::libraries, FileName(name), 1);
        sys.counts().Add(Res::Libraries, 1);
        sys.TraceEvent("OpenLibrary", FileName(name));
    }
    return result;
}

namespace {
/* Calls Close or Expunge of a library's manager as the system does, under
 * Forbid, and unloads the file it hands back. False for an unknown library. */
template <class Call> bool ManagerCall(System& sys, struct Library* library, Call call)
{
    BPTR seg = 0;
    {
        SystemWork work;
        Forbidden f(sys.priv().forbid);
        if (!library || !sys.priv().libs.count(library))
            return false;
        if (struct LibraryManagerInterface* mgr = LibExtension(library)->ILibrary)
            seg = reinterpret_cast<BPTR>(call(mgr));
        SyncView68K(sys, library); // unless it has gone
    }
    if (seg)
        UnLoadSeg(sys, seg);
    return true;
}
} // namespace

void ExecImpl::CloseLibrary(ExecIFace* self, struct Library* library)
{
    System& sys = SysOf(self);
    TaskLedger* closer = CallerLedger(sys, __builtin_return_address(0));
    std::string name; // taken while the library is surely there
    bool known = ManagerCall(sys, library, [&](struct LibraryManagerInterface* mgr) -> APTR {
        name = library->lib_Node.ln_Name ? library->lib_Node.ln_Name : "";
        sys.TraceEvent("CloseLibrary", name);
        return mgr->Close_ ? mgr->Close() : nullptr;
    });
    if (known) {
        LedgerCount(closer, &TaskLedger::libraries, name, -1);
        sys.counts().Add(Res::Libraries, -1);
    }
}

void ExecImpl::RemLibrary(ExecIFace* self, struct Library* library)
{
    ManagerCall(SysOf(self), library, [](struct LibraryManagerInterface* mgr) -> APTR {
        return mgr->LibExpunge_ ? mgr->LibExpunge() : nullptr;
    });
}

struct Interface* ExecImpl::GetInterface(ExecIFace* self, struct Library* library, CONST_STRPTR name, uint32 version,
                                         struct TagItem*)
{
    System& sys = SysOf(self);
    if (!library || !name)
        return nullptr;
    struct Interface* found = nullptr;
    {
        Forbidden f(sys.priv().forbid);
        if (!sys.priv().libs.count(library))
            return nullptr;
        for (struct Interface* i = LibExtension(library)->FirstIFace; i; i = i->Data.Next)
            if (SameName(i->Data.Name, name) && i->Data.Version >= version) {
                found = i;
                break;
            }
    }
    const char* libName = library->lib_Node.ln_Name ? library->lib_Node.ln_Name : "";
    if (!found || sys.faults().Hit("GetInterface", libName))
        return nullptr;
    if (found->Obtain_)
        found->Obtain();
    LedgerCount(CallerLedger(sys, __builtin_return_address(0)), &TaskLedger::interfaces, libName, 1);
    sys.counts().Add(Res::Interfaces, 1);
    sys.TraceEvent("GetInterface", libName);
    return found;
}

void ExecImpl::DropInterface(ExecIFace* self, struct Interface* iface)
{
    System& sys = SysOf(self);
    if (!iface)
        return;
    struct Library* lib = iface->Data.LibBase;
    const char* libName = lib && lib->lib_Node.ln_Name ? lib->lib_Node.ln_Name : "";
    LedgerCount(CallerLedger(sys, __builtin_return_address(0)), &TaskLedger::interfaces, libName, -1);
    sys.TraceEvent("DropInterface", libName);
    if (iface->Release_)
        iface->Release();
    sys.counts().Add(Res::Interfaces, -1);
}

} // namespace host
