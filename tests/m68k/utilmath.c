/*
 * utility.library and the six math libraries, called as a 68K compute client
 * calls them, with values whose results are known to the bit. Each case is a
 * line to Output, "name<TAB>got<TAB>want" (in hex), then "end N" for N cases;
 * the exit code is 0 when every case gave what it should, else 10. Its
 * argument line may instead name a misuse:
 *   divzero    SDivMod32 by 0
 *   freeother  FreeTagItems of a list on its stack
 */
#include "dos68k.h"
#include "exec68k.h"
#include "mathffp68k.h"
#include "mathieeedoubbas68k.h"
#include "mathieeedoubtrans68k.h"
#include "mathieeesingbas68k.h"
#include "mathieeesingtrans68k.h"
#include "mathtrans68k.h"
#include "utility68k.h"

/* The cases reach their libraries through these seven bases, as DIVMOD does with UtilityBase. Main
   fills them all before the first case, ends with 20 if one stays null, and closes them in the
   reverse order once the last line is written. */
struct Library68* UtilityBase;
struct Library68* MathBase;
struct Library68* MathTransBase;
struct Library68* MathIeeeSingBasBase;
struct Library68* MathIeeeSingTransBase;
struct Library68* MathIeeeDoubBasBase;
struct Library68* MathIeeeDoubTransBase;

typedef unsigned long long UQUAD;

/* Set in Main before OpenNamed or Row is first called, since both write to it. */
static BPTR68 out;
/* Counted by Row alone: the first becomes the N of the "end" line, the second decides the exit
   code. */
static long cases, wrong;

/* Writes v at p and returns the place of the closing zero, so that Row can go on from there by
   overwriting it. */
static char* Hex64(char* p, UQUAD v)
{
    if (v >> 32) {
        p = AppendHex(p, (ULONG)(v >> 32));
        /* Once there is a high half, the low one needs all eight digits: 0x0000000100000005 has to
           end in 00000005, or its digits would run together as those of a much smaller number. */
        for (int shift = 28; shift >= 0; shift -= 4)
            *p++ = "0123456789abcdef"[((ULONG)v >> shift) & 15];
        *p = 0;
        return p;
    }
    return AppendHex(p, (ULONG)v);
}

/* Every case ends up here. The tab separates the fields, so a name may not hold one, and the name
   must leave room in the 120 bytes for two tabs, two numbers of up to sixteen digits and the
   newline. A mismatch is only counted, so the cases after it still run. */
static void Row(const char* name, UQUAD got, UQUAD want)
{
    char line[120];
    char* p = AppendStr(line, name);
    *p++ = '\t';
    p = Hex64(p, got);
    *p++ = '\t';
    p = Hex64(p, want);
    *p++ = '\n';
    Write(out, line, p - line);
    ++cases;
    if (got != want)
        ++wrong;
}

/* The cast to ULONG comes before the widening to 64 bits, so a negative result keeps to eight
   digits: -21 is compared and shown as ffffffeb on both sides. It also lets pointers be compared,
   as in the FindTagItem cases. */
#define CASE32(name, expr, want) Row(name, (ULONG)(expr), (ULONG)(want))
#define CASE64(name, expr, want) Row(name, (UQUAD)(expr), (UQUAD)(want))

/* Numbers by their bits, and back. */
static float F(ULONG bits)
{
    float f;
    /* The bits are copied, not converted: 0x3F800000 becomes 1.0, where a cast would give
       1065353216.0. */
    __builtin_memcpy(&f, &bits, 4);
    return f;
}
static ULONG FB(float f)
{
    ULONG bits;
    __builtin_memcpy(&bits, &f, 4);
    return bits;
}
static double D(UQUAD bits)
{
    double d;
    __builtin_memcpy(&d, &bits, 8);
    return d;
}
static UQUAD DB(double d)
{
    UQUAD bits;
    __builtin_memcpy(&bits, &d, 8);
    return bits;
}

/* An entry's D0 and D1 both: a quotient and its remainder. */
#define DIVMOD(offset, a, b) CALL68K_D0D1(UtilityBase, offset, a, b, 0, 0, 0, 0, 0, 0)

/* The weekday is passed as 0 whatever the date, so the cases hold only if neither call minds a
   wrong one: 29 Feb 1980 was a Friday, 5. With check set the answer is CheckDate's, which is 0 for
   a date it refuses. */
static ULONG Seconds(unsigned short year, unsigned short month, unsigned short mday, unsigned short hour,
                     unsigned short min, unsigned short sec, int check)
{
    struct ClockData68 c = {sec, min, hour, mday, month, year, 0};
    return check ? CheckDate(&c) : Date2Amiga(&c);
}

