/* The support functions of 68K programs. Built without loop-to-call patterns,
 * so memset does not become a call of itself. */
#include "dos68k.h"
#include "exec68k.h"
#include "process68k.h"
#include "quorvgui68k.h"

#include <stdarg.h>

/* The library bases, declared in the headers. Weak, so that a program may
 * define any of them itself (as many do) and its definition is the one used. */
__attribute__((weak)) struct Library68* SysBase;
__attribute__((weak)) struct Library68* GuiBase;
__attribute__((weak)) struct Library68* DOSBase;

long StartUp(const char* line, ULONG length);

/*
 * What the start-up code calls: as the platform's C runtimes do, it looks at
 * its process. A CLI program (pr_CLI set) has its argument line in A0 and D0,
 * ending in a newline; Main gets it without that, NUL-terminated, in a copy on
 * the stack. A program started from an icon has none: it waits for the
 * Workbench start-up message on its process's port, gives Main the first of
 * its arguments (the program's own icon), and hands the message back at the
 * end, in Forbid, so that nothing unloads the program before it has returned.
 */
__attribute__((weak)) struct WBStartup68* WBenchMsg;

long StartUp(const char* line, ULONG length)
{
    struct Process68* me = (struct Process68*)FindTask(0);
    if (!me->pr_CLI) {
        WaitPort(&me->pr_MsgPort);
        WBenchMsg = (struct WBStartup68*)GetMsg(&me->pr_MsgPort);
    }
    if (length && line[length - 1] == '\n')
        --length;
    char args[length + 1];
    memcpy(args, line, length);
    args[length] = 0;
    long rc = Main(args, WBenchMsg ? WBenchMsg->sm_ArgList : 0);
    if (WBenchMsg) {
        Forbid();
        ReplyMsg(&WBenchMsg->sm_Message);
    }
    return rc;
}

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

static void PutN(struct Out* o, char c, long n)
{
    while (n-- > 0)
        Put(o, c);
}

/* One conversion's flags, width and precision (-1: none given). */
struct Conversion {
    int left, zero, plus, space, alt;
    long width, precision;
};

/* A field: prefix (sign, 0x), zeros, body, with the spaces of the width on the
 * left or the right. */
static void PutField(struct Out* o, const struct Conversion* f, const char* prefix, long zeros, const char* body, long n)
{
    long len = (long)strlen(prefix) + zeros + n;
    long fill = f->width > len ? f->width - len : 0;
    if (!f->left && f->zero && f->precision < 0) { /* zero-filled: the zeros go after the sign */
        zeros += fill;
        fill = 0;
    }
    if (!f->left)
        PutN(o, ' ', fill);
    while (*prefix)
        Put(o, *prefix++);
    PutN(o, '0', zeros);
    while (n-- > 0)
        Put(o, *body++);
    if (f->left)
        PutN(o, ' ', fill);
}

static void PutNumber(struct Out* o, const struct Conversion* f, char c, unsigned long long v, int negative)
{
    const unsigned base = c == 'o' ? 8 : c == 'x' || c == 'X' || c == 'p' ? 16 : 10;
    const char* set = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[24];
    char* end = digits + sizeof digits;
    char* d = end;
    /* A precision of 0 prints no digit for 0. */
    if (v || f->precision != 0)
        do {
            *--d = set[v % base];
            v /= base;
        } while (v);
    long n = (long)(end - d);
    long zeros = f->precision > n ? f->precision - n : 0;
    const char* prefix = "";
    if (negative)
        prefix = "-";
    else if (c == 'd' || c == 'i')
        prefix = f->plus ? "+" : f->space ? " " : "";
    else if ((f->alt && (c == 'x' || c == 'X') && n && *d != '0') || c == 'p')
        prefix = c == 'X' ? "0X" : "0x";
    else if (f->alt && c == 'o' && !zeros && (!n || *d != '0'))
        zeros = 1;
    PutField(o, f, prefix, zeros, d, n);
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
        const char* start = format++;
        struct Conversion f = {0, 0, 0, 0, 0, 0, -1};
        for (;; ++format) {
            if (*format == '-')
                f.left = 1;
            else if (*format == '0')
                f.zero = 1;
            else if (*format == '+')
                f.plus = 1;
            else if (*format == ' ')
                f.space = 1;
            else if (*format == '#')
                f.alt = 1;
            else
                break;
        }
        if (*format == '*') {
            ++format;
            f.width = va_arg(ap, int);
            if (f.width < 0) {
                f.left = 1;
                f.width = -f.width;
            }
        } else
            while (*format >= '0' && *format <= '9')
                f.width = f.width * 10 + (*format++ - '0');
        if (*format == '.') {
            ++format;
            f.precision = 0;
            if (*format == '*') {
                ++format;
                f.precision = va_arg(ap, int);
            } else
                while (*format >= '0' && *format <= '9')
                    f.precision = f.precision * 10 + (*format++ - '0');
        }
        int length = 0; /* -2 hh, -1 h, 1 l, 2 ll */
        if (*format == 'h') {
            length = -1;
            if (*++format == 'h')
                length = -2, ++format;
        } else if (*format == 'l') {
            length = 1;
            if (*++format == 'l')
                length = 2, ++format;
        }
        const char c = *format ? *format++ : 0;
        switch (c) {
        case 'd':
        case 'i': {
            long long v = length == 2 ? va_arg(ap, long long) : (long long)va_arg(ap, long);
            if (length == -1)
                v = (short)v;
            else if (length == -2)
                v = (signed char)v;
            PutNumber(&o, &f, c, v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v, v < 0);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'p': {
            unsigned long long v = length == 2 && c != 'p' ? va_arg(ap, unsigned long long)
                                                            : (unsigned long long)va_arg(ap, ULONG);
            if (length == -1)
                v = (unsigned short)v;
            else if (length == -2)
                v = (unsigned char)v;
            PutNumber(&o, &f, c, v, 0);
            break;
        }
        case 's': {
            const char* text = va_arg(ap, const char*);
            if (!text)
                text = "(null)";
            long n = 0;
            while (text[n] && (f.precision < 0 || n < f.precision))
                ++n;
            f.zero = 0;
            PutField(&o, &f, "", 0, text, n);
            break;
        }
        case 'c': {
            const char ch = (char)va_arg(ap, int);
            f.zero = 0;
            PutField(&o, &f, "", 0, &ch, 1);
            break;
        }
        case '%':
            Put(&o, '%');
            break;
        case 0: /* a '%' at the very end */
            while (start < format)
                Put(&o, *start++);
            break;
        default:
            /* Not a conversion of this FormatLine: shown as it stands, its
             * argument (a long, or two for ll) taken so the next ones line up. */
            if (length == 2)
                (void)va_arg(ap, long long);
            else
                (void)va_arg(ap, long);
            while (start < format)
                Put(&o, *start++);
            break;
        }
    }
    va_end(ap);
    if (size)
        *o.p = 0;
    return o.n;
}
