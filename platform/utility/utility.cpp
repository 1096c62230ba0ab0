/*
 * utility.library: case-insensitive comparison in the system's character set
 * (ISO 8859-1: the accented letters fold too, but the multiplication and
 * division signs and the sharp s have no other case).
 */
#include "../system/host.h"

#include <interfaces/utility.h>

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

HOST_LIBRARY(utility, UtilityImpl, UTILITY_FUNCS, 103)

} // namespace host