/* A date's fields as one number: 0xYYYYMMDD in the high half, hhmmss and the
 * weekday in the low, each field in its own byte. */
static UQUAD DateOf(ULONG seconds)
{
    struct ClockData68 c;
    Amiga2Date(seconds, &c);
    /* For 68214896 the high half is 07BC 02 1D (1980, February, 29) and the low half 0C 22 38 05
       (12:34:56, Friday). The casts widen each field before its shift, as the year would not
       survive a shift by 48 in 32 bits. */
    return ((UQUAD)c.year << 48) | ((UQUAD)c.month << 40) | ((UQUAD)c.mday << 32) | ((ULONG)c.hour << 24) |
           ((ULONG)c.min << 16) | ((ULONG)c.sec << 8) | c.wday;
}

static void Utility(void)
{
    CASE32("SMult32 -3*7", SMult32(-3, 7), -21);
    /* The full product is 0x100030000; the 32-bit entry keeps the low half, 0x30000. */
    CASE32("SMult32 low bits", SMult32(0x10000, 0x10003), 0x30000);
    CASE32("UMult32", UMult32(0xFFFFFFFFUL, 2), 0xFFFFFFFEUL);
    /* The product, -2^31, fits in 32 bits, so this case shows whether the high half carries the
       sign. */
    CASE64("SMult64 -2*2^30", SMult64(-2, 0x40000000), 0xFFFFFFFF80000000ULL);
    CASE64("SMult64 max*max", SMult64(0x7FFFFFFF, 0x7FFFFFFF), 0x3FFFFFFF00000001ULL);
    CASE64("SMult64 min*min", SMult64((long)0x80000000UL, (long)0x80000000UL), 0x4000000000000000ULL);
    CASE64("SMult64 -1*-1", SMult64(-1, -1), 1);
    CASE64("UMult64 max*max", UMult64(0xFFFFFFFFUL, 0xFFFFFFFFUL), 0xFFFFFFFE00000001ULL);
    /* Toward zero, the remainder of the dividend's sign: quotient:remainder. */
    CASE64("SDivMod32 -7/2", DIVMOD(-150, -7, 2), 0xFFFFFFFDFFFFFFFFULL);
    CASE64("SDivMod32 7/-2", DIVMOD(-150, 7, -2), 0xFFFFFFFD00000001ULL);
    CASE64("SDivMod32 -7/-2", DIVMOD(-150, -7, -2), 0x00000003FFFFFFFFULL);
    /* The true quotient, 2^31, does not fit a signed long. What is wanted is the wrapped
       0x80000000 with remainder 0, and no trap. */
    CASE64("SDivMod32 min/-1", DIVMOD(-150, 0x80000000UL, -1), 0x8000000000000000ULL);
    /* The plain call yields the quotient alone, which is why the cases above go through DIVMOD to
       see the remainder as well. */
    CASE32("SDivMod32 quotient", SDivMod32(-100, 7), -14);
    CASE64("UDivMod32 max/10", DIVMOD(-156, 0xFFFFFFFFUL, 10), (429496729ULL << 32) | 5);
    CASE32("UDivMod32 quotient", UDivMod32(0x80000000UL, 3), 0x2AAAAAAAUL);

    CASE64("Amiga2Date 0", DateOf(0), 0x07BA010100000000ULL);
    CASE64("Amiga2Date leap day", DateOf(68214896), 0x07BC021D0C223805ULL);
    CASE64("Amiga2Date last", DateOf(0xFFFFFFFFUL), 0x08420207061C0F03ULL);
    /* Asked of Date2Amiga and not of CheckDate, because there the valid answer 0 could not be told
       from a refusal. */
    CASE32("Date2Amiga 1 Jan 1978", Seconds(1978, 1, 1, 0, 0, 0, 0), 0);
    /* 789 days after 1 Jan 1978 (730 for two years, 59 into 1980) make 68169600 seconds, and
       12:34:56 adds 45296. */
    CASE32("Date2Amiga leap day", Seconds(1980, 2, 29, 12, 34, 56, 0), 68214896);
    CASE32("CheckDate leap day", Seconds(1980, 2, 29, 12, 34, 56, 1), 68214896);
    /* 2000 is a leap year as it divides by 400, while 2100 below is not; a rule of every fourth
       year alone would pass this case and fail that one. */
    CASE32("CheckDate 29 Feb 2000", Seconds(2000, 2, 29, 0, 0, 0, 1), 699321600);
    CASE32("CheckDate 30 Feb 1980", Seconds(1980, 2, 30, 0, 0, 0, 1), 0);
    CASE32("CheckDate 29 Feb 1981", Seconds(1981, 2, 29, 0, 0, 0, 1), 0);
    CASE32("CheckDate 29 Feb 2100", Seconds(2100, 2, 29, 0, 0, 0, 1), 0);
    CASE32("CheckDate 31 Apr", Seconds(1990, 4, 31, 0, 0, 0, 1), 0);
    CASE32("CheckDate hour 24", Seconds(1990, 4, 30, 24, 0, 0, 1), 0);
    CASE32("CheckDate month 13", Seconds(1990, 13, 1, 0, 0, 0, 1), 0);
    CASE32("CheckDate 1977", Seconds(1977, 12, 31, 23, 59, 59, 1), 0);
    /* One second after the last that 32 bits can hold, so the count would wrap to 0; the next case
       is that last second itself. */
    CASE32("CheckDate past 2114", Seconds(2114, 2, 7, 6, 28, 16, 1), 0);
    CASE32("CheckDate last second", Seconds(2114, 2, 7, 6, 28, 15, 1), 0xFFFFFFFFUL);
    {
        /* Every day of the leap year 1980, there and back. */
        ULONG bad = 0;
        /* 1978 and 1979 have 365 days each, so day 730 is 1 Jan 1980. The 3661 seconds added are
           01:01:01, which makes a mix-up with the time fields of midnight impossible. Day 0 was a
           Sunday, weekday 0, so day % 7 is the weekday: 730 % 7 is 2, a Tuesday. */
        for (ULONG day = 730; day < 730 + 366; ++day) {
            struct ClockData68 c;
            Amiga2Date(day * 86400 + 3661, &c);
            if (Date2Amiga(&c) != day * 86400 + 3661 || CheckDate(&c) != day * 86400 + 3661 || c.wday != (day % 7))
                ++bad;
        }
        CASE32("dates of 1980 round trip", bad, 0);
    }

    CASE32("Stricmp equal", Stricmp("Hello", "hELLO"), 0);
    /* Only the sign of the result is tested here, since the size of the difference is not
       something to rely on. */
    CASE32("Stricmp below", Stricmp("abc", "ABD") < 0, 1);
    CASE32("Stricmp above", Stricmp("abd", "ABC") > 0, 1);
    CASE32("Stricmp prefix", Stricmp("ab", "abc") < 0, 1);
    /* The strings are Latin-1: 0xE9 and 0xC9 are the small and capital e acute, and must compare
       equal like plain letters. */
    CASE32("Stricmp accents", Stricmp("caf\xe9", "CAF\xc9"), 0);
    CASE32("Strnicmp 3", Strnicmp("abcx", "ABCy", 3), 0);
    CASE32("Strnicmp 4", Strnicmp("abcx", "ABCy", 4) < 0, 1);
    CASE32("ToUpper a", ToUpper('a'), 'A');
    CASE32("ToUpper e acute", ToUpper(0xE9), 0xC9);
    /* 0xF7 lies in the range of the small accented letters but is no letter; taking 0x20 off it
       would give 0xD7, the multiplication sign. Sharp s, 0xDF, has no capital in Latin-1 and stays
       too. */
    CASE32("ToUpper division sign", ToUpper(0xF7), 0xF7);
    CASE32("ToUpper sharp s", ToUpper(0xDF), 0xDF);
    CASE32("ToLower Z", ToLower('Z'), 'z');
    CASE32("ToLower thorn", ToLower(0xDE), 0xFE);
    CASE32("ToLower digit", ToLower('5'), '5');

    /* A list on the stack, as a C program builds one, continued elsewhere. */
    struct TagItem68 more[] = {{TAG_USER + 2, 20}, {TAG_DONE, 0}};
    /* TAG_SKIP with 1 passes over itself and the one item after it, so the 99 must never be seen.
       What a reader finds is 1:10, 3:30 and then, through TAG_MORE, 2:20. */
    struct TagItem68 list[] = {{TAG_USER + 1, 10}, {TAG_IGNORE, 0},      {TAG_SKIP, 1},
                               {TAG_USER + 2, 99}, {TAG_USER + 3, 30},   {TAG_MORE, (ULONG)more}};
    CASE32("GetTagData after TAG_SKIP and TAG_MORE", GetTagData(TAG_USER + 2, 7, list), 20);
    CASE32("GetTagData missing", GetTagData(TAG_USER + 9, 7, list), 7);
    CASE32("GetTagData of no list", GetTagData(TAG_USER + 1, 8, 0), 8);
    CASE32("FindTagItem", FindTagItem(TAG_USER + 3, list), &list[4]);
    CASE32("FindTagItem missing", FindTagItem(TAG_USER + 4, list), 0);
    {
        struct TagItem68* walk = list;
        ULONG seen = 0;
        struct TagItem68* item;
        /* Each tag found adds a nibble, so tags 1, 3, 2 give 0x132; a control tag handed out by
           mistake would change the number. */
        while ((item = NextTagItem(&walk)) != 0)
            seen = seen << 4 | (item->ti_Tag - TAG_USER);
        CASE32("NextTagItem order", seen, 0x132);
        CASE32("NextTagItem leaves NULL", walk, 0);
    }
    {
        struct TagItem68 flags[] = {{TAG_USER + 1, 1}, {TAG_USER + 3, 0}, {TAG_USER + 5, 1}, {TAG_DONE, 0}};
        struct TagItem68 map[] = {{TAG_USER + 1, 0x1}, {TAG_USER + 3, 0x100}, {TAG_DONE, 0}};
        /* From 0x110, tag 1 is true and sets 0x1, tag 3 is false and clears 0x100, and tag 5 is
           not in the map and does nothing. Bit 0x10 belongs to no tag and stays, which leaves
           0x11. */
        CASE32("PackBoolTags", PackBoolTags(0x110, flags, map), 0x11);
    }
    {
        ULONG array[] = {TAG_USER + 1, TAG_USER + 3, TAG_DONE};
        CASE32("TagInArray found", TagInArray(TAG_USER + 3, array), 1);
        CASE32("TagInArray not", TagInArray(TAG_USER + 2, array), 0);
    }
    {
        /* The clone is expected flat: the three items a reader would find and TAG_DONE, without
           the skip, ignore and more items. */
        struct TagItem68* clone = CloneTagItems(list);
        /* A nibble for each tag (0 for TAG_DONE), a byte for each data. */
        ULONG tags = 0, data = 0;
        /* If there is no clone the loop is not entered, and the zero sums then fail both cases
           below. Four items are read: 10, 30, 20 and the end's 0 make 0x0A1E1400. */
        for (int i = 0; clone && i < 4; ++i) {
            tags = tags << 4 | (clone[i].ti_Tag ? clone[i].ti_Tag - TAG_USER : 0xF * (clone[i].ti_Tag != TAG_DONE));
            data = data << 8 | (clone[i].ti_Data & 0xFF);
        }
        CASE32("CloneTagItems tags", tags, 0x1320);
        CASE32("CloneTagItems data", data, 0x0A1E1400);
        FreeTagItems(clone);
        struct TagItem68* fresh = AllocateTagItems(3);
        /* A failed allocation counts as 1, so it shows as a wrong case. */
        CASE32("AllocateTagItems cleared", fresh ? fresh[0].ti_Tag | fresh[1].ti_Data | fresh[2].ti_Tag : 1, 0);
        FreeTagItems(fresh);
    }
    /* Kept in a variable so that the order of the two calls is fixed. The difference is 1 only if
       no other task asks for an ID in between. */
    ULONG id = GetUniqueID();
    CASE32("GetUniqueID", GetUniqueID() - id, 1);
}

