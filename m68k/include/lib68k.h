#ifndef LIB68K_H
#define LIB68K_H
/* What a freestanding 68K program needs besides the system: the memory
 * functions gcc calls on its own, and a little text handling. */

typedef unsigned long ULONG; /* 32 bits on the 68K */

void* memcpy(void* dest, const void* src, __SIZE_TYPE__ n);
void* memmove(void* dest, const void* src, __SIZE_TYPE__ n);
void* memset(void* dest, int c, __SIZE_TYPE__ n);
__SIZE_TYPE__ strlen(const char* s);

/* Copies s to out; gives the end of out (its NUL). */
char* AppendStr(char* out, const char* s);
/* Writes v as "0x..." in lower case without leading zeros; gives the end. */
char* AppendHex(char* out, ULONG v);
int StrEqual(const char* a, const char* b);
/* The decimal number at s (digits only). */
ULONG ParseNumber(const char* s);

/* A line formatted into buffer (size bytes, NUL included; what does not fit is
 * cut off), as printf formats: %d %i %u %x %X %o %p %s %c and %%, with the flags
 * '-' (left-aligned), '0' (zero-filled), '+' and ' ' (a sign or a space before
 * a number that is not negative) and '#' (0x before hex, 0 before octal), a
 * width and a precision ('*' takes either from the arguments), and the
 * lengths 'h', 'hh', 'l' (ints and longs are both 32 bits here) and 'll'
 * (64 bits). A NULL %s prints "(null)". A conversion it does not know is
 * printed as it stands, and the argument it stands for is consumed all the
 * same, so the ones after it still get theirs. Gives the length written. The
 * compiler checks the arguments against the format. The buffer may be a
 * local:
 *
 *     char line[80];
 *     FormatLine(line, sizeof line, "unit %ld: %ld%%", unit, percent);
 *     GuiConsoleOut(GUI_CPU_68K, line, 0);
 */
ULONG FormatLine(char* buffer, ULONG size, const char* format, ...) __attribute__((format(printf, 3, 4)));

struct WBArg68;
/*
 * The program's own entry, which the start-up code (crt0.S) calls once
 * SysBase is set: args is the argument line the program was started with
 * ("" when none; never NULL), wbArg the Workbench argument when it was
 * started from its icon, else NULL. What Main returns is the program's exit
 * code, the D0 the host reports as "exit N": 0 for success, 5 a warning, 10 an
 * error, 20 a failure, as the platform's commands do. No library but
 * exec.library is open at the start: the program opens what it uses
 * (quorvgui.library into GuiBase, dos.library into DOSBase) and closes it
 * again before it returns.
 */
long Main(const char* args, struct WBArg68* wbArg);

#endif
