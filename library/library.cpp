/*
 * quorvgui.library: the library shell. The resident tag and init data by which
 * the system creates the library, the init function, and Open, Close and Expunge
 * of the library manager interface.
 */
#include "GuiLibrary.h"
#include "vectors.h"

#include <atomic>
#include <exec/resident.h>

struct ExecIFace* IExec = NULL;
struct DOSIFace* IDOS = NULL;
struct GraphicsIFace* IGraphics = NULL;
struct IntuitionIFace* IIntuition = NULL;
struct UtilityIFace* IUtility = NULL;

/****i* quorvgui.library/--start-- *********************************************
 *
 *  NAME
 *      --start-- -- what runs when the library is started as a command
 *
 *  FUNCTION
 *      Does nothing: a library is not a program.
 *
 *  RESULT
 *      -1
 *
 ******************************************************************************/
extern "C" __attribute__((visibility("default"))) int32 QuorvGuiStart(CONST_STRPTR, int32, struct ExecIFace*,
                                                                      struct WBArg*)
{
    return -1;
}

/****i* quorvgui.library/OpenLibraryInterface **********************************
 *
 *  NAME
 *      OpenLibraryInterface -- open a library together with its main interface
 *
 *  SYNOPSIS
 *      library = OpenLibraryInterface(name, version, iface)
 *
 *  FUNCTION
 *      Opens the library at the minimum version and obtains its "main"
 *      interface, version 1, into *iface (NULL included). Without the interface
 *      the library is closed again.
 *
 *  INPUTS
 *      name    - the library's name
 *      version - the minimum version
 *      iface   - the handle to fill; left alone when the library cannot be opened
 *
 *  RESULT
 *      library - the library, or NULL
 *
 ******************************************************************************/
struct Library* OpenLibraryInterface(CONST_STRPTR name, uint32 version, struct Interface** iface)
{
    struct Library* library = IExec->OpenLibrary(name, version);
    if (library == NULL)
        return NULL;
    *iface = IExec->GetInterface(library, "main", 1, NULL);
    if (*iface == NULL) {
        IExec->CloseLibrary(library);
        return NULL;
    }
    return library;
}

/****i* quorvgui.library/CloseLibraryInterface *********************************
 *
 *  NAME
 *      CloseLibraryInterface -- drop a library's interface, then close it
 *
 *  SYNOPSIS
 *      CloseLibraryInterface(library, iface)
 *
 *  INPUTS
 *      library - the library, or NULL (then nothing happens)
 *      iface   - its interface, or NULL
 *
 ******************************************************************************/
void CloseLibraryInterface(struct Library* library, struct Interface* iface)
{
    if (library == NULL)
        return;
    if (iface != NULL)
        IExec->DropInterface(iface);
    IExec->CloseLibrary(library);
}

/* Shared by both interfaces: the count before the change, changed as one step. */
uint32 libObtain(struct Interface* Self)
{
    return std::atomic_ref<uint32>(Self->Data.RefCount).fetch_add(1);
}

uint32 libRelease(struct Interface* Self)
{
    return std::atomic_ref<uint32>(Self->Data.RefCount).fetch_sub(1);
}

/* Steps 2 and 3 of Close: one less opener, and the last one lets go of the
 * system libraries. Called with the library semaphore held. */
static void closeSystemLibraries(struct GuiLibrary* base)
{
    base->libNode.lib_OpenCnt--;
    if (base->libNode.lib_OpenCnt != 0)
        return;
    CloseLibraryInterface(base->utilityBase, reinterpret_cast<struct Interface*>(IUtility));
    CloseLibraryInterface(base->intuitionBase, reinterpret_cast<struct Interface*>(IIntuition));
    CloseLibraryInterface(base->gfxBase, reinterpret_cast<struct Interface*>(IGraphics));
    CloseLibraryInterface(base->dosBase, reinterpret_cast<struct Interface*>(IDOS));
    base->utilityBase = NULL;
    base->intuitionBase = NULL;
    base->gfxBase = NULL;
    base->dosBase = NULL;
    IUtility = NULL;
    IIntuition = NULL;
    IGraphics = NULL;
    IDOS = NULL;
}

template <class I> static struct Library* openSystemLibrary(CONST_STRPTR name, I** iface)
{
    return OpenLibraryInterface(name, SYSLIB_MINVERSION, reinterpret_cast<struct Interface**>(iface));
}

/****** quorvgui.library/Open **************************************************
 *
 *  NAME
 *      Open -- one more opener (library manager, slot 4)
 *
 *  FUNCTION
 *      Counts the opener and cancels a pending expunge. The first opener opens
 *      dos, graphics, intuition and utility (version 36 or newer, each with its
 *      main interface); when any of them is missing, those that were opened are
 *      closed again and the open fails. Later openers cannot fail.
 *
 *  INPUTS
 *      version - ignored
 *
 *  RESULT
 *      the library base, or NULL
 *
 ******************************************************************************/
struct Library* libOpen(struct LibraryManagerInterface* Self, uint32 version)
{
    (void)version;
    struct GuiLibrary* base = GuiBase(Self);

    IExec->ObtainSemaphore(&base->libSemaphore);
    base->libNode.lib_OpenCnt++;
    base->libNode.lib_Flags &= ~LIBF_DELEXP;

