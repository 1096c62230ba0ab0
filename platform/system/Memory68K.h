#ifndef HOST_MEMORY68K_H
#define HOST_MEMORY68K_H
/*
 * 68K memory as the host sees it: the shared arena lies at the same addresses
 * for both, so a 68K address is a host pointer, and what 68K code reads is
 * big-endian whatever the host's byte order.
 */
#include <exec/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace host {

/* The 68K address of a host pointer into the arena. */
inline uint32 Addr68K(const void* p) { return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(p)); }

/* The host pointer at a 68K address. */
template <class T = uint8> T* From68K(uint32 a) { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(a)); }

inline uint32 ReadBE32(const uint8* p)
{
    return (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
}
inline void PutBE16(uint8* p, uint16 v)
{
    p[0] = static_cast<uint8>(v >> 8);
    p[1] = static_cast<uint8>(v);
}
inline void PutBE32(uint8* p, uint32 v)
{
    PutBE16(p, static_cast<uint16>(v >> 16));
    PutBE16(p + 2, static_cast<uint16>(v));
}

/* A 68K address or word as reports show it: 0x and eight digits. */
inline std::string Hex68K(uint32 v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

} // namespace host

#endif
