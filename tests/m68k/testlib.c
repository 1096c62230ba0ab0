/*
 * A 68K disk library built as the platform builds one: code that returns at
 * once first (should the file be run), a resident tag, and the library's own
 * Open, Close, Expunge and two functions of its own. Built twice:
 *
 *   AUTOINIT=1  the tag is RTF_AUTOINIT: its table gives the base's size, the
 *               vectors (absolute addresses), an InitStruct table filling the
 *               library's header and the init routine, which exec calls once
 *               the base is made
 *   AUTOINIT=0  the tag's init routine makes the base itself: MakeLibrary
 *               with the vectors as word offsets and the same InitStruct
 *               table, then AddLibrary
 *
 * Entries: -6 Open, -12 Close, -18 Expunge, -24 reserved, -30 Add(D0, D1),
 * -36 Inits (how often init ran in this load: 1, unless the file was loaded
 * twice without being unloaded), -42 Opens (how often Open ran in this load).
 * Expunge while open only marks the library (LIBF_DELEXP), to go at the last
 * Close; then it takes itself off LibList, frees its base and hands back its
 * segment list for the system to unload.
 */
#include "exec68k.h"
#include "execbase68k.h"

struct TestBase {
    struct Library68 lib;
    unsigned short pad;
    ULONG segList;
    ULONG inits;
    ULONG opens;
};

struct Library68* SysBase;

static const char libName[] __attribute__((used)) = LIBNAME;
static const char idString[] __attribute__((used)) = LIBNAME " 2.7 (4.1.2027)\r\n";

/* The register entries, each handing its registers to the C code below. */
__asm__(".section .text.start,\"ax\"\n"
        "    .globl _start\n"
        "_start:\n"
        "    moveq #-1,%d0\n"
        "    rts\n"
        "    .text\n"
        "LibOpen:\n"
        "    move.l %a6,-(%sp)\n"
        "    move.l %d0,-(%sp)\n"
        "    jsr COpen\n"
        "    addq.l #8,%sp\n"
        "    rts\n"
        "LibClose:\n"
        "    move.l %a6,-(%sp)\n"
        "    jsr CClose\n"
        "    addq.l #4,%sp\n"
        "    rts\n"
        "LibExpunge:\n"
        "    move.l %a6,-(%sp)\n"
        "    jsr CExpunge\n"
        "    addq.l #4,%sp\n"
        "    rts\n"
        "LibNull:\n"
        "    moveq #0,%d0\n"
        "    rts\n"
        "LibAdd:\n"
        "    add.l %d1,%d0\n"
        "    rts\n"
        "LibInits:\n"
        "    move.l 40(%a6),%d0\n"
        "    rts\n"
        "LibOpens:\n"
        "    move.l 44(%a6),%d0\n"
        "    rts\n"
        /* init of the auto-init table: D0 the base, A0 the segment list, A6 SysBase */
        "LibInit:\n"
        "    move.l %a6,-(%sp)\n"
        "    move.l %a0,-(%sp)\n"
        "    move.l %d0,-(%sp)\n"
        "    jsr CInit\n"
        "    lea 12(%sp),%sp\n"
        "    rts\n"
        /* the tag's own init without RTF_AUTOINIT: D0 0, A0 the segment list */
        "PlainInit:\n"
        "    move.l %a6,-(%sp)\n"
        "    move.l %a0,-(%sp)\n"
        "    jsr CPlainInit\n"
        "    addq.l #8,%sp\n"
        "    rts\n"
        "    .globl longVectors\n"
        "longVectors:\n"
        "    .long LibOpen, LibClose, LibExpunge, LibNull, LibAdd, LibInits, LibOpens, -1\n"
        "    .globl shortVectors\n"
        "shortVectors:\n"
        "    .word -1\n"
        "    .word LibOpen-shortVectors, LibClose-shortVectors, LibExpunge-shortVectors\n"
        "    .word LibNull-shortVectors, LibAdd-shortVectors, LibInits-shortVectors, LibOpens-shortVectors\n"
        "    .word -1\n"
        /* InitStruct: ln_Type, ln_Name, lib_Flags, lib_Version, lib_Revision, lib_IdString */
        "    .globl initTable\n"
        "initTable:\n"
        "    .byte 0xE0, 0\n    .word 8\n    .byte 9, 0\n"
        "    .byte 0xC0, 0\n    .word 10\n    .long libName\n"
        "    .byte 0xE0, 0\n    .word 14\n    .byte 6, 0\n"
        "    .byte 0xD0, 0\n    .word 20\n    .word 2\n"
        "    .byte 0xD0, 0\n    .word 22\n    .word 7\n"
        "    .byte 0xC0, 0\n    .word 24\n    .long idString\n"
        "    .word 0\n"
        "    .globl LibInit\n"
        "    .globl PlainInit\n");

extern const char longVectors[], shortVectors[], initTable[];
void LibInit(void);
void PlainInit(void);

static const ULONG autoInit[4] = {sizeof(struct TestBase), (ULONG)longVectors, (ULONG)initTable, (ULONG)LibInit};

const struct Resident68 romTag __attribute__((used)) = {
    RTC68_MATCHWORD,
    (struct Resident68*)&romTag,
    (void*)(&romTag + 1),
    AUTOINIT ? RTF68_AUTOINIT : 0,
    2,
    9, /* NT_LIBRARY */
    0,
    (char*)libName,
    (char*)idString,
    AUTOINIT ? (void*)autoInit : (void*)PlainInit,
};

struct TestBase* CInit(struct TestBase* base, ULONG segList, struct Library68* sysBase)
{
    SysBase = sysBase;
    base->segList = segList;
    base->inits++;
    return base;
}

struct TestBase* CPlainInit(ULONG segList, struct Library68* sysBase)
{
    SysBase = sysBase;
    struct TestBase* base =
        (struct TestBase*)MakeLibrary(shortVectors, initTable, 0, sizeof(struct TestBase), segList);
    if (!base)
        return 0;
    CInit(base, segList, sysBase);
    AddLibrary(&base->lib);
    return base;
}

struct TestBase* COpen(ULONG version, struct TestBase* base)
{
    (void)version;
    base->lib.lib_OpenCnt++;
    base->opens++;
    base->lib.lib_Flags &= ~LIBF68_DELEXP;
    return base;
}

ULONG CExpunge(struct TestBase* base)
{
    if (base->lib.lib_OpenCnt) {
        base->lib.lib_Flags |= LIBF68_DELEXP;
        return 0;
    }
    const ULONG segList = base->segList;
    Remove(&base->lib.lib_Node);
    FreeMem((char*)base - base->lib.lib_NegSize, base->lib.lib_NegSize + base->lib.lib_PosSize);
    return segList;
}

ULONG CClose(struct TestBase* base)
{
    if (--base->lib.lib_OpenCnt == 0 && (base->lib.lib_Flags & LIBF68_DELEXP))
        return CExpunge(base);
    return 0;
}
