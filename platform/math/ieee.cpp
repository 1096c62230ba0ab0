/*
 * mathieeesingbas, mathieeesingtrans, mathieeedoubbas and mathieeedoubtrans:
 * IEEE single and double precision for 68K programs, the host processor's
 * arithmetic, each basic operation rounded to the nearest as the platform's
 * processor rounds it, bit for bit. Only a NaN's bits differ between
 * processors: they are fixed here (numbers.h). The transcendental functions are
 * the host's mathematics library's.
 */
#include "numbers.h"

#include "../system/host.h"

#include <cmath>
#include <cstring>

namespace host {

namespace {

using math::Result;

/* The basic operations of T (float or double), named as both libraries name
 * them but for SP or DP. */
template <class T> struct Basic {
    // Widening a float to double is exact, so one FixOf serves both types: 2.9 gives 2, -2.9 gives
    // -2, and 1e10 is held at 2147483647.
    static int32 Fix(T x) { return math::FixOf(static_cast<double>(x)); }
    static T Flt(int32 i) { return static_cast<T>(i); }
    // With a NaN on either side both tests in Compare fail and the answer is 0, the same as for
    // equal numbers.
    static int32 Cmp(T left, T right) { return math::Compare(left, right); }
    static int32 Tst(T x) { return math::Sign(x); }
    // Abs and Neg work on the sign bit alone and skip Result, so a NaN keeps its fraction and is
    // not made quiet; -0 becomes +0 here.
    static T Abs(T x) { return math::Absolute(x); }
    static T Neg(T x) { return math::Negated(x); }
    // The operands go to Result in this order because the left NaN wins when both are NaNs.
    // Infinity plus minus infinity has no NaN operand and gives the default NaN.
    static T Add(T left, T right) { return Result<T>(left + right, left, right); }
    static T Sub(T left, T right) { return Result<T>(left - right, left, right); }
    static T Mul(T left, T right) { return Result<T>(left * right, left, right); }
    // Only 0/0 and infinity/infinity make a new NaN; 1/0 is an infinity, which Result hands
    // through as it is.
    static T Div(T left, T right) { return Result<T>(left / right, left, right); }
    static T Floor(T x) { return Result<T>(std::floor(x), x); }
    static T Ceil(T x) { return Result<T>(std::ceil(x), x); }
};

// The operand is passed to Result beside the answer, which is how a NaN that came in is told from
// one the function made.
template <class T> struct Trans {
    static T Atan(T x) { return Result<T>(std::atan(x), x); }
    static T Sin(T x) { return Result<T>(std::sin(x), x); }
    static T Cos(T x) { return Result<T>(std::cos(x), x); }
    static T Tan(T x) { return Result<T>(std::tan(x), x); }
    /* cosResult was checked: sizeof(T) bytes the program may write. */
    static T Sincos(T* cosResult, T x)
    {
        const T c = Cos(x);
        typename math::Bits<T>::U bits;
        std::memcpy(&bits, &c, sizeof bits);
        auto* out = reinterpret_cast<uint8*>(cosResult);
        if constexpr (sizeof(T) == 8) {
            // The high half goes to the lower address, as a 68K reads a double: 1.0 is stored as
            // 0x3FF00000 and then 0.
            PutBE32(out, static_cast<uint32>(bits >> 32));
            PutBE32(out + 4, static_cast<uint32>(bits));
        } else {
            // Here bits is a uint32, for which the shift by 32 above would be undefined; if
            // constexpr keeps that branch from being instantiated for float.
            PutBE32(out, bits);
        }
        return Sin(x);
    }
    static T Sinh(T x) { return Result<T>(std::sinh(x), x); }
    static T Cosh(T x) { return Result<T>(std::cosh(x), x); }
    static T Tanh(T x) { return Result<T>(std::tanh(x), x); }
    static T Exp(T x) { return Result<T>(std::exp(x), x); }
    static T Log(T x) { return Result<T>(std::log(x), x); }
    // The exponent comes first and the base second, the reverse of std::pow: Pow(3, 2) is 8.
    // Result gets the base first, so its NaN wins over the exponent's. A power of 0 gives 1 even
    // for a NaN base, and Result leaves that alone.
    static T Pow(T power, T x) { return Result<T>(std::pow(x, power), x, power); }
    static T Sqrt(T x) { return Result<T>(std::sqrt(x), x); }
    static T Asin(T x) { return Result<T>(std::asin(x), x); }
    static T Acos(T x) { return Result<T>(std::acos(x), x); }
    static T Log10(T x) { return Result<T>(std::log10(x), x); }
};

// P is pasted into each name and T picks the Basic instance: IEEE_BASIC(SP, float) defines
// IEEESPFix to IEEESPCeil. Every line but the last must end in a backslash.
#define IEEE_BASIC(P, T)                                                  \
    static int32 IEEE##P##Fix(T x) { return Basic<T>::Fix(x); }           \
    static T IEEE##P##Flt(int32 i) { return Basic<T>::Flt(i); }           \
    static int32 IEEE##P##Cmp(T l, T r) { return Basic<T>::Cmp(l, r); }   \
    static int32 IEEE##P##Tst(T x) { return Basic<T>::Tst(x); }           \
    static T IEEE##P##Abs(T x) { return Basic<T>::Abs(x); }               \
    static T IEEE##P##Neg(T x) { return Basic<T>::Neg(x); }               \
    static T IEEE##P##Add(T l, T r) { return Basic<T>::Add(l, r); }       \
    static T IEEE##P##Sub(T l, T r) { return Basic<T>::Sub(l, r); }       \
    static T IEEE##P##Mul(T l, T r) { return Basic<T>::Mul(l, r); }       \
    static T IEEE##P##Div(T l, T r) { return Basic<T>::Div(l, r); }       \
    static T IEEE##P##Floor(T x) { return Basic<T>::Floor(x); }           \
    static T IEEE##P##Ceil(T x) { return Basic<T>::Ceil(x); }

#define IEEE_TRANS(P, T)                                                          \
    static T IEEE##P##Atan(T x) { return Trans<T>::Atan(x); }                     \
    static T IEEE##P##Sin(T x) { return Trans<T>::Sin(x); }                       \
    static T IEEE##P##Cos(T x) { return Trans<T>::Cos(x); }                       \
    static T IEEE##P##Tan(T x) { return Trans<T>::Tan(x); }                       \
    static T IEEE##P##Sincos(T* c, T x) { return Trans<T>::Sincos(c, x); }        \
    static T IEEE##P##Sinh(T x) { return Trans<T>::Sinh(x); }                     \
    static T IEEE##P##Cosh(T x) { return Trans<T>::Cosh(x); }                     \
    static T IEEE##P##Tanh(T x) { return Trans<T>::Tanh(x); }                     \
    static T IEEE##P##Exp(T x) { return Trans<T>::Exp(x); }                       \
    static T IEEE##P##Log(T x) { return Trans<T>::Log(x); }                       \
    static T IEEE##P##Pow(T power, T x) { return Trans<T>::Pow(power, x); }       \
    static T IEEE##P##Sqrt(T x) { return Trans<T>::Sqrt(x); }                     \
    static T IEEE##P##Asin(T x) { return Trans<T>::Asin(x); }                     \
    static T IEEE##P##Acos(T x) { return Trans<T>::Acos(x); }                     \
    static T IEEE##P##Log10(T x) { return Trans<T>::Log10(x); }

/* The 68K entries as the descriptions (mathieee*.fd) call them. */
struct IeeeSingBas68K {
    IEEE_BASIC(SP, float)
};
struct IeeeSingTrans68K {
    IEEE_TRANS(SP, float)
    static float IEEESPTieee(float x) { return x; }
    static float IEEESPFieee(float x) { return x; }
};
struct IeeeDoubBas68K {
    IEEE_BASIC(DP, double)
};
struct IeeeDoubTrans68K {
    IEEE_TRANS(DP, double)
    static float IEEEDPTieee(double x) { return Result<float>(static_cast<float>(x), static_cast<float>(x)); }
    // Widening is exact. Result wants its operand in the target type, so the converted value is
    // given twice; a NaN therefore comes back quiet, never as the default NaN.
    static double IEEEDPFieee(float x) { return Result<double>(static_cast<double>(x), static_cast<double>(x)); }
};

#include "mathieeesingbas_entries.inc"
#include "mathieeesingtrans_entries.inc"
#include "mathieeedoubbas_entries.inc"
#include "mathieeedoubtrans_entries.inc"

/* No native interface: the main one holds only the standard slots. */
const APTR noVectors[] = {HOST_STANDARD_VECTORS, VECTOR_END};

} // namespace

// ident is both pasted and made a string: it selects the tables identVectors68K and
// identPointers68K, which must be declared before the macro is used, and forms the name with
// .library after it. noVectors fills the native side.
#define IEEE_LIBRARY(ident)                                                                                    \
    HOST_LIBRARY_INIT(ident, HostLibBase, noVectors, {CLT_Vector68K, (std::uintptr_t)ident##Vectors68K},      \
                      {CLT_Pointers68K, (std::uintptr_t)ident##Pointers68K})                                  \
    HOST_RESIDENT(ident, #ident ".library", #ident " 53.1 (host)\r\n", 0);

IEEE_LIBRARY(mathieeesingbas)
IEEE_LIBRARY(mathieeesingtrans)
IEEE_LIBRARY(mathieeedoubbas)
IEEE_LIBRARY(mathieeedoubtrans)

} // namespace host
