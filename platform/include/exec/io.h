#ifndef EXEC_IO_H
#define EXEC_IO_H
/* Device requests: a message that a device answers on its reply port. */
#include <exec/libraries.h>
#include <exec/ports.h>

struct Device {
    struct Library dd_Library;
};

struct Unit {
    struct MsgPort unit_MsgPort;
    uint8 unit_flags;
    uint8 unit_pad;
    uint16 unit_OpenCnt;
};

struct IORequest {
    struct Message io_Message; /* mn_ReplyPort: where the device answers */
    struct Device* io_Device;  /* set by OpenDevice, cleared by CloseDevice */
    struct Unit* io_Unit;
    uint16 io_Command;
    uint8 io_Flags;
    int8 io_Error;
};

/* io_Flags */
#define IOF_QUICK 1 /* done within the call when the device can: no reply then */

/* io_Error */
#define IOERR_OPENFAIL (-1)
#define IOERR_ABORTED (-2)
#define IOERR_NOCMD (-3)
#define IOERR_BADLENGTH (-4)

/* io_Command: a device's own commands start at CMD_NONSTD. The standard
 * ones below it (read, write, flush, ...) no host device answers, so they are
 * left out: their names are words that a client's header uses too
 * (quorvgui's command flags). */
#define CMD_INVALID 0
#define CMD_NONSTD 9

#endif
