/*
 * A 68K program that uses exec's tasks, signals, semaphores, lists, pools,
 * ports and timer.device as C runtimes and compute clients do, one part per
 * first word of its argument line, each writing what it found to Output, a
 * line a fact:
 *   timer         delays timed with DoIO and with SendIO/WaitIO, a request
 *                 aborted, the clocks read and compared, refused commands
 *   lists         nodes put in known orders and found by name
 *   pools         many small blocks from a pool, some freed, the pool deleted
 *   semaphore     a semaphore shared with a task it starts (AddTask)
 *   native ADDR   a semaphore at ADDR shared with the host's native task,
 *                 which signals Ctrl-D at each step
 *   ports         a message from a task it starts to a public port, replied
 *   tasklists     a task it starts asleep in a Wait on TaskWait, itself on
 *                 no list while it runs, the task off them when it ends
 *   misuse WHAT   one misuse the host refuses (the program stops) or records
 *                 (it goes on, "went on"): a list link into SysBase, an
 *                 uninitialised semaphore, an exclusive obtain over its own
 *                 shared hold, a release of what it does not hold, an end
 *                 holding one, a pooled block freed with another size, WaitIO
 *                 of a request never sent, Signal of what is no task, a
 *                 public port deleted, a public port or semaphore of its
 *                 own data left on SysBase's lists at its end (leftport,
 *                 leftsem; findleft then looks for them)
 */
#include "dos68k.h"
#include "execbase68k.h"
#include "exec68k.h"
#include "io68k.h"
#include "process68k.h"
#include "semaphore68k.h"
#include "timer68k.h"

struct Library68* TimerBase;
static char line[200];

static void Say(const char* text)
{
    PutStr(text);
    PutStr("\n");
}

/* Whether node is on the list (one of SysBase's, as every task sees them). */
static const char* OnList(struct List68* list, void* node)
{
    for (struct Node68* n = list->lh_Head; n->ln_Succ; n = n->ln_Succ)
        if (n == node)
            return "yes";
    return "no";
}
#define SYS ((struct ExecBase68*)SysBase)

static ULONG Micros(const struct timeval68* t) { return t->tv_secs * 1000000 + t->tv_micro; }

/* ---- timer.device ---- */