/* Motorola fast floating point: a 24-bit mantissa below 1 in the high bytes, then the sign in bit
   7 and the exponent plus 64 in the low seven bits. Here 0.5 * 2^1 is 1; 0xC00000 with 0x42 is
   0.75 * 2^2, or 3; -3 is the same with 0x80 added. */
#define FFP_ONE 0x80000041UL
#define FFP_THREE 0xC0000042UL
#define FFP_TEN 0xA0000044UL

static void Ffp(void)
{
    CASE32("SPFlt 1", SPFlt(1), FFP_ONE);
    CASE32("SPFlt -3", SPFlt(-3), 0xC00000C2UL);
    CASE32("SPFlt 0", SPFlt(0), 0);
    /* 31 one bits do not fit a 24-bit mantissa, so the value rounds up to 2^31, which is 0.5 *
       2^32. */
    CASE32("SPFlt 2^31-1 rounds", SPFlt(0x7FFFFFFF), 0x80000060UL);
    /* Exactly halfway between 2^24 and 2^24+2; the even mantissa, 2^24, wins. */
    CASE32("SPFlt 2^24+1 ties to even", SPFlt(16777217), 0x80000059UL);
    CASE32("SPFix -3", SPFix(0xC00000C2UL), -3);
    CASE32("SPFix 2.5", SPFix(0xA0000042UL), 2);
    CASE32("SPFix -2.5", SPFix(0xA00000C2UL), -2);
    CASE32("SPFix largest", SPFix(0xFFFFFF7FUL), 0x7FFFFFFF);
    CASE32("SPDiv 1/10", SPDiv(FFP_ONE, FFP_TEN), 0xCCCCCD3DUL);
    CASE32("SPDiv 1/3", SPDiv(FFP_ONE, FFP_THREE), 0xAAAAAB3FUL);
    /* The stored third is a little too large: 0xAAAAAB * 3 is 2^25 + 1, which rounds back to
       exactly 1. */
    CASE32("SPMul 3*(1/3)", SPMul(FFP_THREE, 0xAAAAAB3FUL), FFP_ONE);
    CASE32("SPSub 1-3", SPSub(FFP_ONE, FFP_THREE), 0x800000C2UL);
    CASE32("SPAdd 1+3", SPAdd(FFP_ONE, FFP_THREE), 0x80000043UL);
    CASE32("SPAdd 1+-1", SPAdd(FFP_ONE, 0x800000C1UL), 0);
    CASE32("SPCmp 1,3", SPCmp(FFP_ONE, FFP_THREE), -1);
    CASE32("SPCmp 3,1", SPCmp(FFP_THREE, FFP_ONE), 1);
    CASE32("SPTst -3", SPTst(0xC00000C2UL), -1);
    CASE32("SPTst 0", SPTst(0), 0);
    CASE32("SPAbs -3", SPAbs(0xC00000C2UL), FFP_THREE);
    CASE32("SPNeg 1", SPNeg(FFP_ONE), 0x800000C1UL);
    /* The format has a single zero, so the sign bit must not be set here, unlike in IEEESPNeg
       below. */
    CASE32("SPNeg 0", SPNeg(0), 0);
    CASE32("SPFloor -2.5", SPFloor(0xA00000C2UL), 0xC00000C2UL);
    CASE32("SPCeil -2.5", SPCeil(0xA00000C2UL), 0x800000C2UL);
    /* There is no infinity in this format: overflow, division by 0 and an infinite IEEE number
       become the largest number of the right sign, and underflow becomes 0. */
    CASE32("SPMul overflow", SPMul(0xFFFFFF7FUL, 0x80000042UL), 0xFFFFFF7FUL);
    CASE32("SPMul underflow", SPMul(0x80000001UL, 0x80000001UL), 0);
    CASE32("SPDiv by 0", SPDiv(0x800000C1UL, 0), 0xFFFFFFFFUL);

    CASE32("SPSqrt 16", SPSqrt(0x80000045UL), 0x80000043UL);
    CASE32("SPSqrt 2", SPSqrt(0x80000042UL), 0xB504F341UL);
    CASE32("SPSqrt -1", SPSqrt(0x800000C1UL), 0);
    /* The exponent is the first argument and the base the second: 10, then 2, for 1024. The IEEE
       Pow calls further down take theirs in the same order. */
    CASE32("SPPow 2^10", SPPow(FFP_TEN, 0x80000042UL), 0x8000004BUL);
    CASE32("SPExp 0", SPExp(0), FFP_ONE);
    CASE32("SPLog 1", SPLog(FFP_ONE), 0);
    CASE32("SPTieee 1", FB(SPTieee(FFP_ONE)), 0x3F800000UL);
    CASE32("SPTieee 0.1", FB(SPTieee(0xCCCCCD3DUL)), 0x3DCCCCCDUL);
    CASE32("SPFieee 0.1", SPFieee(F(0x3DCCCCCDUL)), 0xCCCCCD3DUL);
    CASE32("SPFieee -inf", SPFieee(F(0xFF800000UL)), 0xFFFFFFFFUL);
    {
        /* Filled with a pattern first, so that the cosine case passes only if SPSincos really
           stored through the pointer. The sine case has to run before it. */
        FFP68 c = 0x12345678;
        CASE32("SPSincos sin 0", SPSincos(&c, 0), 0);
        CASE32("SPSincos cos 0", c, FFP_ONE);
    }
}

