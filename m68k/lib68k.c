/* The support functions of 68K programs. Built without loop-to-call patterns,
 * so memset does not become a call of itself. */
#include "dos68k.h"
#include "exec68k.h"
#include "quorvgui68k.h"

#include <stdarg.h>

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

/* Where FormatLine writes: the buffer, its room, and how far it has got. */
struct Out {
    char* p;
    ULONG room; /* bytes left before the NUL's place */
    ULONG n;
};

static void Put(struct Out* o, char c)
{
    if (o->room) {
        *o->p++ = c;
        --o->room;
        ++o->n;
    }
}

/* text of length n in a field of width: padded on the left or on the right. */
static void PutField(struct Out* o, const char* text, ULONG n, ULONG width, int left, char pad)
{
    ULONG fill = width > n ? width - n : 0;
    if (!left && pad == '0' && n && (*text == '-')) { /* the sign goes before the zeros */
        Put(o, *text++);
        --n;
    }
    if (!left)
        while (fill--)
            Put(o, pad);
    while (n--)
        Put(o, *text++);
    if (left)
        while (fill--)
            Put(o, ' ');
}

ULONG FormatLine(char* buffer, ULONG size, const char* format, ...)
{
    struct Out o = {buffer, size ? size - 1 : 0, 0};
    va_list ap;
    va_start(ap, format);
    while (*format) {
        if (*format != '%') {
            Put(&o, *format++);
            continue;
        }
        ++format;
        int left = 0;
        char pad = ' ';
        for (;; ++format) {
            if (*format == '-')
                left = 1;
            else if (*format == '0')
                pad = '0';
            else
                break;
        }
        ULONG width = 0;
        while (*format >= '0' && *format <= '9')
            width = width * 10 + (ULONG)(*format++ - '0');
        if (*format == 'l')
            ++format;
        char digits[12];
        char* end = digits + sizeof digits;
        char* d = end;
        const char c = *format ? *format++ : 0;
        switch (c) {
        case 'd':
        case 'u':
        case 'x':
        case 'X': {
            const ULONG base = c == 'x' || c == 'X' ? 16 : 10;
            const char* set = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            ULONG v = va_arg(ap, ULONG);
            const int negative = c == 'd' && (long)v < 0;
            if (negative)
                v = 0 - v;
            do {
                *--d = set[v % base];
                v /= base;
            } while (v);
            if (negative)
                *--d = '-';
            PutField(&o, d, (ULONG)(end - d), width, left, pad);
            break;
        }
        case 's': {
            const char* text = va_arg(ap, const char*);
            if (!text)
                text = "(null)";
            PutField(&o, text, (ULONG)strlen(text), width, left, ' ');
            break;
        }
        case 'c':
            digits[0] = (char)va_arg(ap, int);
            PutField(&o, digits, 1, width, left, ' ');
            break;
        case '%':
            Put(&o, '%');
            break;
        default: /* not a conversion: shown as it stands */
            Put(&o, '%');
            if (c)
                Put(&o, c);
            break;
        }
    }
    va_end(ap);
    if (size)
        *o.p = 0;
    return o.n;
}
