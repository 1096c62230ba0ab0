#ifndef HOST_FORMAT68K_H
#define HOST_FORMAT68K_H
/*
 * The platform's formatting of a line from a format and an argument stream in
 * 68K memory, as exec's RawDoFmt does it and dos.library's VPrintf and
 * VFPrintf use it.
 *
 * A conversion is '%', the flags '-' (left-aligned) and '0' (zero-filled), a
 * width, a '.' and a limit (the most characters of a string; a limit of 0,
 * as a '.' with no digits gives, is none, as the platform's), 'l' for a long argument, and the type: d (signed), u
 * (unsigned), x and X (hexadecimal, both in upper case, as the platform's),
 * c (a character), s (a string), b (a BSTR, given as its BPTR) or % itself.
 * Numbers and characters are 16-bit words in the stream unless 'l' says
 * long; a word is widened as the platform's does it: sign-extended for d and
 * u (a %u of the word 0xDEAD is 4294958765), not for x (DEAD). Strings and
 * BSTRs are always longs. A type it does not know is written without its '%'
 * and takes no argument.
 */
#include <exec/types.h>

#include <string>

namespace host {

class System;

struct Formatted68K {
    std::string text;
    uint32 next = 0; // the stream after the last argument used
    // Why it stopped short: the format, an argument or a string lies outside
    // 68K memory; empty when it did not.
    std::string refused;
    uint32 refusedAt = 0;
};

/* format (a 68K address) with the arguments at data. */
Formatted68K Format68K(System& sys, uint32 format, uint32 data);

} // namespace host

#endif