static void Single(void)
{
    CASE32("IEEESPFlt 3", FB(IEEESPFlt(3)), 0x40400000UL);
    CASE32("IEEESPFlt 2^24+1", FB(IEEESPFlt(16777217)), 0x4B800000UL);
    CASE32("IEEESPAdd .1+.2", FB(IEEESPAdd(F(0x3DCCCCCDUL), F(0x3E4CCCCDUL))), 0x3E99999AUL);
    /* 2^-24 is half a step above 1, a tie that goes down to the even 1.0. The next case starts one
       step higher, on an odd mantissa, so the same tie goes up. */
    CASE32("IEEESPAdd 1+2^-24 ties to even", FB(IEEESPAdd(F(0x3F800000UL), F(0x33800000UL))), 0x3F800000UL);
    CASE32("IEEESPAdd 1.0000001+2^-24", FB(IEEESPAdd(F(0x3F800001UL), F(0x33800000UL))), 0x3F800002UL);
    CASE32("IEEESPSub 1-3", FB(IEEESPSub(F(0x3F800000UL), F(0x40400000UL))), 0xC0000000UL);
    CASE32("IEEESPDiv 1/3", FB(IEEESPDiv(F(0x3F800000UL), F(0x40400000UL))), 0x3EAAAAABUL);
    CASE32("IEEESPDiv 1/0", FB(IEEESPDiv(F(0x3F800000UL), F(0))), 0x7F800000UL);
    CASE32("IEEESPDiv -1/0", FB(IEEESPDiv(F(0xBF800000UL), F(0))), 0xFF800000UL);
    /* An invalid operation makes a NaN of its own, 0x7FFFFFFF, with every mantissa bit set. A NaN
       that comes in as an operand is handed on instead with its sign and payload, only made quiet:
       7F800001 becomes 7FC00001. */
    CASE32("IEEESPDiv 0/0", FB(IEEESPDiv(F(0), F(0))), 0x7FFFFFFFUL);
    CASE32("IEEESPMul inf*0", FB(IEEESPMul(F(0x7F800000UL), F(0))), 0x7FFFFFFFUL);
    CASE32("IEEESPAdd inf-inf", FB(IEEESPAdd(F(0x7F800000UL), F(0xFF800000UL))), 0x7FFFFFFFUL);
    CASE32("IEEESPAdd NaN quieted", FB(IEEESPAdd(F(0x7F800001UL), F(0x3F800000UL))), 0x7FC00001UL);
    CASE32("IEEESPMul right NaN", FB(IEEESPMul(F(0x3F800000UL), F(0xFFC00005UL))), 0xFFC00005UL);
    /* Half of the smallest normal number, 2^-126, must survive as a denormal and not be flushed to
       0. */
    CASE32("IEEESPMul denormal", FB(IEEESPMul(F(0x00800000UL), F(0x3F000000UL))), 0x00400000UL);
    CASE32("IEEESPMul overflow", FB(IEEESPMul(F(0x7F7FFFFFUL), F(0x40000000UL))), 0x7F800000UL);
    CASE32("IEEESPNeg 0", FB(IEEESPNeg(F(0))), 0x80000000UL);
    CASE32("IEEESPAbs NaN", FB(IEEESPAbs(F(0xFFC00000UL))), 0x7FC00000UL);
    CASE32("IEEESPFix 2.9", IEEESPFix(F(0x4039999AUL)), 2);
    CASE32("IEEESPFix -2.9", IEEESPFix(F(0xC039999AUL)), -2);
    /* Out of range, the conversion stops at the nearest end of a signed long, while a NaN gives 0. */
    CASE32("IEEESPFix 1e10", IEEESPFix(F(0x501502F9UL)), 0x7FFFFFFF);
    CASE32("IEEESPFix -inf", IEEESPFix(F(0xFF800000UL)), 0x80000000UL);
    CASE32("IEEESPFix NaN", IEEESPFix(F(0x7FC00000UL)), 0);
    CASE32("IEEESPCmp 1,2", IEEESPCmp(F(0x3F800000UL), F(0x40000000UL)), -1);
    CASE32("IEEESPCmp -0,0", IEEESPCmp(F(0x80000000UL), F(0)), 0);
    /* A NaN compares as 0, the same answer as for equal numbers, so 0 alone does not prove
       equality. */
    CASE32("IEEESPCmp NaN,1", IEEESPCmp(F(0x7FC00000UL), F(0x3F800000UL)), 0);
    CASE32("IEEESPTst -0", IEEESPTst(F(0x80000000UL)), 0);
    CASE32("IEEESPTst -1", IEEESPTst(F(0xBF800000UL)), -1);
    CASE32("IEEESPFloor -0.5", FB(IEEESPFloor(F(0xBF000000UL))), 0xBF800000UL);
    /* The result is minus zero: the sign of the operand is kept. */
    CASE32("IEEESPCeil -0.5", FB(IEEESPCeil(F(0xBF000000UL))), 0x80000000UL);

    CASE32("IEEESPSqrt 2", FB(IEEESPSqrt(F(0x40000000UL))), 0x3FB504F3UL);
    CASE32("IEEESPSqrt -1", FB(IEEESPSqrt(F(0xBF800000UL))), 0x7FFFFFFFUL);
    CASE32("IEEESPPow 2^10", FB(IEEESPPow(F(0x41200000UL), F(0x40000000UL))), 0x44800000UL);
    CASE32("IEEESPLog 0", FB(IEEESPLog(F(0))), 0xFF800000UL);
    CASE32("IEEESPExp 0", FB(IEEESPExp(F(0))), 0x3F800000UL);
    CASE32("IEEESPTieee", FB(IEEESPTieee(F(0x3DCCCCCDUL))), 0x3DCCCCCDUL);
    {
        float c = F(0x12345678);
        CASE32("IEEESPSincos sin 0", FB(IEEESPSincos(&c, F(0))), 0);
        CASE32("IEEESPSincos cos 0", FB(c), 0x3F800000UL);
    }
}

