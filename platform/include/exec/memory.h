#ifndef EXEC_MEMORY_H
#define EXEC_MEMORY_H
#include <exec/types.h>

/* Memory attributes. Every allocation comes from the shared arena, which both
 * CPUs see at the same addresses, so MEMF_SHARED is implied. */
#define MEMF_ANY 0UL
#define MEMF_PUBLIC (1UL << 0)
#define MEMF_SHARED (1UL << 12)
#define MEMF_CLEAR (1UL << 16)

#endif
