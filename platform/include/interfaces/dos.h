/*
 * Lists the file, lock and directory calls a program makes through DOSIFace. Handles travel as
 * BPTR values, where 0 means none, so the result of Open or Lock is tested before it is used and
 * later goes to Close or UnLock respectively. The reason for a failure is fetched separately with
 * IoErr, before another DOS call replaces it.
 */
#ifndef INTERFACES_DOS_H
#define INTERFACES_DOS_H
/* The DOS interface, "main" of dos.library. */
#include <dos/dos.h>
#include <exec/interfaces.h>

/* FRead and FWrite take a block length and a block count: 4 and 10 ask for 40 bytes. In the
   DateStamp row the word struct is needed, because the function has the same name as the type and
   hides it inside the interface. */
#define DOS_FUNCS(F)                                                                           \
    F(BPTR, Open, (CONST_STRPTR name, int32 accessMode), (name, accessMode))                   \
    F(int32, Close, (BPTR file), (file))                                                       \
    F(int32, FRead, (BPTR file, APTR buffer, uint32 blockLen, uint32 blocks),                  \
      (file, buffer, blockLen, blocks))                                                        \
    F(int32, FWrite, (BPTR file, CONST_APTR buffer, uint32 blockLen, uint32 blocks),           \
      (file, buffer, blockLen, blocks))                                                        \
    F(int32, FGetC, (BPTR file), (file))                                                       \
    F(int32, FPutC, (BPTR file, int32 character), (file, character))                           \
    F(BPTR, Lock, (CONST_STRPTR name, int32 mode), (name, mode))                               \
    F(void, UnLock, (BPTR lock), (lock))                                                       \
    F(BPTR, CurrentDir, (BPTR lock), (lock))                                                   \
    F(int32, IoErr, (), ())                                                                    \
    F(int32, DeleteFile, (CONST_STRPTR name), (name))                                          \
    F(STRPTR, FilePart, (CONST_STRPTR path), (path))                                           \
    F(int32, Seek, (BPTR file, int32 position, int32 mode), (file, position, mode))            \
    F(struct DateStamp*, DateStamp, (struct DateStamp * date), (date))                          \
    F(int32, Rename, (CONST_STRPTR oldName, CONST_STRPTR newName), (oldName, newName))

DECLARE_INTERFACE(DOSIFace, DOS_FUNCS)

#endif
