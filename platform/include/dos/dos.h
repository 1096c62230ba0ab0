#ifndef DOS_DOS_H
#define DOS_DOS_H
/* dos.library's numbers: open and lock modes, seek offsets, DOS errors, ticks. */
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

/* Secondary results (IoErr), the platform's numbers; Fault gives their texts. */
#define ERROR_NO_FREE_STORE 103
#define ERROR_TASK_TABLE_FULL 105
#define ERROR_BAD_TEMPLATE 114
#define ERROR_BAD_NUMBER 115
#define ERROR_REQUIRED_ARG_MISSING 116
#define ERROR_KEY_NEEDS_ARG 117
#define ERROR_TOO_MANY_ARGS 118
#define ERROR_UNMATCHED_QUOTES 119
#define ERROR_LINE_TOO_LONG 120
#define ERROR_FILE_NOT_OBJECT 121
#define ERROR_INVALID_RESIDENT_LIBRARY 122
#define ERROR_NO_DEFAULT_DIR 201
#define ERROR_OBJECT_IN_USE 202
#define ERROR_OBJECT_EXISTS 203
#define ERROR_DIR_NOT_FOUND 204
#define ERROR_OBJECT_NOT_FOUND 205
#define ERROR_BAD_STREAM_NAME 206
#define ERROR_OBJECT_TOO_LARGE 207
#define ERROR_ACTION_NOT_KNOWN 209
#define ERROR_INVALID_COMPONENT_NAME 210
#define ERROR_INVALID_LOCK 211
#define ERROR_OBJECT_WRONG_TYPE 212
#define ERROR_DISK_NOT_VALIDATED 213
#define ERROR_DISK_WRITE_PROTECTED 214
#define ERROR_RENAME_ACROSS_DEVICES 215
#define ERROR_DIRECTORY_NOT_EMPTY 216
#define ERROR_TOO_MANY_LEVELS 217
#define ERROR_DEVICE_NOT_MOUNTED 218
#define ERROR_SEEK_ERROR 219
#define ERROR_COMMENT_TOO_BIG 220
#define ERROR_DISK_FULL 221
#define ERROR_DELETE_PROTECTED 222
#define ERROR_WRITE_PROTECTED 223
#define ERROR_READ_PROTECTED 224
#define ERROR_NOT_A_DOS_DISK 225
#define ERROR_NO_DISK 226
#define ERROR_NO_MORE_ENTRIES 232
#define ERROR_IS_SOFT_LINK 233
#define ERROR_OBJECT_LINKED 234
#define ERROR_BAD_HUNK 235
#define ERROR_NOT_IMPLEMENTED 236
#define ERROR_RECORD_NOT_LOCKED 240
#define ERROR_LOCK_COLLISION 241
#define ERROR_LOCK_TIMEOUT 242
#define ERROR_UNLOCK_ERROR 243
#define ERROR_BUFFER_OVERFLOW 303
#define ERROR_BREAK 304
#define ERROR_NOT_EXECUTABLE 305

#endif
