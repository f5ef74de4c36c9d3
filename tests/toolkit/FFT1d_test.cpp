// SPDX-License-Identifier: GPL-3.0-or-later
// Forward FFT wrapper against a direct DFT: sizes, scaling, in-place and unaligned use, threads.
#include "CaseName.h"
#include "toolkit/FFT1d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

// Checks FFT1d<float> against a direct DFT that the test computes in double precision. The cases
// are an impulse giving a flat spectrum, the sign of the exponent, a range of sizes and scales
// (out of place, in place and one element off alignment), bit-identical repeats, a zero-length
// call and many threads at once. The explicit instantiation makes the whole float form compile
// here. makeNoise gives seeded complex input, directDft the reference, and relativeError divides
// the largest error by the largest reference magnitude, so one 1e-5 bound fits every scale.
template void DSPToolkit::FFT1d<float> (const std::complex<float>*, std::complex<float>*, std::size_t, float);

using DSPToolkit::FFT1d;

namespace
{
using Spectrum = std::vector<std::complex<float>>;

// Real and imaginary parts are each uniform in [-1, 1), and a fixed seed makes every run draw the
// same data within one standard library, so failures reproduce.
Spectrum makeNoise (std::size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    Spectrum x (n);
    for (auto& v : x)
        v = { dist (rng), dist (rng) };
    return x;
}

/// out[k] = scale * sum_j x[j] e^(-2 pi i jk / n), in double precision.
std::vector<std::complex<double>> directDft (const Spectrum& x, double scale)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> twiddle (n), out (n);
    // Twiddles are computed once for m in [0, n). Because e^(-2 pi i jk/n) repeats every n in jk,
    // the inner loop indexes by (j*k) % n; for example n = 4, j = 3, k = 2 uses twiddle[2].
    for (std::size_t m = 0; m < n; ++m)
        twiddle[m] = std::polar (1.0, -2.0 * std::numbers::pi * double (m) / double (n));
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum {};
        for (std::size_t j = 0; j < n; ++j)
            sum += std::complex<double> (x[j]) * twiddle[(j * k) % n];
        out[k] = scale * sum;
    }
    return out;
}

/// Largest error relative to the largest reference magnitude.
double relativeError (const std::complex<float>* got, const std::vector<std::complex<double>>& expected)
{
    // The magnitude starts at a tiny positive value so an all-zero reference never divides by
    // zero.
    double maxError = 0.0, maxMagnitude = 1e-30;
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        maxError = std::max (maxError, std::abs (std::complex<double> (got[k]) - expected[k]));
        maxMagnitude = std::max (maxMagnitude, std::abs (expected[k]));
    }
    return maxError / maxMagnitude;
}
} // namespace

TEST (FFT1d, FourPointImpulseScaledByAQuarterIsFlat)
{
    const Spectrum in { { 1, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } };
    // The output is prefilled with 9+9i so any bin the call leaves unwritten fails. An impulse
    // transforms to 1 in every bin, which the 0.25 scale turns into 0.25.
    Spectrum out (4, { 9, 9 });
    FFT1d (in.data(), out.data(), 4, 0.25f);
    for (const auto& v : out)
    {
        EXPECT_FLOAT_EQ (v.real(), 0.25f);
        EXPECT_FLOAT_EQ (v.imag(), 0.0f);
    }
}

TEST (FFT1d, ToneLandsInItsBinWithTheForwardSign)
{
    const std::size_t n = 16;
    Spectrum in (n);
    for (std::size_t j = 0; j < n; ++j)
        in[j] = std::polar (1.0f, float (2.0 * std::numbers::pi * 3.0 * double (j) / double (n)));
    Spectrum out (n);
    FFT1d (in.data(), out.data(), n, 1.0f / float (n));
    for (std::size_t k = 0; k < n; ++k)
        EXPECT_NEAR (std::abs (out[k]), k == 3 ? 1.0f : 0.0f, 1e-6f) << "bin " << k;
}

struct FftCase
{
    std::size_t n;
    float scale;
};

void PrintTo (const FftCase& c, std::ostream* os)
{
    *os << c.n << " points";
}

class FFT1dAgainstDirectDft : public ::testing::TestWithParam<FftCase>
{
};

