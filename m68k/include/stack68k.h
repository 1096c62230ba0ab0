#ifndef STACK68K_H
#define STACK68K_H
/*
 * The stack of a 68K program.
 *
 * A 68K program runs on a stack of 64 KiB (65536 bytes). Its locals, the
 * buffers of its functions included, and every call's return address are on
 * it; a program that goes below its bottom is stopped with a report that says
 * "stack overflow", where it would otherwise overwrite memory that is not its
 * own.
 *
 * A program that needs more asks for it once, at file scope, with a decimal
 * number of bytes:
 *
 *     #include "stack68k.h"
 *     STACK68K(200000);
 *
 * which puts the text "$STACK:200000" into its image; the loader reads the
 * first such text and gives the program that stack, rounded up to whole 4 KiB
 * pages. Less than 64 KiB gets 64 KiB; a program that asks for more than
 * 2 MiB (2097152 bytes) is not loaded.
 */

#define STACK68K_DEFAULT 65536UL
#define STACK68K_MAX 2097152UL

#define STACK68K(bytes) \
    __attribute__((used)) static const char stack68kCookie[] = "$STACK:" #bytes

#endif
