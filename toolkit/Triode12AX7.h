// SPDX-License-Identifier: GPL-3.0-or-later
// "TUBE" drive: a static, asymmetric degree-7 polynomial curve.
#pragma once

#include "toolkit/IWaveShaper.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSPToolkit
{
/** Stateless triode-like curve on [−1, 1]: −1 → −0.6185919949, 0 → −0.0006074756, +1 → 0.9995682369.
    Inputs beyond ±1 give the value at ±1. */
template <typename T>
class Triode12AX7 final : public IWaveShaper<T>
{
public:
    T processSample (T x) noexcept override { return curve (x); }

    static T curve (T x) noexcept
    {
        x = std::clamp (x, T (-1), T (1));
        T p = T (-0.1766179305);
        p = p * x + T (0.0263902105);
        p = p * x + T (0.318702621);
        p = p * x - T (0.0428941688);
        p = p * x + T (0.0439067048);
        p = p * x - T (0.1745916383);
        p = p * x - T (0.9950715112);
        p = p * x + T (0.0006074756);
        return -p;
    }

#if defined(__x86_64__)
    /// curve() on four doubles, the same operations in the same order (for loops built for AVX2).
    [[gnu::target ("avx2,fma"), gnu::always_inline]] static inline __m256d curveAvx2 (__m256d x) noexcept
    {
        // max (a, b) is a > b ? a : b and min (a, b) a < b ? a : b: std::clamp, NaN included.
        x = _mm256_min_pd (_mm256_set1_pd (1.0), _mm256_max_pd (_mm256_set1_pd (-1.0), x));
        __m256d p = _mm256_set1_pd (-0.1766179305);
        p = _mm256_add_pd (_mm256_mul_pd (p, x), _mm256_set1_pd (0.0263902105));
        p = _mm256_add_pd (_mm256_mul_pd (p, x), _mm256_set1_pd (0.318702621));
        p = _mm256_sub_pd (_mm256_mul_pd (p, x), _mm256_set1_pd (0.0428941688));
        p = _mm256_add_pd (_mm256_mul_pd (p, x), _mm256_set1_pd (0.0439067048));
        p = _mm256_sub_pd (_mm256_mul_pd (p, x), _mm256_set1_pd (0.1745916383));
        p = _mm256_sub_pd (_mm256_mul_pd (p, x), _mm256_set1_pd (0.9950715112));
        p = _mm256_add_pd (_mm256_mul_pd (p, x), _mm256_set1_pd (0.0006074756));
        return _mm256_xor_pd (p, _mm256_set1_pd (-0.0)); // −p
    }
#endif
};
} // namespace DSPToolkit