TEST_P (FFT1dAgainstDirectDft, OutOfPlaceMatchesAndLeavesTheInputAlone)
{
    const auto [n, scale] = GetParam();
    // Seeds n, n + 1 and n + 2 in the three tests give each test different input for the same
    // size.
    const Spectrum in = makeNoise (n, unsigned (n));
    const Spectrum inCopy = in;
    Spectrum out (n);
    FFT1d (in.data(), out.data(), n, scale);
    EXPECT_LT (relativeError (out.data(), directDft (in, scale)), 1e-5);
    // The out-of-place call must not write to its source.
    EXPECT_EQ (in, inCopy);
}

TEST_P (FFT1dAgainstDirectDft, InPlaceMatches)
{
    const auto [n, scale] = GetParam();
    const Spectrum in = makeNoise (n, unsigned (n) + 1);
    Spectrum data = in;
    FFT1d (data.data(), data.data(), n, scale);
    EXPECT_LT (relativeError (data.data(), directDft (in, scale)), 1e-5);
}

TEST_P (FFT1dAgainstDirectDft, UnalignedArraysMatch)
{
    // One complex float past an aligned start is 8-byte aligned only, which SIMD plans cannot assume.
    const auto [n, scale] = GetParam();
    const Spectrum in = makeNoise (n, unsigned (n) + 2);
    // Each buffer gets one spare element so the arrays used start at index 1.
    Spectrum src (n + 1), dst (n + 1);
    std::copy (in.begin(), in.end(), src.begin() + 1);
    FFT1d (src.data() + 1, dst.data() + 1, n, scale);
    EXPECT_LT (relativeError (dst.data() + 1, directDft (in, scale)), 1e-5);

    FFT1d (src.data() + 1, src.data() + 1, n, scale); // in place, unaligned
    EXPECT_LT (relativeError (src.data() + 1, directDft (in, scale)), 1e-5);
}

// Sizes cover the trivial 1, a prime 7, mixed factors 12 and 100, and powers of two. Scales
// include 2 and 1, so scaling is tested as more than a divide by n.
INSTANTIATE_TEST_SUITE_P (Sizes, FFT1dAgainstDirectDft,
    ::testing::Values (FftCase { 1, 1.0f }, FftCase { 2, 0.5f }, FftCase { 7, 1.0f }, FftCase { 12, 2.0f },
        FftCase { 100, 0.01f }, FftCase { 1024, 1.0f / 1024 }, FftCase { 4096, 1.0f / 4096 }),
    morl3test::CaseName {});

TEST (FFT1d, RepeatedCallsOfOneSizeGiveIdenticalResults)
{
    const Spectrum in = makeNoise (4096, 5);
    Spectrum first (4096), second (4096);
    FFT1d (in.data(), first.data(), 4096, 1.0f / 4096);
    FFT1d (in.data(), second.data(), 4096, 1.0f / 4096);
    // Exact equality: a second call of one size must reproduce the first bit for bit, not just
    // within tolerance.
    EXPECT_EQ (first, second);
}

TEST (FFT1d, ZeroPointsDoesNothing)
{
    Spectrum out (2, { 3, 4 });
    const Spectrum in (2, { 1, 1 });
    FFT1d (in.data(), out.data(), 0, 1.0f);
    EXPECT_EQ (out, Spectrum (2, { 3, 4 }));
    // With zero points, even null pointers must not be dereferenced.
    FFT1d<float> (nullptr, nullptr, 0, 1.0f);
}

TEST (FFT1d, ConcurrentCallersOfManySizesAllGetCorrectResults)
{
    // Planning new sizes from several threads at once must not corrupt FFTW's planner or the cache.
    const std::vector<std::size_t> sizes { 3, 5, 9, 16, 24, 31, 48, 64, 81, 96, 128, 250 };
    // There are 24 slots, two threads per size with different seeds. Each slot starts at 1.0 so a
    // thread that never stores its result fails, and each thread writes only its own slot.
    std::vector<double> errors (sizes.size() * 2, 1.0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < errors.size(); ++t)
        threads.emplace_back (
            [&, t]
            {
                const std::size_t n = sizes[t % sizes.size()];
                const Spectrum in = makeNoise (n, unsigned (t));
                Spectrum out (n);
                // Twenty calls per thread keep threads transforming while others may still be
                // planning their sizes.
                for (int repeat = 0; repeat < 20; ++repeat)
                    FFT1d (in.data(), out.data(), n, 1.0f);
                errors[t] = relativeError (out.data(), directDft (in, 1.0));
            });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < errors.size(); ++t)
        EXPECT_LT (errors[t], 1e-5) << "thread " << t << ", size " << sizes[t % sizes.size()];
}
