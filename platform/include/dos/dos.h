#ifndef DOS_DOS_H
#define DOS_DOS_H
#include <exec/types.h>

/* Open modes */
#define MODE_OLDFILE 1005   /* an existing file, read and write */
#define MODE_NEWFILE 1006   /* created, or emptied when it exists */
#define MODE_READWRITE 1004 /* an existing file, or a new one; not emptied */

/* Lock modes */
#define SHARED_LOCK (-2)
#define ACCESS_READ SHARED_LOCK
#define EXCLUSIVE_LOCK (-1)
#define ACCESS_WRITE EXCLUSIVE_LOCK

/* Seek modes */
#define OFFSET_BEGINNING (-1)
#define OFFSET_CURRENT 0
#define OFFSET_END 1

/* A moment: days since 1 January 1978, minutes into the day, ticks into the minute. */
struct DateStamp {
    int32 ds_Days;
    int32 ds_Minute;
    int32 ds_Tick;
};
#define TICKS_PER_SECOND 50

/* The entry point of a program file, where the system starts it: its argument
 * line and the line's length, the Exec interface, and its Workbench argument
 * when it was started from an icon (NULL from a Shell). It gives its return
 * code. A native program file is built with its entry point so named
 * (-Wl,-e,name). */
struct ExecIFace;
struct WBArg;
typedef int32 ProgramEntry(CONST_STRPTR args, int32 length, struct ExecIFace* exec, struct WBArg* wbArg);

#define DOSTRUE (-1)
#define DOSFALSE 0

/* Secondary results (IoErr) */
#define ERROR_NO_FREE_STORE 103
#define ERROR_FILE_NOT_OBJECT 121
#define ERROR_BAD_HUNK 122
#define ERROR_OBJECT_IN_USE 202
#define ERROR_OBJECT_EXISTS 203
#define ERROR_OBJECT_NOT_FOUND 205
#define ERROR_BAD_STREAM_NAME 206
#define ERROR_OBJECT_WRONG_TYPE 212
#define ERROR_WRITE_PROTECTED 214
#define ERROR_RENAME_ACROSS_DEVICES 215
#define ERROR_INVALID_COMPONENT_NAME 210
#define ERROR_REQUIRED_ARG_MISSING 116
#define ERROR_DEVICE_NOT_MOUNTED 218
#define ERROR_SEEK_ERROR 219
#define ERROR_DISK_FULL 221
#define ERROR_ACTION_NOT_KNOWN 209

#endif
