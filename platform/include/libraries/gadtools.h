#ifndef LIBRARIES_GADTOOLS_H
#define LIBRARIES_GADTOOLS_H
/* GadTools' menu descriptions (NewMenu) from which menu strips are made. */
#include <intuition/intuition.h>

/* One entry of a menu strip's description; the strip is an array of these
 * ending with NM_END. */
struct NewMenu {
    uint8 nm_Type;          /* NM_TITLE, NM_ITEM, NM_SUB, NM_END */
    CONST_STRPTR nm_Label;  /* text, or NM_BARLABEL for a separator bar */
    CONST_STRPTR nm_CommKey;/* shortcut key, or NULL */
    uint16 nm_Flags;        /* NM_MENUDISABLED, NM_ITEMDISABLED, CHECKIT, MENUTOGGLE, CHECKED */
    int32 nm_MutualExclude;
    APTR nm_UserData;
};

#define NM_END 0
#define NM_TITLE 1
#define NM_ITEM 2
#define NM_SUB 3

#define NM_BARLABEL ((CONST_STRPTR)(std::intptr_t)-1)

#define NM_MENUDISABLED MENUENABLED /* as the flag of a title: start disabled */
#define NM_ITEMDISABLED ITEMENABLED

/* A GadTools menu item carries its user data right after the MenuItem. */
#define GTMENUITEM_USERDATA(item) (*(APTR*)(((struct MenuItem*)(item)) + 1))

#define GT_TagBase (TAG_USER + 0x80000)
#define GTMN_NewLookMenus (GT_TagBase + 67)
#define GTMN_TextAttr (GT_TagBase + 49)

#endif
