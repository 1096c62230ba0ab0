#ifndef EXEC_INTERFACES_H
#define EXEC_INTERFACES_H
/*
 * Interfaces.
 *
 * An interface is a small record (InterfaceData) followed by a table of function
 * pointers, one per slot. Slots 0-3 of every interface are Obtain, Release,
 * Expunge and Clone; the interface's own functions follow. Every function receives
 * the interface it was called through as its first argument, and finds its library
 * through Data.LibBase.
 *
 * The library manager builds an interface from a vector table: the slot functions
 * in order, NULL for an absent slot, ending with (APTR)-1.
 *
 * An interface type is declared from one list of its functions,
 *
 *     #define MY_FUNCS(F) F(int32, Frob, (int32 a, APTR b), (a, b)) ...
 *     DECLARE_INTERFACE(MyIFace, MY_FUNCS)
 *
 * which gives a struct whose layout is exactly InterfaceData plus the slots, and
 * member functions that pass the interface on, so that callers write
 * IMy->Frob(1, p). The same list yields the implementer's vector table
 * (INTERFACE_VECTORS), checked against the declared signatures.
 */
#include <exec/libraries.h>

#include <type_traits>

struct Interface;

struct InterfaceData {
    struct Library* LibBase; /* the library this interface belongs to */
    uint32 RefCount;         /* changed only by Obtain and Release */
    uint32 Version;
    uint32 Flags;
    CONST_STRPTR Name;       /* "main", "__library", ... */
    struct Interface* Next;  /* next interface of the same library */
    uint32 NumSlots;         /* slots that follow this record */
};

#define IFLF_NONE 0

#define QV_SELF_PARAMS(...) (Self * __VA_OPT__(, ) __VA_ARGS__)
#define QV_SELF_ARGS(...) (this __VA_OPT__(, ) __VA_ARGS__)
#define QV_IFACE_SLOT(R, N, P, A) R(*N##_) QV_SELF_PARAMS P;
#define QV_IFACE_CALL(R, N, P, A) \
    inline R N P { return N##_ QV_SELF_ARGS A; }

/* Slots 0-3, the same in every interface; they take the plain Interface. */
#define QV_STANDARD_SLOTS                      \
    uint32 (*Obtain_)(struct Interface*);      \
    uint32 (*Release_)(struct Interface*);     \
    void (*Expunge_)(struct Interface*);       \
    struct Interface* (*Clone_)(struct Interface*);

#define QV_STANDARD_CALLS                                                              \
    inline struct Interface* AsInterface() { return reinterpret_cast<struct Interface*>(this); } \
    inline uint32 Obtain() { return Obtain_(AsInterface()); }                         \
    inline uint32 Release() { return Release_(AsInterface()); }

#define QV_STANDARD_SLOT_COUNT 4

#define DECLARE_INTERFACE(Name, LIST) DECLARE_INTERFACE_EXTRA(Name, LIST, )

/* The same, with further (non-slot) members such as tag-list conveniences. */
#define DECLARE_INTERFACE_EXTRA(Name, LIST, ...) \
    struct Name {                                \
        using Self = Name;                       \
        struct InterfaceData Data;               \
        QV_STANDARD_SLOTS                        \
        LIST(QV_IFACE_SLOT)                      \
        QV_STANDARD_CALLS                        \
        LIST(QV_IFACE_CALL)                      \
        __VA_ARGS__                              \
    };

/*
 * Tag lists and method messages written in place: the words of a call such as
 * NewObject(cls, NULL, WA_Title, "x", TAG_END) become one array of
 * pointer-sized words, which is a tag list (or a method message) as the A-form
 * of the function takes it.
 */
namespace qv_tags {
template <class T> constexpr std::uintptr_t Word(T v)
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return reinterpret_cast<std::uintptr_t>(v);
    else
        return static_cast<std::uintptr_t>(v);
}
} // namespace qv_tags
#define QV_TAG_WORDS(args) std::uintptr_t qv_words[] = {qv_tags::Word(args)..., 0, 0}

/* The plain interface: the data and the standard slots only. */
struct Interface {
    struct InterfaceData Data;
    QV_STANDARD_SLOTS
    QV_STANDARD_CALLS
};

/*
 * The implementer's vector table for a declared interface: where Self names the
 * interface type and Impl a type whose static member functions have the slot
 * names (as in the initializer of Impl's own static member), gives the entries of
 * slots 4 onwards, each checked against its declared signature. The caller adds
 * the standard slots before and VECTOR_END after.
 */
#define QV_VECTOR_ENTRY(R, N, P, A) reinterpret_cast<APTR>(static_cast<R(*) QV_SELF_PARAMS P>(&Impl::N)),
#define INTERFACE_VECTORS(LIST) LIST(QV_VECTOR_ENTRY)

/* Declarations of the implementer's static slot functions, inside Impl. */
#define QV_IMPL_DECL(R, N, P, A) static R N QV_SELF_PARAMS P;
#define INTERFACE_IMPL(LIST) LIST(QV_IMPL_DECL)

#define VECTOR_END (reinterpret_cast<APTR>(static_cast<std::intptr_t>(-1)))

/* The library manager interface, "__library", through which the system opens,
 * closes and expunges a library. Its slot 6 is the library's Expunge; slot 2 is
 * the (absent) expunge of the interface itself. */
#define LIBRARY_MANAGER_FUNCS(F)                                              \
    F(struct Library*, Open, (uint32 version), (version))                    \
    F(APTR, Close, (), ())                                                    \
    F(APTR, LibExpunge, (), ())                                              \
    F(struct Interface*, GetInterface, (CONST_STRPTR name, uint32 version, struct TagItem* tags), (name, version, tags))

struct TagItem;
DECLARE_INTERFACE(LibraryManagerInterface, LIBRARY_MANAGER_FUNCS)

#endif
