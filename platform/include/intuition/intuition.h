#ifndef INTUITION_INTUITION_H
#define INTUITION_INTUITION_H
/* Screens, windows, menus and input messages. */
#include <exec/ports.h>
#include <graphics/text.h>
#include <intuition/classusr.h>
#include <utility/tagitem.h>

struct Window;
struct Menu;

struct Screen {
    struct Screen* NextScreen;
    int16 LeftEdge, TopEdge;
    int16 Width, Height;
    int16 MouseY, MouseX;
    uint16 Flags;
    CONST_STRPTR Title;        /* shown in its title bar when no window gives one */
    CONST_STRPTR DefaultTitle;
    int8 BarHeight;
    struct TextAttr* Font;     /* the screen's font */
};

struct Window {
    struct Window* NextWindow;
    int16 LeftEdge, TopEdge;   /* outer box on the screen */
    int16 Width, Height;
    int16 MouseY, MouseX;
    int16 MinWidth, MinHeight;
    uint16 MaxWidth, MaxHeight;
    uint32 Flags;
    struct Menu* MenuStrip;
    CONST_STRPTR Title;
    struct Screen* WScreen;
    int8 BorderLeft, BorderTop, BorderRight, BorderBottom;
    struct MsgPort* UserPort;  /* where its input messages arrive */
    uint32 IDCMPFlags;
    CONST_STRPTR ScreenTitle;  /* the screen's title while this window is active */
    int16 GZZWidth, GZZHeight; /* the inner box */
    APTR UserData;
};

/* What an input message reports (Class of an IntuiMessage). */
#define IDCMP_SIZEVERIFY 0x00000001UL
#define IDCMP_NEWSIZE 0x00000002UL
#define IDCMP_REFRESHWINDOW 0x00000004UL
#define IDCMP_MOUSEBUTTONS 0x00000008UL
#define IDCMP_MOUSEMOVE 0x00000010UL
#define IDCMP_GADGETDOWN 0x00000020UL
#define IDCMP_GADGETUP 0x00000040UL
#define IDCMP_REQSET 0x00000080UL
#define IDCMP_MENUPICK 0x00000100UL
#define IDCMP_CLOSEWINDOW 0x00000200UL
#define IDCMP_RAWKEY 0x00000400UL
#define IDCMP_ACTIVEWINDOW 0x00040000UL
#define IDCMP_INACTIVEWINDOW 0x00080000UL
#define IDCMP_VANILLAKEY 0x00200000UL
#define IDCMP_IDCMPUPDATE 0x00800000UL
#define IDCMP_CHANGEWINDOW 0x02000000UL
#define IDCMP_EXTENDED 0x08000000UL /* the iconify gadget: Code ICONIFY_CODE */

#define ICONIFY_CODE 0xFFFF

#define IECODE_UP_PREFIX 0x80 /* a raw key's release */

struct IntuiMessage {
    struct Message ExecMessage;
    uint32 Class;
    uint16 Code;
    uint16 Qualifier;
    APTR IAddress;
    int16 MouseX, MouseY;
    uint32 Seconds, Micros;
    struct Window* IDCMPWindow;
};

/* Menus. A menu number packs menu, item and sub-item:
 * bits 0-4 the menu, 5-10 the item, 11-15 the sub-item; 0x1F, 0x3F and 0x1F
 * mean "none" of each. */
struct IntuiText;

/* A planar image: Depth planes of Height rows of (Width + 15) / 16 words,
 * one after another in ImageData. Plane p of the pen comes from the next
 * plane of ImageData when bit p of PlanePick is set, else it is bit p of
 * PlaneOnOff. */
struct Image {
    int16 LeftEdge, TopEdge;
    int16 Width, Height, Depth;
    uint16* ImageData;
    uint8 PlanePick, PlaneOnOff;
    struct Image* NextImage;
};

struct MenuItem {
    struct MenuItem* NextItem;
    int16 LeftEdge, TopEdge, Width, Height;
    uint16 Flags;        /* CHECKIT, CHECKED, ITEMENABLED, MENUTOGGLE, ... */
    int32 MutualExclude;
    APTR ItemFill;       /* the item's text (struct IntuiText*), or an image */
    APTR SelectFill;
    int8 Command;        /* the shortcut, used with the command key; COMMSEQ set */
    struct MenuItem* SubItem;
    uint16 NextSelect;   /* the next item of a multiple selection, or MENUNULL */
};

struct Menu {
    struct Menu* NextMenu;
    int16 LeftEdge, TopEdge, Width, Height;
    uint16 Flags;        /* MENUENABLED */
    CONST_STRPTR MenuName;
    struct MenuItem* FirstItem;
};

struct IntuiText {
    uint8 FrontPen, BackPen, DrawMode;
    int16 LeftEdge, TopEdge;
    struct TextAttr* ITextFont;
    CONST_STRPTR IText;
    struct IntuiText* NextText;
};

#define MENUENABLED 0x0001
#define MIDRAWN 0x0100

#define CHECKIT 0x0001
#define ITEMTEXT 0x0002
#define COMMSEQ 0x0004
#define MENUTOGGLE 0x0008
#define ITEMENABLED 0x0010
#define HIGHCOMP 0x0040
#define CHECKED 0x0100

#define NOMENU 0x001F
#define NOITEM 0x003F
#define NOSUB 0x001F
#define MENUNULL 0xFFFF

#define SHIFTMENU(n) ((n) & 0x1F)
#define SHIFTITEM(n) (((n) & 0x3F) << 5)
#define SHIFTSUB(n) (((n) & 0x1F) << 11)
#define FULLMENUNUM(menu, item, sub) (SHIFTSUB(sub) | SHIFTITEM(item) | SHIFTMENU(menu))
#define MENUNUM(n) ((n) & 0x1F)
#define ITEMNUM(n) (((n) >> 5) & 0x3F)
#define SUBNUM(n) (((n) >> 11) & 0x1F)

/* Window attributes (NewObject of the window class, OpenWindowTags). */
#define WA_Dummy (TAG_USER + 99)
#define WA_Left (WA_Dummy + 1)
#define WA_Top (WA_Dummy + 2)
#define WA_Width (WA_Dummy + 3)
#define WA_Height (WA_Dummy + 4)
#define WA_Title (WA_Dummy + 11)
#define WA_ScreenTitle (WA_Dummy + 12)
#define WA_InnerWidth (WA_Dummy + 19)
#define WA_InnerHeight (WA_Dummy + 20)
#define WA_SizeGadget (WA_Dummy + 30)
#define WA_DragBar (WA_Dummy + 31)
#define WA_DepthGadget (WA_Dummy + 32)
#define WA_CloseGadget (WA_Dummy + 33)
#define WA_Activate (WA_Dummy + 38)
#define WA_NoCareRefresh (WA_Dummy + 42)
#define WA_SizeBBottom (WA_Dummy + 49)
#define WA_BusyPointer (WA_Dummy + 60)
#define WA_PubScreen (WA_Dummy + 22)

#endif