static void Timer(void)
{
    struct MsgPort68* port = CreateMsgPort();
    struct timerequest68* tr = (struct timerequest68*)CreateIORequest(port, sizeof(struct timerequest68));
    long err = OpenDevice("timer.device", UNIT68_MICROHZ, &tr->tr_node, 0);
    FormatLine(line, sizeof line, "open %ld", err);
    Say(line);
    if (err)
        return;
    TimerBase = (struct Library68*)tr->tr_node.io_Device;
    FormatLine(line, sizeof line, "on DeviceList %s, named %s", OnList(&SYS->DeviceList, TimerBase),
               TimerBase->lib_Node.ln_Name);
    Say(line);

    struct timeval68 before, after, diff;
    struct EClockVal68 e0, e1;
    GetSysTime(&before);
    ULONG freq = ReadEClock(&e0);
    tr->tr_node.io_Command = TR68_ADDREQUEST;
    tr->tr_time.tv_secs = 0;
    tr->tr_time.tv_micro = 200000;
    err = DoIO(&tr->tr_node);
    GetSysTime(&after);
    ReadEClock(&e1);
    diff = after;
    SubTime(&diff, &before);
    ULONG ticks = e1.ev_lo - e0.ev_lo;
    FormatLine(line, sizeof line, "doio %ld, slept %s, eclock %s, frequency %lu", err,
               Micros(&diff) >= 200000 && Micros(&diff) < 2000000 ? "yes" : "no",
               ticks >= freq / 5 && ticks < freq * 2 ? "yes" : "no", freq);
    Say(line);

    tr->tr_time.tv_secs = 0;
    tr->tr_time.tv_micro = 100000;
    GetSysTime(&before);
    SendIO(&tr->tr_node);
    ULONG early = CheckIO(&tr->tr_node) != 0;
    err = WaitIO(&tr->tr_node);
    GetSysTime(&after);
    SubTime(&after, &before);
    FormatLine(line, sizeof line, "sendio %ld, done at once %s, slept %s, done after %s, port empty %s", err,
               early ? "yes" : "no", Micros(&after) >= 100000 ? "yes" : "no",
               CheckIO(&tr->tr_node) ? "yes" : "no", GetMsg(port) == 0 ? "yes" : "no");
    Say(line);

    tr->tr_time.tv_secs = 30;
    tr->tr_time.tv_micro = 0;
    GetSysTime(&before);
    SendIO(&tr->tr_node);
    long aborted = AbortIO(&tr->tr_node);
    err = WaitIO(&tr->tr_node);
    GetSysTime(&after);
    SubTime(&after, &before);
    FormatLine(line, sizeof line, "abort %ld, error %ld, at once %s, again %ld", aborted, err,
               after.tv_secs < 5 ? "yes" : "no", AbortIO(&tr->tr_node));
    Say(line);

    tr->tr_node.io_Command = TR68_GETSYSTIME;
    err = DoIO(&tr->tr_node);
    GetSysTime(&after);
    struct DateStamp68 ds;
    DateStamp(&ds);
    long days = (long)(tr->tr_time.tv_secs / 86400) - ds.ds_Days;
    FormatLine(line, sizeof line, "getsystime %ld, since 1978 %s, advancing %s, quick %s", err,
               days >= -1 && days <= 1 ? "yes" : "no", CmpTime(&after, &tr->tr_time) <= 0 ? "yes" : "no",
               (tr->tr_node.io_Flags & IOF68_QUICK) && GetMsg(port) == 0 ? "yes" : "no");
    Say(line);
    tr->tr_node.io_Command = TR68_SETSYSTIME;
    FormatLine(line, sizeof line, "setsystime %ld", DoIO(&tr->tr_node));
    Say(line);

    struct timeval68 a = {5, 900000}, b = {2, 200000};
    AddTime(&a, &b);
    FormatLine(line, sizeof line, "addtime %lu.%06lu", a.tv_secs, a.tv_micro);
    Say(line);
    SubTime(&a, &b);
    SubTime(&a, &b);
    FormatLine(line, sizeof line, "subtime %lu.%06lu", a.tv_secs, a.tv_micro);
    Say(line);
    FormatLine(line, sizeof line, "cmptime %ld %ld %ld", CmpTime(&a, &b), CmpTime(&b, &a), CmpTime(&a, &a));
    Say(line);
    CloseDevice(&tr->tr_node);
    FormatLine(line, sizeof line, "closed: device %lx, unit %lx, length %u", (ULONG)tr->tr_node.io_Device,
               (ULONG)tr->tr_node.io_Unit, tr->tr_node.io_Message.mn_Length);
    Say(line);

    struct timerequest68* vb = (struct timerequest68*)CreateIORequest(port, sizeof(struct timerequest68));
    long unit9 = OpenDevice("timer.device", 9, &vb->tr_node, 0);
    long vblank = OpenDevice("timer.device", UNIT68_VBLANK, &vb->tr_node, 0);
    long eclock = OpenDevice("timer.device", UNIT68_ECLOCK, &tr->tr_node, 0);
    FormatLine(line, sizeof line, "vblank %ld, eclock %ld, unit 9 %ld", vblank, eclock, unit9);
    Say(line);
    CloseDevice(&tr->tr_node);
    /* A vertical blank's unit counts whole blanks of 1/50 s. */
    vb->tr_node.io_Command = TR68_ADDREQUEST;
    vb->tr_time.tv_secs = 0;
    vb->tr_time.tv_micro = 1;
    GetSysTime(&before);
    err = DoIO(&vb->tr_node);
    GetSysTime(&after);
    SubTime(&after, &before);
    FormatLine(line, sizeof line, "vblank doio %ld, a whole blank %s", err, Micros(&after) >= 20000 ? "yes" : "no");
    Say(line);
    CloseDevice(&vb->tr_node);
    FormatLine(line, sizeof line, "no such device %ld", OpenDevice("nothing.device", 0, &vb->tr_node, 0));
    Say(line);
    DeleteIORequest(&vb->tr_node);
    DeleteIORequest(&tr->tr_node);
    DeleteMsgPort(port);
}

/* ---- lists ---- */

