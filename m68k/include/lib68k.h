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

#endif
