/*
 * Declares what the system calls by slot position, natively or through the 68K jump table.
 */
#ifndef QUORVGUI_VECTORS_H
#define QUORVGUI_VECTORS_H
/* The library's vector tables and the functions of its manager interface. */
#include <exec/emulation.h>
#include <exec/interfaces.h>

uint32 libObtain(struct Interface* Self);
uint32 libRelease(struct Interface* Self);
/* A 68K open through -6 arrives with version 0, whatever D0 held. */
struct Library* libOpen(struct LibraryManagerInterface* Self, uint32 version);
APTR libClose(struct LibraryManagerInterface* Self);
APTR libExpunge(struct LibraryManagerInterface* Self);

/* Absent methods keep a NULL so later slots don't shift; VECTOR_END ends it. */
extern const APTR managerVectors[];
extern const APTR mainVectors[];
extern const APTR quorvguiVectors68K[];
extern const struct EmuEntryPointers quorvguiPointers68K[];

#endif