static void Order(const char* what, struct List68* list)
{
    char* at = AppendStr(line, what);
    for (struct Node68* n = list->lh_Head; n->ln_Succ; n = n->ln_Succ) {
        *at++ = ' ';
        at = AppendStr(at, n->ln_Name);
    }
    Say(line);
}

static void NewList(struct List68* l)
{
    l->lh_Head = (struct Node68*)&l->lh_Tail;
    l->lh_Tail = 0;
    l->lh_TailPred = (struct Node68*)&l->lh_Head;
}

static void Lists(void)
{
    static struct List68 list;
    static struct Node68 n[7];
    static const char* names[7] = {"a", "b", "c", "d", "e", "f", "g"};
    static const signed char pris[7] = {0, 5, -3, 5, 10, 0, -128};
    NewList(&list);
    for (int i = 0; i < 7; ++i) {
        n[i].ln_Name = (char*)names[i];
        n[i].ln_Pri = pris[i];
        Enqueue(&list, &n[i]);
    }
    Order("enqueue", &list);
    Remove(&n[4]);
    Remove(&n[6]);
    Order("remove", &list);
    AddHead(&list, &n[4]);
    AddTail(&list, &n[6]);
    Order("add", &list);
    Remove(&n[2]);
    Insert(&list, &n[2], &n[4]);
    Order("insert", &list);
    Remove(&n[5]);
    Insert(&list, &n[5], 0);
    Order("insert at head", &list);
    struct Node68* h = RemHead(&list);
    struct Node68* t = RemTail(&list);
    FormatLine(line, sizeof line, "remhead %s, remtail %s", h->ln_Name, t->ln_Name);
    Say(line);
    Order("left", &list);
    FormatLine(line, sizeof line, "findname d %s, after d %s, z %s", FindName(&list, "d") == &n[3] ? "yes" : "no",
               FindName((struct List68*)&n[3], "d") == 0 ? "none" : "again", FindName(&list, "z") ? "found" : "none");
    Say(line);
    while (RemHead(&list))
        ;
    FormatLine(line, sizeof line, "empty remhead %s, remtail %s", RemHead(&list) ? "node" : "none",
               RemTail(&list) ? "node" : "none");
    Say(line);
}

/* ---- pools ---- */

static void Pools(void)
{
    FormatLine(line, sizeof line, "thresh above puddle %s", CreatePool(MEMF_ANY, 100, 200) ? "made" : "refused");
    Say(line);
    static unsigned char* blocks[300];
    /* Memory used and given back, for the cleared pool's blocks to come from. */
    void* pool = CreatePool(MEMF_ANY, 4096, 256);
    for (int i = 0; i < 300; ++i)
        memset(AllocPooled(pool, 8 + i % 40), 0x5A, 8 + i % 40);
    DeletePool(pool);
    pool = CreatePool(MEMF_CLEAR, 4096, 256);
    long bad = 0;
    for (int i = 0; i < 300; ++i) {
        blocks[i] = AllocPooled(pool, 8 + i % 40);
        for (int k = 0; k < 8 + i % 40; ++k)
            bad += blocks[i][k] != 0;
        memset(blocks[i], 0xA5, 8 + i % 40);
    }
    for (int i = 0; i < 300; i += 2)
        FreePooled(pool, blocks[i], 8 + i % 40);
    ULONG avail = AvailMem(MEMF_ANY), largest = AvailMem(MEMF_LARGEST), total = AvailMem(MEMF_TOTAL);
    FormatLine(line, sizeof line, "pooled 300, not cleared %ld, type %lx, outside %lx, avail %s", bad,
               TypeOfMem(blocks[1]), TypeOfMem((void*)0x10), avail > 0 && largest <= avail && avail < total ? "yes" : "no");
    Say(line);
    DeletePool(pool);
    static ULONG from[8] = {1, 2, 3, 4, 5, 6, 7, 8}, to[8];
    CopyMemQuick(from, to, sizeof from);
    FormatLine(line, sizeof line, "copymemquick %lu %lu", to[0], to[7]);
    Say(line);
}

/* ---- tasks: one started by AddTask on a stack of its own ---- */

static struct Task68* parent;
static struct SignalSemaphore68 sem;
static volatile long counter;
static volatile long childSaw;

