#ifndef EXECBASE68K_H
#define EXECBASE68K_H
/*
 * exec.library's base as 68K programs find it (the long word at address 4),
 * laid out as the platform lays it: where each field lies, in bytes from the
 * base. The host writes it by these numbers; a 68K program reads it through
 * struct ExecBase68, checked against them when it is compiled. Long words
 * are big-endian and aligned to 2.
 *
 * A library base begins with a Library (34 bytes); exec's goes on with the
 * system's own state: the running task, the Forbid and Disable counts, the
 * CPU and FPU present, the system lists, the clock frequencies.
 */
#include "process68k.h"

/* struct Library */
#define LIBRARY68_FLAGS 14
#define LIBRARY68_NEGSIZE 16
#define LIBRARY68_POSSIZE 18
#define LIBRARY68_VERSION 20
#define LIBRARY68_REVISION 22
#define LIBRARY68_IDSTRING 24
#define LIBRARY68_SUM 28
#define LIBRARY68_OPENCNT 32
#define LIBRARY68_SIZE 34

/* struct ExecBase */
#define EXECBASE68_SOFTVER 34
#define EXECBASE68_THISTASK 276
#define EXECBASE68_IDLECOUNT 280
#define EXECBASE68_DISPCOUNT 284
#define EXECBASE68_SYSFLAGS 292
#define EXECBASE68_IDNESTCNT 294
#define EXECBASE68_TDNESTCNT 295
#define EXECBASE68_ATTNFLAGS 296
#define EXECBASE68_RESMODULES 300
#define EXECBASE68_TASKSIGALLOC 316
#define EXECBASE68_MEMLIST 322
#define EXECBASE68_RESOURCELIST 336
#define EXECBASE68_DEVICELIST 350
#define EXECBASE68_INTRLIST 364
#define EXECBASE68_LIBLIST 378
#define EXECBASE68_PORTLIST 392
#define EXECBASE68_TASKREADY 406
#define EXECBASE68_TASKWAIT 420
#define EXECBASE68_VBLANKFREQUENCY 530
#define EXECBASE68_POWERSUPPLYFREQUENCY 531
#define EXECBASE68_SEMAPHORELIST 532
#define EXECBASE68_ECLOCKFREQUENCY 568
#define EXECBASE68_CACHECONTROL 572
#define EXECBASE68_SIZE 632

/* struct Resident: a resident tag (RomTag), found in a file by its match
 * word followed by its own address; rt_Init an auto-init table with
 * RTF_AUTOINIT (the base's size, the vectors, the InitStruct table and the
 * init routine), else the init routine. */
#define RESIDENT68_MATCHWORD 0
#define RESIDENT68_MATCHTAG 2
#define RESIDENT68_ENDSKIP 6
#define RESIDENT68_FLAGS 10
#define RESIDENT68_VERSION 11
#define RESIDENT68_TYPE 12
#define RESIDENT68_PRI 13
#define RESIDENT68_NAME 14
#define RESIDENT68_IDSTRING 18
#define RESIDENT68_INIT 22
#define RESIDENT68_SIZE 26
#define RTC68_MATCHWORD 0x4AFC
#define RTF68_AUTOINIT 0x80
#define AUTOINIT68_DATASIZE 0
#define AUTOINIT68_VECTORS 4
#define AUTOINIT68_STRUCTURE 8
#define AUTOINIT68_INITFUNC 12

/* lib_Flags */
#define LIBF68_SUMMING 0x01
#define LIBF68_CHANGED 0x02
#define LIBF68_SUMUSED 0x04
#define LIBF68_DELEXP 0x08

/* AttnFlags: the CPU and FPU present */
#define AFB68_68010 0
#define AFB68_68020 1
#define AFB68_68030 2
#define AFB68_68040 3
#define AFB68_68881 4
#define AFB68_68882 5

#ifdef __mc68000__
struct Library68 {
    struct Node68 lib_Node;
    unsigned char lib_Flags;
    unsigned char lib_pad;
    unsigned short lib_NegSize;
    unsigned short lib_PosSize;
    unsigned short lib_Version;
    unsigned short lib_Revision;
    void* lib_IdString;
    ULONG lib_Sum;
    unsigned short lib_OpenCnt;
};

struct Resident68 {
    unsigned short rt_MatchWord;
    struct Resident68* rt_MatchTag;
    void* rt_EndSkip;
    unsigned char rt_Flags;
    unsigned char rt_Version;
    unsigned char rt_Type;
    signed char rt_Pri;
    char* rt_Name;
    char* rt_IdString;
    void* rt_Init;
};

struct ExecBase68 {
    struct Library68 LibNode;
    unsigned short SoftVer;
    short LowMemChkSum;
    ULONG ChkBase;
    void* Captures[3];        /* cold, cool, warm */
    void* SysStkUpper;
    void* SysStkLower;
    ULONG MaxLocMem;
    void* DebugEntry;
    void* DebugData;
    void* AlertData;
    void* MaxExtMem;
    unsigned short ChkSum;
    unsigned char IntVects[16][12];
    struct Task68* ThisTask;
    ULONG IdleCount;
    ULONG DispCount;
    unsigned short Quantum;
    unsigned short Elapsed;
    unsigned short SysFlags;
    signed char IDNestCnt;
    signed char TDNestCnt;
    unsigned short AttnFlags;
    unsigned short AttnResched;
    void* ResModules;
    void* TaskTrapCode;
    void* TaskExceptCode;
    void* TaskExitCode;
    ULONG TaskSigAlloc;
    unsigned short TaskTrapAlloc;
    struct List68 MemList;
    struct List68 ResourceList;
    struct List68 DeviceList;
    struct List68 IntrList;
    struct List68 LibList;
    struct List68 PortList;
    struct List68 TaskReady;
    struct List68 TaskWait;
    unsigned char SoftInts[5][16];
    long LastAlert[4];
    unsigned char VBlankFrequency;
    unsigned char PowerSupplyFrequency;
    struct List68 SemaphoreList;
    void* KickMemPtr;
    void* KickTagPtr;
    void* KickCheckSum;
    unsigned short ex_Pad0;
    ULONG ex_LaunchPoint;
    void* ex_RamLibPrivate;
    ULONG ex_EClockFrequency;
    ULONG ex_CacheControl;
    ULONG ex_TaskID;
    ULONG ex_Reserved1[5];
    void* ex_MMULock;
    ULONG ex_Reserved2[3];
    unsigned char ex_MemHandlers[12]; /* a MinList */
    void* ex_MemHandler;
};

