// SPDX-License-Identifier: GPL-3.0-or-later
// "JFET" drive: a static piecewise curve, quadratic below zero and x / (1 + x) above.
#pragma once

#include "toolkit/IWaveShaper.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace DSPToolkit
{
/** Stateless curve: −0.25 below −0.5, x² + x on [−0.5, 0] (continuous at both ends), x / (1 + x) above 0. */
template <typename T>
class JFETShaper final : public IWaveShaper<T>
{
public:
    T processSample (T x) noexcept override { return curve (x); }

    static T curve (T x) noexcept
    {
        if (x < T (-0.5))
            return T (-0.25);
        if (x <= T (0))
            return x * x + x;
        return x / (T (1) + x);
    }

#if defined(__x86_64__)
    /// curve() on four doubles, the same operations (for loops built for AVX2): both pieces, then chosen.
    [[gnu::target ("avx2,fma"), gnu::always_inline]] static inline __m256d curveAvx2 (const __m256d x) noexcept
    {
        const __m256d quadratic = _mm256_add_pd (_mm256_mul_pd (x, x), x);
        const __m256d above = _mm256_div_pd (x, _mm256_add_pd (_mm256_set1_pd (1.0), x));
        const __m256d low = _mm256_cmp_pd (x, _mm256_set1_pd (-0.5), _CMP_LT_OQ);
        const __m256d middle = _mm256_cmp_pd (x, _mm256_setzero_pd(), _CMP_LE_OQ);
        return _mm256_blendv_pd (_mm256_blendv_pd (above, quadratic, middle), _mm256_set1_pd (-0.25), low);
    }
#endif
};
} // namespace DSPToolkit
