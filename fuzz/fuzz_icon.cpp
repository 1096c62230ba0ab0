/* The icon reader, fed any bytes as an icon file (on RAM:). */
#include "FuzzSystem.h"

#include <interfaces/icon.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static struct IconIFace* IIcon = [] {
        ExecIFace* exec = fuzz::Sys().IExec();
        struct Library* base = exec->OpenLibrary("icon.library", 0);
        return base ? reinterpret_cast<struct IconIFace*>(exec->GetInterface(base, "main", 1, nullptr)) : nullptr;
    }();
    if (!IIcon)
        fuzz::Fail("no icon.library");
    if (size > 65536)
        return -1;
    static const host::Snapshot start = [] {
        fuzz::Dos();
        return fuzz::Sys().counts().Take();
    }();
    fuzz::WriteFile("T:fuzzed.info", data, size);

    struct DiskObject* dob = IIcon->GetDiskObject("T:fuzzed");
    if (dob) {
        FUZZ_CHECK(dob->do_Magic == WB_DISKMAGIC);
        if (dob->do_ToolTypes) {
            // Each string ends within its arena block: strlen would run into
            // the next string or past the block, which ASan sees.
            for (STRPTR* t = dob->do_ToolTypes; *t; ++t) {
                size_t n = std::strlen(*t);
                char name[64];
                size_t k = 0;
                while (k < n && k < sizeof name - 1 && (*t)[k] != '=') {
                    name[k] = (*t)[k];
                    ++k;
                }
                name[k] = '\0';
                STRPTR v = IIcon->FindToolType(dob->do_ToolTypes, *t);
                if (v)
                    (void)std::strlen(v);
                v = IIcon->FindToolType(dob->do_ToolTypes, name);
                if (v)
                    (void)std::strlen(v);
                // A name as written in this entry is always found.
                if (k < sizeof name - 1)
                    FUZZ_CHECK(v != nullptr);
            }
        }
        if (dob->do_DefaultTool)
            (void)std::strlen(dob->do_DefaultTool);
        if (dob->do_ToolWindow)
            (void)std::strlen(dob->do_ToolWindow);
    }
    IIcon->FreeDiskObject(dob);
    FUZZ_CHECK(fuzz::Dos()->DeleteFile("T:fuzzed.info"));
    fuzz::Clean(start);
    return 0;
}
