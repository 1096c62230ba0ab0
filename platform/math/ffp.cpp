/*
 * mathffp.library and mathtrans.library: the platform's fast floating point
 * format (numbers.h) for 68K programs. Each operation is the host's in double
 * precision, exact for the 24-bit operands or rounded once, then rounded to
 * the nearest number of the format: what a correctly rounded FFP operation
 * gives. The format has neither NaN nor infinity: a result beyond its range is
 * the largest number of its sign, one without a value (a logarithm of 0) 0.
 */
#include "numbers.h"

#include "../system/host.h"

#include <cmath>

namespace host {

namespace {

using math::DoubleToFfp;
using math::FfpToDouble;

template <class Op> uint32 Unary(uint32 x, Op op) { return DoubleToFfp(op(FfpToDouble(x))); }

/* The 68K entries as the descriptions (mathffp.fd, mathtrans.fd) call them;
 * a binary one's left operand comes in D1, its right in D0. */
struct Ffp68K {
    static int32 SPFix(uint32 x) { return math::FixOf(FfpToDouble(x)); }
    static uint32 SPFlt(int32 i) { return DoubleToFfp(static_cast<double>(i)); }
    static int32 SPCmp(uint32 left, uint32 right) { return math::Compare(FfpToDouble(left), FfpToDouble(right)); }
    static int32 SPTst(uint32 x) { return math::Sign(FfpToDouble(x)); }
    static uint32 SPAbs(uint32 x) { return x & ~math::kFfpSign; }
    static uint32 SPNeg(uint32 x) { return x ? x ^ math::kFfpSign : 0; }
    static uint32 SPAdd(uint32 left, uint32 right) { return DoubleToFfp(FfpToDouble(left) + FfpToDouble(right)); }
    static uint32 SPSub(uint32 left, uint32 right) { return DoubleToFfp(FfpToDouble(left) - FfpToDouble(right)); }
    static uint32 SPMul(uint32 left, uint32 right) { return DoubleToFfp(FfpToDouble(left) * FfpToDouble(right)); }
    /* By 0: the largest number of left's sign (the infinity rounds to it). */
    static uint32 SPDiv(uint32 left, uint32 right)
    {
        const double l = FfpToDouble(left), r = FfpToDouble(right);
        if (r == 0.0)
            return l == 0.0 ? 0 : math::kFfpLargest | (left & math::kFfpSign);
        return DoubleToFfp(l / r);
    }
    static uint32 SPFloor(uint32 x) { return Unary(x, [](double v) { return std::floor(v); }); }
    static uint32 SPCeil(uint32 x) { return Unary(x, [](double v) { return std::ceil(v); }); }
};

struct FfpTrans68K {
    static uint32 SPAtan(uint32 x) { return Unary(x, [](double v) { return std::atan(v); }); }
    static uint32 SPSin(uint32 x) { return Unary(x, [](double v) { return std::sin(v); }); }
    static uint32 SPCos(uint32 x) { return Unary(x, [](double v) { return std::cos(v); }); }
    static uint32 SPTan(uint32 x) { return Unary(x, [](double v) { return std::tan(v); }); }
    /* cosResult was checked: 4 bytes the program may write. */
    static uint32 SPSincos(uint32 cosResult, uint32 x)
    {
        PutBE32(From68K(cosResult), SPCos(x));
        return SPSin(x);
    }
    static uint32 SPSinh(uint32 x) { return Unary(x, [](double v) { return std::sinh(v); }); }
    static uint32 SPCosh(uint32 x) { return Unary(x, [](double v) { return std::cosh(v); }); }
    static uint32 SPTanh(uint32 x) { return Unary(x, [](double v) { return std::tanh(v); }); }
    static uint32 SPExp(uint32 x) { return Unary(x, [](double v) { return std::exp(v); }); }
    static uint32 SPLog(uint32 x) { return Unary(x, [](double v) { return std::log(v); }); }
    static uint32 SPPow(uint32 power, uint32 x) { return DoubleToFfp(std::pow(FfpToDouble(x), FfpToDouble(power))); }
    static uint32 SPSqrt(uint32 x) { return Unary(x, [](double v) { return std::sqrt(v); }); }
    /* Every FFP number is a single precision one. */
    static float SPTieee(uint32 x) { return static_cast<float>(FfpToDouble(x)); }
    static uint32 SPFieee(float x) { return DoubleToFfp(x); }
    static uint32 SPAsin(uint32 x) { return Unary(x, [](double v) { return std::asin(v); }); }
    static uint32 SPAcos(uint32 x) { return Unary(x, [](double v) { return std::acos(v); }); }
    static uint32 SPLog10(uint32 x) { return Unary(x, [](double v) { return std::log10(v); }); }
};

#include "mathffp_entries.inc"
#include "mathtrans_entries.inc"

/* No native interface: the main one holds only the standard slots. */
const APTR noVectors[] = {HOST_STANDARD_VECTORS, VECTOR_END};

} // namespace

HOST_LIBRARY_INIT(mathffp, HostLibBase, noVectors, {CLT_Vector68K, (std::uintptr_t)mathffpVectors68K},
                  {CLT_Pointers68K, (std::uintptr_t)mathffpPointers68K})
HOST_RESIDENT(mathffp, "mathffp.library", "mathffp 53.1 (host)\r\n", 0);
HOST_LIBRARY_INIT(mathtrans, HostLibBase, noVectors, {CLT_Vector68K, (std::uintptr_t)mathtransVectors68K},
                  {CLT_Pointers68K, (std::uintptr_t)mathtransPointers68K})
HOST_RESIDENT(mathtrans, "mathtrans.library", "mathtrans 53.1 (host)\r\n", 0);

} // namespace host
