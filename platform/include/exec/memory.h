#ifndef EXEC_MEMORY_H
#define EXEC_MEMORY_H
/* Exec's memory attributes. */
#include <exec/types.h>

/* Memory attributes. Every allocation comes from the shared arena, which both
 * CPUs see at the same addresses, so MEMF_SHARED is implied. */
#define MEMF_ANY 0UL
#define MEMF_PUBLIC (1UL << 0)
#define MEMF_SHARED (1UL << 12)
#define MEMF_CLEAR (1UL << 16)

/* What AvailMem is asked: the arena has no chip or fast memory of its own,
 * so both name all of it. */
#define MEMF_CHIP (1UL << 1)
#define MEMF_FAST (1UL << 2)
#define MEMF_LARGEST (1UL << 17)
#define MEMF_TOTAL (1UL << 19)

#endif
