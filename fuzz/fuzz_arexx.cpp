/* ARexx command words, sent to a host object of the arexx class that serves on
 * a task of its own, with the library's nine commands. */
#include "FuzzSystem.h"

#include <classes/arexx.h>
#include <desktop/Desktop.h>
#include <interfaces/classes.h>
#include <interfaces/intuition.h>
#include <rexx/storage.h>

#include <atomic>
#include <cctype>
#include <future>
#include <string>
#include <string_view>

namespace {

std::atomic<int> called{-1};
std::atomic<int> calls{0};

void Record(struct ARexxCmd* cmd, struct RexxMsg*)
{
    called = cmd->ac_ID;
    calls++;
}

#define CMD(name, id) {name, id, Record, NULL, 0, NULL, 0, 0, NULL}
struct ARexxCmd commands[] = {
    CMD("QUIT", 0),  CMD("HIDE", 1),  CMD("SHOW", 2),  CMD("PAUSE", 3),   CMD("UNPAUSE", 4),
    CMD("UPDATE", 5), CMD("FETCH", 6), CMD("FLUSH", 7), CMD("RESTART", 8), {NULL, 0, NULL, NULL, 0, NULL, 0, 0, NULL},
};

/* The host: creates the object on its own task (which owns the port) and
 * handles what arrives, for the life of the process. */
bool StartHost()
{
    host::System& sys = fuzz::Sys();
    std::promise<bool> made;
    auto ok = made.get_future();
    // Never joined: the host serves until the process ends.
    static host::System::TaskThread* task = sys.StartTask("ARexx host", [&sys, &made] {
        ExecIFace* exec = sys.IExec();
        struct Library* in = exec->OpenLibrary("intuition.library", 36);
        struct Library* rx = exec->OpenLibrary("arexx.class", 0);
        auto* IIntuition = in ? reinterpret_cast<struct IntuitionIFace*>(exec->GetInterface(in, "main", 1, nullptr)) : nullptr;
        auto* IClass = rx ? reinterpret_cast<struct ClassIFace*>(exec->GetInterface(rx, "main", 1, nullptr)) : nullptr;
        struct Object* obj = nullptr;
        uint32 mask = 0;
        if (IIntuition && IClass)
            obj = IIntuition->NewObject(IClass->GetClass(), nullptr, AREXX_HostName, "FUZZ", AREXX_Commands, commands,
                                        TAG_END);
        if (obj)
            IIntuition->GetAttr(AREXX_SigMask, obj, &mask);
        made.set_value(obj && mask);
        if (!obj || !mask)
            return;
        for (;;) {
            exec->Wait(mask);
            IIntuition->IDoMethod(obj, AM_HANDLEEVENT);
        }
    }).release();
    (void)task;
    return ok.get();
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

/* The id the command stands for, or -1: one word of the table, any case,
 * blanks around it allowed, nothing else. */
int Expected(std::string_view s)
{
    while (!s.empty() && Blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && Blank(s.back()))
        s.remove_suffix(1);
    for (const struct ARexxCmd* c = commands; c->ac_Name; ++c) {
        std::string_view name = c->ac_Name;
        if (name.size() != s.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < s.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(s[i])) == name[i];
        if (same)
            return c->ac_ID;
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = StartHost();
    if (!ready)
        fuzz::Fail("no ARexx host");
    static const host::Snapshot start = fuzz::Sys().counts().Take();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    in = in.substr(0, in.find('\0'));
    if (in.size() > 256)
        in = in.substr(0, 256);

    const int expect = Expected(in);
    called = -1;
    calls = 0;
    std::optional<int32> rc = host::Desktop::Of(fuzz::Sys()).SendARexx("FUZZ.1", in, true);
    FUZZ_CHECK(rc.has_value());
    if (expect >= 0) {
        FUZZ_CHECK(*rc == 0);
        FUZZ_CHECK(calls == 1 && called == expect);
    } else {
        FUZZ_CHECK(*rc == 10);
        FUZZ_CHECK(calls == 0);
    }
    fuzz::Clean(start);
    return 0;
}
