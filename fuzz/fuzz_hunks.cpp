/* The hunk loader, fed any bytes as a hunk file: what it accepts loads, every
 * relocated long word holds its hunk's address plus what the file gave, and
 * unloading gives back all it took. */
#include "FuzzSystem.h"

#include <system/Memory68K.h>
#include <system/hunks.h>

#include <cstdio>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return -1;
    host::System& sys = fuzz::Sys();
    host::HunkImage image;
    if (!host::ReadHunks(data, size, &image).empty())
        return 0;
    FUZZ_CHECK(!image.hunks.empty());
    const host::Snapshot before = sys.counts().Take();
    const uint32 list = host::LoadHunks(sys, image);
    if (!list)
        return 0; // out of memory: the limit lets a file ask for more than the fuzzer's arena holds
    std::vector<uint32> starts;
    for (uint32 s = list; s; s = host::NextSegment(s)) {
        FUZZ_CHECK(starts.size() < image.hunks.size());
        FUZZ_CHECK(host::SegmentSize(s) == image.hunks[starts.size()].size);
        starts.push_back(host::SegmentStart(s));
    }
    FUZZ_CHECK(starts.size() == image.hunks.size());
    for (size_t i = 0; i < image.hunks.size(); ++i) {
        const host::HunkImage::Hunk& h = image.hunks[i];
        // Where two relocations touch the same long word, both add: check only lone ones.
        for (const auto& r : h.relocs) {
            int touching = 0;
            uint32 added = 0;
            for (const auto& o : h.relocs)
                if (o.offset + 4 > r.offset && r.offset + 4 > o.offset) {
                    ++touching;
                    added += starts[o.target];
                }
            if (touching != 1)
                continue;
            uint8 orig[4] = {0, 0, 0, 0};
            for (uint32 k = 0; k < 4; ++k)
                if (r.offset + k < h.bytes.size())
                    orig[k] = h.bytes[r.offset + k];
            FUZZ_CHECK(host::ReadBE32(host::From68K(starts[i] + r.offset)) == host::ReadBE32(orig) + added);
        }
    }
    // Every byte of a hunk is named by that hunk and its offset, with a symbol
    // of the file's where one lies at or before it.
    for (size_t i = 0; i < image.hunks.size(); ++i) {
        const host::HunkImage::Hunk& h = image.hunks[i];
        for (uint32 at : {0u, h.size / 2, h.size - 1}) {
            if (at >= h.size)
                continue;
            const std::string where = host::Where68K(sys, starts[i] + at);
            char head[48];
            std::snprintf(head, sizeof head, "hunk %zu + 0x%X", i, at);
            FUZZ_CHECK(where.rfind(head, 0) == 0);
            bool named = false;
            for (const auto& s : h.symbols)
                named = named || s.first <= at;
            FUZZ_CHECK(named == (where.size() > std::strlen(head)));
        }
    }
    host::UnLoadSeg68K(sys, list);
    FUZZ_CHECK(host::Where68K(sys, starts[0]).empty());
    FUZZ_CHECK(sys.counts().Take() == before);
    FUZZ_CHECK(sys.misuses().Count() == 0);
    return 0;
}
