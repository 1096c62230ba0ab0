/*
 * The vector tables from which the system builds the library's interfaces, and
 * the 68K entry table from which it builds the 68K jump table.
 */
#include "vectors.h"

#include "GuiLibrary.h"
#include "../clients/clients.h"
#include "../console/console.h"

#include <quorvgui/quorvgui.h>
#include <workbench/startup.h>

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

/* A 68K address as a native pointer: the shared memory is mapped at the same
 * addresses for both CPUs. */
static APTR fromM68K(uint32 address)
{
    return reinterpret_cast<APTR>(static_cast<std::uintptr_t>(address));
}

static uint32 readBE32(const uint8* p)
{
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
}

static struct GuiIFace* mainOf(uint32* regs)
{
    return reinterpret_cast<struct GuiIFace*>(extensionOf(regs)->MainIFace);
}

/* Entry 5, -30: GuiOpen(cpu D0, reserved A0, wbArg A1, name A2). A 68K WBArg
 * is two big-endian words, the drawer's lock and the icon's name. */
static uint32 m68kGuiOpen(uint32* regs)
{
    struct WBArg arg;
    struct WBArg* wbArg = NULL;
    if (regs[REG68K_A1] != 0) {
        const uint8* p = static_cast<const uint8*>(fromM68K(regs[REG68K_A1]));
        arg.wa_Lock = static_cast<BPTR>(readBE32(p));
        arg.wa_Name = static_cast<STRPTR>(fromM68K(readBE32(p + 4)));
        wbArg = &arg;
    }
    return mainOf(regs)->GuiOpen(regs[REG68K_D0], fromM68K(regs[REG68K_A0]), wbArg,
                                 static_cast<CONST_STRPTR>(fromM68K(regs[REG68K_A2])));
}

/* Entry 6, -36: GuiClose(reserved A0). */
static uint32 m68kGuiClose(uint32* regs)
{
    return mainOf(regs)->GuiClose(fromM68K(regs[REG68K_A0]));
}

/* Entry 7, -42: GuiHandleMsgs(signals D0). */
static uint32 m68kGuiHandleMsgs(uint32* regs)
{
    return mainOf(regs)->GuiHandleMsgs(regs[REG68K_D0]);
}

/* Entry 8, -48: GuiConsoleOut(cpu D0, text A0, overwrite D1.W): only the low
 * word of D1 counts, taken as signed. */
static uint32 m68kGuiConsoleOut(uint32* regs)
{
    mainOf(regs)->GuiConsoleOut(regs[REG68K_D0], static_cast<CONST_STRPTR>(fromM68K(regs[REG68K_A0])),
                                static_cast<int16>(regs[REG68K_D1] & 0xFFFF));
    return 0;
}

static const struct EmuTrap trapOpen = {TRAPKIND_RESULT32, m68kOpen};
static const struct EmuTrap trapClose = {TRAPKIND_RESULT32, m68kClose};
static const struct EmuTrap trapExpunge = {TRAPKIND_RESULT32, m68kNothing};
static const struct EmuTrap trapReserved = {TRAPKIND_RESULT32, m68kNothing};
static const struct EmuTrap trapGuiOpen = {TRAPKIND_RESULT32, m68kGuiOpen};
static const struct EmuTrap trapGuiClose = {TRAPKIND_RESULT32, m68kGuiClose};
static const struct EmuTrap trapGuiHandleMsgs = {TRAPKIND_RESULT32, m68kGuiHandleMsgs};
static const struct EmuTrap trapGuiConsoleOut = {TRAPKIND_RESULT32, m68kGuiConsoleOut};

const APTR vector68K[] = {
    const_cast<struct EmuTrap*>(&trapOpen),
    const_cast<struct EmuTrap*>(&trapClose),
    const_cast<struct EmuTrap*>(&trapExpunge),
    const_cast<struct EmuTrap*>(&trapReserved),
    const_cast<struct EmuTrap*>(&trapGuiOpen),
    const_cast<struct EmuTrap*>(&trapGuiClose),
    const_cast<struct EmuTrap*>(&trapGuiHandleMsgs),
    const_cast<struct EmuTrap*>(&trapGuiConsoleOut),
    VECTOR_END,
};
