#ifndef WORKBENCH_WORKBENCH_H
#define WORKBENCH_WORKBENCH_H
/* Icons, and what Workbench tells a program about its app icons and
 * Tools-menu items. */
#include <exec/ports.h>
#include <workbench/startup.h>

#define WB_DISKMAGIC 0xE310
#define WB_DISKVERSION 1

#define WBDISK 1
#define WBDRAWER 2
#define WBTOOL 3
#define WBPROJECT 4
#define WBGARBAGE 5
#define WBDEVICE 6
#define WBKICK 7
#define WBAPPICON 8

#define NO_ICON_POSITION ((int32)0x80000000)

struct Image;

/* An icon as read from its file: what programs use, and its classic planar
 * images (the first, and the one drawn while it is selected, or NULL). */
struct DiskObject {
    uint16 do_Magic;
    uint16 do_Version;
    int16 do_GadgetWidth, do_GadgetHeight;
    uint8 do_Type;
    STRPTR do_DefaultTool;
    STRPTR* do_ToolTypes; /* NULL-terminated, or NULL */
    int32 do_CurrentX;
    int32 do_CurrentY;
    STRPTR do_ToolWindow;
    int32 do_StackSize;
    struct Image* do_GadgetRender;
    struct Image* do_SelectRender;
};

#define AMTYPE_APPWINDOW 7
#define AMTYPE_APPICON 8
#define AMTYPE_APPMENUITEM 9

struct AppMessage {
    struct Message am_Message;
    uint16 am_Type;     /* AMTYPE_* */
    uint32 am_UserData;
    uint32 am_ID;
    int32 am_NumArgs;
    struct WBArg* am_ArgList;
    uint16 am_Version;
    uint16 am_Class;
    int16 am_MouseX, am_MouseY;
};

struct AppMenuItem;
struct AppIcon;

#endif
