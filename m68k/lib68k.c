/* The support functions of 68K programs. Built without loop-to-call patterns,
 * so memset does not become a call of itself. */
#include "dos68k.h"
#include "exec68k.h"
#include "quorvgui68k.h"

struct Library68* SysBase;
struct Library68* GuiBase;
struct Library68* DOSBase;

void* memcpy(void* dest, const void* src, __SIZE_TYPE__ n)
{
    char* d = dest;
    const char* s = src;
    while (n--)
        *d++ = *s++;
    return dest;
}

void* memmove(void* dest, const void* src, __SIZE_TYPE__ n)
{
    char* d = dest;
    const char* s = src;
    if (d < s)
        return memcpy(dest, src, n);
    while (n--)
        d[n] = s[n];
    return dest;
}

void* memset(void* dest, int c, __SIZE_TYPE__ n)
{
    char* d = dest;
    while (n--)
        *d++ = (char)c;
    return dest;
}

__SIZE_TYPE__ strlen(const char* s)
{
    const char* p = s;
    while (*p)
        ++p;
    return (__SIZE_TYPE__)(p - s);
}

char* AppendStr(char* out, const char* s)
{
    while ((*out = *s++) != 0)
        ++out;
    return out;
}

char* AppendHex(char* out, ULONG v)
{
    static const char digits[] = "0123456789abcdef";
    char tmp[8];
    int n = 0;
    *out++ = '0';
    *out++ = 'x';
    do {
        tmp[n++] = digits[v & 15];
        v >>= 4;
    } while (v);
    while (n)
        *out++ = tmp[--n];
    *out = 0;
    return out;
}

int StrEqual(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

ULONG ParseNumber(const char* s)
{
    ULONG v = 0;
    while (*s >= '0' && *s <= '9')
        v = v * 10 + (ULONG)(*s++ - '0');
    return v;
}
