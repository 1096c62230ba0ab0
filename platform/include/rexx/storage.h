#ifndef REXX_STORAGE_H
#define REXX_STORAGE_H
/* The messages an ARexx host is sent. */
#include <exec/ports.h>

/* A message to an ARexx host: a command in rm_Args[0], answered by ReplyMsg
 * with the return code in rm_Result1 (and a secondary code or result string
 * in rm_Result2). */
struct RexxMsg {
    struct Message rm_Node;
    APTR rm_TaskBlock;
    APTR rm_LibBase;
    int32 rm_Action; /* RXCOMM for a command */
    int32 rm_Result1;
    std::intptr_t rm_Result2;
    STRPTR rm_Args[16];
    struct MsgPort* rm_PassPort;
    STRPTR rm_CommAddr;
    STRPTR rm_FileExt;
};

#define RXCOMM 0x01000000

#endif
