#ifndef PROCESS68K_H
#define PROCESS68K_H
/*
 * The records a 68K program finds its process by, laid out as the platform
 * lays them: where each field lies, in bytes from the record's start. The
 * host writes them by these numbers (it includes this file too); a 68K
 * program reads them through the structures below, which are checked against
 * them when it is compiled. Long words are big-endian and aligned to 2.
 *
 * A process is a task (92 bytes) followed by its message port; its pr_CLI is
 * the BPTR (the address divided by 4) of a CommandLineInterface when it was
 * started as a CLI program, else 0, and then its first message is the
 * Workbench start-up message. Strings in the CLI are BSTRs: the BPTR of a
 * length byte and that many characters.
 */

/* struct Node */
#define NODE68_SUCC 0
#define NODE68_PRED 4
#define NODE68_TYPE 8
#define NODE68_PRI 9
#define NODE68_NAME 10
#define NODE68_SIZE 14

/* struct List */
#define LIST68_HEAD 0
#define LIST68_TAIL 4
#define LIST68_TAILPRED 8
#define LIST68_TYPE 12
#define LIST68_SIZE 14

/* struct Task */
#define TASK68_STATE 15
#define TASK68_SIGALLOC 18
#define TASK68_SIGWAIT 22
#define TASK68_SIGRECVD 26
#define TASK68_SPREG 54
#define TASK68_SPLOWER 58
#define TASK68_SPUPPER 62
#define TASK68_USERDATA 88
#define TASK68_SIZE 92

/* tc_State: running (on no list: SysBase's ThisTask), ready to run (on
 * TaskReady), waiting for signals (on TaskWait), ended */
#define TS68_RUN 2
#define TS68_READY 3
#define TS68_WAIT 4
#define TS68_REMOVED 6

/* struct StackSwapStruct: the stack StackSwap makes the task's, and then the
 * one it left */
#define STACKSWAP68_LOWER 0
#define STACKSWAP68_UPPER 4
#define STACKSWAP68_POINTER 8
#define STACKSWAP68_SIZE 12

/* struct MsgPort */
#define MSGPORT68_FLAGS 14
#define MSGPORT68_SIGBIT 15
#define MSGPORT68_SIGTASK 16
#define MSGPORT68_MSGLIST 20
#define MSGPORT68_SIZE 34

/* struct Message */
#define MESSAGE68_REPLYPORT 14
#define MESSAGE68_LENGTH 18
#define MESSAGE68_SIZE 20

/* struct Process */
#define PROCESS68_MSGPORT 92
#define PROCESS68_SEGLIST 128
#define PROCESS68_STACKSIZE 132
#define PROCESS68_RESULT2 148
#define PROCESS68_CURRENTDIR 152
#define PROCESS68_CIS 156
#define PROCESS68_COS 160
#define PROCESS68_CLI 172
#define PROCESS68_ARGUMENTS 204
#define PROCESS68_SIZE 228

/* struct CommandLineInterface */
#define CLI68_COMMANDNAME 16
#define CLI68_STANDARDINPUT 28
#define CLI68_CURRENTINPUT 32
#define CLI68_CURRENTOUTPUT 48
#define CLI68_DEFAULTSTACK 52 /* in long words */
#define CLI68_STANDARDOUTPUT 56
#define CLI68_MODULE 60
#define CLI68_SIZE 64

/* struct WBStartup: a Message, then these */
#define WBSTARTUP68_PROCESS 20 /* the process's message port */
#define WBSTARTUP68_SEGMENT 24
#define WBSTARTUP68_NUMARGS 28
#define WBSTARTUP68_TOOLWINDOW 32
#define WBSTARTUP68_ARGLIST 36
#define WBSTARTUP68_SIZE 40

#ifdef __mc68000__
#include "exec68k.h"

struct List68 {
    struct Node68* lh_Head;
    struct Node68* lh_Tail;
    struct Node68* lh_TailPred;
    unsigned char lh_Type;
    unsigned char l_pad;
};

struct StackSwapStruct68 {
    void* stk_Lower;
    ULONG stk_Upper;
    void* stk_Pointer;
};

struct MsgPort68 {
    struct Node68 mp_Node;
    unsigned char mp_Flags;
    unsigned char mp_SigBit;
    struct Task68* mp_SigTask;
    struct List68 mp_MsgList;
};

struct Message68 {
    struct Node68 mn_Node;
    struct MsgPort68* mn_ReplyPort;
    unsigned short mn_Length;
};

struct Process68 {
    struct Task68 pr_Task;
    struct MsgPort68 pr_MsgPort;
    short pr_Pad;
    ULONG pr_SegList;
    long pr_StackSize;
    void* pr_GlobVec;
    long pr_TaskNum;
    ULONG pr_StackBase;
    long pr_Result2;
    ULONG pr_CurrentDir;
    ULONG pr_CIS;
    ULONG pr_COS;
    void* pr_ConsoleTask;
    void* pr_FileSystemTask;
    ULONG pr_CLI;
    void* pr_ReturnAddr;
    void* pr_PktWait;
    void* pr_WindowPtr;
    ULONG pr_HomeDir;
    long pr_Flags;
    void* pr_ExitCode;
    long pr_ExitData;
    char* pr_Arguments;
    struct Node68* pr_LocalVars[3]; /* a MinList */
    ULONG pr_ShellPrivate;
    ULONG pr_CES;
};