static struct Task68* StartTask(const char* name, void (*code)(void))
{
    enum { kStack = 8192 };
    struct Task68* t = AllocMem(sizeof(struct Task68), MEMF_PUBLIC | MEMF_CLEAR);
    char* stack = AllocMem(kStack, MEMF_CLEAR);
    t->tc_Node.ln_Type = NT68_TASK;
    t->tc_Node.ln_Name = (char*)name;
    t->tc_SPLower = stack;
    t->tc_SPUpper = stack + kStack;
    t->tc_SPReg = stack + kStack;
    return AddTask(t, (void*)code, 0);
}

/* The child's last act: the parent goes on only once the child has ended. */
static void EndChild(void)
{
    Forbid();
    Signal(parent, SIGBREAKF_CTRL_E);
    RemTask(0);
}

static void FreeTask(struct Task68* t)
{
    FreeMem(t->tc_SPLower, (char*)t->tc_SPUpper - (char*)t->tc_SPLower);
    FreeMem(t, sizeof(struct Task68));
}

static void SemChild(void)
{
    struct SignalSemaphore68* s = FindSemaphore("exec.sem");
    childSaw = (s == &sem && SYS->ThisTask == FindTask(0) && SYS->ThisTask != parent) * 10 + (AttemptSemaphore(s) ? 1 : 0) * 100 + (AttemptSemaphoreShared(s) ? 1 : 0) * 1000;
    Signal(parent, SIGBREAKF_CTRL_D);
    ObtainSemaphore(s); /* the parent holds it still */
    ++counter;
    ReleaseSemaphore(s);
    EndChild();
}

static void Semaphore(void)
{
    parent = FindTask(0);
    sem.ss_Link.ln_Name = "exec.sem";
    AddSemaphore(&sem);
    ObtainSemaphore(&sem);
    ObtainSemaphore(&sem); /* nests */
    FormatLine(line, sizeof line, "held nest %d, queue %d, owner me %s, on SemaphoreList %s", sem.ss_NestCount,
               sem.ss_QueueCount, sem.ss_Owner == parent ? "yes" : "no", OnList(&SYS->SemaphoreList, &sem));
    Say(line);
    struct Task68* child = StartTask("semchild", SemChild);
    Wait(SIGBREAKF_CTRL_D);
    FormatLine(line, sizeof line, "child found %s, attempt %s, shared %s", childSaw % 100 == 10 ? "yes" : "no",
               childSaw / 100 % 10 ? "took it" : "failed", childSaw / 1000 ? "took it" : "failed");
    Say(line);
    /* Until the child waits for it too (a bounded poll: this is a test). */
    for (int i = 0; i < 3000 && ((volatile struct SignalSemaphore68*)&sem)->ss_QueueCount != 2; ++i)
        Delay(1);
    counter = 5;
    ReleaseSemaphore(&sem);
    FormatLine(line, sizeof line, "after one release queue %d, counter %ld", sem.ss_QueueCount, counter);
    Say(line);
    ReleaseSemaphore(&sem);
    Wait(SIGBREAKF_CTRL_E);
    FormatLine(line, sizeof line, "child counted %ld, free %s", counter,
               sem.ss_QueueCount == -1 && sem.ss_Owner == 0 ? "yes" : "no");
    Say(line);
    ObtainSemaphoreShared(&sem);
    ObtainSemaphoreShared(&sem);
    FormatLine(line, sizeof line, "shared nest %d, owner none %s, exclusive attempt %s", sem.ss_NestCount,
               sem.ss_Owner == 0 ? "yes" : "no", AttemptSemaphore(&sem) ? "took it" : "failed");
    Say(line);
    ReleaseSemaphore(&sem);
    ReleaseSemaphore(&sem);
    RemSemaphore(&sem);
    FormatLine(line, sizeof line, "after remsemaphore %s, on SemaphoreList %s", FindSemaphore("exec.sem") ? "found" : "gone",
               OnList(&SYS->SemaphoreList, &sem));
    Say(line);
    FreeTask(child);
}

