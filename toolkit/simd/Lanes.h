// SPDX-License-Identifier: GPL-3.0-or-later
// The lane types the kernels are written on: `double`, two doubles in an SSE2 register and four in an AVX2
// one. The only header in the toolkit with intrinsics (with Math.h beside it).
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

/** A kernel is a template on its lane type V and uses only what every lane type has:
    - construction from a double (every lane that value), `+ − * /`, unary `−`, and the compound forms;
    - `fma (a, b, c)` = a·b + c rounded once, `fms (a, b, c)` = a·b − c, `fnma (a, b, c)` = c − a·b (each
      fused on every type; the 2-lane type has them only where FMA is there to use);
    - `mulAdd (a, b, c)`: a·b + c the way the lane type's form computes it: two roundings on `double` and
      F64x2 (the plain form), one on F64x4 and FusedDouble (the AVX2 form);
    - `min (a, b)` = a < b ? a : b and `max (a, b)` = a > b ? a : b on each lane (the SSE rules, so a NaN
      `b` comes through and of two zeros `b` wins; std::min and std::max differ from these),
      `clamp (v, lo, hi)` with std::clamp's result on each lane, NaN and signed zeros included, `abs`;
    - compares `< <= > >= ==` giving a mask (`bool` for the scalar types), quiet and false for NaN, and `!=`
      true for NaN as in C++; masks combine with `& | ^` and `andNot (a, b)` = b and not a;
      `select (mask, ifSet, ifClear)`, `all (mask)`, `any (mask)`, `bits (mask)` (lane i in bit i);
    - `load<V> (p)`/`store (p, v)` of kLanes doubles (any alignment), `lane<i> (v)`.
    Everything here is exactly the IEEE operation it names, so a kernel's bits follow from the operations it
    writes; the build keeps the compiler from fusing anything else (-ffp-contract=off). */
namespace DSPToolkit::simd
{
// ---------------------------------------------------------------------------------------------------------
// double: the plain form's scalar type.

template <typename V> struct LaneTraits;
template <> struct LaneTraits<double>
{
    static constexpr int kLanes = 1;
    static constexpr bool kFused = false;
    using Mask = bool;
};

[[gnu::always_inline]] inline double fma (double a, double b, double c) noexcept
{
    return std::fma (a, b, c);
}
[[gnu::always_inline]] inline double fms (double a, double b, double c) noexcept
{
    return std::fma (a, b, -c);
}
[[gnu::always_inline]] inline double fnma (double a, double b, double c) noexcept
{
    return std::fma (-a, b, c);
}
[[gnu::always_inline]] inline double min (double a, double b) noexcept
{
    return a < b ? a : b;
}
[[gnu::always_inline]] inline double max (double a, double b) noexcept
{
    return a > b ? a : b;
}
[[gnu::always_inline]] inline double abs (double a) noexcept
{
    return std::fabs (a);
}
[[gnu::always_inline]] inline double select (bool mask, double ifSet, double ifClear) noexcept
{
    return mask ? ifSet : ifClear;
}
[[gnu::always_inline]] inline bool all (bool mask) noexcept
{
    return mask;
}
[[gnu::always_inline]] inline bool any (bool mask) noexcept
{
    return mask;
}
[[gnu::always_inline]] inline int bits (bool mask) noexcept
{
    return mask ? 1 : 0;
}
[[gnu::always_inline]] inline bool andNot (bool a, bool b) noexcept
{
    return b && !a;
}
[[gnu::always_inline]] inline void store (double* p, double v) noexcept
{
    *p = v;
}

// ---------------------------------------------------------------------------------------------------------
// FusedDouble: the scalar type of the AVX2 form, for the frames past a multiple of four: a double whose
// mulAdd rounds once, as the four-lane type's does.

struct FusedDouble
{
    double v;
    FusedDouble() noexcept = default;
    [[gnu::always_inline]] constexpr FusedDouble (double value) noexcept
        : v (value)
    {
    }