    if (base->libNode.lib_OpenCnt == 1) {
        // All four are tried, also after one has failed.
        base->dosBase = openSystemLibrary("dos.library", &IDOS);
        base->gfxBase = openSystemLibrary("graphics.library", &IGraphics);
        base->intuitionBase = openSystemLibrary("intuition.library", &IIntuition);
        base->utilityBase = openSystemLibrary("utility.library", &IUtility);
        if (base->dosBase == NULL || base->gfxBase == NULL || base->intuitionBase == NULL ||
            base->utilityBase == NULL) {
            closeSystemLibraries(base);
            IExec->ReleaseSemaphore(&base->libSemaphore);
            return NULL;
        }
    }

    IExec->ReleaseSemaphore(&base->libSemaphore);
    return &base->libNode;
}

/****** quorvgui.library/Close *************************************************
 *
 *  NAME
 *      Close -- one opener less (library manager, slot 5)
 *
 *  FUNCTION
 *      The last opener closes the system libraries. When an expunge was asked
 *      for while the library was open, it is carried out now.
 *
 *  RESULT
 *      the segment list when the library was expunged, else NULL
 *
 *  NOTES
 *      A Close while nobody has the library open changes nothing: it has no
 *      Open to undo, and counting below 0 would wrap the count and leave the
 *      next opener without the system libraries.
 *
 ******************************************************************************/
APTR libClose(struct LibraryManagerInterface* Self)
{
    struct GuiLibrary* base = GuiBase(Self);

    IExec->ObtainSemaphore(&base->libSemaphore);
    if (base->libNode.lib_OpenCnt == 0) {
        IExec->ReleaseSemaphore(&base->libSemaphore);
        return NULL;
    }
    closeSystemLibraries(base);
    IExec->ReleaseSemaphore(&base->libSemaphore);

    if (base->libNode.lib_Flags & LIBF_DELEXP)
        return libExpunge(Self);
    return NULL;
}

/****** quorvgui.library/Expunge ***********************************************
 *
 *  NAME
 *      Expunge -- give the library's memory back (library manager, slot 6)
 *
 *  FUNCTION
 *      While anybody has the library open, only marks it for expunge at the
 *      last Close. Otherwise takes the base off the system's list, frees it and
 *      drops the reference on Exec that the init function took.
 *
 *  RESULT
 *      the segment list for the system to unload, or NULL
 *
 *  NOTES
 *      Takes no lock. A base whose library semaphore some task still holds
 *      (one just handed it over on its way out) is treated as open: the
 *      semaphore lives in the base.
 *
 ******************************************************************************/
APTR libExpunge(struct LibraryManagerInterface* Self)
{
    struct GuiLibrary* base = GuiBase(Self);

    if (base->libNode.lib_OpenCnt != 0 || base->libSemaphore.ss_Owner != NULL) {
        base->libNode.lib_Flags |= LIBF_DELEXP;
        return NULL;
    }

    BPTR segList = base->segList;
    struct ExecIFace* exec = IExec;
    exec->Remove(&base->libNode.lib_Node);
    exec->DeleteLibrary(&base->libNode);
    IExec = NULL;
    exec->Release();
    return reinterpret_cast<APTR>(segList);
}

/****i* quorvgui.library/--init-- **********************************************
 *
 *  NAME
 *      --init-- -- set up a newly created base (called once by the system)
 *
 *  INPUTS
 *      base    - the base, its name, type, version and id string filled in
 *      segList - the loaded file, handed back by Expunge
 *      exec    - the Exec interface; a reference is kept until Expunge
 *
 *  RESULT
 *      the base
 *
 ******************************************************************************/
static struct Library* libInit(struct Library* libBase, BPTR segList, struct ExecIFace* exec)
{
    struct GuiLibrary* base = reinterpret_cast<struct GuiLibrary*>(libBase);

    IExec = exec;
    IExec->Obtain();
    base->libNode.lib_Revision = LIBREVISION;
    base->segList = segList;
    IExec->InitSemaphore(&base->libSemaphore);
    IExec->InitSemaphore(&base->guiSemaphore);
    return &base->libNode;
}

static const struct TagItem managerTags[] = {
    {MIT_Name, reinterpret_cast<std::uintptr_t>("__library")},
    {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(managerVectors)},
    {MIT_Version, 1},
    {TAG_DONE, 0},
};

static const struct TagItem mainTags[] = {
    {MIT_Name, reinterpret_cast<std::uintptr_t>("main")},
    {MIT_VectorTable, reinterpret_cast<std::uintptr_t>(mainVectors)},
    {MIT_Version, 1},
    {TAG_DONE, 0},
};

static const struct TagItem* const libInterfaces[] = {managerTags, mainTags, NULL};

static const struct TagItem libCreateTags[] = {
    {CLT_DataSize, sizeof(struct GuiLibrary)},
    {CLT_Interfaces, reinterpret_cast<std::uintptr_t>(libInterfaces)},
    {CLT_Vector68K, reinterpret_cast<std::uintptr_t>(quorvguiVectors68K)},
    {CLT_Pointers68K, reinterpret_cast<std::uintptr_t>(quorvguiPointers68K)},
    {CLT_InitFunc, reinterpret_cast<std::uintptr_t>(&libInit)},
    {TAG_DONE, 0},
};

/* Found by the loader in the loaded file; "used" keeps it although nothing here
 * refers to it. */
__attribute__((used)) static const struct Resident libResident = {
    RTC_MATCHWORD,
    const_cast<struct Resident*>(&libResident),
    const_cast<struct Resident*>(&libResident + 1),
    RTF_AUTOINIT | RTF_NATIVE,
    LIBVERSION,
    NT_LIBRARY,
    0,
    LIBNAME,
    LIBIDSTRING,
    const_cast<struct TagItem*>(libCreateTags),
};
