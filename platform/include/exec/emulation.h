#ifndef EXEC_EMULATION_H
#define EXEC_EMULATION_H
/* The 68K emulation's trap records, register set and pointer checks of an entry. */
#include <exec/types.h>

/*
 * The bridge from 68K code to native functions. A 68K entry table lists trap
 * records; for each, the library manager puts a small stub into shared memory and
 * a JMP to that stub into the library's 68K jump table. When 68K code reaches a
 * stub, the emulator calls the record's native function with the 68K register set
 * and, for TRAPKIND_RESULT32, puts its result into D0.
 */
enum { REG68K_D0 = 0, REG68K_D1, REG68K_D2, REG68K_D3, REG68K_D4, REG68K_D5, REG68K_D6, REG68K_D7,
       REG68K_A0, REG68K_A1, REG68K_A2, REG68K_A3, REG68K_A4, REG68K_A5, REG68K_A6, REG68K_A7,
       REG68K_COUNT };

#define TRAPKIND_RESULT32 1 /* the native function's result goes to D0 */
#define TRAPKIND_NORESULT 2 /* D0 is left as it was */

struct EmuTrap {
    uint32 et_Kind;                       /* TRAPKIND_* */
    uint32 (*et_Function)(uint32* regs);  /* regs[REG68K_D0 .. REG68K_A7] */
};

/*
 * What the native code behind a 68K entry follows a pointer argument to. The
 * library says so with its entry table (CLT_Pointers68K), and the system
 * checks each such argument before the call: native code trusts its caller,
 * and a 68K caller's pointer may lead anywhere.
 */
enum class EmuPointerKind {
    String, /* NUL-terminated, or NULL */
    WBArg,  /* two big-endian words, lock and name (a String); or NULL */
    Bytes,  /* a buffer of the length in another register, or of a fixed size */
};

struct EmuPointerArg {
    int reg;
    EmuPointerKind kind;
    const char* role;
    int lengthReg = -1; /* Bytes: the register holding its length, or -1 ... */
    uint32 size = 0;    /* ... and then its size */
    bool filled = false; /* Bytes: the library writes there, so 68K code must be allowed to */
};

/* An entry (numbered from 1, as -6 is entry 1) whose native code follows
 * pointer arguments; unused arguments have no role. */
struct EmuEntryPointers {
    int entry;
    const char* function;
    struct EmuPointerArg args[2];
};

#define JMP_ABS_L 0x4EF9 /* 68K JMP (xxx).L */
#define OPCODE_RTS 0x4E75
#define LIB_VECTSIZE 6   /* bytes per 68K jump table entry */

#endif