static void Double(void)
{
    const double one = D(0x3FF0000000000000ULL), three = D(0x4008000000000000ULL), zero = D(0);
    const double inf = D(0x7FF0000000000000ULL);
    CASE64("IEEEDPFlt -5", DB(IEEEDPFlt(-5)), 0xC014000000000000ULL);
    CASE64("IEEEDPFlt min", DB(IEEEDPFlt((long)0x80000000UL)), 0xC1E0000000000000ULL);
    CASE64("IEEEDPAdd .1+.2", DB(IEEEDPAdd(D(0x3FB999999999999AULL), D(0x3FC999999999999AULL))), 0x3FD3333333333334ULL);
    CASE64("IEEEDPSub 1-3", DB(IEEEDPSub(one, three)), 0xC000000000000000ULL);
    CASE64("IEEEDPDiv 1/3", DB(IEEEDPDiv(one, three)), 0x3FD5555555555555ULL);
    CASE64("IEEEDPMul 3*(1/3)", DB(IEEEDPMul(three, D(0x3FD5555555555555ULL))), 0x3FF0000000000000ULL);
    /* 1e308 * 10 is past the largest double and gives infinity. */
    CASE64("IEEEDPMul overflow", DB(IEEEDPMul(D(0x7FE1CCF385EBC8A0ULL), D(0x4024000000000000ULL))), 0x7FF0000000000000ULL);
    /* 2^-1022 divided by 4 is 2^-1024, a denormal with a single mantissa bit set. */
    CASE64("IEEEDPDiv denormal", DB(IEEEDPDiv(D(0x0010000000000000ULL), D(0x4010000000000000ULL))), 0x0004000000000000ULL);
    CASE64("IEEEDPDiv 1/0", DB(IEEEDPDiv(one, zero)), 0x7FF0000000000000ULL);
    CASE64("IEEEDPSub inf-inf", DB(IEEEDPSub(inf, inf)), 0x7FFFFFFFFFFFFFFFULL);
    CASE64("IEEEDPMul NaN quieted", DB(IEEEDPMul(D(0xFFF0000000000001ULL), one)), 0xFFF8000000000001ULL);
    CASE64("IEEEDPNeg NaN", DB(IEEEDPNeg(D(0x7FF8000000000000ULL))), 0xFFF8000000000000ULL);
    CASE64("IEEEDPAbs -0", DB(IEEEDPAbs(D(0x8000000000000000ULL))), 0);
    CASE32("IEEEDPFix -1e10", IEEEDPFix(D(0xC202A05F20000000ULL)), 0x80000000UL);
    CASE32("IEEEDPFix -2.5", IEEEDPFix(D(0xC004000000000000ULL)), -2);
    CASE32("IEEEDPCmp -0,0", IEEEDPCmp(D(0x8000000000000000ULL), zero), 0);
    CASE32("IEEEDPCmp 3,1", IEEEDPCmp(three, one), 1);
    CASE32("IEEEDPCmp 1,inf", IEEEDPCmp(one, inf), -1);
    CASE32("IEEEDPTst -inf", IEEEDPTst(D(0xFFF0000000000000ULL)), -1);
    CASE64("IEEEDPFloor 2.5", DB(IEEEDPFloor(D(0x4004000000000000ULL))), 0x4000000000000000ULL);
    CASE64("IEEEDPCeil 2.5", DB(IEEEDPCeil(D(0x4004000000000000ULL))), 0x4008000000000000ULL);

    CASE64("IEEEDPSqrt 2", DB(IEEEDPSqrt(D(0x4000000000000000ULL))), 0x3FF6A09E667F3BCDULL);
    CASE64("IEEEDPSqrt -1", DB(IEEEDPSqrt(D(0xBFF0000000000000ULL))), 0x7FFFFFFFFFFFFFFFULL);
    /* Exponent 0.5 first, then base 16, which gives 4; swapped, it would be 0.5^16. */
    CASE64("IEEEDPPow 16^0.5", DB(IEEEDPPow(D(0x3FE0000000000000ULL), D(0x4030000000000000ULL))), 0x4010000000000000ULL);
    CASE64("IEEEDPLog 1", DB(IEEEDPLog(one)), 0);
    CASE64("IEEEDPAtan inf", DB(IEEEDPAtan(inf)), 0x3FF921FB54442D18ULL);
    CASE32("IEEEDPTieee .1", FB(IEEEDPTieee(D(0x3FB999999999999AULL))), 0x3DCCCCCDUL);
    /* Widening is exact, so the result is the single's own value with zero bits added, not the
       double nearest to 0.1 (0x3FB999999999999A). */
    CASE64("IEEEDPFieee .1f", DB(IEEEDPFieee(F(0x3DCCCCCDUL))), 0x3FB99999A0000000ULL);
    {
        double c = D(0x123456789ABCDEF0ULL);
        CASE64("IEEEDPSincos sin 0", DB(IEEEDPSincos(&c, zero)), 0);
        CASE64("IEEEDPSincos cos 0", DB(c), 0x3FF0000000000000ULL);
    }
}

