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
 * cut off), as printf formats: %d %u %x %X %s %c and %%, each with an optional
 * '-' (left-aligned), '0' (zero-filled) and width; an 'l' before the letter is
 * allowed and changes nothing, ints being 32 bits here. Gives the length
 * written. The buffer may be a local:
 *
 *     char line[80];
 *     FormatLine(line, sizeof line, "unit %ld: %ld%%", unit, percent);
 *     GuiConsoleOut(GUI_CPU_68K, line, 0);
 */
ULONG FormatLine(char* buffer, ULONG size, const char* format, ...);

#endif
