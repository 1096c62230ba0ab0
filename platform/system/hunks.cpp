/*
 * The hunk loader (hunks.h): the file is read whole and checked before any
 * memory is taken, so a refused file leaves nothing behind.
 */
#include "hunks.h"

#include "Memory68K.h"
#include "System.h"
#include "host.h"

#include <interfaces/exec.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace host {

namespace {

constexpr std::size_t kCodePage = 0x1000; // the CPU emulation's page

/* A cursor over the file's long words and words; every read says whether the
 * file had it. */
struct Reader {
    const uint8* p;
    size_t n;
    size_t at = 0;

    bool Long(uint32* v)
    {
        if (n - at < 4)
            return false;
        *v = ReadBE32(p + at);
        at += 4;
        return true;
    }
    bool Word(uint32* v)
    {
        if (n - at < 2)
            return false;
        *v = (uint32(p[at]) << 8) | p[at + 1];
        at += 2;
        return true;
    }
    bool Skip(uint64 bytes)
    {
        if (n - at < bytes)
            return false;
        at += static_cast<size_t>(bytes);
        return true;
    }
};

std::string Hex(uint32 v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

} // namespace

std::string ReadHunks(const uint8* data, size_t size, HunkImage* image)
{
    Reader r{data, size};
    const std::string truncated = "truncated";
    image->hunks.clear();
    uint32 v = 0;
    if (!r.Long(&v))
        return "no hunk file";
    // What the platform's linker reads, not its loader.
    if (v == HUNK_LIB || v == HUNK_INDEX)
        return "a link library (HUNK_LIB/HUNK_INDEX), which is linked into programs, not loaded";
    if (v == HUNK_UNIT)
        return "an object file (HUNK_UNIT), which is linked into programs, not loaded";
    if (v != HUNK_HEADER)
        return "no hunk file";
    // Resident library names: a list of name lengths ending with 0. An
    // executable has none; one that names libraries to load with it is not
    // loaded, as the platform's DOS does not either.
    if (!r.Long(&v))
        return truncated;
    if (v != 0)
        return "names resident libraries";
    uint32 count = 0, first = 0, last = 0;
    if (!r.Long(&count) || !r.Long(&first) || !r.Long(&last))
        return truncated;
    if (count == 0 || first != 0 || last < first || last - first + 1 != count)
        return "a bad hunk table (" + std::to_string(count) + " hunks, " + std::to_string(first) + " to " +
               std::to_string(last) + ")";
    if (count > size / 4)
        return truncated;
    uint64 total = 0;
    image->hunks.resize(count);
    for (HunkImage::Hunk& h : image->hunks) {
        if (!r.Long(&v))
            return truncated;
        h.memFlags = v & (HUNKF_CHIP | HUNKF_FAST);
        if (h.memFlags == (HUNKF_CHIP | HUNKF_FAST)) {
            uint32 extra = 0; // the flags in a long word of their own
            if (!r.Long(&extra))
                return truncated;
        }
        h.size = (v & 0x3FFFFFFF) * 4;
        total += uint64(h.size) + 8;
        if (total > kMaxHunkMemory)
            return "asks for more than " + std::to_string(kMaxHunkMemory) + " bytes";
    }

    uint32 current = 0;    // the hunk being read
    bool haveBody = false; // its CODE, DATA or BSS block has come
    for (;;) {
        if (r.at == r.n)
            return current == count ? std::string() : truncated;
        // The platform's LoadSeg reads no further than the last hunk's end
        // (gcc leaves its debug blocks there), but for an overlaid program's
        // overlay table, which follows it.
        if (current == count)
            return r.Long(&v) && (v & 0x3FFFFFFF) == HUNK_OVERLAY ? "has overlays, which are not loaded" : std::string();
        if (!r.Long(&v))
            return truncated;
        const uint32 type = v & 0x3FFFFFFF; // the top bits are memory flags, as in the table
        if (type == HUNK_OVERLAY || type == HUNK_BREAK)
            return "has overlays, which are not loaded";
        if (type == HUNK_LIB || type == HUNK_INDEX)
            return "holds a link library's blocks (HUNK_LIB/HUNK_INDEX), which are linked, not loaded";
        HunkImage::Hunk& h = image->hunks[current];
        switch (type) {
        case HUNK_CODE:
        case HUNK_DATA:
        case HUNK_BSS: {
            if (haveBody)
                return "hunk " + std::to_string(current) + " has two bodies";
            uint32 longs = 0;
            if (!r.Long(&longs))
                return truncated;
            const uint64 bytes = uint64(longs & 0x3FFFFFFF) * 4;
            if (bytes > h.size)
                return "hunk " + std::to_string(current) + " holds " + std::to_string(bytes) +
                       " bytes, more than its " + std::to_string(h.size);
            h.type = type;
            if (type != HUNK_BSS) {
                if (r.n - r.at < bytes)
                    return truncated;
                h.bytes.assign(data + r.at, data + r.at + bytes);
                r.at += static_cast<size_t>(bytes);
            }
            haveBody = true;
            break;
        }
        case HUNK_RELOC32:
        case HUNK_RELOC32SHORT:
        case HUNK_DREL32: {
            if (!haveBody)
                return "relocations before hunk " + std::to_string(current) + "'s body";
            const bool isShort = type != HUNK_RELOC32;
            for (;;) {
                uint32 n = 0, target = 0;
                if (!(isShort ? r.Word(&n) : r.Long(&n)))
                    return truncated;
                if (n == 0)
                    break;
                if (!(isShort ? r.Word(&target) : r.Long(&target)))
                    return truncated;
                if (target >= count)
                    return "a relocation to hunk " + std::to_string(target) + " of " + std::to_string(count);
                for (uint32 i = 0; i < n; ++i) {
                    uint32 offset = 0;
                    if (!(isShort ? r.Word(&offset) : r.Long(&offset)))
                        return truncated;
                    if (h.size < 4 || offset > h.size - 4 || offset % 2)
                        return "a relocation at " + std::to_string(offset) + " outside hunk " +
                               std::to_string(current) + " (" + std::to_string(h.size) + " bytes)";
                    h.relocs.push_back({target, offset});
                }
            }
            if (isShort && r.at % 4 && !r.Skip(2)) // the short form ends on a long word
                return truncated;
            break;
        }
        case HUNK_SYMBOL:
            // Each a name of n long words (padded with NULs), then its offset
            // into the hunk; the top byte of n is the symbol's kind.
            for (;;) {
                uint32 n = 0, value = 0;
                if (!r.Long(&n))
                    return truncated;
                if (n == 0)
                    break;
                const uint64 bytes = uint64(n & 0x00FFFFFF) * 4;
                if (r.n - r.at < bytes + 4)
                    return truncated;
                const char* name = reinterpret_cast<const char*>(data + r.at);
                std::string s(name, strnlen(name, static_cast<size_t>(bytes)));
                r.at += static_cast<size_t>(bytes);
                r.Long(&value);
                if (!s.empty() && value < h.size)
                    h.symbols.emplace_back(value, std::move(s));
            }
            break;
        case HUNK_DEBUG: {
            uint32 n = 0;
            if (!r.Long(&n) || !r.Skip(uint64(n) * 4))
                return truncated;
            break;
        }
        case HUNK_END:
            if (!haveBody)
                return "hunk " + std::to_string(current) + " ends without a body";
            ++current;
            haveBody = false;
            break;
        case HUNK_OVERLAY:
        case HUNK_BREAK:
            return "has overlays, which are not loaded";
        default:
            return "an unknown block type " + Hex(type) + " at byte " + std::to_string(r.at - 4);
        }
    }
}

std::string Where68K(System& sys, uint32 address)
{
    std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
    for (const auto& [list, hunks] : sys.priv().hunks68K)
        for (size_t i = 0; i < hunks.size(); ++i) {
            const SystemPrivate::Hunk68K& h = hunks[i];
            if (address < h.begin || address - h.begin >= h.size)
                continue;
            const uint32 offset = address - h.begin;
            std::string where = "hunk " + std::to_string(i) + " + " + Hex(offset);
            auto after = std::upper_bound(h.symbols.begin(), h.symbols.end(), offset,
                                          [](uint32 o, const auto& s) { return o < s.first; });
            if (after != h.symbols.begin()) {
                const auto& [at, name] = *std::prev(after);
                where += " (" + name + (offset == at ? "" : " + " + Hex(offset - at)) + ")";
            }
            return where;
        }
    return {};
}

uint32 SegmentStart(uint32 segBptr) { return segBptr * 4 + 4; }
uint32 SegmentSize(uint32 segBptr) { return ReadBE32(From68K(segBptr * 4 - 4)) - 8; }
uint32 NextSegment(uint32 segBptr) { return ReadBE32(From68K(segBptr * 4)); }

uint32 LoadHunks(System& sys, const HunkImage& image, const struct Task* owner)
{
    ExecIFace* exec = sys.IExec();
    std::vector<uint8*> segs;
    std::vector<void*> blocks; // what each segment's memory was allocated as
    auto freeAll = [&] {
        for (void* b : blocks)
            exec->FreeVec(b);
    };
    for (const HunkImage::Hunk& h : image.hunks) {
        // Cleared: BSS and the part of a hunk the file does not hold are zero.
        // A code hunk has whole pages of its own: the CPU emulation watches
        // stores to pages that hold code it has translated, slowly, and a
        // program's data or another block beside its code would be stored to.
        const bool code = h.type == HUNK_CODE;
        const std::size_t pages = (std::size_t(h.size) + 8 + kCodePage - 1) / kCodePage * kCodePage;
        auto* block = static_cast<uint8*>(exec->AllocVec(static_cast<uint32>(code ? pages + kCodePage : h.size + 8),
                                                          MEMF_CLEAR));
        uint8* p = code && block ? From68K((Addr68K(block) + kCodePage - 1) / kCodePage * kCodePage) : block;
        if (!p || Addr68K(p) % 4) {
            if (block)
                exec->FreeVec(block);
            freeAll();
            return 0;
        }
        blocks.push_back(block);
        PutBE32(p, h.size + 8);
        PutBE32(p + 4, 0); // the end of the list, until a next one comes
        if (!segs.empty())
            PutBE32(segs.back() + 4, Addr68K(p + 4) / 4);
        if (!h.bytes.empty()) // a BSS hunk has none, and no bytes to point at
            std::memcpy(p + 8, h.bytes.data(), h.bytes.size());
        segs.push_back(p);
    }
    for (size_t i = 0; i < segs.size(); ++i)
        for (const HunkImage::Hunk::Reloc& rel : image.hunks[i].relocs) {
            uint8* at = segs[i] + 8 + rel.offset;
            PutBE32(at, ReadBE32(at) + Addr68K(segs[rel.target] + 8));
        }
    if (segs.empty())
        return 0;
    {
        std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
        for (std::size_t i = 0; i < segs.size(); ++i)
            if (blocks[i] != segs[i])
                sys.priv().codeBlocks68K.emplace(Addr68K(segs[i]), blocks[i]);
    }
    {
        std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
        if (sys.priv().codeWritten)
            for (size_t i = 0; i < segs.size(); ++i)
                sys.priv().codeWritten(Addr68K(segs[i] + 8), Addr68K(segs[i] + 8) + image.hunks[i].size);
    }
    const uint32 list = Addr68K(segs.front() + 4) / 4;
    std::vector<SystemPrivate::Hunk68K> placed(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) {
        placed[i] = {Addr68K(segs[i] + 8), image.hunks[i].size, image.hunks[i].symbols};
        std::sort(placed[i].symbols.begin(), placed[i].symbols.end());
    }
    {
        std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
        sys.priv().segs68K.emplace(list, owner);
        sys.priv().hunks68K[list] = std::move(placed);
    }
    sys.counts().Add(Res::Segments, 1);
    return list;
}

void UnLoadSegsOf(System& sys, const struct Task* owner)
{
    std::vector<uint32> left;
    {
        std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
        for (const auto& [list, by] : sys.priv().segs68K)
            if (by == owner)
                left.push_back(list);
    }
    for (uint32 list : left)
        UnLoadSeg68K(sys, list);
}

void UnLoadSeg68K(System& sys, uint32 segList)
{
    if (!segList)
        return;
    {
        std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
        sys.priv().hunks68K.erase(segList);
        if (!sys.priv().segs68K.erase(segList)) {
            // Freeing what the list words point at would free what it is not.
            sys.misuses().Record("UnLoadSeg of " + Hex68K(segList * 4) + ", which is no loaded segment list");
            return;
        }
    }
    sys.counts().Add(Res::Segments, -1);
    ExecIFace* exec = sys.IExec();
    while (segList) {
        const uint32 next = NextSegment(segList);
        void* block = From68K(segList * 4 - 4);
        {
            std::lock_guard<std::mutex> g(sys.priv().segs68KMutex);
            if (auto it = sys.priv().codeBlocks68K.find(segList * 4 - 4); it != sys.priv().codeBlocks68K.end()) {
                block = it->second;
                sys.priv().codeBlocks68K.erase(it);
            }
        }
        exec->FreeVec(block);
        segList = next;
    }
}

} // namespace host
