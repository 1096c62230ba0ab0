/*
 * tohunk: turns a 68K program linked by the cross linker into a hunk file of
 * the platform (platform/system/hunks.h).
 *
 *     tohunk IN.elf OUT
 *
 * IN is a big-endian ELF for the m68k linked with its relocations kept
 * (ld -q). Every allocated section with bytes in memory becomes a hunk in the
 * order of the file: code for executable sections, data for the others with
 * contents, BSS for those without. The first is the entry and must be code.
 * Each absolute long word relocation becomes a HUNK_RELOC32 entry: the long
 * word is rewritten to the offset into the hunk it points into (the hunk of
 * its symbol's section), and the loader adds that hunk's address back.
 * PC-relative relocations within a hunk need nothing; between hunks, and
 * every other kind, the program cannot be made into hunks and is refused.
 * The ELF's function and object symbols go into a HUNK_SYMBOL block of the
 * hunk they lie in, as the platform's compilers write them in a debug build,
 * so that what the host reports of the program names them.
 * Written for the host, with nothing but the standard library.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;

constexpr u32 kHunkCode = 0x3E9, kHunkData = 0x3EA, kHunkBss = 0x3EB, kHunkReloc32 = 0x3EC, kHunkSymbol = 0x3F0,
              kHunkEnd = 0x3F2, kHunkHeader = 0x3F3;
constexpr u32 kSttNotype = 0, kSttObject = 1, kSttFunc = 2;
constexpr u32 kShtProgbits = 1, kShtSymtab = 2, kShtRela = 4, kShtNobits = 8;
constexpr u32 kShfAlloc = 2, kShfExec = 4;
constexpr u32 kR68kNone = 0, kR68k32 = 1, kR68kPc32 = 4, kR68kPc16 = 5, kR68kPc8 = 6;
constexpr u32 kShnAbs = 0xFFF1;

struct Failure {
    std::string what;
};

struct Elf {
    std::vector<u8> b;

    u32 Get(size_t at, int n) const
    {
        if (at > b.size() || b.size() - at < size_t(n))
            throw Failure{"the file is truncated"};
        u32 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | b[at + i];
        return v;
    }
    u32 L(size_t at) const { return Get(at, 4); }
    u32 W(size_t at) const { return Get(at, 2); }
};

struct Section {
    u32 type, flags, addr, offset, size, link, info, entsize;
};

struct Hunk {
    u32 kind;
    u32 section;
    u32 addr;
    u32 size; // rounded up to long words
    std::vector<u8> bytes;
    std::map<u32, std::vector<u32>> relocs; // target hunk -> offsets
    std::map<u32, std::string> symbols;     // offset -> name (the first name at an offset)
};

void Put(std::vector<u8>& out, u32 v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<u8>(v >> s));
}

std::vector<u8> Convert(const Elf& e)
{
    if (e.b.size() < 52 || e.b[0] != 0x7F || e.b[1] != 'E' || e.b[2] != 'L' || e.b[3] != 'F')
        throw Failure{"not an ELF file"};
    if (e.b[4] != 1 || e.b[5] != 2 || e.W(18) != 4)
        throw Failure{"not a 32-bit big-endian m68k ELF file"};
    const u32 shoff = e.L(32), shentsize = e.W(46), shnum = e.W(48);
    if (shentsize < 40)
        throw Failure{"bad section headers"};
    std::vector<Section> secs(shnum);
    for (u32 i = 0; i < shnum; ++i) {
        const size_t h = size_t(shoff) + size_t(i) * shentsize;
        secs[i] = {e.L(h + 4), e.L(h + 8), e.L(h + 12), e.L(h + 16), e.L(h + 20), e.L(h + 24), e.L(h + 28), e.L(h + 36)};
    }
    std::vector<Hunk> hunks;
    std::map<u32, u32> hunkOf; // section index -> hunk
    for (u32 i = 0; i < shnum; ++i) {
        const Section& s = secs[i];
        if (!(s.flags & kShfAlloc) || (s.type != kShtProgbits && s.type != kShtNobits))
            continue;
        if (s.size == 0 && !hunks.empty())
            continue;
        Hunk h{s.type == kShtNobits ? kHunkBss : (s.flags & kShfExec) ? kHunkCode : kHunkData, i, s.addr,
               (s.size + 3) / 4 * 4, {}, {}, {}};
        if (h.kind != kHunkBss) {
            e.Get(s.offset, 0);
            if (e.b.size() - s.offset < s.size)
                throw Failure{"the file is truncated"};
            h.bytes.assign(e.b.begin() + s.offset, e.b.begin() + s.offset + s.size);
            h.bytes.resize(h.size, 0);
        }
        hunkOf[i] = static_cast<u32>(hunks.size());
        hunks.push_back(std::move(h));
    }
    if (hunks.empty() || hunks.front().kind != kHunkCode)
        throw Failure{"the first allocated section holds no code"};
    // Any section address inside a hunk maps to it too (sections folded into
    // others by the link keep their own headers only in relocatable files).
    auto hunkAt = [&](u32 sec) -> int {
        auto it = hunkOf.find(sec);
        return it == hunkOf.end() ? -1 : int(it->second);
    };

    for (const Section& rs : secs) {
        if (rs.type != kShtRela)
            continue;
        const int from = hunkAt(rs.info);
        if (from < 0)
            continue; // relocations of a section that is not loaded (debug info)
        Hunk& h = hunks[from];
        const Section& symtab = secs.at(rs.link);
        if (symtab.type != kShtSymtab)
            throw Failure{"relocations without a symbol table"};
        const u32 entsize = rs.entsize ? rs.entsize : 12;
        for (u32 at = 0; at + entsize <= rs.size; at += entsize) {
            const u32 offset = e.L(rs.offset + at), info = e.L(rs.offset + at + 4);
            const u32 type = info & 0xFF, sym = info >> 8;
            const u32 shndx = e.W(symtab.offset + size_t(sym) * 16 + 14);
            const int to = hunkAt(shndx);
            const u32 where = offset - h.addr;
            if (type == kR68kNone)
                continue;
            if (type == kR68kPc32 || type == kR68kPc16 || type == kR68kPc8) {
                if (to >= 0 && to != from)
                    throw Failure{"a PC-relative reference between sections at " + std::to_string(offset)};
                continue;
            }
            if (shndx == kShnAbs || shndx == 0)
                continue; // an absolute value (a size, a weak symbol left out): nothing to relocate
            if (type != kR68k32 || to < 0)
                throw Failure{"relocation type " + std::to_string(type) + " at " + std::to_string(offset) +
                              " cannot be made into a hunk file"};
            if (where > h.size - 4 || where + 4 > h.bytes.size())
                throw Failure{"a relocation outside its section at " + std::to_string(offset)};
            u8* p = &h.bytes[where];
            const u32 value = u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
            const u32 rel = value - hunks[to].addr;
            for (int i = 0; i < 4; ++i)
                p[i] = static_cast<u8>(rel >> (24 - 8 * i));
            h.relocs[static_cast<u32>(to)].push_back(where);
        }
    }

    for (const Section& ss : secs) {
        if (ss.type != kShtSymtab || ss.link >= secs.size())
            continue;
        const Section& strtab = secs[ss.link];
        for (u32 at = 16; at + 16 <= ss.size; at += 16) { // entry 0 is the null symbol
            const size_t sym = size_t(ss.offset) + at;
            const u32 nameAt = e.L(sym), value = e.L(sym + 4), kind = e.Get(sym + 12, 1) & 0xF;
            const int in = hunkAt(e.W(sym + 14));
            if (in < 0 || nameAt == 0 || (kind != kSttFunc && kind != kSttObject && kind != kSttNotype))
                continue;
            std::string name;
            for (size_t c = size_t(strtab.offset) + nameAt; c < e.b.size() && e.b[c]; ++c)
                name += static_cast<char>(e.b[c]);
            Hunk& h = hunks[in];
            if (name.empty() || name[0] == '.' || value < h.addr || value - h.addr >= h.size)
                continue;
            h.symbols.emplace(value - h.addr, name);
        }
    }

    std::vector<u8> out;
    Put(out, kHunkHeader);
    Put(out, 0);
    Put(out, static_cast<u32>(hunks.size()));
    Put(out, 0);
    Put(out, static_cast<u32>(hunks.size() - 1));
    for (const Hunk& h : hunks)
        Put(out, h.size / 4);
    for (Hunk& h : hunks) {
        Put(out, h.kind);
        Put(out, h.size / 4);
        out.insert(out.end(), h.bytes.begin(), h.bytes.end());
        if (!h.relocs.empty()) {
            Put(out, kHunkReloc32);
            for (auto& [to, offsets] : h.relocs) {
                std::sort(offsets.begin(), offsets.end());
                Put(out, static_cast<u32>(offsets.size()));
                Put(out, to);
                for (u32 o : offsets)
                    Put(out, o);
            }
            Put(out, 0);
        }
        if (!h.symbols.empty()) {
            Put(out, kHunkSymbol);
            for (const auto& [offset, name] : h.symbols) {
                const u32 longs = static_cast<u32>((name.size() + 4) / 4); // NUL-padded to long words
                Put(out, longs);
                std::string padded = name;
                padded.resize(size_t(longs) * 4, '\0');
                out.insert(out.end(), padded.begin(), padded.end());
                Put(out, offset);
            }
            Put(out, 0);
        }
        Put(out, kHunkEnd);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tohunk IN.elf OUT\n");
        return 2;
    }
    Elf e;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "tohunk: cannot read %s\n", argv[1]);
            return 1;
        }
        e.b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    try {
        const std::vector<u8> out = Convert(e);
        std::ofstream o(argv[2], std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!o) {
            std::fprintf(stderr, "tohunk: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const Failure& f) {
        std::fprintf(stderr, "tohunk: %s: %s\n", argv[1], f.what.c_str());
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
