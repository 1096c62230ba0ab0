/*
 * The ARexx host class. At creation it makes a public port named after the host
 * with ".1" added (".2" and so on while that name is taken), on the creating
 * task; AM_HANDLEEVENT takes every message that has arrived, runs the matching
 * command's function, and replies with the command's return code. A command word
 * matches without regard to case; arguments after it are taken only by a command
 * with an argument template. Unknown commands, and arguments to a command that
 * takes none, are answered with return code 10 and run nothing.
 */
#include "../exec/ExecImpl.h"
#include "Object.h"

#include <cctype>
#include <classes/arexx.h>
#include <cstring>
#include <rexx/storage.h>

namespace host {

namespace {

class ARexxObject : public ToolkitObject {
public:
    ARexxObject(Desktop& desk, struct MsgPort* port, std::string name, struct ARexxCmd* cmds)
        : ToolkitObject(desk, &arexxClass), port_(port), name_(std::move(name)), cmds_(cmds)
    {
        port_->mp_Node.ln_Name = name_.data();
        sys().IExec()->AddPort(port_);
    }
    ~ARexxObject() override
    {
        ExecIFace* exec = sys().IExec();
        exec->RemPort(port_);
        // Whoever still waits for an answer gets one.
        while (auto* m = reinterpret_cast<struct RexxMsg*>(exec->GetMsg(port_))) {
            m->rm_Result1 = 20;
            exec->ReplyMsg(&m->rm_Node);
        }
        exec->DeleteMsgPort(port_);
    }
    bool Get(uint32 attr, APTR storage) override
    {
        if (attr != AREXX_SigMask)
            return false;
        StoreU32(storage, 1UL << port_->mp_SigBit);
        return true;
    }
    std::uintptr_t Method(Msg msg) override
    {
        if (msg[0] != AM_HANDLEEVENT)
            return 0;
        ExecIFace* exec = sys().IExec();
        while (auto* m = reinterpret_cast<struct RexxMsg*>(exec->GetMsg(port_))) {
            m->rm_Result1 = 10;
            m->rm_Result2 = 0;
            struct ARexxCmd* c = Find(m->rm_Args[0]);
            if (c && !c->ac_ArgTemplate && HasArguments(m->rm_Args[0]))
                c = nullptr;
            if (c) {
                c->ac_RC = 0;
                c->ac_RC2 = 0;
                c->ac_Result = nullptr;
                if (c->ac_Func)
                    c->ac_Func(c, m);
                m->rm_Result1 = c->ac_RC;
                m->rm_Result2 = c->ac_RC2;
            }
            exec->ReplyMsg(&m->rm_Node);
        }
        return 0;
    }

private:
    static bool HasArguments(CONST_STRPTR text)
    {
        while (*text == ' ' || *text == '\t')
            ++text;
        while (*text && *text != ' ' && *text != '\t')
            ++text;
        while (*text == ' ' || *text == '\t')
            ++text;
        return *text != '\0';
    }
    struct ARexxCmd* Find(CONST_STRPTR text) const
    {
        if (!text || !cmds_)
            return nullptr;
        while (*text == ' ' || *text == '\t')
            ++text;
        std::size_t len = 0;
        while (text[len] && text[len] != ' ' && text[len] != '\t')
            ++len;
        for (struct ARexxCmd* c = cmds_; c->ac_Name; ++c) {
            if (std::strlen(c->ac_Name) != len)
                continue;
            bool same = true;
            for (std::size_t i = 0; i < len && same; ++i)
                same = std::toupper(static_cast<unsigned char>(text[i])) ==
                       std::toupper(static_cast<unsigned char>(c->ac_Name[i]));
            if (same)
                return c;
        }
        return nullptr;
    }
    struct MsgPort* port_;
    std::string name_;
    struct ARexxCmd* cmds_;
};

ToolkitObject* MakeARexx(Desktop& desk, const struct TagItem* tags)
{
    auto* host = reinterpret_cast<CONST_STRPTR>(TagValue(tags, AREXX_HostName, 0));
    auto* cmds = reinterpret_cast<struct ARexxCmd*>(TagValue(tags, AREXX_Commands, 0));
    if (!host || !*host)
        return nullptr;
    ExecIFace* exec = desk.sys().IExec();
    std::string name;
    exec->Forbid();
    for (int slot = 1; slot < 100; ++slot) {
        name = std::string(host) + "." + std::to_string(slot);
        if (!exec->FindPort(name.c_str()))
            break;
    }
    exec->Permit();
    struct MsgPort* port = exec->CreateMsgPort();
    if (!port)
        return nullptr;
    return new ARexxObject(desk, port, name, cmds);
}

} // namespace

const struct Class arexxClass = {"arexx.class", MakeARexx};

} // namespace host