static void Native(const char* args)
{
    struct SignalSemaphore68* s = (struct SignalSemaphore68*)ParseNumber(args);
    volatile ULONG* step = (volatile ULONG*)((char*)s + 48);
    InitSemaphore(s);
    *step = 1; /* the native task takes it now */
    Wait(SIGBREAKF_CTRL_D);
    FormatLine(line, sizeof line, "native holds it: attempt %s, shared %s", AttemptSemaphore(s) ? "took it" : "failed",
               AttemptSemaphoreShared(s) ? "took it" : "failed");
    Say(line);
    *step = 2;
    ObtainSemaphoreShared(s); /* until the native task releases it */
    FormatLine(line, sizeof line, "shared after its release, nest %d", s->ss_NestCount);
    Say(line);
    *step = 3;
    Wait(SIGBREAKF_CTRL_D); /* it shares it meanwhile */
    ReleaseSemaphore(s);
    Say("released");
}

/* ---- ports ---- */

struct Note {
    struct Message68 msg;
    long value;
};

static void PortChild(void)
{
    struct MsgPort68* to = FindPort("exec.port");
    struct MsgPort68* reply = CreateMsgPort();
    static struct Note note;
    note.msg.mn_ReplyPort = reply;
    note.msg.mn_Length = sizeof note;
    note.value = 42;
    PutMsg(to, &note.msg);
    WaitPort(reply);
    childSaw = GetMsg(reply) == &note.msg && note.value == 43;
    DeleteMsgPort(reply);
    EndChild();
}

static void Ports(void)
{
    parent = FindTask(0);
    struct MsgPort68* port = CreateMsgPort();
    long bit = AllocSignal(-1);
    FormatLine(line, sizeof line, "port bit %d, task me %s, alloc %ld, free again %ld", port->mp_SigBit,
               port->mp_SigTask == parent ? "yes" : "no", bit, AllocSignal(bit));
    Say(line);
    FreeSignal(bit);
    long again = AllocSignal(bit);
    FreeSignal(again);
    FormatLine(line, sizeof line, "freed %ld, allocated again %ld", bit, again);
    Say(line);
    port->mp_Node.ln_Name = "exec.port";
    AddPort(port);
    FormatLine(line, sizeof line, "findport %s, other %s, on PortList %s", FindPort("exec.port") == port ? "yes" : "no",
               FindPort("other.port") ? "found" : "none", OnList(&SYS->PortList, port));
    Say(line);
    struct Task68* child = StartTask("portchild", PortChild);
    long old = SetTaskPri(child, 3);
    FormatLine(line, sizeof line, "addtask %s, pri %ld then %d", child ? "yes" : "no", old, child->tc_Node.ln_Pri);
    Say(line);
    struct Note* n = (struct Note*)WaitPort(port);
    n = (struct Note*)GetMsg(port);
    FormatLine(line, sizeof line, "got %ld, type %d", n->value, n->msg.mn_Node.ln_Type);
    Say(line);
    n->value = 43;
    ReplyMsg(&n->msg);
    Wait(SIGBREAKF_CTRL_E);
    FormatLine(line, sizeof line, "child got the reply %s", childSaw ? "yes" : "no");
    Say(line);
    RemPort(port);
    FormatLine(line, sizeof line, "after remport %s, on PortList %s", FindPort("exec.port") ? "found" : "gone",
               OnList(&SYS->PortList, port));
    Say(line);
    DeleteMsgPort(port);
    FreeTask(child);
}

/* ---- misuses the host refuses or records ---- */

