/*
 * A CLI program that runs others as the platform's shell does, and writes
 * what came back to Output. Its arguments (ReadArgs):
 *   SYSTEM=S/K line   SystemTagList(line): "SystemTagList N, cli rc R result2 E"
 *                     with what the CLI then holds of the last command (its
 *                     cli_ReturnCode and cli_Result2); with QUIET its Output
 *                     is NIL: (SYS_Output), with FROM file its Input is that
 *                     file (SYS_Input)
 *   EXECUTE=E/K line  Execute(line, FROM's file or 0, 0): "Execute yes|no"
 *   RUN/K file ARGS/K line STACK/K/N bytes
 *                     RunCommand(LoadSeg(file), STACK, "line\n"): "RunCommand N"
 * (copied, and the arguments freed, before anything runs) and then, each
 * time, "mine: name [N] args [A] stack S" for what it finds of
 * its own process once the other has run: its command name, argument line
 * and stack, as they were before. With WAIT/S it then says "waiting" and
 * reads a line from Input before it ends.
 */
#include "dos68k.h"
#include "exec68k.h"
#include "process68k.h"
#include "quorvgui68k.h"

static char line[400];

#define TAG_DONE_68 0UL

static void Say(const char* text)
{
    PutStr(text);
    PutStr("\n");
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)args;
    (void)wbArg;
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    long a[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    struct RDArgs68* rd = ReadArgs("SYSTEM=S/K,EXECUTE=E/K,RUN/K,ARGS/K,STACK/K/N,QUIET/S,FROM/K,WAIT/S", a, 0);
    if (!rd) {
        PrintFault(IoErr(), "shell");
        return 10;
    }
    static char system[200], execute[200], run[200], argLine[200];
    if (a[0])
        AppendStr(system, (const char*)a[0]);
    if (a[1])
        AppendStr(execute, (const char*)a[1]);
    if (a[2])
        AppendStr(run, (const char*)a[2]);
    AppendStr(AppendStr(argLine, a[3] ? (const char*)a[3] : ""), "\n");
    const long stackSize = a[4] ? *(long*)a[4] : 8192;
    ULONG tags[5] = {TAG_DONE_68, 0, TAG_DONE_68, 0, TAG_DONE_68};
    int t = 0;
    BPTR68 quiet = 0, from = 0;
    if (a[5]) {
        quiet = Open("NIL:", MODE_NEWFILE);
        tags[t++] = SYS_Output;
        tags[t++] = quiet;
    }
    if (a[6]) {
        from = Open((const char*)a[6], MODE_OLDFILE);
        tags[t++] = SYS_Input;
        tags[t++] = from;
    }
    tags[t] = TAG_DONE_68;
    FreeArgs(rd);

    struct Process68* me = (struct Process68*)FindTask(0);
    const ULONG lower = (ULONG)me->pr_Task.tc_SPLower;
    long rc = 0;
    if (system[0]) {
        rc = SystemTagList(system, t ? tags : 0);
        const struct CommandLineInterface68* cli = Cli();
        FormatLine(line, sizeof line, "SystemTagList %ld, cli rc %ld result2 %ld", rc, cli->cli_ReturnCode,
                   cli->cli_Result2);
        Say(line);
    }
    if (execute[0]) {
        FormatLine(line, sizeof line, "Execute %s", Execute(execute, from, 0) ? "yes" : "no");
        Say(line);
    }
    if (run[0]) {
        ULONG seg = LoadSeg(run);
        rc = RunCommand(seg, stackSize, argLine, strlen(argLine));
        UnLoadSeg(seg);
        FormatLine(line, sizeof line, "RunCommand %ld", rc);
        Say(line);
    }
    Close(quiet);
    Close(from);
    char name[64];
    GetProgramName(name, sizeof name);
    char mine[64];
    const char* s = GetArgStr();
    int i = 0;
    for (; s[i] && s[i] != '\n' && i < 63; ++i)
        mine[i] = s[i];
    mine[i] = 0;
    FormatLine(line, sizeof line, "mine: name [%s] args [%s] stack %s", name, mine,
               (ULONG)me->pr_Task.tc_SPLower == lower ? "mine" : "another");
    Say(line);
    if (a[7]) {
        Say("waiting");
        char typed[16];
        FGets(Input(), typed, sizeof typed);
    }
    CloseLibrary(DOSBase);
    return rc;
}
