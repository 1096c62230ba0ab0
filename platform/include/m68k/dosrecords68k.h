#ifndef DOSRECORDS68K_H
#define DOSRECORDS68K_H
/*
 * The records dos.library's 68K entries fill in or read, laid out as the
 * platform lays them: where each field lies, in bytes from the record's
 * start. The host writes and reads them by these numbers (it includes this
 * file too); a 68K program uses the structures below, checked against them
 * when it is compiled. Long words are big-endian and aligned to 2; a
 * FileInfoBlock and an InfoData must lie on a long word (the host refuses one
 * that does not, where the platform's file system would write beside it).
 */

/* struct FileInfoBlock: what Examine, ExNext and ExamineFH give */
#define FIB68_DISKKEY 0
#define FIB68_DIRENTRYTYPE 4 /* > 0 a directory, < 0 a file */
#define FIB68_FILENAME 8     /* a C string, 108 bytes with its NUL */
#define FIB68_PROTECTION 116
#define FIB68_ENTRYTYPE 120
#define FIB68_SIZE 124
#define FIB68_NUMBLOCKS 128
#define FIB68_DATE 132 /* a DateStamp */
#define FIB68_COMMENT 144 /* a C string, 80 bytes with its NUL */
#define FIB68_OWNERUID 224
#define FIB68_OWNERGID 226
#define FIB68_RESERVED 228
#define FIB68_RECORD_SIZE 260
#define FIB68_NAME_MAX 108
#define FIB68_COMMENT_MAX 80

#define ST_ROOT 1
#define ST_USERDIR 2
#define ST_FILE (-3)

/* fib_Protection: the low four bits are set where the access is refused */
#define FIBF_DELETE (1L << 0)
#define FIBF_EXECUTE (1L << 1)
#define FIBF_WRITE (1L << 2)
#define FIBF_READ (1L << 3)
#define FIBF_ARCHIVE (1L << 4)
#define FIBF_PURE (1L << 5)
#define FIBF_SCRIPT (1L << 6)

/* struct InfoData: what Info gives of a lock's volume */
#define INFODATA68_NUMSOFTERRORS 0
#define INFODATA68_UNITNUMBER 4
#define INFODATA68_DISKSTATE 8
#define INFODATA68_NUMBLOCKS 12
#define INFODATA68_NUMBLOCKSUSED 16
#define INFODATA68_BYTESPERBLOCK 20
#define INFODATA68_DISKTYPE 24
#define INFODATA68_VOLUMENODE 28
#define INFODATA68_INUSE 32
#define INFODATA68_SIZE 36
#define ID_WRITE_PROTECTED 80
#define ID_VALIDATED 82
#define ID_DOS_DISK 0x444F5300L /* "DOS\0" */

/* struct CSource and struct RDArgs: ReadArgs's source and record */
#define CSOURCE68_BUFFER 0
#define CSOURCE68_LENGTH 4
#define CSOURCE68_CURCHR 8
#define CSOURCE68_SIZE 12
#define RDARGS68_SOURCE 0
#define RDARGS68_DALIST 12
#define RDARGS68_BUFFER 16
#define RDARGS68_BUFSIZ 20
#define RDARGS68_EXTHELP 24
#define RDARGS68_FLAGS 28
#define RDARGS68_SIZE 32
#define RDAF_STDIN (1L << 0)
#define RDAF_NOALLOC (1L << 1)
#define RDAF_NOPROMPT (1L << 2)

/* struct DateTime: DateToStr's record */
#define DATETIME68_STAMP 0
#define DATETIME68_FORMAT 12
#define DATETIME68_FLAGS 13
#define DATETIME68_STRDAY 14
#define DATETIME68_STRDATE 18
#define DATETIME68_STRTIME 22
#define DATETIME68_SIZE 26
#define FORMAT_DOS 0 /* dd-mmm-yy */
#define FORMAT_INT 1 /* yy-mm-dd */
#define FORMAT_USA 2 /* mm-dd-yy */
#define FORMAT_CDN 3 /* dd-mm-yy */
#define DTF_SUBST (1 << 0)  /* Today, Yesterday, a weekday within the week */
#define DTF_FUTURE (1 << 1) /* with DTF_SUBST: Tomorrow and the week ahead */
#define LEN_DATSTRING 16

