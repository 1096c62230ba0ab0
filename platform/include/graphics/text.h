#ifndef GRAPHICS_TEXT_H
#define GRAPHICS_TEXT_H
/* Fonts as windows and gadgets are given them, and their styles. */
#include <exec/types.h>

/* A font by name and size, as windows and gadgets are given one. */
struct TextAttr {
    STRPTR ta_Name;  /* "name.font" */
    uint16 ta_YSize; /* height in pixels */
    uint8 ta_Style;  /* FS_* */
    uint8 ta_Flags;  /* FPF_* */
};

#define FS_NORMAL 0
#define FSF_UNDERLINED 0x01
#define FSF_BOLD 0x02
#define FSF_ITALIC 0x04
#define FSF_EXTENDED 0x08

#define FPF_ROMFONT 0x01
#define FPF_DISKFONT 0x02
#define FPF_DESIGNED 0x40

#endif