struct CommandLineInterface68 {
    long cli_Result2;
    ULONG cli_SetName;
    ULONG cli_CommandDir;
    long cli_ReturnCode;
    ULONG cli_CommandName;
    long cli_FailLevel;
    ULONG cli_Prompt;
    ULONG cli_StandardInput;
    ULONG cli_CurrentInput;
    ULONG cli_CommandFile;
    long cli_Interactive;
    long cli_Background;
    ULONG cli_CurrentOutput;
    long cli_DefaultStack;
    ULONG cli_StandardOutput;
    ULONG cli_Module;
};

struct WBArg68;
struct WBStartup68 {
    struct Message68 sm_Message;
    struct MsgPort68* sm_Process;
    ULONG sm_Segment;
    long sm_NumArgs;
    char* sm_ToolWindow;
    struct WBArg68* sm_ArgList;
};

/* The Workbench start-up message of a program started from an icon, which
 * the start-up code (lib68k.c) takes off the process's port and replies to
 * when Main has returned; NULL for a CLI program. */
extern struct WBStartup68* WBenchMsg;

/* What a BPTR points at. */
#define BADDR68(bptr) ((void*)((ULONG)(bptr) << 2))

#define PROCESS68_CHECK(type, field, offset) \
    _Static_assert(__builtin_offsetof(struct type, field) == (offset), #type "." #field " lies where the platform has it")
PROCESS68_CHECK(Task68, tc_State, TASK68_STATE);
PROCESS68_CHECK(Task68, tc_SigAlloc, TASK68_SIGALLOC);
PROCESS68_CHECK(Task68, tc_SPReg, TASK68_SPREG);
PROCESS68_CHECK(Task68, tc_SigRecvd, TASK68_SIGRECVD);
PROCESS68_CHECK(Task68, tc_SPLower, TASK68_SPLOWER);
PROCESS68_CHECK(Task68, tc_SPUpper, TASK68_SPUPPER);
PROCESS68_CHECK(Task68, tc_UserData, TASK68_USERDATA);
_Static_assert(sizeof(struct Task68) == TASK68_SIZE, "a Task is 92 bytes");
PROCESS68_CHECK(StackSwapStruct68, stk_Upper, STACKSWAP68_UPPER);
PROCESS68_CHECK(StackSwapStruct68, stk_Pointer, STACKSWAP68_POINTER);
_Static_assert(sizeof(struct StackSwapStruct68) == STACKSWAP68_SIZE, "a StackSwapStruct is 12 bytes");
PROCESS68_CHECK(MsgPort68, mp_SigBit, MSGPORT68_SIGBIT);
PROCESS68_CHECK(MsgPort68, mp_SigTask, MSGPORT68_SIGTASK);
PROCESS68_CHECK(MsgPort68, mp_MsgList, MSGPORT68_MSGLIST);
_Static_assert(sizeof(struct MsgPort68) == MSGPORT68_SIZE, "a MsgPort is 34 bytes");
PROCESS68_CHECK(Message68, mn_ReplyPort, MESSAGE68_REPLYPORT);
PROCESS68_CHECK(Process68, pr_MsgPort, PROCESS68_MSGPORT);
PROCESS68_CHECK(Process68, pr_SegList, PROCESS68_SEGLIST);
PROCESS68_CHECK(Process68, pr_StackSize, PROCESS68_STACKSIZE);
PROCESS68_CHECK(Process68, pr_Result2, PROCESS68_RESULT2);
PROCESS68_CHECK(Process68, pr_CurrentDir, PROCESS68_CURRENTDIR);
PROCESS68_CHECK(Process68, pr_CIS, PROCESS68_CIS);
PROCESS68_CHECK(Process68, pr_COS, PROCESS68_COS);
PROCESS68_CHECK(Process68, pr_CLI, PROCESS68_CLI);
PROCESS68_CHECK(Process68, pr_Arguments, PROCESS68_ARGUMENTS);
_Static_assert(sizeof(struct Process68) == PROCESS68_SIZE, "a Process is 228 bytes");
PROCESS68_CHECK(CommandLineInterface68, cli_CommandName, CLI68_COMMANDNAME);
PROCESS68_CHECK(CommandLineInterface68, cli_StandardInput, CLI68_STANDARDINPUT);
PROCESS68_CHECK(CommandLineInterface68, cli_CurrentInput, CLI68_CURRENTINPUT);
PROCESS68_CHECK(CommandLineInterface68, cli_CurrentOutput, CLI68_CURRENTOUTPUT);
PROCESS68_CHECK(CommandLineInterface68, cli_DefaultStack, CLI68_DEFAULTSTACK);
PROCESS68_CHECK(CommandLineInterface68, cli_StandardOutput, CLI68_STANDARDOUTPUT);
PROCESS68_CHECK(CommandLineInterface68, cli_Module, CLI68_MODULE);
_Static_assert(sizeof(struct CommandLineInterface68) == CLI68_SIZE, "a CommandLineInterface is 64 bytes");
PROCESS68_CHECK(WBStartup68, sm_Process, WBSTARTUP68_PROCESS);
PROCESS68_CHECK(WBStartup68, sm_ArgList, WBSTARTUP68_ARGLIST);
_Static_assert(sizeof(struct WBStartup68) == WBSTARTUP68_SIZE, "a WBStartup is 40 bytes");
#undef PROCESS68_CHECK
#endif

#endif
