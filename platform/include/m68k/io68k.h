#ifndef IO68K_H
#define IO68K_H
/*
 * Device requests and timer.device's records, laid out as the platform lays
 * them: where each field lies, in bytes from the record's start. The host
 * reads and writes them by these numbers; a 68K program through the
 * structures below, checked against them when it is compiled.
 *
 * An IORequest is a Message (its reply port and length) followed by the
 * device and unit OpenDevice filled in, the command, the flags and the error
 * the device leaves; a timerequest is an IORequest and a timeval.
 */
#include "process68k.h"

/* struct IORequest */
#define IOREQUEST68_DEVICE 20
#define IOREQUEST68_UNIT 24
#define IOREQUEST68_COMMAND 28
#define IOREQUEST68_FLAGS 30
#define IOREQUEST68_ERROR 31
#define IOREQUEST68_SIZE 32

/* struct IOStdReq: an IORequest, then these */
#define IOSTDREQ68_ACTUAL 32
#define IOSTDREQ68_LENGTH 36
#define IOSTDREQ68_DATA 40
#define IOSTDREQ68_OFFSET 44
#define IOSTDREQ68_SIZE 48

/* struct timeval, struct EClockVal */
#define TIMEVAL68_SECS 0
#define TIMEVAL68_MICRO 4
#define TIMEVAL68_SIZE 8
#define ECLOCKVAL68_HI 0
#define ECLOCKVAL68_LO 4
#define ECLOCKVAL68_SIZE 8

/* struct timerequest: an IORequest, then the time */
#define TIMEREQUEST68_TIME 32
#define TIMEREQUEST68_SIZE 40

/* io_Flags and io_Error */
#define IOF68_QUICK 1
#define IOERR68_OPENFAIL (-1)
#define IOERR68_ABORTED (-2)
#define IOERR68_NOCMD (-3)
#define IOERR68_BADLENGTH (-4)

/* Commands, and timer.device's own */
#define CMD68_INVALID 0
#define CMD68_NONSTD 9
#define TR68_ADDREQUEST 9
#define TR68_GETSYSTIME 10
#define TR68_SETSYSTIME 11

/* timer.device's units */
#define UNIT68_MICROHZ 0
#define UNIT68_VBLANK 1
#define UNIT68_ECLOCK 2

#ifdef __mc68000__
struct Device68;
struct Unit68;

struct IORequest68 {
    struct Message68 io_Message;
    struct Device68* io_Device;
    struct Unit68* io_Unit;
    unsigned short io_Command;
    unsigned char io_Flags;
    signed char io_Error;
};

struct IOStdReq68 {
    struct IORequest68 io_Req;
    ULONG io_Actual;
    ULONG io_Length;
    void* io_Data;
    ULONG io_Offset;
};

struct timeval68 {
    ULONG tv_secs;
    ULONG tv_micro;
};

struct EClockVal68 {
    ULONG ev_hi;
    ULONG ev_lo;
};

struct timerequest68 {
    struct IORequest68 tr_node;
    struct timeval68 tr_time;
};

#define IO68_CHECK(type, field, offset) \
    _Static_assert(__builtin_offsetof(struct type, field) == (offset), #type "." #field " lies where the platform has it")
IO68_CHECK(IORequest68, io_Device, IOREQUEST68_DEVICE);
IO68_CHECK(IORequest68, io_Unit, IOREQUEST68_UNIT);
IO68_CHECK(IORequest68, io_Command, IOREQUEST68_COMMAND);
IO68_CHECK(IORequest68, io_Flags, IOREQUEST68_FLAGS);
IO68_CHECK(IORequest68, io_Error, IOREQUEST68_ERROR);
_Static_assert(sizeof(struct IORequest68) == IOREQUEST68_SIZE, "an IORequest is 32 bytes");
IO68_CHECK(IOStdReq68, io_Actual, IOSTDREQ68_ACTUAL);
IO68_CHECK(IOStdReq68, io_Length, IOSTDREQ68_LENGTH);
IO68_CHECK(IOStdReq68, io_Data, IOSTDREQ68_DATA);
IO68_CHECK(IOStdReq68, io_Offset, IOSTDREQ68_OFFSET);
_Static_assert(sizeof(struct IOStdReq68) == IOSTDREQ68_SIZE, "an IOStdReq is 48 bytes");
IO68_CHECK(timeval68, tv_micro, TIMEVAL68_MICRO);
_Static_assert(sizeof(struct timeval68) == TIMEVAL68_SIZE, "a timeval is 8 bytes");
IO68_CHECK(EClockVal68, ev_lo, ECLOCKVAL68_LO);
_Static_assert(sizeof(struct EClockVal68) == ECLOCKVAL68_SIZE, "an EClockVal is 8 bytes");
IO68_CHECK(timerequest68, tr_time, TIMEREQUEST68_TIME);
_Static_assert(sizeof(struct timerequest68) == TIMEREQUEST68_SIZE, "a timerequest is 40 bytes");
#undef IO68_CHECK
#endif

#endif
