#ifndef EMUL_EMUL_H
#define EMUL_EMUL_H
/*
 * Calling 68K library entries from the host, and the one path every 68K call
 * takes into a library: find the entry, check the pointers it will follow,
 * then run its trap record.
 *
 * A 68K caller can hand a library any 32-bit value. The library's native code
 * follows pointers blindly, so before a call the arguments that are pointers
 * are checked against 68K memory (the shared arena); a bad one is a fault of
 * the caller, reported instead of made.
 */
#include <exec/emulation.h>
#include <exec/libraries.h>
#include <system/Memory68K.h>

#include <string>
#include <utility>
#include <vector>

namespace host {
class System;
}

namespace emul {

/* What stopped a 68K call or program: a sentence, and the address concerned. */
struct Fault {
    std::string what;
    uint32 address = 0;
};

/*
 * A 68K call reached address stub with regs (A6 the library base as 68K code
 * holds it: its 68K view, View68K). When stub is a trap stub, checks that A6 is
 * the base of the stub's library and that every pointer argument of the entry
 * lies in 68K memory, then dispatches with A6 the native base the view stands
 * for; D0 in regs holds the result. Nothing is called unless Called.
 *
 * The first entries of every jump table are the library's own Open (-6),
 * Close (-12) and Expunge (-18), which the system calls for OpenLibrary,
 * CloseLibrary and RemLibrary. A 68K caller that calls them itself gets what
 * those do: the call under the system lock, the opener counted, and the
 * library's file unloaded when the call hands back its segment list. held,
 * when given, is what the calling task has open: an Open adds the library, a
 * Close takes it off, and a Close of a library the task does not hold is not
 * passed on (D0 = 0), since it would take another opener's count.
 *
 * A buffer the entry fills must be memory 68K code may write itself: not the
 * host's records (system/Arena.h), else the library would write there on the
 * caller's behalf. stack is the calling task's own stack [first, second),
 * which is writable for it though it lies among them. An entry that meets a
 * pointer it will not follow on its way (host::Refuse68KCall) makes the call
 * Refused too, its result not to be used.
 */
enum class Dispatched { Called, NoStub, Refused };
using Held = std::vector<struct Library*>;
using Range68K = std::pair<uint32, uint32>;
Dispatched Dispatch(host::System& sys, uint32 stub, uint32* regs, Fault* fault, Held* held = nullptr,
                    Range68K stack = {});

/*
 * Entry k (1 = -6) of a library's 68K jump table, called as a CPU calls it:
 * the JMP abs.l at base - 6k is decoded from memory, and its target, which must
 * be a trap stub, is dispatched with A6 = base as a 68K caller holds it (its
 * view). regs[REG68K_D0..A7] in, D0 out; an Open gives the view too.
 * False, with the fault filled in, for a jump table entry outside 68K memory,
 * another opcode, or a target that is no stub.
 */
bool Call68K(host::System& sys, struct Library* base, int k, uint32* regs, Fault* fault = nullptr);

/* The entry whose stub lies at stub (or 2 bytes before it, at the stub's
 * RTS), as an author's tools name it: "exec.library OpenLibrary (-552)", the
 * offset alone where the library gives no name; empty for no stub. */
std::string EntryName(host::System& sys, uint32 stub);
/* What 68K code holds as lib's base: its 68K view, laid out as the
 * platform's Library (SysBase for the 68K exec.library); 0 for none. */
uint32 View68K(host::System& sys, struct Library* lib);

/* The 68K address of a host pointer into the arena. */
using host::Addr68K;

} // namespace emul

#endif
