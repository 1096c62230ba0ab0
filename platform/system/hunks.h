#ifndef HOST_HUNKS_H
#define HOST_HUNKS_H
/*
 * 68K executables in the platform's hunk format, and the segment lists they
 * are loaded as.
 *
 * A file is a HUNK_HEADER (no resident library names; the number of hunks,
 * the first and last, and each hunk's size in long words with its memory
 * flags in the top two bits), then per hunk one HUNK_CODE, HUNK_DATA or
 * HUNK_BSS, any relocation blocks (HUNK_RELOC32; HUNK_RELOC32SHORT and
 * HUNK_DREL32, which an executable uses as the same short form), any
 * HUNK_SYMBOL (its names kept, for reports) and HUNK_DEBUG (skipped) and a
 * HUNK_END. Whatever follows the last hunk's HUNK_END is not read, as the
 * platform's LoadSeg does not read it, but for an overlay table: overlays,
 * link libraries (HUNK_LIB, HUNK_INDEX), object files (HUNK_UNIT) and every
 * other block type are refused, saying which.
 *
 * The segment list lies in 68K memory as the platform lays it: each hunk is an
 * allocation of its size plus 8 bytes whose first long word is that
 * allocation's size and whose second is the BPTR of the next segment (0 at the
 * end); the hunk's bytes follow. A segment list is the BPTR of its first
 * segment's next-segment word, the code starts 4 bytes after it. A code
 * hunk's segment begins a page, and the pages it covers hold nothing else.
 */
#include <exec/types.h>

#include <cstddef>
#include <string>
#include <vector>

struct Task;

namespace host {

class System;

constexpr uint32 HUNK_CODE = 0x3E9, HUNK_DATA = 0x3EA, HUNK_BSS = 0x3EB, HUNK_RELOC32 = 0x3EC,
                 HUNK_SYMBOL = 0x3F0, HUNK_DEBUG = 0x3F1, HUNK_END = 0x3F2, HUNK_HEADER = 0x3F3,
                 HUNK_OVERLAY = 0x3F5, HUNK_BREAK = 0x3F6, HUNK_DREL32 = 0x3F7, HUNK_RELOC32SHORT = 0x3FC,
                 HUNK_UNIT = 0x3E7, HUNK_LIB = 0x3FA, HUNK_INDEX = 0x3FB;
constexpr uint32 HUNKF_CHIP = 1u << 30, HUNKF_FAST = 1u << 31;

/* What a hunk file holds, read but not yet loaded. */
struct HunkImage {
    struct Hunk {
        uint32 type = 0;        // HUNK_CODE, HUNK_DATA or HUNK_BSS
        uint32 memFlags = 0;    // HUNKF_CHIP / HUNKF_FAST as the header gives them: kept, not needed here
        uint32 size = 0;        // bytes in memory, from the header
        std::vector<uint8> bytes; // what the file holds of it (none for BSS); the rest is zero
        struct Reloc {
            uint32 target; // index of the hunk whose address is added
            uint32 offset; // of the long word in this hunk
        };
        std::vector<Reloc> relocs;
        std::vector<std::pair<uint32, std::string>> symbols; // offset and name, as the file gives them
    };
    std::vector<Hunk> hunks;
};

/* The largest total a hunk file may ask for: 16 MiB. */
constexpr uint32 kMaxHunkMemory = 16u << 20;

/* Reads a hunk file's bytes into image; the reason it is refused, or nothing. */
std::string ReadHunks(const uint8* data, size_t size, HunkImage* image);

/* Lays image out in 68K memory as a segment list (allocations of the System,
 * owner's when given,
 * counted as any, and counted as a loaded segment list) with its relocations
 * applied, the CPU emulation told of the code written; 0 when memory runs out. */
uint32 LoadHunks(System& sys, const HunkImage& image, const struct Task* owner = nullptr);

/* Gives back the segment lists a task loaded and left loaded (LoadHunks with
 * it as owner), as the platform's shell does not, but a host must: the task's
 * memory goes with it. */
void UnLoadSegsOf(System& sys, const struct Task* owner);

/* Gives back every segment of a list (0 does nothing). A list LoadHunks did
 * not make, or one already given back, is a misuse, recorded and not followed. */
void UnLoadSeg68K(System& sys, uint32 segList);

/* Where a 68K address lies in the hunk files loaded now, as the platform's
 * debugging tools name it: "hunk 1 + 0x88", with the nearest symbol at or
 * before it where the file names one ("hunk 1 + 0x88 (Main + 0x1C)"); empty
 * for an address in none. */
std::string Where68K(System& sys, uint32 address);

/* The 68K address of a segment's first byte, and its size in bytes. */
uint32 SegmentStart(uint32 segBptr);
uint32 SegmentSize(uint32 segBptr);
uint32 NextSegment(uint32 segBptr);

} // namespace host

#endif
