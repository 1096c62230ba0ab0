/*
 * The vector tables from which the system builds the library's interfaces, and
 * the 68K entry table from which it builds the 68K jump table.
 */
#include "vectors.h"

#include "GuiLibrary.h"
#include "../clients/clients.h"
#include "../console/console.h"

#define VEC(f) reinterpret_cast<APTR>(&f)

/* "__library": slots 2 (expunge of the interface), 3 (clone) and 7
 * (GetInterface) are absent. */
const APTR managerVectors[] = {
    VEC(libObtain), VEC(libRelease), NULL, NULL, VEC(libOpen), VEC(libClose), VEC(libExpunge), NULL, VECTOR_END,
};

/* "main", version 1: GuiOpen, GuiClose, GuiHandleMsgs, GuiConsoleOut. */
const APTR mainVectors[] = {
    VEC(libObtain), VEC(libRelease), NULL, NULL, VEC(GuiOpen), VEC(GuiClose), VEC(GuiHandleMsgs), VEC(GuiConsoleOut), VECTOR_END,
};

/* 68K entries. A 68K caller has only the base, in A6; the native interfaces are
 * in the ExtendedLibrary record right after the base's positive part. */
static struct ExtendedLibrary* extensionOf(uint32* regs)
{
    return LibExtension(reinterpret_cast<struct Library*>(static_cast<std::uintptr_t>(regs[REG68K_A6])));
}

/* Entry 1, -6: Open. A version in D0 is not passed on. */
static uint32 m68kOpen(uint32* regs)
{
    return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(extensionOf(regs)->ILibrary->Open(0)));
}

/* Entry 2, -12: Close. */
static uint32 m68kClose(uint32* regs)
{
    return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(extensionOf(regs)->ILibrary->Close()));
}

/* Entries 3 and 4, -18 and -24: Expunge and the reserved entry do nothing; the
 * library is expunged only through its manager interface. */
static uint32 m68kNothing(uint32*)
{
    return 0;
}

static const struct EmuTrap trapOpen = {TRAPKIND_RESULT32, m68kOpen};
static const struct EmuTrap trapClose = {TRAPKIND_RESULT32, m68kClose};
static const struct EmuTrap trapExpunge = {TRAPKIND_RESULT32, m68kNothing};
static const struct EmuTrap trapReserved = {TRAPKIND_RESULT32, m68kNothing};

const APTR vector68K[] = {
    const_cast<struct EmuTrap*>(&trapOpen),
    const_cast<struct EmuTrap*>(&trapClose),
    const_cast<struct EmuTrap*>(&trapExpunge),
    const_cast<struct EmuTrap*>(&trapReserved),
    VECTOR_END,
};
