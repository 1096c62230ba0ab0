#ifndef QUORVGUI_CLIENTS_H
#define QUORVGUI_CLIENTS_H
/* Client slots and ownership; the command vocabulary. */
#include "GuiState.h"

#include <classes/arexx.h>
#include <libraries/gadtools.h>

struct GuiIFace;
struct WBArg;

uint32 GuiOpen(struct GuiIFace* Self, uint32 cpu, APTR reserved, struct WBArg* wbArg, CONST_STRPTR name);
uint32 GuiClose(struct GuiIFace* Self, APTR reserved);
uint32 GuiHandleMsgs(struct GuiIFace* Self, uint32 signals);

void FreeSlotSignals(struct ClientSlot* slot);
void UpdateClientMenus(void);

/* The menu strip and the ARexx host's commands. */
extern const struct NewMenu guiNewMenu[];
extern struct ARexxCmd arexxCommands[];
extern const uint32 arexxFlagMap[];

#define AREXX_HOSTNAME "QUORV"
#define AREXX_PORTNAME "QUORV.1"

void ARexxCommandHandler(struct ARexxCmd* command, struct RexxMsg* message);
uint32 AppMessageHook(struct Hook* hook, APTR object, APTR message);

#endif
