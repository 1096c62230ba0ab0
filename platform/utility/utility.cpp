/*
 * utility.library: case-insensitive comparison in the system's character set
 * (ISO 8859-1: the accented letters fold too, but the multiplication and
 * division signs and the sharp s have no other case); for 68K programs also
 * the tag lists, dates and the 32- and 64-bit arithmetic the platform's
 * utility.library gives them (utility.fd).
 */
#include "../system/System.h"
#include "../system/host.h"

#include <exec/memory.h>
#include <interfaces/exec.h>
#include <interfaces/utility.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

namespace host {

namespace {
uint8 Upper(uint8 c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<uint8>(c - 0x20);
    return c;
}
uint8 Lower(uint8 c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<uint8>(c + 0x20);
    return c;
}
/* NULL sorts before every string, so a careless caller gets an answer, not a crash. */
int32 Compare(CONST_STRPTR a, CONST_STRPTR b, int64 length)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    for (int64 i = 0; i < length; ++i) {
        int32 ca = Upper(static_cast<uint8>(a[i])), cb = Upper(static_cast<uint8>(b[i]));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            break;
    }
    return 0;
}
} // namespace

HOST_INTERFACE_IMPL(UtilityImpl, UtilityIFace, UTILITY_FUNCS);

int32 UtilityImpl::Stricmp(Self*, CONST_STRPTR a, CONST_STRPTR b) { return Compare(a, b, INT64_MAX); }
int32 UtilityImpl::Strnicmp(Self*, CONST_STRPTR a, CONST_STRPTR b, int32 length)
{
    return length <= 0 ? 0 : Compare(a, b, length);
}
uint8 UtilityImpl::ToUpper(Self*, uint8 c) { return Upper(c); }
uint8 UtilityImpl::ToLower(Self*, uint8 c) { return Lower(c); }

/* ---- The 68K entries ----
 * Tag lists and dates lie in 68K memory, big-endian; every item is looked at
 * in place, each checked to lie in 68K memory before it is read. */
