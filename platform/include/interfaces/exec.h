/*
 * Lists the functions of exec.library's main interface once, as a macro table, and hands that
 * table to DECLARE_INTERFACE to declare ExecIFace from it. Since the signatures stand only in the
 * table, a function is added or changed there and nowhere else in this header. Many entries come
 * in pairs that a caller must balance: AllocVec with FreeVec, Forbid with Permit, ObtainSemaphore
 * with ReleaseSemaphore. Others build on each other: a library is opened before an interface is
 * got from it, and the interface is dropped before the library is closed. Device requests likewise
 * need a message port first, then the request, then OpenDevice, undone in reverse.
 */
#ifndef INTERFACES_EXEC_H
#define INTERFACES_EXEC_H
/* The Exec interface, "main" of exec.library. */
#include <exec/emulation.h>
#include <exec/interfaces.h>
#include <exec/lists.h>
#include <exec/memory.h>
#include <exec/ports.h>
#include <exec/resident.h>
#include <exec/semaphores.h>
#include <exec/tasks.h>
#include <utility/tagitem.h>

/* A device's request: exec/io.h, which a program that uses a device includes. */
struct IORequest;

/* Each entry calls F with four arguments: return type, name, parameter list and the bare argument
   names. The two lists carry their own parentheses so that their commas do not split them into
   further macro arguments; a function without parameters gives () twice. The names in the fourth
   must match the third in spelling and order, as in AllocVec's (uint32 size, uint32 flags) and
   (size, flags), or code that forwards a call with them breaks. Nothing separates the entries, so
   F must supply any semicolon. Every line but the last needs its backslash, and notes inside must
   be block comments, because a // comment would swallow the lines joined after it. */
#define EXEC_FUNCS(F)                                                                              \
    /* memory */                                                                                   \
    F(APTR, AllocVec, (uint32 size, uint32 flags), (size, flags))                                  \
    F(void, FreeVec, (APTR memory), (memory))                                                      \
    F(void, CopyMem, (CONST_APTR source, APTR dest, uint32 size), (source, dest, size))            \
    /* lists */                                                                                    \
    F(void, NewList, (struct List * list), (list))                                                 \
    F(void, AddHead, (struct List * list, struct Node * node), (list, node))                       \
    F(void, AddTail, (struct List * list, struct Node * node), (list, node))                       \
    F(void, Remove, (struct Node * node), (node))                                                  \
    F(struct Node*, RemHead, (struct List * list), (list))                                         \
    F(struct Node*, RemTail, (struct List * list), (list))                                         \
    F(struct Node*, FindName, (struct List * list, CONST_STRPTR name), (list, name))               \
    /* tasks and signals */                                                                        \
    F(struct Task*, FindTask, (CONST_STRPTR name), (name))                                         \
    F(int8, AllocSignal, (int32 signalNum), (signalNum))                                           \
    F(void, FreeSignal, (int32 signalNum), (signalNum))                                            \
    F(void, Signal, (struct Task * task, uint32 signals), (task, signals))                         \
    F(uint32, SetSignal, (uint32 newSignals, uint32 mask), (newSignals, mask))                     \
    F(uint32, Wait, (uint32 signalSet), (signalSet))                                               \
    F(void, Forbid, (), ())                                                                        \
    F(void, Permit, (), ())                                                                        \
    /* semaphores */                                                                               \
    F(void, InitSemaphore, (struct SignalSemaphore * sem), (sem))                                  \
    F(void, ObtainSemaphore, (struct SignalSemaphore * sem), (sem))                                \
    F(uint32, AttemptSemaphore, (struct SignalSemaphore * sem), (sem))                             \
    F(void, ReleaseSemaphore, (struct SignalSemaphore * sem), (sem))                               \
    /* message ports */                                                                            \
    F(struct MsgPort*, CreateMsgPort, (), ())                                                      \
    F(void, DeleteMsgPort, (struct MsgPort * port), (port))                                        \
    F(void, AddPort, (struct MsgPort * port), (port))                                              \
    F(void, RemPort, (struct MsgPort * port), (port))                                              \
    F(struct MsgPort*, FindPort, (CONST_STRPTR name), (name))                                      \
    F(void, PutMsg, (struct MsgPort * port, struct Message * message), (port, message))            \
    F(struct Message*, GetMsg, (struct MsgPort * port), (port))                                    \
    F(void, ReplyMsg, (struct Message * message), (message))                                       \
    F(struct Message*, WaitPort, (struct MsgPort * port), (port))                                  \
    /* libraries and interfaces */                                                                 \
    F(struct Library*, OpenLibrary, (CONST_STRPTR name, uint32 version), (name, version))          \
    F(void, CloseLibrary, (struct Library * library), (library))                                   \
    F(struct Interface*, GetInterface,                                                             \
      (struct Library * library, CONST_STRPTR name, uint32 version, struct TagItem * tags),        \
      (library, name, version, tags))                                                              \
    F(void, DropInterface, (struct Interface * iface), (iface))                                    \
    F(struct Library*, CreateLibrary, (struct TagItem * tags), (tags))                             \
    F(void, DeleteLibrary, (struct Library * library), (library))                                  \
    F(void, AddLibrary, (struct Library * library), (library))                                     \
    F(void, RemLibrary, (struct Library * library), (library))                                     \
    F(APTR, InitResident, (struct Resident * resident, BPTR segList), (resident, segList))          \
    /* devices: the host's one native device is timer.device */                                    \
    F(struct IORequest*, CreateIORequest, (struct MsgPort * port, uint32 size), (port, size))     \
    F(void, DeleteIORequest, (struct IORequest * request), (request))                              \
    F(int8, OpenDevice, (CONST_STRPTR name, uint32 unit, struct IORequest * request, uint32 flags), \
      (name, unit, request, flags))                                                                \
    F(void, CloseDevice, (struct IORequest * request), (request))                                  \
    F(int8, DoIO, (struct IORequest * request), (request))                                         \
    F(void, SendIO, (struct IORequest * request), (request))                                       \
    F(struct IORequest*, CheckIO, (struct IORequest * request), (request))                         \
    F(int8, WaitIO, (struct IORequest * request), (request))                                       \
    F(int32, AbortIO, (struct IORequest * request), (request))                                     \
    /* debugging */                                                                                \
    /* A line for the calling program's author about its own misuse: shown by  */                 \
    /* the task's name (the first time), counted for the summary at its end.   */                 \
    F(void, DebugReport, (CONST_STRPTR text), (text))

/* EXEC_FUNCS is passed by name alone: a function-like macro not followed by parentheses is left
   unexpanded, so DECLARE_INTERFACE can apply it to an F of its own choosing. An F that writes its
   first three arguments and a semicolon, for instance, would turn the FindTask entry into struct
   Task* FindTask(CONST_STRPTR name);. The table is expanded here, not where it is defined, so the
   types it names must be known by this line; for IORequest the forward declaration is enough, as
   it is only used through pointers. If F makes members of the entries, their order in the table
   becomes the members' order, so moving one would then change the layout callers were compiled
   against. */
DECLARE_INTERFACE(ExecIFace, EXEC_FUNCS)

#endif
