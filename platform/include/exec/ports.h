#ifndef EXEC_PORTS_H
#define EXEC_PORTS_H
/* Message ports and the messages put to them. */
#include <exec/lists.h>
#include <exec/tasks.h>

struct MsgPort {
    struct Node mp_Node; /* ln_Name is the port's name once it is public */
    uint8 mp_Flags;      /* PA_* */
    uint8 mp_SigBit;     /* the bit signalled on arrival */
    struct Task* mp_SigTask;
    struct List mp_MsgList;
};

#define PF_ACTION 3
#define PA_SIGNAL 0 /* signal mp_SigTask with mp_SigBit */
#define PA_SOFTINT 1
#define PA_IGNORE 2

struct Message {
    struct Node mn_Node;
    struct MsgPort* mn_ReplyPort; /* NULL: ReplyMsg only marks it replied */
    uint16 mn_Length;
};

#endif
