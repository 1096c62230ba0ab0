#ifndef QUORVGUI_GUIPREFS_H
#define QUORVGUI_GUIPREFS_H
/*
 * The settings record. In the file it is 32 bytes, big-endian, no padding, in
 * this field order, followed by a length byte and the font name; in memory it is
 * a plain structure, written and read field by field.
 */
#include <graphics/text.h>

#define PREF_HIDDEN 0x01    /* the GUI starts hidden */
#define PREF_CPUTITLES 0x02 /* the panes show their column titles */
#define PREF_SHOWICON 0x04  /* hiding iconifies to an app icon */
#define PREF_TOOLSMENU 0x08 /* hiding adds a Tools-menu item */
#define PREF_SNAPSHOT 0x10  /* Save and Use store the window's place and size */

#define PREF_KNOWNFLAGS 0x1F
#define PREF_DEFAULTFLAGS 0x1E

#define PREFS_RECORDSIZE 32
#define PREFS_VERSION 1
#define PREFS_FONTNAMESIZE 256
#define PREFS_MAXFONTNAME 254 /* characters; the length byte counts one more */

#define PREFS_ENVFILE "ENV:quorvgui_ra.prefs"
#define PREFS_ENVARCFILE "ENVARC:quorvgui_ra.prefs"

struct GuiPrefs {
    uint16 size;          /* record bytes in the file */
    uint16 version;
    struct TextAttr font; /* ta_Name refers to GuiState.fontName */
    uint16 left;
    uint16 top;
    uint16 width;         /* inner size of the main window */
    uint16 height;
    uint16 position;      /* 0 custom, 1 centre of screen, 2 under the mouse */
    uint16 maxLines;      /* lines one pane keeps */
    uint32 flags;         /* PREF_* */
    uint32 unknownMask;   /* flag bits the writer did not know */
};

struct Screen;

void SetDefaultPrefs(struct Screen* screen);
void LoadPrefs(void);
BOOL SavePrefs(CONST_STRPTR path);

#endif
