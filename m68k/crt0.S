/* The start of every 68K program, the first byte of its code hunk: the call of
 * Main(argument line, WBArg) with what the runner left in A0 and A1. */
    .section .text.start,"ax"
    .globl  _start
_start:
    move.l  4.w,SysBase
    move.l  %a1,-(%sp)
    move.l  %a0,-(%sp)
    jsr     Main
    addq.l  #8,%sp
    rts

/* A subroutine that does nothing: the bare call the benchmarks compare with. */
    .text
    .globl  Nothing
Nothing:
    rts

    .section .note.GNU-stack,"",%progbits