    friend FusedDouble operator+ (FusedDouble a, FusedDouble b) noexcept { return a.v + b.v; }
    friend FusedDouble operator- (FusedDouble a, FusedDouble b) noexcept { return a.v - b.v; }
    friend FusedDouble operator* (FusedDouble a, FusedDouble b) noexcept { return a.v * b.v; }
    friend FusedDouble operator/ (FusedDouble a, FusedDouble b) noexcept { return a.v / b.v; }
    friend FusedDouble operator- (FusedDouble a) noexcept { return -a.v; }
    FusedDouble& operator+= (FusedDouble b) noexcept { return *this = *this + b; }
    FusedDouble& operator-= (FusedDouble b) noexcept { return *this = *this - b; }
    FusedDouble& operator*= (FusedDouble b) noexcept { return *this = *this * b; }
    friend bool operator<(FusedDouble a, FusedDouble b) noexcept { return a.v < b.v; }
    friend bool operator<= (FusedDouble a, FusedDouble b) noexcept { return a.v <= b.v; }
    friend bool operator> (FusedDouble a, FusedDouble b) noexcept { return a.v > b.v; }
    friend bool operator>= (FusedDouble a, FusedDouble b) noexcept { return a.v >= b.v; }
    friend bool operator== (FusedDouble a, FusedDouble b) noexcept { return a.v == b.v; }
    friend bool operator!= (FusedDouble a, FusedDouble b) noexcept { return a.v != b.v; }
};

[[gnu::always_inline]] inline FusedDouble fma (FusedDouble a, FusedDouble b, FusedDouble c) noexcept
{
    return std::fma (a.v, b.v, c.v);
}
[[gnu::always_inline]] inline FusedDouble fms (FusedDouble a, FusedDouble b, FusedDouble c) noexcept
{
    return std::fma (a.v, b.v, -c.v);
}
[[gnu::always_inline]] inline FusedDouble fnma (FusedDouble a, FusedDouble b, FusedDouble c) noexcept
{
    return std::fma (-a.v, b.v, c.v);
}
[[gnu::always_inline]] inline FusedDouble min (FusedDouble a, FusedDouble b) noexcept
{
    return a.v < b.v ? a : b;
}
[[gnu::always_inline]] inline FusedDouble max (FusedDouble a, FusedDouble b) noexcept
{
    return a.v > b.v ? a : b;
}
[[gnu::always_inline]] inline FusedDouble abs (FusedDouble a) noexcept
{
    return std::fabs (a.v);
}
[[gnu::always_inline]] inline FusedDouble select (bool mask, FusedDouble ifSet, FusedDouble ifClear) noexcept
{
    return mask ? ifSet : ifClear;
}
[[gnu::always_inline]] inline void store (double* p, FusedDouble v) noexcept
{
    *p = v.v;
}
template <> struct LaneTraits<FusedDouble>
{
    static constexpr int kLanes = 1;
    static constexpr bool kFused = true;
    using Mask = bool;
};

// ---------------------------------------------------------------------------------------------------------
// F64x2: two doubles in an SSE2 register (every x86-64 processor).

#if defined(__SSE2__)
struct F64x2
{
    __m128d v;
    F64x2() noexcept = default;
    [[gnu::always_inline]] F64x2 (__m128d value) noexcept
        : v (value)
    {
    }
    [[gnu::always_inline]] F64x2 (double value) noexcept
        : v (_mm_set1_pd (value))
    {
    }
    /// Lane 0 `low`, lane 1 `high`.
    [[gnu::always_inline]] static F64x2 of (double low, double high) noexcept
    {
        return _mm_set_pd (high, low);
    }

