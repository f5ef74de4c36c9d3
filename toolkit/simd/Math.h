// SPDX-License-Identifier: GPL-3.0-or-later
// Exponential and natural logarithm on every lane type: the C library's on double, series of fused
// multiply-adds on four lanes.
#pragma once

#include "toolkit/simd/Lanes.h"

#include <cmath>

namespace DSPToolkit::simd
{
[[gnu::always_inline]] inline double exp (double x) noexcept
{
    return std::exp (x);
}
[[gnu::always_inline]] inline double log (double x) noexcept
{
    return std::log (x);
}
/// The C library's on the AVX2 form's scalar type too, for lanes a four-lane kernel hands over one by one.
[[gnu::always_inline]] inline FusedDouble exp (FusedDouble x) noexcept
{
    return std::exp (x.v);
}
[[gnu::always_inline]] inline FusedDouble log (FusedDouble x) noexcept
{
    return std::log (x.v);
}

#if defined(__SSE2__)
/// The C library's e^x on each lane of two (the plain form's: the same bits as on doubles).
[[gnu::always_inline]] inline F64x2 exp (F64x2 x) noexcept
{
    double lanes[2];
    store (lanes, x);
    return F64x2::of (std::exp (lanes[0]), std::exp (lanes[1]));
}
#endif

#if defined(__AVX2__) && defined(__FMA__)
/** e^r on each lane for |r| ≤ 0.75, within a relative 1.5e-15 of the exact value: the Taylor series to r^15
    in Estrin form (four multiply-adds deep). This is exp() without its range reduction, for callers
    that split their argument into n·ln 2 + r themselves, away from the path their result waits on. */
[[gnu::always_inline]] inline F64x4 expNearZero (F64x4 r) noexcept
{
    // 1/k! for k = 0 … 15; at |r| = 0.75 the terms left out are below 1.1e-15 of the sum. Written in the
    // order that keeps the fewest partial sums alive at once: with more than the registers hold, one of
    // them goes to the stack and back on the path the result waits on.
    const F64x4 r2 = r * r;
    const F64x4 p1215 = fma (
        fma (1.0 / 1307674368000, r, 1.0 / 87178291200), r2, fma (1.0 / 6227020800, r, 1.0 / 479001600));
    const F64x4 p811 = fma (fma (1.0 / 39916800, r, 1.0 / 3628800), r2, fma (1.0 / 362880, r, 1.0 / 40320));
    const F64x4 r4 = r2 * r2;
    const F64x4 p815 = fma (p1215, r4, p811);
    const F64x4 p47 = fma (fma (1.0 / 5040, r, 1.0 / 720), r2, fma (1.0 / 120, r, 1.0 / 24));
    const F64x4 p03 = fma (fma (1.0 / 6, r, 1.0 / 2), r2, fma (1.0, r, 1.0));
    const F64x4 p07 = fma (p47, r4, p03);
    const F64x4 r8 = r4 * r4;
    return fma (p815, r8, p07);
}

/// 2^n on each lane for whole numbers n in −1022 … 1023 (given as doubles), exactly.
[[gnu::always_inline]] inline F64x4 powerOfTwo (F64x4 n) noexcept
{
    // n + 1.5·2^52 holds n in its low mantissa bits; n + 1023 shifted into the exponent field is 2^n.
    const __m256i shifted = _mm256_castpd_si256 ((n + 6755399441055744.0).v);
    return _mm256_castsi256_pd (
        _mm256_slli_epi64 (_mm256_add_epi64 (shifted, _mm256_set1_epi64x (1023)), 52));
}

/** x · 2^k on each lane, k the whole number that t holds in its low mantissa bits (t = k + 1.5·2^52, as the
    rounding shift of exp() leaves it): k added to x's exponent field, exact while x and the result are
    normal. */
[[gnu::always_inline]] inline F64x4 timesPowerOfTwoHeldIn (F64x4 x, F64x4 t) noexcept
{
    return _mm256_castsi256_pd (
        _mm256_add_epi64 (_mm256_castpd_si256 (x.v), _mm256_slli_epi64 (_mm256_castpd_si256 (t.v), 52)));
}

/** e^x on each lane, for x ≤ 709: within a relative 5e-16 + |x| · 3.4e-17 of the exact value, exactly 1
    at 0, and 0 below −708 (where the result would be about the smallest normal double, or below it). NaN is
    not handled. Round to nearest by 1.5·2^52, reduce by n·ln 2 to |r| ≤ ln 2 / 2, expNearZero (r), then n
   into the exponent bits. */
[[gnu::always_inline]] inline F64x4 exp (F64x4 x) noexcept
{
    const F64x4 roundingShift = 6755399441055744.0; // 1.5 · 2^52
    const F64x4 t = fma (x, 1.4426950408889634, roundingShift);
    const F64x4 n = t - roundingShift;
    // With |n| ≤ 1022 the error of ln 2 in double (2.3e-17) moves r by at most n · 2.3e-17.
    const F64x4 r = fnma (n, 0.6931471805599453, x);

    const F64x4 p = expNearZero (r);

    // t holds n in its low mantissa bits; p lies in [0.7, 1.42].
    const F64x4 y = timesPowerOfTwoHeldIn (p, t);
    return _mm256_and_pd (y.v, (x >= -708.0).m);
}

/** ln x on each lane, for positive, finite, normal x: within 3 ulp of the exact value (absolute near
    x = 1, where 1 ulp is that of 0.5). Other inputs give values that are not logarithms. x = 2^e · m with m
   in [√2/2, √2), then ln m = 2 atanh f with f = (m − 1) / (m + 1), |f| ≤ 0.172, as its series to f^19. */
[[gnu::always_inline]] inline F64x4 log (F64x4 x) noexcept
{
    // Offset by the bits of √2/2 so that the exponent field of the difference is e; biased by 1024 so it
    // stays positive for every non-negative input.
    const __m256i bits = _mm256_castpd_si256 (x.v);
    const __m256i sqrtHalf = _mm256_set1_epi64x (0x3FE6A09E667F3BCD);
    const __m256i bias = _mm256_set1_epi64x (1024ll << 52);
    const __m256i offset = _mm256_add_epi64 (_mm256_sub_epi64 (bits, sqrtHalf), bias);
    const __m256i biasedExponent = _mm256_srli_epi64 (offset, 52); // e + 1024
    const __m256i exponentBits
        = _mm256_slli_epi64 (_mm256_sub_epi64 (biasedExponent, _mm256_set1_epi64x (1024)), 52);
    const F64x4 m = _mm256_castsi256_pd (_mm256_sub_epi64 (bits, exponentBits));
    // e as a double: the small integer e + 1024 in the mantissa of 2^52, less 2^52 + 1024.
    const __m256i twoTo52 = _mm256_castpd_si256 (_mm256_set1_pd (4503599627370496.0));
    const F64x4 e = F64x4 (_mm256_castsi256_pd (_mm256_or_si256 (biasedExponent, twoTo52)))
        - (4503599627370496.0 + 1024.0);

    const F64x4 one = 1.0;
    const F64x4 f = (m - one) / (m + one);
    const F64x4 s = f * f;
    const F64x4 s2 = s * s;
    const F64x4 s4 = s2 * s2;
    // ln m = 2f · (1 + s/3 + s²/5 + … + s^9/19), s = f²; the first term left out is below 3e-17 of the sum.
    const F64x4 q01 = fma (1.0 / 3, s, one);
    const F64x4 q23 = fma (1.0 / 7, s, 1.0 / 5);
    const F64x4 q45 = fma (1.0 / 11, s, 1.0 / 9);
    const F64x4 q67 = fma (1.0 / 15, s, 1.0 / 13);
    const F64x4 q89 = fma (1.0 / 19, s, 1.0 / 17);
    const F64x4 q03 = fma (q23, s2, q01);
    const F64x4 q47 = fma (q67, s2, q45);
    const F64x4 q07 = fma (q47, s4, q03);
    const F64x4 q = fma (q89 * s4, s4, q07);
    const F64x4 lnM = (f + f) * q;
    return fma (e, 0.6931471805599453, lnM);
}
#endif
} // namespace DSPToolkit::simd
