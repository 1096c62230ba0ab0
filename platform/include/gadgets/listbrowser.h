#ifndef GADGETS_LISTBROWSER_H
#define GADGETS_LISTBROWSER_H
/* The list browser gadget class: lines of a list in columns, scrolled. */
#include <exec/lists.h>
#include <reaction/reaction.h>

/* One column of a list browser; a table ends with ci_Width -1. */
struct ColumnInfo {
    int16 ci_Width;       /* share of the width, in percent */
    CONST_STRPTR ci_Title;
    uint32 ci_Flags;
};

#define LISTBROWSER_Dummy (REACTION_Dummy + 0x3000)
#define LISTBROWSER_Top (LISTBROWSER_Dummy + 1)          /* first row in view */
#define LISTBROWSER_Labels (LISTBROWSER_Dummy + 3)       /* struct List*, or ~0 to detach */
#define LISTBROWSER_Selected (LISTBROWSER_Dummy + 4)
#define LISTBROWSER_ColumnInfo (LISTBROWSER_Dummy + 7)
#define LISTBROWSER_ColumnTitles (LISTBROWSER_Dummy + 8) /* show the title row */
#define LISTBROWSER_VPropTop (LISTBROWSER_Dummy + 20)    /* (get) */
#define LISTBROWSER_VPropTotal (LISTBROWSER_Dummy + 21)  /* (get) */
#define LISTBROWSER_VPropVisible (LISTBROWSER_Dummy + 22)/* (get) */
#define LISTBROWSER_MakeVisible (LISTBROWSER_Dummy + 23)

/* Node attributes (AllocListBrowserNode) */
#define LBNA_Dummy (REACTION_Dummy + 0x3100)
#define LBNA_Column (LBNA_Dummy + 1) /* the column the LBNCA_ tags that follow are for */
#define LBNCA_Text (LBNA_Dummy + 2)
#define LBNCA_CopyText (LBNA_Dummy + 3) /* keep a copy of LBNCA_Text */

#endif
