#ifndef HOST_MATH_NUMBERS_H
#define HOST_MATH_NUMBERS_H
/*
 * What the 68K math libraries share: the numbers of the platform's fast
 * floating point format (FFP) as doubles and back, and IEEE results made the
 * same on every host (a NaN's bits are the host processor's choice, so they
 * are fixed here as the platform's processor gives them).
 */
#include <exec/types.h>

#include <bit>
#include <cmath>
#include <limits>

namespace host::math {

/* ---- FFP: mantissa in bits 31-8 (its top bit set), sign in bit 7, the
 * exponent excess 64 in bits 6-0; the value mantissa / 2^24 * 2^(exponent-64).
 * 0 is the only number whose mantissa is 0. */
constexpr uint32 kFfpSign = 0x80;
constexpr uint32 kFfpLargest = 0xFFFFFF7F; // (1 - 2^-24) * 2^63

inline double FfpToDouble(uint32 f)
{
    const uint32 mantissa = f >> 8;
    if (mantissa == 0)
        return 0.0;
    const double v = std::ldexp(static_cast<double>(mantissa), static_cast<int>(f & 0x7F) - 64 - 24);
    return (f & kFfpSign) ? -v : v;
}

/* The FFP number nearest to v (ties to the even mantissa); beyond the range
 * the largest of v's sign, below it 0. FFP has no NaN: a NaN is 0. */
inline uint32 DoubleToFfp(double v)
{
    if (v == 0.0 || std::isnan(v))
        return 0;
    const uint32 sign = std::signbit(v) ? kFfpSign : 0;
    if (std::isinf(v))
        return kFfpLargest | sign;
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e); // [0.5, 1)
    double mantissa = std::nearbyint(std::ldexp(m, 24));
    if (mantissa >= 16777216.0) { // rounded up to the next power of two
        mantissa = 8388608.0;
        ++e;
    }
    const int exponent = e + 64;
    if (exponent > 127)
        return kFfpLargest | sign;
    if (exponent < 0)
        return 0;
    return (static_cast<uint32>(mantissa) << 8) | sign | static_cast<uint32>(exponent);
}

/* A double's integer part as a LONG: toward zero, held at the ends of the
 * range, 0 for a NaN. */
inline int32 FixOf(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32>::min();
    return static_cast<int32>(v); // truncates
}

template <class T> inline int32 Sign(T v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
template <class T> inline int32 Compare(T a, T b) { return a > b ? 1 : a < b ? -1 : 0; }

/* ---- IEEE: a NaN made of numbers (inf - inf, 0/0, the root of -1) is the
 * platform processor's default NaN, all of its fraction set and its sign
 * clear; a NaN handed in comes back quiet, the left one if both are. */
template <class T> struct Bits;
template <> struct Bits<float> {
    using U = uint32;
    static constexpr U kDefaultNaN = 0x7FFFFFFF, kQuiet = U(1) << 22;
};
template <> struct Bits<double> {
    using U = uint64;
    static constexpr U kDefaultNaN = 0x7FFFFFFFFFFFFFFFull, kQuiet = U(1) << 51;
};

template <class T> inline T Quiet(T v) { return std::bit_cast<T>(std::bit_cast<typename Bits<T>::U>(v) | Bits<T>::kQuiet); }

template <class T> inline T Result(T r, T a)
{
    if (!std::isnan(r))
        return r;
    return std::isnan(a) ? Quiet(a) : std::bit_cast<T>(Bits<T>::kDefaultNaN);
}
template <class T> inline T Result(T r, T a, T b)
{
    if (!std::isnan(r))
        return r;
    if (std::isnan(a))
        return Quiet(a);
    return std::isnan(b) ? Quiet(b) : std::bit_cast<T>(Bits<T>::kDefaultNaN);
}

/* The sign flipped or cleared, the rest as it was (a NaN too). */
template <class T> inline T Negated(T v)
{
    using U = typename Bits<T>::U;
    return std::bit_cast<T>(std::bit_cast<U>(v) ^ (U(1) << (sizeof(U) * 8 - 1)));
}
template <class T> inline T Absolute(T v)
{
    using U = typename Bits<T>::U;
    return std::bit_cast<T>(std::bit_cast<U>(v) & ~(U(1) << (sizeof(U) * 8 - 1)));
}

} // namespace host::math

#endif
