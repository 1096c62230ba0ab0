#ifndef DEVICES_TIMER_H
#define DEVICES_TIMER_H
/* timer.device: a request answered once its time has passed, and the system time. */
#include <exec/io.h>

#define TIMERNAME "timer.device"

/* Units */
#define UNIT_MICROHZ 0 /* to the microsecond */
#define UNIT_VBLANK 1  /* in whole vertical blanks, at 50 a second */

struct TimeVal {
    uint32 Seconds;
    uint32 Microseconds;
};

struct TimeRequest {
    struct IORequest Request;
    struct TimeVal Time;
};

/* Commands */
#define TR_ADDREQUEST (CMD_NONSTD)     /* answered once Time has passed */
#define TR_GETSYSTIME (CMD_NONSTD + 1) /* Time: the system time, since 1 January 1978 */
#define TR_SETSYSTIME (CMD_NONSTD + 2) /* refused here (IOERR_NOCMD): the host's clock is not a program's */

#endif
