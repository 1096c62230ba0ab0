#ifndef EXEC68K_H
#define EXEC68K_H
/*
 * exec.library for 68K programs: its base is the long word at address 4, and
 * its entries are called with the arguments in registers and the base in A6
 * (call68k.h). D0, D1, A0 and A1 are the scratch registers of every call.
 */
#include "call68k.h"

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

/* A task as 68K code sees it (gcc aligns longs to 2 here, as the layout
 * wants; process68k.h has the offsets). The signal words are those of the
 * moment of FindTask; tc_SPLower and tc_SPUpper bound the task's stack. A
 * task FindTask(NULL) gives a program is its Process (process68k.h). */
struct Task68 {
    struct Node68 tc_Node;
    unsigned char tc_Flags;
    unsigned char tc_State;
    signed char tc_IDNestCnt;
    signed char tc_TDNestCnt;
    ULONG tc_SigAlloc;
    ULONG tc_SigWait;
    ULONG tc_SigRecvd;
    ULONG tc_SigExcept;
    unsigned short tc_TrapAlloc;
    unsigned short tc_TrapAble;
    void* tc_ExceptData;
    void* tc_ExceptCode;
    void* tc_TrapData;
    void* tc_TrapCode;
    void* tc_SPReg;
    void* tc_SPLower;
    void* tc_SPUpper;
    void* tc_Switch;
    void* tc_Launch;
    unsigned char tc_MemEntry[14]; /* a List */
    void* tc_UserData;
};

/* exec.library's base, set by the start-up code from address 4 before Main. */
extern struct Library68* SysBase;

static inline struct Task68* FindTask(const char* name)
{
    return (struct Task68*)CALL68K(SysBase, -294, 0, 0, 0, 0, 0, name, 0);
}

static inline ULONG SetSignal(ULONG newSignals, ULONG mask) { return CALL68K(SysBase, -306, newSignals, mask, 0, 0, 0, 0, 0); }

static inline ULONG Wait(ULONG signals) { return CALL68K(SysBase, -318, signals, 0, 0, 0, 0, 0, 0); }

/* No other task runs until the matching Permit (one that waits gives it up
 * meanwhile); a task that ends in Forbid ends it. */
static inline void Forbid(void) { (void)CALL68K(SysBase, -132, 0, 0, 0, 0, 0, 0, 0); }
static inline void Permit(void) { (void)CALL68K(SysBase, -138, 0, 0, 0, 0, 0, 0, 0); }

/* Messages on ports in 68K memory (process68k.h): the first message taken
 * off the port (NULL when none), a message handed back to its reply port, and
 * a wait for the port's signal until a message is there (the first, left on
 * the port). */
struct MsgPort68;
struct Message68;
static inline struct Message68* GetMsg(struct MsgPort68* port)
{
    return (struct Message68*)CALL68K(SysBase, -372, 0, 0, 0, 0, port, 0, 0);
}
static inline void ReplyMsg(struct Message68* message) { (void)CALL68K(SysBase, -378, 0, 0, 0, 0, 0, message, 0); }
static inline struct Message68* WaitPort(struct MsgPort68* port)
{
    return (struct Message68*)CALL68K(SysBase, -384, 0, 0, 0, 0, port, 0, 0);
}

/* format as the platform's RawDoFmt reads it (%d %u %x %X %s %b %c, flags '-'
 * and '0', a width and a .limit; the arguments in data are 16-bit words unless
 * 'l' says long, strings and BSTRs always long), each character, the closing
 * NUL included, handed to putChProc in D0 with putChData in A3 (which the
 * procedure may move on, as "move.b d0,(a3)+" does). Gives the data after the
 * last argument used. */
static inline void* RawDoFmt(const char* format, const void* data, void (*putChProc)(void), void* putChData)
{
    return (void*)CALL68K_A3(SysBase, -522, format, data, putChProc, putChData);
}

static inline void CloseLibrary(struct Library68* library) { (void)CALL68K(SysBase, -414, 0, 0, 0, 0, 0, library, 0); }

#define MEMF_ANY 0UL
#define MEMF_PUBLIC (1UL << 0)
#define MEMF_CLEAR (1UL << 16)
/* A block of size bytes (cleared with MEMF_CLEAR), or NULL; FreeMem wants the
 * same size back. */
static inline void* AllocMem(ULONG size, ULONG flags) { return (void*)CALL68K(SysBase, -198, size, flags, 0, 0, 0, 0, 0); }
static inline void FreeMem(void* block, ULONG size) { (void)CALL68K(SysBase, -210, size, 0, 0, 0, 0, block, 0); }
/* A block that keeps its own size, or NULL. */
static inline void* AllocVec(ULONG size, ULONG flags) { return (void*)CALL68K(SysBase, -684, size, flags, 0, 0, 0, 0, 0); }
static inline void FreeVec(void* block) { (void)CALL68K(SysBase, -690, 0, 0, 0, 0, 0, block, 0); }
static inline void CopyMem(const void* source, void* dest, ULONG size)
{
    (void)CALL68K(SysBase, -624, size, 0, 0, 0, source, dest, 0);
}

/* Every library's jump table begins with its own Open (-6) and Close (-12),
 * which OpenLibrary and CloseLibrary call. A program may call them itself, as
 * some do to close a library: LibClose gives the segment list when the close
 * expunged the library (the system unloads it), else 0. */
static inline struct Library68* LibOpen(struct Library68* library)
{
    return (struct Library68*)CALL68K(library, -6, 0, 0, 0, 0, 0, 0, 0);
}

static inline ULONG LibClose(struct Library68* library) { return CALL68K(library, -12, 0, 0, 0, 0, 0, 0, 0); }

static inline struct Library68* OpenLibrary(const char* name, ULONG version)
{
    return (struct Library68*)CALL68K(SysBase, -552, version, 0, 0, 0, 0, name, 0);
}

#endif