#define EXECBASE68_CHECK(type, field, offset) \
    _Static_assert(__builtin_offsetof(struct type, field) == (offset), #type "." #field " lies where the platform has it")
EXECBASE68_CHECK(Library68, lib_Flags, LIBRARY68_FLAGS);
EXECBASE68_CHECK(Library68, lib_NegSize, LIBRARY68_NEGSIZE);
EXECBASE68_CHECK(Library68, lib_PosSize, LIBRARY68_POSSIZE);
EXECBASE68_CHECK(Library68, lib_Version, LIBRARY68_VERSION);
EXECBASE68_CHECK(Library68, lib_Revision, LIBRARY68_REVISION);
EXECBASE68_CHECK(Library68, lib_IdString, LIBRARY68_IDSTRING);
EXECBASE68_CHECK(Library68, lib_Sum, LIBRARY68_SUM);
EXECBASE68_CHECK(Library68, lib_OpenCnt, LIBRARY68_OPENCNT);
_Static_assert(sizeof(struct Library68) == LIBRARY68_SIZE, "a Library is 34 bytes");
EXECBASE68_CHECK(Resident68, rt_MatchTag, RESIDENT68_MATCHTAG);
EXECBASE68_CHECK(Resident68, rt_EndSkip, RESIDENT68_ENDSKIP);
EXECBASE68_CHECK(Resident68, rt_Flags, RESIDENT68_FLAGS);
EXECBASE68_CHECK(Resident68, rt_Version, RESIDENT68_VERSION);
EXECBASE68_CHECK(Resident68, rt_Type, RESIDENT68_TYPE);
EXECBASE68_CHECK(Resident68, rt_Pri, RESIDENT68_PRI);
EXECBASE68_CHECK(Resident68, rt_Name, RESIDENT68_NAME);
EXECBASE68_CHECK(Resident68, rt_IdString, RESIDENT68_IDSTRING);
EXECBASE68_CHECK(Resident68, rt_Init, RESIDENT68_INIT);
_Static_assert(sizeof(struct Resident68) == RESIDENT68_SIZE, "a Resident is 26 bytes");
EXECBASE68_CHECK(ExecBase68, SoftVer, EXECBASE68_SOFTVER);
EXECBASE68_CHECK(ExecBase68, ThisTask, EXECBASE68_THISTASK);
EXECBASE68_CHECK(ExecBase68, IdleCount, EXECBASE68_IDLECOUNT);
EXECBASE68_CHECK(ExecBase68, DispCount, EXECBASE68_DISPCOUNT);
EXECBASE68_CHECK(ExecBase68, SysFlags, EXECBASE68_SYSFLAGS);
EXECBASE68_CHECK(ExecBase68, IDNestCnt, EXECBASE68_IDNESTCNT);
EXECBASE68_CHECK(ExecBase68, TDNestCnt, EXECBASE68_TDNESTCNT);
EXECBASE68_CHECK(ExecBase68, AttnFlags, EXECBASE68_ATTNFLAGS);
EXECBASE68_CHECK(ExecBase68, ResModules, EXECBASE68_RESMODULES);
EXECBASE68_CHECK(ExecBase68, TaskSigAlloc, EXECBASE68_TASKSIGALLOC);
EXECBASE68_CHECK(ExecBase68, MemList, EXECBASE68_MEMLIST);
EXECBASE68_CHECK(ExecBase68, ResourceList, EXECBASE68_RESOURCELIST);
EXECBASE68_CHECK(ExecBase68, DeviceList, EXECBASE68_DEVICELIST);
EXECBASE68_CHECK(ExecBase68, IntrList, EXECBASE68_INTRLIST);
EXECBASE68_CHECK(ExecBase68, LibList, EXECBASE68_LIBLIST);
EXECBASE68_CHECK(ExecBase68, PortList, EXECBASE68_PORTLIST);
EXECBASE68_CHECK(ExecBase68, TaskReady, EXECBASE68_TASKREADY);
EXECBASE68_CHECK(ExecBase68, TaskWait, EXECBASE68_TASKWAIT);
EXECBASE68_CHECK(ExecBase68, VBlankFrequency, EXECBASE68_VBLANKFREQUENCY);
EXECBASE68_CHECK(ExecBase68, PowerSupplyFrequency, EXECBASE68_POWERSUPPLYFREQUENCY);
EXECBASE68_CHECK(ExecBase68, SemaphoreList, EXECBASE68_SEMAPHORELIST);
EXECBASE68_CHECK(ExecBase68, ex_EClockFrequency, EXECBASE68_ECLOCKFREQUENCY);
EXECBASE68_CHECK(ExecBase68, ex_CacheControl, EXECBASE68_CACHECONTROL);
_Static_assert(sizeof(struct ExecBase68) == EXECBASE68_SIZE, "an ExecBase is 632 bytes");
#endif

#endif
