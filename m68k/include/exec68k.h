#ifndef EXEC68K_H
#define EXEC68K_H
/*
 * exec.library for 68K programs: its base is the long word at address 4, and
 * its entries are called with the arguments in registers and the base in A6.
 * D0, D1, A0 and A1 are the scratch registers of every call.
 */
#include "lib68k.h"

struct Library68; /* a library base: only ever handed back in A6 */

/* The break signals: Ctrl-C is the request to stop. */
#define SIGBREAKF_CTRL_C (1UL << 12)
#define SIGBREAKF_CTRL_D (1UL << 13)
#define SIGBREAKF_CTRL_E (1UL << 14)
#define SIGBREAKF_CTRL_F (1UL << 15)

struct Node68 {
    struct Node68* ln_Succ;
    struct Node68* ln_Pred;
    unsigned char ln_Type;
    signed char ln_Pri;
    char* ln_Name;
};

/* The start of a task as 68K code sees it (gcc aligns longs to 2 here, as the
 * layout wants). The signal words are those of the moment of FindTask. */
struct Task68 {
    struct Node68 tc_Node;
    unsigned char tc_Flags;
    unsigned char tc_State;
    signed char tc_IDNestCnt;
    signed char tc_TDNestCnt;
    ULONG tc_SigAlloc;
    ULONG tc_SigWait;
    ULONG tc_SigRecvd;
};

extern struct Library68* SysBase;

static inline struct Task68* FindTask(const char* name)
{
    register ULONG d0 __asm__("d0");
    register const char* a1 __asm__("a1") = name;
    register struct Library68* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -294(%%a6)" : "=r"(d0), "+r"(a1) : "r"(a6) : "d1", "a0", "cc", "memory");
    return (struct Task68*)d0;
}

static inline ULONG SetSignal(ULONG newSignals, ULONG mask)
{
    register ULONG d0 __asm__("d0") = newSignals;
    register ULONG d1 __asm__("d1") = mask;
    register struct Library68* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -306(%%a6)" : "+r"(d0), "+r"(d1) : "r"(a6) : "a0", "a1", "cc", "memory");
    return d0;
}

static inline ULONG Wait(ULONG signals)
{
    register ULONG d0 __asm__("d0") = signals;
    register struct Library68* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -318(%%a6)" : "+r"(d0) : "r"(a6) : "d1", "a0", "a1", "cc", "memory");
    return d0;
}

static inline void CloseLibrary(struct Library68* library)
{
    register struct Library68* a1 __asm__("a1") = library;
    register struct Library68* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -414(%%a6)" : "+r"(a1) : "r"(a6) : "d0", "d1", "a0", "cc", "memory");
}

/* Every library's jump table begins with its own Open (-6) and Close (-12),
 * which OpenLibrary and CloseLibrary call. A program may call them itself, as
 * some do to close a library: LibClose gives the segment list when the close
 * expunged the library (the system unloads it), else 0. */
static inline struct Library68* LibOpen(struct Library68* library)
{
    register ULONG d0 __asm__("d0") = 0;
    register struct Library68* a6 __asm__("a6") = library;
    __asm__ volatile("jsr -6(%%a6)" : "+r"(d0) : "r"(a6) : "d1", "a0", "a1", "cc", "memory");
    return (struct Library68*)d0;
}

static inline ULONG LibClose(struct Library68* library)
{
    register ULONG d0 __asm__("d0");
    register struct Library68* a6 __asm__("a6") = library;
    __asm__ volatile("jsr -12(%%a6)" : "=r"(d0) : "r"(a6) : "d1", "a0", "a1", "cc", "memory");
    return d0;
}

static inline struct Library68* OpenLibrary(const char* name, ULONG version)
{
    register ULONG d0 __asm__("d0") = version;
    register const char* a1 __asm__("a1") = name;
    register struct Library68* a6 __asm__("a6") = SysBase;
    __asm__ volatile("jsr -552(%%a6)" : "+r"(d0), "+r"(a1) : "r"(a6) : "d1", "a0", "cc", "memory");
    return (struct Library68*)d0;
}

#endif
