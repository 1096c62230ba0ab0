#ifndef CLASSES_AREXX_H
#define CLASSES_AREXX_H
/* The ARexx class: a host's public port and its command table. */
#include <exec/ports.h>
#include <reaction/reaction.h>

struct RexxMsg;

/* One command of an ARexx host; a table ends with ac_Name NULL. */
struct ARexxCmd {
    CONST_STRPTR ac_Name;      /* the command word */
    uint16 ac_ID;
    void (*ac_Func)(struct ARexxCmd* cmd, struct RexxMsg* msg);
    CONST_STRPTR ac_ArgTemplate;
    uint32 ac_Flags;
    uint32* ac_ArgList;
    int32 ac_RC;               /* return code */
    int32 ac_RC2;
    CONST_STRPTR ac_Result;    /* result string, or NULL */
};

#define AREXX_Dummy (REACTION_Dummy + 0x30000)
#define AREXX_HostName (AREXX_Dummy + 1)   /* the port is named after it, with ".1" */
#define AREXX_DefExtension (AREXX_Dummy + 2)
#define AREXX_Commands (AREXX_Dummy + 3)
#define AREXX_ErrorCode (AREXX_Dummy + 4)
#define AREXX_SigMask (AREXX_Dummy + 5)    /* (get) */

#define AM_Dummy 0x590000
#define AM_HANDLEEVENT (AM_Dummy + 1)      /* run every command that has arrived */
#define AM_EXECUTE (AM_Dummy + 2)

#endif
