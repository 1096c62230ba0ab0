#ifndef EXEC_LIBRARIES_H
#define EXEC_LIBRARIES_H
/* A library's base header and its flags. */
#include <exec/nodes.h>

/* The header at the start of every library base. */
struct Library {
    struct Node lib_Node; /* ln_Name: the library's name */
    uint8 lib_Flags;      /* LIBF_* */
    uint8 lib_ABIVersion;
    uint16 lib_NegSize;   /* bytes before the base: the 68K jump table */
    uint16 lib_PosSize;   /* bytes of the base itself, header included */
    uint16 lib_Version;
    uint16 lib_Revision;
    APTR lib_IdString;
    uint32 lib_Sum;
    uint16 lib_OpenCnt;
};

#define LIBF_SUMMING (1 << 0)
#define LIBF_CHANGED (1 << 1)
#define LIBF_SUMUSED (1 << 2)
#define LIBF_DELEXP (1 << 3) /* expunge at the last close */

struct Interface;
struct LibraryManagerInterface;

/*
 * The record that the library manager keeps directly after the positive part of
 * every base it creates (at base + lib_PosSize). A 68K entry, which only has the
 * base in A6, finds the native interfaces here.
 */
struct ExtendedLibrary {
    struct LibraryManagerInterface* ILibrary; /* the "__library" interface */
    struct Interface* MainIFace;              /* the "main" interface, or NULL */
    struct Interface* FirstIFace;             /* all interfaces, by Data.Next */
    APTR Vectors68K;                          /* the 68K entry table, or NULL */
    uint32 Num68K;                            /* entries in the 68K jump table */
};

/* The ExtendedLibrary of a base created by the library manager. */
inline struct ExtendedLibrary* LibExtension(struct Library* lib)
{
    return reinterpret_cast<struct ExtendedLibrary*>(reinterpret_cast<uint8*>(lib) + lib->lib_PosSize);
}

#endif