/* struct AChain and struct AnchorPath: MatchFirst's state */
#define ACHAIN68_CHILD 0
#define ACHAIN68_PARENT 4
#define ACHAIN68_LOCK 8
#define ACHAIN68_INFO 12
#define ACHAIN68_FLAGS 272
#define ACHAIN68_STRING 273
#define ANCHOR68_BASE 0
#define ANCHOR68_LAST 4 /* ap_Current too */
#define ANCHOR68_BREAKBITS 8
#define ANCHOR68_FOUNDBREAK 12
#define ANCHOR68_FLAGS 16
#define ANCHOR68_RESERVED 17
#define ANCHOR68_STRLEN 18
#define ANCHOR68_INFO 20
#define ANCHOR68_BUF 280
#define ANCHOR68_SIZE 280
#define APF_DOWILD (1 << 0)
#define APF_ITSWILD (1 << 1)
#define APF_DODIR (1 << 2)
#define APF_DIDDIR (1 << 3)
#define APF_NOMEMERR (1 << 4)
#define APF_DODOT (1 << 5)
#define APF_DirChanged (1 << 6)

/* AllocDosObject's kinds */
#define DOS_FILEHANDLE 0
#define DOS_EXALLCONTROL 1
#define DOS_FIB 2
#define DOS_STDPKT 3
#define DOS_CLI 4
#define DOS_RDARGS 5

/* SameLock's results */
#define LOCK_SAME 0
#define LOCK_SAME_VOLUME 1
#define LOCK_DIFFERENT (-1)

/* GetVar's, SetVar's and DeleteVar's flags */
#define GVF_GLOBAL_ONLY 0x100
#define GVF_LOCAL_ONLY 0x200
#define GVF_BINARY_VAR 0x400
#define GVF_DONT_NULL_TERM 0x800
#define GVF_SAVE_VAR 0x1000

/* SystemTagList's tags */
#define SYS_Dummy (0x80000000UL + 32)
#define SYS_Input (SYS_Dummy + 1)
#define SYS_Output (SYS_Dummy + 2)
#define SYS_Asynch (SYS_Dummy + 3)
#define SYS_UserShell (SYS_Dummy + 4)
#define SYS_CustomShell (SYS_Dummy + 5)
#define NP_Dummy (0x80000000UL + 1000)
#define NP_StackSize (NP_Dummy + 11)

#ifdef __mc68000__
struct DateStamp68;

struct FileInfoBlock68 {
    long fib_DiskKey;
    long fib_DirEntryType;
    char fib_FileName[FIB68_NAME_MAX];
    long fib_Protection;
    long fib_EntryType;
    long fib_Size;
    long fib_NumBlocks;
    long fib_Date[3]; /* a DateStamp68 */
    char fib_Comment[FIB68_COMMENT_MAX];
    unsigned short fib_OwnerUID;
    unsigned short fib_OwnerGID;
    char fib_Reserved[32];
};

struct InfoData68 {
    long id_NumSoftErrors;
    long id_UnitNumber;
    long id_DiskState;
    long id_NumBlocks;
    long id_NumBlocksUsed;
    long id_BytesPerBlock;
    long id_DiskType;
    ULONG id_VolumeNode;
    long id_InUse;
};

struct CSource68 {
    unsigned char* CS_Buffer;
    long CS_Length;
    long CS_CurChr;
};

struct RDArgs68 {
    struct CSource68 RDA_Source;
    long RDA_DAList;
    unsigned char* RDA_Buffer;
    long RDA_BufSiz;
    unsigned char* RDA_ExtHelp;
    long RDA_Flags;
};

struct DateTime68 {
    long dat_Stamp[3]; /* a DateStamp68 */
    unsigned char dat_Format;
    unsigned char dat_Flags;
    char* dat_StrDay;
    char* dat_StrDate;
    char* dat_StrTime;
};

struct AChain68 {
    struct AChain68* an_Child;
    struct AChain68* an_Parent;
    ULONG an_Lock;
    struct FileInfoBlock68 an_Info;
    char an_Flags;
    char an_String[1];
};

struct AnchorPath68 {
    struct AChain68* ap_Base;
    struct AChain68* ap_Last; /* the match's directory: an_Lock */
    long ap_BreakBits;
    long ap_FoundBreak;
    char ap_Flags;
    char ap_Reserved;
    short ap_Strlen;
    struct FileInfoBlock68 ap_Info;
    char ap_Buf[1]; /* ap_Strlen bytes: the match's path */
};

