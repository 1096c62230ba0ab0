#ifndef DOS68K_H
#define DOS68K_H
/*
 * dos.library for 68K programs, with the base in DOSBase. Arguments go in D1,
 * D2 and D3 and the result comes back in D0; D0, D1, A0 and A1 are scratch.
 * Files and locks are handles to hand back, nothing to look into. Names and
 * buffers may lie anywhere in the program's memory, its stack included.
 */
#include "exec68k.h"

typedef ULONG BPTR68;

#define MODE_OLDFILE 1005
#define MODE_NEWFILE 1006
#define MODE_READWRITE 1004
#define SHARED_LOCK (-2)
#define OFFSET_BEGINNING (-1)
#define OFFSET_CURRENT 0
#define OFFSET_END 1
#define ERROR_OBJECT_NOT_FOUND 205
#define DOSTRUE (-1)
#define DOSFALSE 0
#define TICKS_PER_SECOND 50

struct DateStamp68 {
    long ds_Days;   /* since 1 January 1978 */
    long ds_Minute; /* into the day */
    long ds_Tick;   /* into the minute */
};

/* dos.library's base: a program opens it into DOSBase (declared here, defined
 * in lib68k.c; a program may define it itself):
 *     DOSBase = OpenLibrary("dos.library", 36); */
extern struct Library68* DOSBase;

/* The entry at offset (a literal) with D1..D3. */
#define DOS_CALL(offset, v1, v2, v3) CALL68K(DOSBase, offset, 0, v1, v2, v3, 0, 0, 0)

static inline BPTR68 Open(const char* name, long mode) { return DOS_CALL(-30, name, mode, 0); }
static inline long Close(BPTR68 file) { return (long)DOS_CALL(-36, file, 0, 0); }
static inline long Read(BPTR68 file, void* buffer, long length) { return (long)DOS_CALL(-42, file, buffer, length); }
static inline long Write(BPTR68 file, const void* buffer, long length)
{
    return (long)DOS_CALL(-48, file, buffer, length);
}
/* The position before, or -1. */
static inline long Seek(BPTR68 file, long position, long mode) { return (long)DOS_CALL(-66, file, position, mode); }
static inline long DeleteFile(const char* name) { return (long)DOS_CALL(-72, name, 0, 0); }
/* An existing file of the new name is replaced in one step. */
static inline long Rename(const char* oldName, const char* newName) { return (long)DOS_CALL(-78, oldName, newName, 0); }
static inline BPTR68 Lock(const char* name, long mode) { return DOS_CALL(-84, name, mode, 0); }
static inline void UnLock(BPTR68 lock) { (void)DOS_CALL(-90, lock, 0, 0); }
static inline BPTR68 CurrentDir(BPTR68 lock) { return DOS_CALL(-126, lock, 0, 0); }
static inline long IoErr(void) { return (long)DOS_CALL(-132, 0, 0, 0); }
/* A hunk file loaded as a segment list (0, with IoErr, when it cannot be);
 * its code starts 4 bytes past the list's BPTR times 4. */
static inline BPTR68 LoadSeg(const char* name) { return DOS_CALL(-150, name, 0, 0); }
static inline void UnLoadSeg(BPTR68 segList) { (void)DOS_CALL(-156, segList, 0, 0); }
static inline struct DateStamp68* DateStamp(struct DateStamp68* date)
{
    return (struct DateStamp68*)DOS_CALL(-192, date, 0, 0);
}
/* Sleeps for ticks fiftieths of a second (TICKS_PER_SECOND to a second); the
 * break signals do not end it early, so a program that must stay responsive
 * waits in short steps and looks at its signals between them. */
static inline void Delay(long ticks) { (void)DOS_CALL(-198, ticks, 0, 0); }

/* The process's input and output (its pr_CIS and pr_COS): the shell's
 * terminal for a CLI program, NIL: (reads nothing, swallows writes) when it
 * was started without one. Not to be closed by the program. */
static inline BPTR68 Input(void) { return DOS_CALL(-54, 0, 0, 0); }
static inline BPTR68 Output(void) { return DOS_CALL(-60, 0, 0, 0); }
/* A character to a file (the character, or -1), and what is buffered for it
 * written out (DOSTRUE). */
static inline long FPutC(BPTR68 file, long character) { return (long)DOS_CALL(-312, file, character, 0); }
static inline long Flush(BPTR68 file) { return (long)DOS_CALL(-360, file, 0, 0); }
/* format with its arguments in the array args, as RawDoFmt reads them (16-bit
 * words unless 'l' says long), to a file or to Output: the characters
 * written, or -1. */
static inline long VFPrintf(BPTR68 file, const char* format, const void* args)
{
    return (long)DOS_CALL(-354, file, format, args);
}
static inline long VPrintf(const char* format, const void* args) { return (long)DOS_CALL(-954, format, args, 0); }
/* IoErr's value set; gives the one before. */
static inline long SetIoErr(long code) { return (long)DOS_CALL(-462, code, 0, 0); }
/* The argument line the process was started with, its newline included. */
static inline char* GetArgStr(void) { return (char*)DOS_CALL(-534, 0, 0, 0); }
/* Length bytes to Output: the number written, or -1. */
static inline long WriteChars(const char* buffer, ULONG length) { return (long)DOS_CALL(-942, buffer, length, 0); }
/* A string to Output: 0, or the error when it could not be written. */
static inline long PutStr(const char* text) { return (long)DOS_CALL(-948, text, 0, 0); }

#endif
