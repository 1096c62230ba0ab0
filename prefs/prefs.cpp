/*
 * The GUI's settings: the defaults taken from the screen, and the settings file.
 * The file is written and read byte by byte at fixed offsets, big-endian, so it
 * is the same whatever the layout of struct GuiPrefs in memory.
 */
#include "GuiPrefs.h"

#include "clients/GuiState.h"
#include "library/GuiLibrary.h"

#include <classes/window.h>

#include <cstring>

/* Offsets of the record's fields in the file. */
#define REC_SIZE 0
#define REC_VERSION 2
#define REC_FONTNAME 4 /* a pointer slot: means nothing in a file */
#define REC_FONTYSIZE 8
#define REC_FONTSTYLE 10
#define REC_FONTFLAGS 11
#define REC_LEFT 12
#define REC_TOP 14
#define REC_WIDTH 16
#define REC_HEIGHT 18
#define REC_POSITION 20
#define REC_MAXLINES 22
#define REC_FLAGS 24
#define REC_UNKNOWNMASK 28

/* Flag bits a writer of this version does not know. */
#define PREFS_UNKNOWNMASK (~(uint32)PREF_KNOWNFLAGS)

static void putWord(uint8* buf, uint32 offset, uint16 value)
{
    buf[offset] = (uint8)(value >> 8);
    buf[offset + 1] = (uint8)value;
}

static void putLong(uint8* buf, uint32 offset, uint32 value)
{
    putWord(buf, offset, (uint16)(value >> 16));
    putWord(buf, offset + 2, (uint16)value);
}

static uint16 getWord(const uint8* buf, uint32 offset)
{
    return (uint16)((buf[offset] << 8) | buf[offset + 1]);
}

static uint32 getLong(const uint8* buf, uint32 offset)
{
    return ((uint32)getWord(buf, offset) << 16) | getWord(buf, offset + 2);
}

static void encodeRecord(const struct GuiPrefs* prefs, uint8* buf)
{
    putWord(buf, REC_SIZE, prefs->size);
    putWord(buf, REC_VERSION, prefs->version);
    putLong(buf, REC_FONTNAME, 0);
    putWord(buf, REC_FONTYSIZE, prefs->font.ta_YSize);
    buf[REC_FONTSTYLE] = prefs->font.ta_Style;
    buf[REC_FONTFLAGS] = prefs->font.ta_Flags;
    putWord(buf, REC_LEFT, prefs->left);
    putWord(buf, REC_TOP, prefs->top);
    putWord(buf, REC_WIDTH, prefs->width);
    putWord(buf, REC_HEIGHT, prefs->height);
    putWord(buf, REC_POSITION, prefs->position);
    putWord(buf, REC_MAXLINES, prefs->maxLines);
    putLong(buf, REC_FLAGS, prefs->flags);
    putLong(buf, REC_UNKNOWNMASK, prefs->unknownMask);
}

/* Leaves font.ta_Name alone: what a file holds there was some writer's pointer. */
static void decodeRecord(const uint8* buf, struct GuiPrefs* prefs)
{
    prefs->size = getWord(buf, REC_SIZE);
    prefs->version = getWord(buf, REC_VERSION);
    prefs->font.ta_YSize = getWord(buf, REC_FONTYSIZE);
    prefs->font.ta_Style = buf[REC_FONTSTYLE];
    prefs->font.ta_Flags = buf[REC_FONTFLAGS];
    prefs->left = getWord(buf, REC_LEFT);
    prefs->top = getWord(buf, REC_TOP);
    prefs->width = getWord(buf, REC_WIDTH);
    prefs->height = getWord(buf, REC_HEIGHT);
    prefs->position = getWord(buf, REC_POSITION);
    prefs->maxLines = getWord(buf, REC_MAXLINES);
    prefs->flags = getLong(buf, REC_FLAGS);
    prefs->unknownMask = getLong(buf, REC_UNKNOWNMASK);
}

/* Reads up to len bytes over buf; only the bytes the file really held are
 * placed, the others keep what buf had. Returns how many were placed. */
static uint32 readOver(BPTR file, uint8* buf, uint32 len)
{
    uint8 in[PREFS_FONTNAMESIZE];
    if (len == 0)
        return 0;
    int32 got = IDOS->FRead(file, in, 1, len);
    if (got <= 0)
        return 0;
    IExec->CopyMem(in, buf, (uint32)got);
    return (uint32)got;
}

/* Sets the font name from up to len bytes, cut at the first zero and at
 * PREFS_MAXFONTNAME characters so that the buffer always ends in a zero. */
static void setFontName(CONST_STRPTR name, uint32 len)
{
    if (len > PREFS_MAXFONTNAME)
        len = PREFS_MAXFONTNAME;
    uint32 n = (uint32)strnlen(name, len);
    IExec->CopyMem(name, gui.fontName, n);
    gui.fontName[n] = '\0';
}

/****i* quorvgui.library/SetDefaultPrefs ***************************************
 *
 *  NAME
 *      SetDefaultPrefs -- fill the settings with the defaults for a screen
 *
 *  SYNOPSIS
 *      SetDefaultPrefs(screen)
 *
 *  FUNCTION
 *      Sets every setting to its default: a 535 x 160 window opened under the
 *      mouse, 200 lines per pane, PREF_DEFAULTFLAGS, and the screen's font.
 *      The font name is copied into gui.fontName, cut to PREFS_MAXFONTNAME
 *      characters, and font.ta_Name refers to that copy. The size and version
 *      fields belong to the file and are left alone.
 *
 *  INPUTS
 *      screen - the screen the GUI opens on; its Font must be set
 *
 ******************************************************************************/