#define DOSREC68_CHECK(type, field, offset) \
    _Static_assert(__builtin_offsetof(struct type, field) == (offset), #type "." #field " lies where the platform has it")
DOSREC68_CHECK(FileInfoBlock68, fib_DirEntryType, FIB68_DIRENTRYTYPE);
DOSREC68_CHECK(FileInfoBlock68, fib_FileName, FIB68_FILENAME);
DOSREC68_CHECK(FileInfoBlock68, fib_Protection, FIB68_PROTECTION);
DOSREC68_CHECK(FileInfoBlock68, fib_EntryType, FIB68_ENTRYTYPE);
DOSREC68_CHECK(FileInfoBlock68, fib_Size, FIB68_SIZE);
DOSREC68_CHECK(FileInfoBlock68, fib_NumBlocks, FIB68_NUMBLOCKS);
DOSREC68_CHECK(FileInfoBlock68, fib_Date, FIB68_DATE);
DOSREC68_CHECK(FileInfoBlock68, fib_Comment, FIB68_COMMENT);
DOSREC68_CHECK(FileInfoBlock68, fib_OwnerUID, FIB68_OWNERUID);
DOSREC68_CHECK(FileInfoBlock68, fib_OwnerGID, FIB68_OWNERGID);
DOSREC68_CHECK(FileInfoBlock68, fib_Reserved, FIB68_RESERVED);
_Static_assert(sizeof(struct FileInfoBlock68) == FIB68_RECORD_SIZE, "a FileInfoBlock is 260 bytes");
DOSREC68_CHECK(InfoData68, id_DiskState, INFODATA68_DISKSTATE);
DOSREC68_CHECK(InfoData68, id_NumBlocks, INFODATA68_NUMBLOCKS);
DOSREC68_CHECK(InfoData68, id_NumBlocksUsed, INFODATA68_NUMBLOCKSUSED);
DOSREC68_CHECK(InfoData68, id_BytesPerBlock, INFODATA68_BYTESPERBLOCK);
DOSREC68_CHECK(InfoData68, id_DiskType, INFODATA68_DISKTYPE);
DOSREC68_CHECK(InfoData68, id_VolumeNode, INFODATA68_VOLUMENODE);
DOSREC68_CHECK(InfoData68, id_InUse, INFODATA68_INUSE);
_Static_assert(sizeof(struct InfoData68) == INFODATA68_SIZE, "an InfoData is 36 bytes");
DOSREC68_CHECK(CSource68, CS_Length, CSOURCE68_LENGTH);
DOSREC68_CHECK(CSource68, CS_CurChr, CSOURCE68_CURCHR);
DOSREC68_CHECK(RDArgs68, RDA_DAList, RDARGS68_DALIST);
DOSREC68_CHECK(RDArgs68, RDA_Buffer, RDARGS68_BUFFER);
DOSREC68_CHECK(RDArgs68, RDA_BufSiz, RDARGS68_BUFSIZ);
DOSREC68_CHECK(RDArgs68, RDA_ExtHelp, RDARGS68_EXTHELP);
DOSREC68_CHECK(RDArgs68, RDA_Flags, RDARGS68_FLAGS);
_Static_assert(sizeof(struct RDArgs68) == RDARGS68_SIZE, "an RDArgs is 32 bytes");
DOSREC68_CHECK(DateTime68, dat_Format, DATETIME68_FORMAT);
DOSREC68_CHECK(DateTime68, dat_Flags, DATETIME68_FLAGS);
DOSREC68_CHECK(DateTime68, dat_StrDay, DATETIME68_STRDAY);
DOSREC68_CHECK(DateTime68, dat_StrDate, DATETIME68_STRDATE);
DOSREC68_CHECK(DateTime68, dat_StrTime, DATETIME68_STRTIME);
_Static_assert(sizeof(struct DateTime68) == DATETIME68_SIZE, "a DateTime is 26 bytes");
DOSREC68_CHECK(AChain68, an_Lock, ACHAIN68_LOCK);
DOSREC68_CHECK(AChain68, an_Info, ACHAIN68_INFO);
DOSREC68_CHECK(AChain68, an_Flags, ACHAIN68_FLAGS);
DOSREC68_CHECK(AChain68, an_String, ACHAIN68_STRING);
DOSREC68_CHECK(AnchorPath68, ap_Last, ANCHOR68_LAST);
DOSREC68_CHECK(AnchorPath68, ap_BreakBits, ANCHOR68_BREAKBITS);
DOSREC68_CHECK(AnchorPath68, ap_Flags, ANCHOR68_FLAGS);
DOSREC68_CHECK(AnchorPath68, ap_Strlen, ANCHOR68_STRLEN);
DOSREC68_CHECK(AnchorPath68, ap_Info, ANCHOR68_INFO);
DOSREC68_CHECK(AnchorPath68, ap_Buf, ANCHOR68_BUF);
#undef DOSREC68_CHECK
#endif

#endif
