#ifndef WORKBENCH_STARTUP_H
#define WORKBENCH_STARTUP_H
/* What a program started from Workbench is given for its icon (WBArg). */
#include <exec/types.h>

/* A program started from Workbench gets one of these for its own icon. */
struct WBArg {
    BPTR wa_Lock;   /* the icon's drawer */
    STRPTR wa_Name; /* the icon's name in it, without ".info" */
};

#endif
