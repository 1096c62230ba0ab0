#ifndef EXEC_RESIDENT_H
#define EXEC_RESIDENT_H
/* The resident tag and the auto-init data by which a library is made. */
#include <exec/types.h>
#include <utility/tagitem.h>

/*
 * The resident tag by which the loader recognises a library in a loaded file. It
 * is found by scanning the file's loaded data for the match word followed by a
 * reference to the tag itself.
 */
struct Resident {
    uint16 rt_MatchWord;            /* RTC_MATCHWORD */
    struct Resident* rt_MatchTag;   /* the tag itself */
    APTR rt_EndSkip;                /* first byte after the tag */
    uint8 rt_Flags;                 /* RTF_* */
    uint8 rt_Version;
    uint8 rt_Type;                  /* NT_LIBRARY, ... */
    int8 rt_Pri;
    CONST_STRPTR rt_Name;
    CONST_STRPTR rt_IdString;
    APTR rt_Init;                   /* with RTF_AUTOINIT: the creation tag list */
};

#define RTC_MATCHWORD 0x4AFC /* the 68K ILLEGAL instruction */

#define RTF_AUTOINIT (1 << 7) /* rt_Init is a creation tag list */
#define RTF_NATIVE (1 << 5)   /* the code is native code */
#define RTF_COLDSTART (1 << 0)

/* Creation tags (CreateLibrary, and the init data of an auto-init resident). */
#define CLT_DataSize (TAG_USER + 1)   /* uint32: size of the base, header included */
#define CLT_InitFunc (TAG_USER + 2)   /* LibInitFunc */
#define CLT_Interfaces (TAG_USER + 3) /* NULL-terminated array of interface tag lists */
#define CLT_Vector68K (TAG_USER + 4)  /* 68K entry table: EmuTrap pointers, ending -1 */
#define CLT_Seglist (TAG_USER + 5)    /* BPTR handed to the init function */
#define CLT_Pointers68K (TAG_USER + 6) /* what the 68K entries follow: EmuEntryPointers, ending with entry 0 */

/* Interface declaration tags (one list per interface of CLT_Interfaces). */
#define MIT_Name (TAG_USER + 1)        /* CONST_STRPTR */
#define MIT_VectorTable (TAG_USER + 2) /* const APTR*, ending (APTR)-1 */
#define MIT_Version (TAG_USER + 3)     /* uint32 */
#define MIT_Flags (TAG_USER + 4)

struct Library;
struct ExecIFace;
typedef struct Library* (*LibInitFunc)(struct Library* base, BPTR segList, struct ExecIFace* exec);

#endif
