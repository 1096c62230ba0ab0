/*
 * The vector tables from which the system builds the library's interfaces, and
 * the 68K entry table from which it builds the 68K jump table. Both interfaces'
 * tables, the 68K thunks and the pointer checks are made from the library's
 * description (quorvgui.fd); here is what those thunks call on.
 */
#include "vectors.h"

#include "GuiLibrary.h"
#include "../clients/clients.h"
#include "../console/console.h"

#include <quorvgui/quorvgui.h>
#include <workbench/startup.h>

namespace {

/* A 68K caller has only the base, in A6; the native interfaces are in the
 * ExtendedLibrary record right after the base's positive part. */
struct ExtendedLibrary* ExtensionOf(uint32* regs)
{
    return LibExtension(reinterpret_cast<struct Library*>(static_cast<std::uintptr_t>(regs[REG68K_A6])));
}

struct GuiIFace* MainOf(uint32* regs)
{
    return reinterpret_cast<struct GuiIFace*>(ExtensionOf(regs)->MainIFace);
}

/* Entry 1, -6: Open. A version in D0 is not passed on. */
uint32 m68kOpen(uint32* regs)
{
    return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(ExtensionOf(regs)->ILibrary->Open(0)));
}

/* Entry 2, -12: Close. */
uint32 m68kClose(uint32* regs)
{
    return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(ExtensionOf(regs)->ILibrary->Close()));
}

/* Entries 3 and 4, -18 and -24: Expunge and the reserved entry do nothing; the
 * library is expunged only through its manager interface. */
uint32 m68kNothing(uint32*)
{
    return 0;
}

uint32 ReadBE32(const uint8* p)
{
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
}

/* A 68K WBArg at address (two big-endian words, the drawer's lock and the
 * icon's name) as a native one in held; NULL for NULL. */
struct WBArg* WBArgFrom68K(uint32 address, struct WBArg* held)
{
    if (address == 0)
        return NULL;
    const uint8* p = reinterpret_cast<const uint8*>(static_cast<std::uintptr_t>(address));
    held->wa_Lock = static_cast<BPTR>(ReadBE32(p));
    held->wa_Name = reinterpret_cast<STRPTR>(static_cast<std::uintptr_t>(ReadBE32(p + 4)));
    return held;
}

} // namespace

#include "quorvgui_entries.inc"