    struct Mask
    {
        __m128d m;
    };
};
template <> struct LaneTraits<F64x2>
{
    static constexpr int kLanes = 2;
    static constexpr bool kFused = false;
    using Mask = F64x2::Mask;
};

[[gnu::always_inline]] inline F64x2 operator+ (F64x2 a, F64x2 b) noexcept
{
    return _mm_add_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x2 operator- (F64x2 a, F64x2 b) noexcept
{
    return _mm_sub_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x2 operator* (F64x2 a, F64x2 b) noexcept
{
    return _mm_mul_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x2 operator/ (F64x2 a, F64x2 b) noexcept
{
    return _mm_div_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x2 operator- (F64x2 a) noexcept
{
    return _mm_xor_pd (a.v, _mm_set1_pd (-0.0));
}
[[gnu::always_inline]] inline F64x2& operator+= (F64x2& a, F64x2 b) noexcept
{
    return a = a + b;
}
[[gnu::always_inline]] inline F64x2& operator-= (F64x2& a, F64x2 b) noexcept
{
    return a = a - b;
}
[[gnu::always_inline]] inline F64x2& operator*= (F64x2& a, F64x2 b) noexcept
{
    return a = a * b;
}
[[gnu::always_inline]] inline F64x2::Mask operator<(F64x2 a, F64x2 b) noexcept
{
    return { _mm_cmplt_pd (a.v, b.v) };
}
[[gnu::always_inline]] inline F64x2::Mask operator<= (F64x2 a, F64x2 b) noexcept
{
    return { _mm_cmple_pd (a.v, b.v) };
}
[[gnu::always_inline]] inline F64x2::Mask operator> (F64x2 a, F64x2 b) noexcept
{
    return { _mm_cmpgt_pd (a.v, b.v) };
}
[[gnu::always_inline]] inline F64x2::Mask operator>= (F64x2 a, F64x2 b) noexcept
{
    return { _mm_cmpge_pd (a.v, b.v) };
}
[[gnu::always_inline]] inline F64x2::Mask operator== (F64x2 a, F64x2 b) noexcept
{
    return { _mm_cmpeq_pd (a.v, b.v) };
}
[[gnu::always_inline]] inline F64x2::Mask operator!= (F64x2 a, F64x2 b) noexcept
{
    return { _mm_cmpneq_pd (a.v, b.v) };
}
[[gnu::always_inline]] inline F64x2::Mask operator& (F64x2::Mask a, F64x2::Mask b) noexcept
{
    return { _mm_and_pd (a.m, b.m) };
}
[[gnu::always_inline]] inline F64x2::Mask operator| (F64x2::Mask a, F64x2::Mask b) noexcept
{
    return { _mm_or_pd (a.m, b.m) };
}
[[gnu::always_inline]] inline F64x2::Mask operator^ (F64x2::Mask a, F64x2::Mask b) noexcept
{
    return { _mm_xor_pd (a.m, b.m) };
}
[[gnu::always_inline]] inline F64x2::Mask andNot (F64x2::Mask a, F64x2::Mask b) noexcept
{
    return { _mm_andnot_pd (a.m, b.m) };
}
[[gnu::always_inline]] inline int bits (F64x2::Mask a) noexcept
{
    return _mm_movemask_pd (a.m);
}
[[gnu::always_inline]] inline bool all (F64x2::Mask a) noexcept
{
    return _mm_movemask_pd (a.m) == 3;
}
[[gnu::always_inline]] inline bool any (F64x2::Mask a) noexcept
{
    return _mm_movemask_pd (a.m) != 0;
}

// Fused only where the code is built for FMA (the AVX2 form).
#if defined(__FMA__)
[[gnu::always_inline]] inline F64x2 fma (F64x2 a, F64x2 b, F64x2 c) noexcept
{
    return _mm_fmadd_pd (a.v, b.v, c.v);
}
[[gnu::always_inline]] inline F64x2 fms (F64x2 a, F64x2 b, F64x2 c) noexcept
{
    return _mm_fmsub_pd (a.v, b.v, c.v);
}
[[gnu::always_inline]] inline F64x2 fnma (F64x2 a, F64x2 b, F64x2 c) noexcept
{
    return _mm_fnmadd_pd (a.v, b.v, c.v);
}
#endif
[[gnu::always_inline]] inline F64x2 min (F64x2 a, F64x2 b) noexcept
{
    return _mm_min_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x2 max (F64x2 a, F64x2 b) noexcept
{
    return _mm_max_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x2 abs (F64x2 a) noexcept
{
    return _mm_andnot_pd (_mm_set1_pd (-0.0), a.v);
}
[[gnu::always_inline]] inline F64x2 select (F64x2::Mask mask, F64x2 ifSet, F64x2 ifClear) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask.m, ifSet.v), _mm_andnot_pd (mask.m, ifClear.v));
}
[[gnu::always_inline]] inline void store (double* p, F64x2 v) noexcept
{
    _mm_storeu_pd (p, v.v);
}
/// (lane 0 of a, lane 0 of b) and (lane 1 of a, lane 1 of b): two channels' pairs of frames to each
/// channel's two frames, and back.
[[gnu::always_inline]] inline F64x2 interleaveLow (F64x2 a, F64x2 b) noexcept
{
    return _mm_unpacklo_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x2 interleaveHigh (F64x2 a, F64x2 b) noexcept
{
    return _mm_unpackhi_pd (a.v, b.v);
}
#endif

// ---------------------------------------------------------------------------------------------------------
// F64x4: four doubles in an AVX2 register, only in code built for AVX2 and FMA (Cpu.h tells
// whether the processor runs it).

/// Declared everywhere, so that plain code can name the AVX2 form (a template argument) it calls into.
struct F64x4;

#if defined(__AVX2__) && defined(__FMA__)
struct F64x4
{
    __m256d v;
    F64x4() noexcept = default;
    [[gnu::always_inline]] F64x4 (__m256d value) noexcept
        : v (value)
    {
    }
    [[gnu::always_inline]] F64x4 (double value) noexcept
        : v (_mm256_set1_pd (value))
    {
    }
    /// Lanes 0 … 3 in order.
    [[gnu::always_inline]] static F64x4 of (double l0, double l1, double l2, double l3) noexcept
    {
        return _mm256_set_pd (l3, l2, l1, l0);
    }
    /// Lanes 0, 1 from `low`, 2, 3 from `high`.
    [[gnu::always_inline]] static F64x4 of (F64x2 low, F64x2 high) noexcept
    {
        return _mm256_set_m128d (high.v, low.v);
    }
    [[gnu::always_inline]] F64x2 low() const noexcept { return _mm256_castpd256_pd128 (v); }
    [[gnu::always_inline]] F64x2 high() const noexcept { return _mm256_extractf128_pd (v, 1); }

    struct Mask
    {
        __m256d m;
    };
};
template <> struct LaneTraits<F64x4>
{
    static constexpr int kLanes = 4;
    static constexpr bool kFused = true;
    using Mask = F64x4::Mask;
};

[[gnu::always_inline]] inline F64x4 operator+ (F64x4 a, F64x4 b) noexcept
{
    return _mm256_add_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x4 operator- (F64x4 a, F64x4 b) noexcept
{
    return _mm256_sub_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x4 operator* (F64x4 a, F64x4 b) noexcept
{
    return _mm256_mul_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x4 operator/ (F64x4 a, F64x4 b) noexcept
{
    return _mm256_div_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x4 operator- (F64x4 a) noexcept
{
    return _mm256_xor_pd (a.v, _mm256_set1_pd (-0.0));
}
[[gnu::always_inline]] inline F64x4& operator+= (F64x4& a, F64x4 b) noexcept
{
    return a = a + b;
}
[[gnu::always_inline]] inline F64x4& operator-= (F64x4& a, F64x4 b) noexcept
{
    return a = a - b;
}
[[gnu::always_inline]] inline F64x4& operator*= (F64x4& a, F64x4 b) noexcept
{
    return a = a * b;
}
[[gnu::always_inline]] inline F64x4::Mask operator<(F64x4 a, F64x4 b) noexcept
{
    return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) };
}
[[gnu::always_inline]] inline F64x4::Mask operator<= (F64x4 a, F64x4 b) noexcept
{
    return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OQ) };
}
[[gnu::always_inline]] inline F64x4::Mask operator> (F64x4 a, F64x4 b) noexcept
{
    return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OQ) };
}
[[gnu::always_inline]] inline F64x4::Mask operator>= (F64x4 a, F64x4 b) noexcept
{
    return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OQ) };
}
[[gnu::always_inline]] inline F64x4::Mask operator== (F64x4 a, F64x4 b) noexcept
{
    return { _mm256_cmp_pd (a.v, b.v, _CMP_EQ_OQ) };
}
[[gnu::always_inline]] inline F64x4::Mask operator!= (F64x4 a, F64x4 b) noexcept
{
    return { _mm256_cmp_pd (a.v, b.v, _CMP_NEQ_UQ) };
}
[[gnu::always_inline]] inline F64x4::Mask operator& (F64x4::Mask a, F64x4::Mask b) noexcept
{
    return { _mm256_and_pd (a.m, b.m) };
}
[[gnu::always_inline]] inline F64x4::Mask operator| (F64x4::Mask a, F64x4::Mask b) noexcept
{
    return { _mm256_or_pd (a.m, b.m) };
}
[[gnu::always_inline]] inline F64x4::Mask operator^ (F64x4::Mask a, F64x4::Mask b) noexcept
{
    return { _mm256_xor_pd (a.m, b.m) };
}
[[gnu::always_inline]] inline F64x4::Mask andNot (F64x4::Mask a, F64x4::Mask b) noexcept
{
    return { _mm256_andnot_pd (a.m, b.m) };
}
[[gnu::always_inline]] inline int bits (F64x4::Mask a) noexcept
{
    return _mm256_movemask_pd (a.m);
}
[[gnu::always_inline]] inline bool all (F64x4::Mask a) noexcept
{
    return _mm256_movemask_pd (a.m) == 0xf;
}
[[gnu::always_inline]] inline bool any (F64x4::Mask a) noexcept
{
    return _mm256_movemask_pd (a.m) != 0;
}

[[gnu::always_inline]] inline F64x4 fma (F64x4 a, F64x4 b, F64x4 c) noexcept
{
    return _mm256_fmadd_pd (a.v, b.v, c.v);
}
[[gnu::always_inline]] inline F64x4 fms (F64x4 a, F64x4 b, F64x4 c) noexcept
{
    return _mm256_fmsub_pd (a.v, b.v, c.v);
}
[[gnu::always_inline]] inline F64x4 fnma (F64x4 a, F64x4 b, F64x4 c) noexcept
{
    return _mm256_fnmadd_pd (a.v, b.v, c.v);
}
[[gnu::always_inline]] inline F64x4 min (F64x4 a, F64x4 b) noexcept
{
    return _mm256_min_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x4 max (F64x4 a, F64x4 b) noexcept
{
    return _mm256_max_pd (a.v, b.v);
}
[[gnu::always_inline]] inline F64x4 abs (F64x4 a) noexcept
{
    return _mm256_andnot_pd (_mm256_set1_pd (-0.0), a.v);
}
[[gnu::always_inline]] inline F64x4 select (F64x4::Mask mask, F64x4 ifSet, F64x4 ifClear) noexcept
{
    return _mm256_blendv_pd (ifClear.v, ifSet.v, mask.m);
}
[[gnu::always_inline]] inline void store (double* p, F64x4 v) noexcept
{
    _mm256_storeu_pd (p, v.v);
}
/// Lane i of the result is lane (order >> 2i) & 3 of v.
template <int order> inline F64x4 permute (F64x4 v) noexcept
{
    return _mm256_permute4x64_pd (v.v, order);
}
/// Lane i from b where bit i of `lanes` is set, else from a.
template <int lanes> inline F64x4 blend (F64x4 a, F64x4 b) noexcept
{
    return _mm256_blend_pd (a.v, b.v, lanes);
}
/// v with +0 on the lanes of `mask` (one operation, where select (mask, 0.0, v) takes two).
[[gnu::always_inline]] inline F64x4 clearWhere (F64x4::Mask mask, F64x4 v) noexcept
{
    return _mm256_andnot_pd (mask.m, v.v);
}
/// Each lane rounded to the nearest whole number, ties to even (no exception raised).
[[gnu::always_inline]] inline F64x4 roundToNearest (F64x4 v) noexcept
{
    return _mm256_round_pd (v.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
#endif

// ---------------------------------------------------------------------------------------------------------
// What every lane type has through the ones above.

template <typename V> inline constexpr int kLanes = LaneTraits<V>::kLanes;
template <typename V> using MaskOf = typename LaneTraits<V>::Mask;

/// a·b + c as the lane type's form computes it: fused in the AVX2 form, two roundings in the plain one.
template <typename V> [[gnu::always_inline]] inline V mulAdd (V a, V b, V c) noexcept
{
    if constexpr (LaneTraits<V>::kFused)
        return fma (a, b, c);
    else
        return a * b + c;
}

/// std::clamp (v, lo, hi) on each lane: v < lo ? lo : hi < v ? hi : v, so a NaN v comes through.
template <typename V> [[gnu::always_inline]] inline V clamp (V v, V lo, V hi) noexcept
{
    return min (hi, max (lo, v));
}

/// kLanes<V> doubles from p, any alignment.
template <typename V> [[gnu::always_inline]] inline V load (const double* p) noexcept
{
    if constexpr (std::is_same_v<V, double>)
        return *p;
    else if constexpr (std::is_same_v<V, FusedDouble>)
        return FusedDouble (*p);
#if defined(__SSE2__)
    else if constexpr (std::is_same_v<V, F64x2>)
        return F64x2 (_mm_loadu_pd (p));
#endif
#if defined(__AVX2__) && defined(__FMA__)
    else if constexpr (std::is_same_v<V, F64x4>)
        return F64x4 (_mm256_loadu_pd (p));
#endif
}

/// The scalar type of V's form, for the frames past a multiple of kLanes<V>: FusedDouble in the AVX2 form
/// (F64x4 and FusedDouble), double in the plain one (double and F64x2).
template <typename V> using ScalarOf = std::conditional_t<LaneTraits<V>::kFused, FusedDouble, double>;

/** body (i, V {}) for i = 0, kLanes<V>, … while kLanes<V> items from i lie below n, then body (i, ScalarOf<V>
   {}) for each i left: a loop over n items in the form of V, the lane type passed as a value for the body (a
   generic lambda) to take its type from. */
template <typename V, typename Body> [[gnu::always_inline]] inline void forEachLanes (int n, Body&& body)
{
    int i = 0;
    if constexpr (kLanes < V >> 1)
        for (; i + kLanes<V> <= n; i += kLanes<V>)
            body (i, V {});
    for (; i < n; ++i)
        body (i, ScalarOf<V> {});
}

/// Lane i of v.
template <int i, typename V> [[gnu::always_inline]] inline double lane (V v) noexcept
{
    static_assert (i >= 0 && i < kLanes<V>);
    if constexpr (std::is_same_v<V, double>)
        return v;
    else if constexpr (std::is_same_v<V, FusedDouble>)
        return v.v;
    else
    {
        alignas (32) double lanes[kLanes<V>];
        store (lanes, v);
        return lanes[i];
    }
}
} // namespace DSPToolkit::simd
