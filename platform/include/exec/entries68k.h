#ifndef EXEC_ENTRIES68K_H
#define EXEC_ENTRIES68K_H
/*
 * What a library's generated 68K thunks are made of (cmake/describe.py): the
 * type of a native function's parameter, a register as that type, and a
 * native result as D0. A 68K address is the host address (the shared memory
 * lies below 4 GiB for both CPUs), so a pointer is its register widened.
 */
#include <exec/emulation.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

namespace entries68k {

template <class F> struct Params;
template <class R, class... A> struct Params<R (*)(A...)> {
    using Types = std::tuple<A...>;
};
/* A member function of an interface: its parameters after the one the
 * interface adds (Self) are the member's own, so index 0 is the first of them. */
template <class R, class C, class... A> struct Params<R (C::*)(A...)> {
    using Types = std::tuple<A...>;
};

/* The type of parameter I of the function (or member function) F. */
template <class F, std::size_t I> using ArgOf = std::tuple_element_t<I, typename Params<F>::Types>;

/* A float goes in a register as its bits, as 68K code keeps it. */
template <class T> inline T FromRegister(uint32 value)
{
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<float>(value);
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<T>(reinterpret_cast<void*>(static_cast<std::uintptr_t>(value)));
    else
        return static_cast<T>(value);
}

template <class T> inline uint32 ToD0(T value)
{
    if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<uint32>(value);
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<uint32>(reinterpret_cast<std::uintptr_t>(value));
    else
        return static_cast<uint32>(value);
}

/* A 64-bit value in two registers, the high half in the first (D0 of D0/D1):
 * a double as its bits, an integer as it is. */
template <class T> inline T FromRegisters(uint32 high, uint32 low)
{
    const uint64 bits = (uint64(high) << 32) | low;
    if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<double>(bits);
    else
        return static_cast<T>(bits);
}

/* A 64-bit result: its low half to D1, its high half given for D0. */
template <class T> inline uint32 ToD0D1(T value, uint32* regs)
{
    static_assert(sizeof(T) == 8, "a result of two registers is 64 bits");
    const uint64 bits = std::is_same_v<T, double> ? std::bit_cast<uint64>(value) : static_cast<uint64>(value);
    regs[REG68K_D1] = static_cast<uint32>(bits);
    return static_cast<uint32>(bits >> 32);
}

} // namespace entries68k

#endif
