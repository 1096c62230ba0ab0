#ifndef EXEC_TYPES_H
#define EXEC_TYPES_H
/*
 * Basic types of the system's programming interface. Sizes are fixed; pointers are
 * whatever the host's are (the 68K side never overlays a host structure, it reads
 * shared memory by offset).
 */
#include <cstddef>
#include <cstdint>

typedef std::uint8_t uint8;
typedef std::int8_t int8;
typedef std::uint16_t uint16;
typedef std::int16_t int16;
typedef std::uint32_t uint32;
typedef std::int32_t int32;
typedef std::uint64_t uint64;
typedef std::int64_t int64;

typedef void* APTR;
typedef const void* CONST_APTR;
typedef char* STRPTR;
typedef const char* CONST_STRPTR;
typedef std::int16_t BOOL;

/* A DOS handle (file handle, lock, segment list). On this host it is a plain
 * pointer-sized value; 0 means none. */
typedef std::uintptr_t BPTR;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

#endif
