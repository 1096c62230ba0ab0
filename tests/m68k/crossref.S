/* Code that reaches its data PC-relative: fine in one section, but code and
 * data become hunks loaded apart, so tohunk must refuse it. */
    .section .text.start,"ax"
    .globl  _start
_start:
    lea     (value,%pc),%a0
    move.l  (%a0),%d0
    rts

    .data
value:
    .long   42

    .section .note.GNU-stack,"",%progbits
