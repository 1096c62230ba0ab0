#ifndef CALL68K_H
#define CALL68K_H
/*
 * How a 68K program calls a library entry: the base in A6, the arguments in
 * D0-D3 and A0-A2, a jsr to the entry's negative offset from the base, the
 * result in D0. D0, D1, A0 and A1 are the callee's scratch; the other
 * registers come back as they went.
 *
 * A6 is also the compiler's frame pointer, so the base is never given to it in
 * a register variable: the call saves A6 on the stack, loads the base, jumps
 * and restores A6, all in its own assembly, and the compiler only sees a call
 * that leaves A6 as it was. The base comes in a register (never a memory
 * operand, which might be relative to the stack pointer the push moves); if
 * the compiler chose A6 itself for it, loading it again changes nothing.
 */
#include "lib68k.h"

struct Library68; /* a library base: only ever handed over in A6 */

/* The entry at offset (a literal, e.g. -552) of base, with those register
 * values; the value of D0 after it. Each argument is evaluated once, before
 * any register is loaded, so an argument may itself be a call. */
#define CALL68K(base, offset, d0v, d1v, d2v, d3v, a0v, a1v, a2v)                                               \
    ({                                                                                                         \
        struct Library68* const call68k_base = (base);                                                         \
        const ULONG call68k_v0 = (ULONG)(d0v), call68k_v1 = (ULONG)(d1v), call68k_v2 = (ULONG)(d2v);           \
        const ULONG call68k_v3 = (ULONG)(d3v), call68k_v4 = (ULONG)(a0v), call68k_v5 = (ULONG)(a1v);           \
        const ULONG call68k_v6 = (ULONG)(a2v);                                                                 \
        register ULONG call68k_d0 __asm__("d0") = call68k_v0;                                                  \
        register ULONG call68k_d1 __asm__("d1") = call68k_v1;                                                  \
        register ULONG call68k_d2 __asm__("d2") = call68k_v2;                                                  \
        register ULONG call68k_d3 __asm__("d3") = call68k_v3;                                                  \
        register ULONG call68k_a0 __asm__("a0") = call68k_v4;                                                  \
        register ULONG call68k_a1 __asm__("a1") = call68k_v5;                                                  \
        register ULONG call68k_a2 __asm__("a2") = call68k_v6;                                                  \
        __asm__ volatile("move.l %%a6,-(%%sp)\n\t"                                                             \
                         "move.l %[lib],%%a6\n\t"                                                             \
                         "jsr " #offset "(%%a6)\n\t"                                                           \
                         "move.l (%%sp)+,%%a6"                                                                 \
                         : "+r"(call68k_d0), "+r"(call68k_d1), "+r"(call68k_a0), "+r"(call68k_a1)              \
                         : [lib] "r"(call68k_base), "r"(call68k_d2), "r"(call68k_d3), "r"(call68k_a2)         \
                         : "cc", "memory");                                                                    \
        call68k_d0;                                                                                            \
    })

/* The same for an entry that takes A0-A3 and nothing else (RawDoFmt). */
#define CALL68K_A3(base, offset, a0v, a1v, a2v, a3v)                                                          \
    ({                                                                                                         \
        struct Library68* const call68k_base = (base);                                                         \
        const ULONG call68k_v4 = (ULONG)(a0v), call68k_v5 = (ULONG)(a1v), call68k_v6 = (ULONG)(a2v);           \
        const ULONG call68k_v7 = (ULONG)(a3v);                                                                 \
        register ULONG call68k_d0 __asm__("d0") = 0;                                                           \
        register ULONG call68k_d1 __asm__("d1") = 0;                                                           \
        register ULONG call68k_a0 __asm__("a0") = call68k_v4;                                                  \
        register ULONG call68k_a1 __asm__("a1") = call68k_v5;                                                  \
        register ULONG call68k_a2 __asm__("a2") = call68k_v6;                                                  \
        register ULONG call68k_a3 __asm__("a3") = call68k_v7;                                                  \
        __asm__ volatile("move.l %%a6,-(%%sp)\n\t"                                                             \
                         "move.l %[lib],%%a6\n\t"                                                             \
                         "jsr " #offset "(%%a6)\n\t"                                                           \
                         "move.l (%%sp)+,%%a6"                                                                 \
                         : "+r"(call68k_d0), "+r"(call68k_d1), "+r"(call68k_a0), "+r"(call68k_a1),             \
                           "+r"(call68k_a3)                                                                    \
                         : [lib] "r"(call68k_base), "r"(call68k_a2)                                            \
                         : "cc", "memory");                                                                    \
        call68k_d0;                                                                                            \
    })

#endif
