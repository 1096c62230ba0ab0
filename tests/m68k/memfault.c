/*
 * The mistakes with memory a 68K program's author is to be told of, one per
 * argument, each in a function of its own so that the report names it:
 *   pastvec     writes a byte past the end of a 24-byte AllocVec block, frees it
 *   pastmem     writes a long word past the end of a 40-byte AllocMem block,
 *               frees it with FreeMem
 *   before      writes a word before the start of a 16-byte AllocVec block
 *   held        writes past the end of a 20-byte AllocMem block and ends
 *               holding it
 *   twice       frees a 32-byte AllocVec block, then frees it again elsewhere
 *   peekfreed   frees a block and returns the long word that was in it
 *   followfreed frees a block that held a pointer, then follows the pointer
 *   badname     hands OpenLibrary a name outside 68K memory
 *   wrongbase   calls Forbid's code with A6 not the library's base
 *   crash       writes where there is no memory
 * Returns 0 when the mistake was made and it went on.
 */
#include "exec68k.h"

#define NOWHERE 0x00F00000UL /* neither the arena nor the 68K's own memory */
#define NOINLINE __attribute__((noinline))

/* Keeps the compiler from knowing what a pointer points at. */
static void* Hide(void* p)
{
    __asm__ volatile("" : "+a"(p));
    return p;
}

static NOINLINE void WritePastVec(void)
{
    unsigned char* p = AllocVec(24, MEMF_ANY);
    ((unsigned char*)Hide(p))[24] = 1;
    FreeVec(p);
}

static NOINLINE void WritePastMem(void)
{
    ULONG* p = AllocMem(40, MEMF_CLEAR);
    ((ULONG*)Hide(p))[10] = 0x12345678;
    FreeMem(p, 40);
}

static NOINLINE void WriteBefore(void)
{
    unsigned short* p = AllocVec(16, MEMF_ANY);
    ((unsigned short*)Hide(p))[-1] = 0;
    FreeVec(p);
}

static NOINLINE void WritePastAndKeep(void)
{
    unsigned char* p = AllocMem(20, MEMF_ANY);
    ((unsigned char*)Hide(p))[21] = 0;
}

/* Not alike, or the compiler makes the two one function. */
static volatile ULONG frees;
static NOINLINE void FirstFree(void* p)
{
    FreeVec(p);
    frees = 1;
}
static NOINLINE void SecondFree(void* p)
{
    frees = 2;
    FreeVec(p);
    frees = 3;
}

static NOINLINE ULONG PeekFreed(void)
{
    ULONG* p = AllocVec(16, MEMF_ANY);
    p[0] = 0x01020304;
    FreeVec(p);
    return *(volatile ULONG*)Hide(p);
}

struct Node {
    struct Node* next;
    ULONG value;
};

static NOINLINE ULONG FollowFreed(void)
{
    static struct Node last;
    struct Node* first = AllocVec(sizeof(struct Node), MEMF_CLEAR);
    first->next = &last;
    FreeVec(first);
    return ((struct Node*)Hide(first))->next->value; /* the pointer is freed memory's pattern now */
}

static NOINLINE void OpenWithABadName(void) { OpenLibrary((const char*)NOWHERE, 0); }

/* Through the jump table's JMP to the entry's code, as a program that keeps
 * the address would, with another A6. */
static NOINLINE void CallWithAWrongBase(void)
{
    const ULONG code = *(const ULONG*)((const char*)SysBase - 132 + 2);
    __asm__ volatile("move.l %%a6,-(%%sp)\n\t"
                     "lea 0x100.w,%%a6\n\t"
                     "jsr (%0)\n\t"
                     "move.l (%%sp)+,%%a6"
                     :
                     : "a"(code)
                     : "d0", "d1", "a1", "memory", "cc");
}

static NOINLINE void Crash(void) { *(volatile ULONG*)NOWHERE = 1; }

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)wbArg;
    if (StrEqual(args, "pastvec"))
        WritePastVec();
    else if (StrEqual(args, "pastmem"))
        WritePastMem();
    else if (StrEqual(args, "before"))
        WriteBefore();
    else if (StrEqual(args, "held"))
        WritePastAndKeep();
    else if (StrEqual(args, "twice")) {
        void* p = AllocVec(32, MEMF_ANY);
        FirstFree(p);
        SecondFree(p);
    } else if (StrEqual(args, "peekfreed"))
        return (long)PeekFreed();
    else if (StrEqual(args, "followfreed"))
        return (long)FollowFreed();
    else if (StrEqual(args, "badname"))
        OpenWithABadName();
    else if (StrEqual(args, "wrongbase"))
        CallWithAWrongBase();
    else if (StrEqual(args, "crash"))
        Crash();
    else
        return 20;
    return 0;
}