static void Misuse(const char* what)
{
    static struct SignalSemaphore68 never;
    static struct List68 list;
    static struct Node68 node;
    if (StrEqual(what, "link")) {
        /* A list whose first node is SysBase, which 68K code may not write. */
        list.lh_Head = (struct Node68*)SysBase;
        list.lh_Tail = 0;
        list.lh_TailPred = (struct Node68*)&list.lh_Head;
        AddHead(&list, &node);
    } else if (StrEqual(what, "uninitialised")) {
        ObtainSemaphore(&never);
    } else if (StrEqual(what, "selfwait")) {
        InitSemaphore(&never);
        ObtainSemaphoreShared(&never);
        ObtainSemaphore(&never);
    } else if (StrEqual(what, "release")) {
        InitSemaphore(&never);
        ReleaseSemaphore(&never);
    } else if (StrEqual(what, "holding")) {
        InitSemaphore(&never);
        ObtainSemaphore(&never);
    } else if (StrEqual(what, "freepooled")) {
        void* pool = CreatePool(MEMF_ANY, 1024, 128);
        void* block = AllocPooled(pool, 40);
        FreePooled(pool, block, 48);
        DeletePool(pool);
    } else if (StrEqual(what, "waitio")) {
        struct MsgPort68* port = CreateMsgPort();
        struct IORequest68* io = CreateIORequest(port, sizeof(struct timerequest68));
        OpenDevice("timer.device", UNIT68_MICROHZ, io, 0);
        WaitIO(io);
        CloseDevice(io);
        DeleteIORequest(io);
        DeleteMsgPort(port);
    } else if (StrEqual(what, "signal")) {
        Signal((struct Task68*)&node, SIGBREAKF_CTRL_C);
    } else if (StrEqual(what, "publicport")) {
        struct MsgPort68* port = CreateMsgPort();
        port->mp_Node.ln_Name = "left.port";
        AddPort(port);
        DeleteMsgPort(port);
        if (FindPort("left.port"))
            Say("still public");
    } else if (StrEqual(what, "leftport")) {
        static struct MsgPort68 left; /* in its data, which goes with it */
        left.mp_Node.ln_Name = "left.port";
        AddPort(&left);
    } else if (StrEqual(what, "leftsem")) {
        static struct SignalSemaphore68 left;
        left.ss_Link.ln_Name = "left.sem";
        AddSemaphore(&left);
    } else if (StrEqual(what, "findleft")) {
        if (FindPort("left.port") || FindSemaphore("left.sem"))
            Say("still public");
        FormatLine(line, sizeof line, "PortList %s, SemaphoreList %s",
                   SYS->PortList.lh_TailPred == (struct Node68*)&SYS->PortList ? "empty" : "not empty",
                   SYS->SemaphoreList.lh_TailPred == (struct Node68*)&SYS->SemaphoreList ? "empty" : "not empty");
        Say(line);
    }
    Say("went on");
}

/* ---- SysBase's task lists ---- */

static volatile int sleeperWoke;

static void Sleeper(void)
{
    Wait(SIGBREAKF_CTRL_F);
    sleeperWoke = 1;
    EndChild();
}

static void TaskLists(void)
{
    parent = FindTask(0);
    struct Task68* me = parent;
    struct Task68* child = StartTask("sleeper", Sleeper);
    /* Until it sleeps (a bounded poll: this is a test). */
    for (int i = 0; i < 250 && OnList(&SYS->TaskWait, child)[0] == 'n'; ++i)
        Delay(1);
    FormatLine(line, sizeof line, "asleep: on TaskWait %s, state %d; me on TaskWait %s, on TaskReady %s, state %d",
               OnList(&SYS->TaskWait, child), child->tc_State, OnList(&SYS->TaskWait, me),
               OnList(&SYS->TaskReady, me), me->tc_State);
    Say(line);
    Signal(child, SIGBREAKF_CTRL_F);
    Wait(SIGBREAKF_CTRL_E);
    /* The child's end follows its signal: until it is off the lists. */
    for (int i = 0; i < 250 && child->tc_State != TS68_REMOVED; ++i)
        Delay(1);
    FormatLine(line, sizeof line, "ended: woke %s, on TaskWait %s, on TaskReady %s, state %d",
               sleeperWoke ? "yes" : "no", OnList(&SYS->TaskWait, child), OnList(&SYS->TaskReady, child),
               child->tc_State);
    Say(line);
    FreeTask(child);
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)wbArg;
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    if (StrEqual(args, "timer"))
        Timer();
    else if (StrEqual(args, "lists"))
        Lists();
    else if (StrEqual(args, "pools"))
        Pools();
    else if (StrEqual(args, "semaphore"))
        Semaphore();
    else if (args[0] == 'n' && args[1] == 'a' && args[2] == 't')
        Native(args + 7);
    else if (StrEqual(args, "ports"))
        Ports();
    else if (StrEqual(args, "tasklists"))
        TaskLists();
    else if (args[0] == 'm' && args[1] == 'i' && args[2] == 's')
        Misuse(args + 7);
    CloseLibrary(DOSBase);
    return 0;
}