namespace {

constexpr uint32 kTagDone = 0, kTagIgnore = 1, kTagMore = 2, kTagSkip = 3;
constexpr uint32 kTagItemSize = 8;
constexpr uint32 kClockSize = 14;
/* The seconds between 1 January 1970 and 1 January 1978. */
constexpr int64 kDays1970To1978 = 2922;

bool InArena(System& sys, uint32 a, uint32 n)
{
    const uint64 begin = sys.arena().base(), end = begin + sys.arena().size();
    return a >= begin && uint64(a) + n <= end;
}

uint16 ReadBE16(const uint8* p) { return static_cast<uint16>((p[0] << 8) | p[1]); }

/* The 68K tag lists AllocateTagItems and CloneTagItems gave out, which alone
 * FreeTagItems takes back. */
std::mutex tagBlocksMutex;
std::set<std::pair<System*, uint32>> tagBlocks;

std::atomic<uint32> uniqueIds{0};

/* Days since 1 January 1970 of a date of the proleptic Gregorian calendar
 * (month 1-12), and back. */
int64 DaysFromCivil(int64 y, int64 m, int64 d)
{
    y -= m <= 2;
    const int64 era = (y >= 0 ? y : y - 399) / 400;
    const int64 yoe = y - era * 400;
    const int64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
void CivilFromDays(int64 z, int64* y, int64* m, int64* d)
{
    z += 719468;
    const int64 era = (z >= 0 ? z : z - 146096) / 146097;
    const int64 doe = z - era * 146097;
    const int64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64 mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp + (mp < 10 ? 3 : -9);
    *y = yoe + era * 400 + (*m <= 2);
}

bool LeapYear(int64 y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

/* The seconds since 1978 of a ClockData, without a look at whether it is a date. */
int64 SecondsOf(const uint8* c)
{
    const int64 days = DaysFromCivil(ReadBE16(c + 10), ReadBE16(c + 8), ReadBE16(c + 6)) - kDays1970To1978;
    return days * 86400 + int64(ReadBE16(c + 4)) * 3600 + int64(ReadBE16(c + 2)) * 60 + ReadBE16(c);
}

/* The 68K entries as the description (utility.fd) calls them. */
struct Utility68K {
    static System& Of(const uint32* regs) { return SysOf(From68K<struct Library>(regs[REG68K_A6])); }

    /* The item at a, or nullptr (the program then stops) when it is not in
     * 68K memory. */
    static const uint8* Item(System& sys, const char* entry, uint32 a)
    {
        if (InArena(sys, a, kTagItemSize))
            return From68K<const uint8>(a);
        Refuse68KCall(sys, std::string(entry) + ": a tag item at " + Hex68K(a) + " is not in 68K memory", a);
        return nullptr;
    }
    /* The next item at or after *at that is no control tag, *at then past it;
     * 0 at the end of the list (or at one the program may not be given). */
    static uint32 Next(System& sys, const char* entry, uint32* at)
    {
        // A TAG_MORE chain may lead back into itself: as on the platform that
        // never ends, so here the program is stopped after as many items as
        // 68K memory holds.
        for (uint64 steps = 0; *at; ++steps) {
            const uint8* p = Item(sys, entry, *at);
            if (!p || steps > sys.arena().size() / kTagItemSize) {
                if (p)
                    Refuse68KCall(sys, std::string(entry) + ": the tag list at " + Hex68K(*at) + " never ends", *at);
                *at = 0;
                return 0;
            }
            const uint32 tag = ReadBE32(p), data = ReadBE32(p + 4);
            switch (tag) {
            case kTagDone: *at = 0; return 0;
            case kTagMore: *at = data; break;
            case kTagIgnore: *at += kTagItemSize; break;
            case kTagSkip: *at += kTagItemSize * (1 + data); break;
            default: {
                const uint32 item = *at;
                *at += kTagItemSize;
                return item;
            }
            }
        }
        return 0;
    }
    static uint32 Find(System& sys, const char* entry, uint32 tag, uint32 list)
    {
        for (uint32 item; (item = Next(sys, entry, &list)) != 0;)
            if (ReadBE32(From68K<const uint8>(item)) == tag)
                return item;
        return 0;
    }

    static uint32 FindTagItem(System& sys, uint32 tag, uint32 list) { return Find(sys, "FindTagItem", tag, list); }
    static uint32 GetTagData(System& sys, uint32 tag, uint32 otherwise, uint32 list)
    {
        const uint32 item = Find(sys, "GetTagData", tag, list);
        return item ? ReadBE32(From68K<const uint8>(item) + 4) : otherwise;
    }
    static uint32 PackBoolTags(System& sys, uint32 flags, uint32 list, uint32 boolMap)
    {
        for (uint32 item; (item = Next(sys, "PackBoolTags", &list)) != 0;) {
            const uint8* p = From68K<const uint8>(item);
            const uint32 map = Find(sys, "PackBoolTags", ReadBE32(p), boolMap);
            if (!map)
                continue;
            const uint32 bits = ReadBE32(From68K<const uint8>(map) + 4);
            flags = ReadBE32(p + 4) ? flags | bits : flags & ~bits;
        }
        return flags;
    }
    /* tagListPtr was checked (4 bytes the program may write). */
    static uint32 NextTagItem(System& sys, uint32 tagListPtr)
    {
        uint8* p = From68K(tagListPtr);
        uint32 at = ReadBE32(p);
        const uint32 item = Next(sys, "NextTagItem", &at);
        PutBE32(p, at);
        return item;
    }
    static uint32 AllocateTagItems(System& sys, uint32 numTags)
    {
        if (numTags == 0 || numTags > sys.arena().size() / kTagItemSize)
            return 0;
        const uint32 block = Addr68K(sys.IExec()->AllocVec(numTags * kTagItemSize, MEMF_PUBLIC | MEMF_CLEAR));
        if (block) {
            std::lock_guard<std::mutex> g(tagBlocksMutex);
            tagBlocks.insert({&sys, block});
        }
        return block;
    }
    static uint32 CloneTagItems(System& sys, uint32 list)
    {
        uint32 n = 0;
        for (uint32 at = list; Next(sys, "CloneTagItems", &at);)
            ++n;
        if (!list || HasRefused(sys))
            return 0;
        const uint32 block = AllocateTagItems(sys, n + 1);
        uint8* out = From68K(block);
        for (uint32 item; block && (item = Next(sys, "CloneTagItems", &list)) != 0; out += kTagItemSize)
            std::memcpy(out, From68K<const uint8>(item), kTagItemSize);
        return block; // the last item cleared: TAG_DONE
    }
    static void FreeTagItems(System& sys, uint32 list)
    {
        if (!list)
            return;
        {
            std::lock_guard<std::mutex> g(tagBlocksMutex);
            if (tagBlocks.erase({&sys, list}) == 0) {
                Refuse68KCall(sys,
                              "FreeTagItems: " + Hex68K(list) + " is no list AllocateTagItems or CloneTagItems gave",
                              list);
                return;
            }
        }
        sys.IExec()->FreeVec(From68K(list));
    }
    static uint32 TagInArray(System& sys, uint32 tag, uint32 array)
    {
        for (uint32 at = array;; at += 4) {
            if (!InArena(sys, at, 4)) {
                Refuse68KCall(sys, "TagInArray: the tag array reaches " + Hex68K(at) + ", outside 68K memory", at);
                return 0;
            }
            const uint32 t = ReadBE32(From68K<const uint8>(at));
            if (t == kTagDone)
                return 0;
            if (t == tag)
                return 1;
        }
    }

    /* Dates as the platform counts them: seconds since 1 January 1978, a
     * Sunday, until the count runs out in 2114. */
    static void Amiga2Date(System&, uint32 seconds, uint32 result)
    {
        const int64 days = seconds / 86400, rest = seconds % 86400;
        int64 y, m, d;
        CivilFromDays(days + kDays1970To1978, &y, &m, &d);
        uint8* c = From68K(result);
        const uint16 fields[7] = {static_cast<uint16>(rest % 60), static_cast<uint16>(rest / 60 % 60),
                                  static_cast<uint16>(rest / 3600),  static_cast<uint16>(d),
                                  static_cast<uint16>(m),            static_cast<uint16>(y),
                                  static_cast<uint16>(days % 7)};
        for (int i = 0; i < 7; ++i)
            PutBE16(c + 2 * i, fields[i]);
    }
    /* Whatever the fields hold, a count of them: the platform checks nothing
     * here (CheckDate does). */
    static uint32 Date2Amiga(System&, uint32 date) { return static_cast<uint32>(SecondsOf(From68K<const uint8>(date))); }
    static uint32 CheckDate(System&, uint32 date)
    {
        static constexpr uint8 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const uint8* c = From68K<const uint8>(date);
        const uint16 sec = ReadBE16(c), min = ReadBE16(c + 2), hour = ReadBE16(c + 4), mday = ReadBE16(c + 6),
                     month = ReadBE16(c + 8), year = ReadBE16(c + 10);
        if (sec > 59 || min > 59 || hour > 23 || month < 1 || month > 12 || year < 1978 || mday < 1)
            return 0;
        if (mday > kDays[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0))
            return 0;
        const int64 s = SecondsOf(c);
        return s <= int64(std::numeric_limits<uint32>::max()) ? static_cast<uint32>(s) : 0;
    }

    static int32 SMult32(System&, int32 a, int32 b) { return static_cast<int32>(uint32(a) * uint32(b)); }
    static uint32 UMult32(System&, uint32 a, uint32 b) { return a * b; }
    /* The quotient in the high half (D0), the remainder in the low (D1). A
     * quotient that does not fit (-2^31 / -1) wraps, with remainder 0. */
    static uint64 SDivMod32(System& sys, int32 dividend, int32 divisor)
    {
        if (divisor == 0) {
            Refuse68KCall(sys, "SDivMod32: division by zero", 0);
            return 0;
        }
        const int64 q = int64(dividend) / divisor, r = int64(dividend) % divisor;
        return (uint64(static_cast<uint32>(q)) << 32) | static_cast<uint32>(r);
    }
    static uint64 UDivMod32(System& sys, uint32 dividend, uint32 divisor)
    {
        if (divisor == 0) {
            Refuse68KCall(sys, "UDivMod32: division by zero", 0);
            return 0;
        }
        return (uint64(dividend / divisor) << 32) | (dividend % divisor);
    }
    static int64 SMult64(System&, int32 a, int32 b) { return int64(a) * b; }
    static uint64 UMult64(System&, uint32 a, uint32 b) { return uint64(a) * b; }

    static int32 Stricmp(System&, CONST_STRPTR a, CONST_STRPTR b) { return Compare(a, b, INT64_MAX); }
    /* Checked here as they are read: only length characters of each need be
     * there. */
    static int32 Strnicmp(System& sys, uint32 a, uint32 b, int32 length)
    {
        if (length <= 0 || !a || !b)
            return length <= 0 ? 0 : (a ? 1 : 0) - (b ? 1 : 0);
        for (int32 i = 0; i < length; ++i) {
            for (uint32 at : {a + i, b + i})
                if (!InArena(sys, at, 1)) {
                    Refuse68KCall(sys, "Strnicmp: a string reaches " + Hex68K(at) + ", outside 68K memory", at);
                    return 0;
                }
            const int32 ca = Upper(*From68K<const uint8>(a + i)), cb = Upper(*From68K<const uint8>(b + i));
            if (ca != cb)
                return ca - cb;
            if (ca == 0)
                break;
        }
        return 0;
    }
    static uint32 ToUpper(System&, uint8 c) { return Upper(c); }
    static uint32 ToLower(System&, uint8 c) { return Lower(c); }
    static uint32 GetUniqueID(System&) { return uniqueIds.fetch_add(1, std::memory_order_relaxed) + 1; }

    static bool HasRefused(System& sys)
    {
        HostTask* t = BoundTask(sys);
        return t && !t->refused68K.empty();
    }
};

#include "utility_entries.inc"

} // namespace

HOST_LIBRARY(utility, UtilityImpl, UTILITY_FUNCS, 103, {CLT_Vector68K, (std::uintptr_t)utilityVectors68K},
             {CLT_Pointers68K, (std::uintptr_t)utilityPointers68K})

} // namespace host
