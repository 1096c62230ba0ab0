/*
 * The requester class. RM_OPENREQ shows the requester on the desktop and blocks
 * the calling task until the person answers it (or the desktop goes). The body
 * text is a format when REQ_VarArgs gives its values: %s takes a string, %ld,
 * %lu, %d and %u a 32-bit number, %% is a percent sign; each value is one
 * pointer-sized word (a string as its address), as the system passes them.
 */
#include "Object.h"

#include <classes/requester.h>
#include <cstdio>

namespace host {

namespace {

std::string Format(CONST_STRPTR fmt, const std::uintptr_t* args)
{
    std::string out;
    if (!fmt)
        return out;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        bool isLong = *p == 'l';
        if (isLong)
            ++p;
        std::uintptr_t w = args ? *args++ : 0;
        uint32 v = static_cast<uint32>(w);
        char buf[16];
        switch (*p) {
        case 's':
            out += w ? reinterpret_cast<const char*>(w) : "(null)";
            break;
        case 'd':
            std::snprintf(buf, sizeof buf, "%d", static_cast<int32>(v));
            out += buf;
            break;
        case 'u':
            std::snprintf(buf, sizeof buf, "%u", v);
            out += buf;
            break;
        default: // not a conversion: shown as written
            out += '%';
            if (isLong)
                out += 'l';
            out += *p;
            if (args)
                --args;
            break;
        }
    }
    return out;
}

class RequesterObject : public ToolkitObject {
public:
    RequesterObject(Desktop& desk, const struct TagItem* tags) : ToolkitObject(desk, &requesterClass) { Set(tags, nullptr); }
    uint32 Set(const struct TagItem* tags, struct Window*) override
    {
        while (const struct TagItem* t = NextTag(&tags)) {
            auto str = [&] { return t->ti_Data ? std::string(reinterpret_cast<const char*>(t->ti_Data)) : std::string(); };
            switch (t->ti_Tag) {
            case REQ_TitleText: title_ = str(); break;
            case REQ_BodyText: body_ = reinterpret_cast<CONST_STRPTR>(t->ti_Data); break;
            case REQ_GadgetText: gadgets_ = str(); break;
            case REQ_VarArgs: args_ = reinterpret_cast<const std::uintptr_t*>(t->ti_Data); break;
            case REQ_Type: type_ = static_cast<uint32>(t->ti_Data); break;
            default: break;
            }
        }
        return 0;
    }
    bool Get(uint32 attr, APTR storage) override
    {
        if (attr != REQ_ReturnCode)
            return false;
        StoreU32(storage, static_cast<uint32>(answer_));
        return true;
    }
    std::uintptr_t Method(Msg msg) override
    {
        if (msg[0] != RM_OPENREQ)
            return 0;
        RequesterView v;
        v.title = title_;
        v.body = Format(body_, args_);
        for (std::size_t a = 0, b; a <= gadgets_.size(); a = b + 1) {
            b = gadgets_.find('|', a);
            if (b == std::string::npos)
                b = gadgets_.size();
            v.buttons.push_back(gadgets_.substr(a, b - a));
        }
        if (auto* w = reinterpret_cast<struct Window*>(msg[2]))
            v.windowTitle = w->Title ? w->Title : "";
        answer_ = desk().ShowRequester(v);
        return static_cast<std::uintptr_t>(answer_);
    }

private:
    std::string title_, gadgets_;
    CONST_STRPTR body_ = nullptr;
    const std::uintptr_t* args_ = nullptr;
    uint32 type_ = REQTYPE_INFO;
    int answer_ = 0;
};

ToolkitObject* MakeRequester(Desktop& desk, const struct TagItem* tags) { return new RequesterObject(desk, tags); }

} // namespace

const struct Class requesterClass = {"requester.class", MakeRequester};

} // namespace host