/* Accepts any version, as 0 is asked for, and writes one line for success or failure. These lines
   hold no tab, which tells them from the cases. */
static struct Library68* OpenNamed(const char* name)
{
    struct Library68* base = OpenLibrary(name, 0);
    char line[80];
    char* p = AppendStr(AppendStr(line, base ? "opened " : "cannot open "), name);
    *p++ = '\n';
    Write(out, line, p - line);
    return base;
}

long Main(const char* args, struct WBArg68* wbArg)
{
    (void)wbArg;
    DOSBase = OpenLibrary("dos.library", 36);
    if (!DOSBase)
        return 20;
    out = Output();
    /* All seven are tried before the check below, so the output names each library that is missing
       and not just the first. */
    UtilityBase = OpenNamed("utility.library");
    MathBase = OpenNamed("mathffp.library");
    MathTransBase = OpenNamed("mathtrans.library");
    MathIeeeSingBasBase = OpenNamed("mathieeesingbas.library");
    MathIeeeSingTransBase = OpenNamed("mathieeesingtrans.library");
    MathIeeeDoubBasBase = OpenNamed("mathieeedoubbas.library");
    MathIeeeDoubTransBase = OpenNamed("mathieeedoubtrans.library");
    if (!UtilityBase || !MathBase || !MathTransBase || !MathIeeeSingBasBase || !MathIeeeSingTransBase ||
        !MathIeeeDoubBasBase || !MathIeeeDoubTransBase)
        return 20;
    if (StrEqual(args, "divzero")) {
        /* This row appears only if the call comes back, and then wants a quotient of 0. */
        CASE32("SDivMod32 1/0", SDivMod32(1, 0), 0);
    } else if (StrEqual(args, "freeother")) {
        /* This list came from neither AllocateTagItems nor CloneTagItems. No case is written here,
           so if the call returns the output closes with "end 0". */
        struct TagItem68 local[] = {{TAG_USER, 1}, {TAG_DONE, 0}};
        FreeTagItems(local);
    } else {
        Utility();
        Ffp();
        Single();
        Double();
    }
    char line[40];
    /* FormatLine is an argument, so the line is filled before Write gets it, and its result serves
       as the length. A run that broke off midway is known by the lack of this line. */
    Write(out, line, FormatLine(line, sizeof line, "end %ld\n", cases));
    CloseLibrary(MathIeeeDoubTransBase);
    CloseLibrary(MathIeeeDoubBasBase);
    CloseLibrary(MathIeeeSingTransBase);
    CloseLibrary(MathIeeeSingBasBase);
    CloseLibrary(MathTransBase);
    CloseLibrary(MathBase);
    CloseLibrary(UtilityBase);
    CloseLibrary(DOSBase);
    return wrong ? 10 : 0;
}
