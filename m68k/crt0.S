/* The start of every 68K program, the first byte of its code hunk: SysBase
 * from address 4, then StartUp (lib68k.c) with the argument line and its
 * length as the host left them in A0 and D0; what it gives is the exit code. */
    .section .text.start,"ax"
    .globl  _start
_start:
    move.l  4.w,SysBase
    move.l  %d0,-(%sp)
    move.l  %a0,-(%sp)
    jsr     StartUp
    addq.l  #8,%sp
    rts

/* A subroutine that does nothing: the bare call the benchmarks compare with. */
    .text
    .globl  Nothing
Nothing:
    rts

    .section .note.GNU-stack,"",%progbits