void SetDefaultPrefs(struct Screen* screen)
{
    struct TextAttr* font = screen->Font;

    gui.prefs.flags = PREF_DEFAULTFLAGS;
    gui.prefs.maxLines = 200;
    gui.prefs.unknownMask = PREFS_UNKNOWNMASK;
    gui.prefs.width = 535;
    gui.prefs.height = 160;
    gui.prefs.position = WPOS_CENTERMOUSE;
    gui.prefs.left = 0;
    gui.prefs.top = 0;

    IExec->CopyMem(font, &gui.prefs.font, sizeof(struct TextAttr));
    // The screen's name may go away with the screen: keep a copy of our own.
    setFontName(font->ta_Name, PREFS_MAXFONTNAME);
    gui.prefs.font.ta_Name = gui.fontName;
}

/****i* quorvgui.library/LoadPrefs *********************************************
 *
 *  NAME
 *      LoadPrefs -- read the settings file over the defaults
 *
 *  SYNOPSIS
 *      LoadPrefs()
 *
 *  FUNCTION
 *      Reads PREFS_ENVFILE. Every byte of the record the file holds replaces
 *      the setting at its offset; what it does not hold (a shorter record from
 *      an older writer, or a file cut short) keeps the value set before, so
 *      SetDefaultPrefs is to be called first. Fields of a longer record from a
 *      newer writer are skipped. The font name follows the record as a length
 *      byte and the name; a length of 0 keeps the name set before.
 *
 *      Flag bits the writer marked as unknown to it keep their defaults; all
 *      others are taken from the file.
 *
 *  NOTES
 *      Without the file the settings stay as they are. A stored size below 2
 *      counts as a record of the size field alone.
 *
 ******************************************************************************/
void LoadPrefs(void)
{
    BPTR file = IDOS->Open(PREFS_ENVFILE, MODE_OLDFILE);
    if (file == 0)
        return;

    uint32 defaultFlags = gui.prefs.flags;
    uint8 rec[PREFS_RECORDSIZE];
    encodeRecord(&gui.prefs, rec);

    // Each step only runs when the one before found all it asked for: a file
    // cut short ends the reading there.
    bool more = readOver(file, rec, 2) == 2;
    if (more) {
        uint32 size = getWord(rec, REC_SIZE);
        uint32 stored = size > 2 ? size - 2 : 0;
        uint32 kept = stored < PREFS_RECORDSIZE - 2 ? stored : PREFS_RECORDSIZE - 2;
        more = readOver(file, rec + 2, kept) == kept;
        // A newer writer's fields: read so that the name is found after them.
        for (uint32 skip = stored - kept; more && skip > 0; skip--)
            more = IDOS->FGetC(file) >= 0;
    }
    if (more) {
        int32 len = IDOS->FGetC(file);
        if (len > 0) {
            char name[PREFS_FONTNAMESIZE];
            uint32 got = readOver(file, reinterpret_cast<uint8*>(name), (uint32)len);
            if (got > 0)
                setFontName(name, got);
        }
    }
    IDOS->Close(file);

    decodeRecord(rec, &gui.prefs);
    gui.prefs.flags |= gui.prefs.unknownMask & defaultFlags;
    gui.prefs.font.ta_Name = gui.fontName;
}

/****i* quorvgui.library/SavePrefs *********************************************
 *
 *  NAME
 *      SavePrefs -- write the settings to a file
 *
 *  SYNOPSIS
 *      saved = SavePrefs(path)
 *
 *  FUNCTION
 *      Writes the record of this version (size PREFS_RECORDSIZE, version
 *      PREFS_VERSION, the flag bits it does not know marked as unknown), a
 *      length byte and the font name with its zero. The whole of it goes to a
 *      new file beside the old one (the name with ".new" added), every write
 *      and the closing checked, and only then is it renamed over the old one:
 *      a full disk or a write error leaves the file as it was, never a part
 *      of the new one that a later start would read as settings. The record
 *      in gui.prefs is given the same size, version and mask.
 *
 *  INPUTS
 *      path - PREFS_ENVFILE to use the settings, PREFS_ENVARCFILE to keep them
 *
 *  RESULT
 *      saved - FALSE when the file could not be written; it is then as it was
 *
 ******************************************************************************/
BOOL SavePrefs(CONST_STRPTR path)
{
    char newPath[PREFS_FONTNAMESIZE];
    static const char suffix[] = ".new";
    size_t pathLen = strnlen(path, sizeof newPath);
    if (pathLen + sizeof suffix > sizeof newPath)
        return FALSE;
    memcpy(newPath, path, pathLen);
    memcpy(newPath + pathLen, suffix, sizeof suffix);

    BPTR file = IDOS->Open(newPath, MODE_NEWFILE);
    if (file == 0)
        return FALSE;

    gui.prefs.size = PREFS_RECORDSIZE;
    gui.prefs.version = PREFS_VERSION;
    gui.prefs.unknownMask = PREFS_UNKNOWNMASK;

    uint8 rec[PREFS_RECORDSIZE];
    encodeRecord(&gui.prefs, rec);
    // Bounded so that the length byte always tells the truth.
    uint32 len = (uint32)strnlen(gui.fontName, PREFS_MAXFONTNAME);
    BOOL whole = IDOS->FWrite(file, rec, 1, PREFS_RECORDSIZE) == PREFS_RECORDSIZE &&
                 IDOS->FPutC(file, (int32)(len + 1)) == (int32)(len + 1) &&
                 (len == 0 || IDOS->FWrite(file, gui.fontName, 1, len) == (int32)len) &&
                 IDOS->FPutC(file, 0) == 0;
    // What was buffered is written out at the close, which can fail too.
    if (!IDOS->Close(file))
        whole = FALSE;
    if (!whole || !IDOS->Rename(newPath, path)) {
        IDOS->DeleteFile(newPath);
        return FALSE;
    }
    return TRUE;
}
