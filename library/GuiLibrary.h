#ifndef QUORVGUI_GUILIBRARY_H
#define QUORVGUI_GUILIBRARY_H
/*
 * The library base and the library-wide interface handles. Private to the
 * library: clients see only the base's Library header.
 */
#include <exec/libraries.h>
#include <exec/semaphores.h>
#include <interfaces/dos.h>
#include <interfaces/exec.h>
#include <interfaces/graphics.h>
#include <interfaces/intuition.h>
#include <interfaces/utility.h>

#define LIBNAME "quorvgui.library"
#define LIBVERSION 1
#define LIBREVISION 10
#define LIBIDSTRING "quorvgui 1.10 (14.5.2005)\r\n"

/* The minimum version of each system library the first Open asks for. */
#define SYSLIB_MINVERSION 36

struct GuiLibrary {
    struct Library libNode;
    struct Library* dosBase;       /* held while lib_OpenCnt > 0 */
    struct Library* intuitionBase; /* likewise */
    struct Library* gfxBase;       /* likewise */
    struct Library* utilityBase;   /* likewise */
    BPTR segList;                  /* handed back by Expunge */
    struct SignalSemaphore libSemaphore; /* the open count and the four libraries */
    struct SignalSemaphore guiSemaphore; /* all of the GUI state */
};

/* Set by the init function; the others by OpenLibraryInterface in Open. */
extern struct ExecIFace* IExec;
extern struct DOSIFace* IDOS;
extern struct GraphicsIFace* IGraphics;
extern struct IntuitionIFace* IIntuition;
extern struct UtilityIFace* IUtility;

struct Library* OpenLibraryInterface(CONST_STRPTR name, uint32 version, struct Interface** iface);
void CloseLibraryInterface(struct Library* library, struct Interface* iface);

/* The library base, from any interface of the library. */
inline struct GuiLibrary* GuiBase(const void* iface)
{
    return reinterpret_cast<struct GuiLibrary*>(static_cast<const struct Interface*>(iface)->Data.LibBase);
}

#endif
