// SPDX-License-Identifier: GPL-3.0-or-later
// Exponential and natural logarithm of four doubles at once, for loops built for AVX2 and FMA.
#pragma once

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSPToolkit::avx2
{
#if defined(__x86_64__)
/** True when this processor and its system run AVX2 and FMA code. Everything in this namespace (and every
    function marked target ("avx2,fma")) may run only then: callers choose between such a loop and its plain
    form once, when they are set up, never per sample. */
inline bool available() noexcept
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d splat (double v) noexcept
{
    return _mm256_set1_pd (v);
}

/** e^r on each lane for |r| ≤ 0.75, within a relative 1.5e-15 of the exact value: the Taylor series to r^15
    in Estrin form (four multiply-adds deep). This is exp() without its range reduction, for callers
    that split their argument into n·ln 2 + r themselves, away from the path their result waits on. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d expNearZero (__m256d r) noexcept
{
    const __m256d r2 = _mm256_mul_pd (r, r);
    const __m256d r4 = _mm256_mul_pd (r2, r2);
    const __m256d r8 = _mm256_mul_pd (r4, r4);
    // 1/k! for k = 0 … 15; at |r| = 0.75 the terms left out are below 1.1e-15 of the sum.
    const __m256d p01 = _mm256_fmadd_pd (splat (1.0), r, splat (1.0));
    const __m256d p23 = _mm256_fmadd_pd (splat (1.0 / 6), r, splat (1.0 / 2));
    const __m256d p45 = _mm256_fmadd_pd (splat (1.0 / 120), r, splat (1.0 / 24));
    const __m256d p67 = _mm256_fmadd_pd (splat (1.0 / 5040), r, splat (1.0 / 720));
    const __m256d p89 = _mm256_fmadd_pd (splat (1.0 / 362880), r, splat (1.0 / 40320));
    const __m256d p1011 = _mm256_fmadd_pd (splat (1.0 / 39916800), r, splat (1.0 / 3628800));
    const __m256d p1213 = _mm256_fmadd_pd (splat (1.0 / 6227020800), r, splat (1.0 / 479001600));
    const __m256d p1415 = _mm256_fmadd_pd (splat (1.0 / 1307674368000), r, splat (1.0 / 87178291200));
    const __m256d p03 = _mm256_fmadd_pd (p23, r2, p01);
    const __m256d p47 = _mm256_fmadd_pd (p67, r2, p45);
    const __m256d p811 = _mm256_fmadd_pd (p1011, r2, p89);
    const __m256d p1215 = _mm256_fmadd_pd (p1415, r2, p1213);
    const __m256d p07 = _mm256_fmadd_pd (p47, r4, p03);
    const __m256d p815 = _mm256_fmadd_pd (p1215, r4, p811);
    return _mm256_fmadd_pd (p815, r8, p07);
}

/** e^x on each lane, for x ≤ 709: within a relative 5e-16 + |x| · 3.4e-17 of the exact value, exactly 1
    at 0, and 0 below −708 (where the result would be about the smallest normal double, or below it). NaN is
    not handled. Round to nearest by 1.5·2^52, reduce by n·ln 2 to |r| ≤ ln 2 / 2, expNearZero (r), then n into
    the exponent bits. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d exp (__m256d x) noexcept
{
    const __m256d roundingShift = _mm256_set1_pd (6755399441055744.0); // 1.5 · 2^52
    const __m256d t = _mm256_fmadd_pd (x, _mm256_set1_pd (1.4426950408889634), roundingShift);
    const __m256d n = _mm256_sub_pd (t, roundingShift);
    // With |n| ≤ 1022 the error of ln 2 in double (2.3e-17) moves r by at most n · 2.3e-17.
    const __m256d r = _mm256_fnmadd_pd (n, _mm256_set1_pd (0.6931471805599453), x);

    const __m256d p = expNearZero (r);

    // t holds n in its low mantissa bits, so t << 52 is n in the exponent field; p lies in [0.7, 1.42].
    const __m256i scale = _mm256_slli_epi64 (_mm256_castpd_si256 (t), 52);
    const __m256d y = _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (p), scale));
    return _mm256_and_pd (y, _mm256_cmp_pd (x, _mm256_set1_pd (-708.0), _CMP_GE_OQ));
}

/// 2^n on each lane for whole numbers n in −1022 … 1023 (given as doubles), exactly.
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d powerOfTwo (__m256d n) noexcept
{
    // n + 1.5·2^52 holds n in its low mantissa bits; n + 1023 shifted into the exponent field is 2^n.
    const __m256i shifted = _mm256_castpd_si256 (_mm256_add_pd (n, splat (6755399441055744.0)));
    return _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (shifted, _mm256_set1_epi64x (1023)), 52));
}

/** ln x on each lane, for positive, finite, normal x: within 3 ulp of the exact value (absolute near
    x = 1, where 1 ulp is that of 0.5). Other inputs give values that are not logarithms. x = 2^e · m with m in [√2/2, √2), then
    ln m = 2 atanh f with f = (m − 1) / (m + 1), |f| ≤ 0.172, as its series to f^19. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d log (__m256d x) noexcept
{
    // Offset by the bits of √2/2 so that the exponent field of the difference is e; biased by 1024 so it
    // stays positive for every non-negative input.
    const __m256i bits = _mm256_castpd_si256 (x);
    const __m256i sqrtHalf = _mm256_set1_epi64x (0x3FE6A09E667F3BCD);
    const __m256i bias = _mm256_set1_epi64x (1024ll << 52);
    const __m256i offset = _mm256_add_epi64 (_mm256_sub_epi64 (bits, sqrtHalf), bias);
    const __m256i biasedExponent = _mm256_srli_epi64 (offset, 52); // e + 1024
    const __m256i exponentBits = _mm256_slli_epi64 (_mm256_sub_epi64 (biasedExponent, _mm256_set1_epi64x (1024)), 52);
    const __m256d m = _mm256_castsi256_pd (_mm256_sub_epi64 (bits, exponentBits));
    // e as a double: the small integer e + 1024 in the mantissa of 2^52, less 2^52 + 1024.
    const __m256d twoTo52 = _mm256_set1_pd (4503599627370496.0);
    const __m256d e = _mm256_sub_pd (
        _mm256_castsi256_pd (_mm256_or_si256 (biasedExponent, _mm256_castpd_si256 (twoTo52))),
        _mm256_set1_pd (4503599627370496.0 + 1024.0));

    const __m256d one = _mm256_set1_pd (1.0);
    const __m256d f = _mm256_div_pd (_mm256_sub_pd (m, one), _mm256_add_pd (m, one));
    const __m256d s = _mm256_mul_pd (f, f);
    const __m256d s2 = _mm256_mul_pd (s, s);
    const __m256d s4 = _mm256_mul_pd (s2, s2);
    // ln m = 2f · (1 + s/3 + s²/5 + … + s^9/19), s = f²; the first term left out is below 3e-17 of the sum.
    const __m256d q01 = _mm256_fmadd_pd (splat (1.0 / 3), s, one);
    const __m256d q23 = _mm256_fmadd_pd (splat (1.0 / 7), s, splat (1.0 / 5));
    const __m256d q45 = _mm256_fmadd_pd (splat (1.0 / 11), s, splat (1.0 / 9));
    const __m256d q67 = _mm256_fmadd_pd (splat (1.0 / 15), s, splat (1.0 / 13));
    const __m256d q89 = _mm256_fmadd_pd (splat (1.0 / 19), s, splat (1.0 / 17));
    const __m256d q03 = _mm256_fmadd_pd (q23, s2, q01);
    const __m256d q47 = _mm256_fmadd_pd (q67, s2, q45);
    const __m256d q07 = _mm256_fmadd_pd (q47, s4, q03);
    const __m256d q = _mm256_fmadd_pd (_mm256_mul_pd (q89, s4), s4, q07);
    const __m256d lnM = _mm256_mul_pd (_mm256_add_pd (f, f), q);
    return _mm256_fmadd_pd (e, _mm256_set1_pd (0.6931471805599453), lnM);
}
#else
inline bool available() noexcept
{
    return false;
}
#endif
} // namespace DSPToolkit::avx2
