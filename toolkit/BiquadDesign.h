// SPDX-License-Identifier: GPL-3.0-or-later
// Second-order section design for the EQ and its response: the one source for the audio filter and its curve.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

namespace DSPToolkit
{
/// Response kind of an EQ band; stored as a 32-bit int.
enum class EQBandType : std::int32_t
{
    kLowPass = 0,
    kHighPass = 1,
    kAllPass = 2,
    kLowShelf = 3,
    kHighShelf = 4,
    kPeak = 5,
};

/// One second-order section, divided by its a0 (so a0 == 1 and the recurrence never reads it).
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/// Where a section is designed: sine and cosine of ω = 2π · freq / rate.
struct BiquadAngle
{
    double s = 0.0, c = 1.0;
};

/// ω for `freq` Hz at `sampleRate` Hz; the caller keeps freq below half the rate.
inline BiquadAngle biquadAngle (double freq, double sampleRate) noexcept
{
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    return { std::sin (w), std::cos (w) };
}

/// Each of b0…a2 divided by a0.
inline BiquadCoefficients normalisedBiquad (
    double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

/// Q of section k (0 … n−1) of a Butterworth low or high pass of order 2n: pole pair k at (2k + 1) π / 4n.
inline double butterworthSectionQ (int k, int n) noexcept
{
    const double theta = (2 * k + 1) * std::numbers::pi / (4.0 * n);
    return 1.0 / (2.0 * std::cos (theta));
}

/// One 12 dB/oct low- or high-pass section of quality q at w.
inline BiquadCoefficients designPassSection (bool highPass, BiquadAngle w, double q) noexcept
{
    const double alpha = w.s / (2.0 * q);
    const double b0 = highPass ? (1.0 + w.c) / 2.0 : (1.0 - w.c) / 2.0;
    const double b1 = highPass ? -(1.0 + w.c) : 1.0 - w.c;
    return normalisedBiquad (b0, b1, b0, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}

/** The Audio EQ Cookbook section of a kind at w: all-pass, shelves (with the Q form of α), peak, and one
    low- or high-pass section of quality q. gainDb is the shelves' and the peak's; an unknown kind gives the
    identity. */
inline BiquadCoefficients designBiquad (EQBandType type, BiquadAngle w, double q, double gainDb) noexcept
{
    const double s = w.s, c = w.c;
    const double alpha = s / (2.0 * q);
    switch (type)
    {
    case EQBandType::kLowPass:
    case EQBandType::kHighPass:
        return designPassSection (type == EQBandType::kHighPass, w, q);
    case EQBandType::kAllPass:
        return normalisedBiquad (1.0 - alpha, -2.0 * c, 1.0 + alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    case EQBandType::kLowShelf:
    case EQBandType::kHighShelf:
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double beta = 2.0 * std::sqrt (A) * alpha;
        const double ap = A + 1.0, am = A - 1.0;
        if (type == EQBandType::kLowShelf)
            return normalisedBiquad (A * (ap - am * c + beta), 2.0 * A * (am - ap * c),
                A * (ap - am * c - beta), ap + am * c + beta, -2.0 * (am + ap * c), ap + am * c - beta);
        return normalisedBiquad (A * (ap + am * c + beta), -2.0 * A * (am + ap * c), A * (ap + am * c - beta),
            ap - am * c + beta, 2.0 * (am - ap * c), ap - am * c - beta);
    }
    case EQBandType::kPeak:
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        return normalisedBiquad (
            1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
    }
    }
    return {};
}

/// The band-pass of quality q at w with a constant 0 dB peak (the solo filter).
inline BiquadCoefficients designBandPass (BiquadAngle w, double q) noexcept
{
    const double alpha = w.s / (2.0 * q);
    return normalisedBiquad (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * w.c, 1.0 - alpha);
}

/// H(z) of the section at a point z of the unit circle.
inline std::complex<double> biquadResponse (
    const BiquadCoefficients& k, const std::complex<double>& z) noexcept
{
    const std::complex<double> u = 1.0 / z, u2 = u * u;
    return (k.b0 + k.b1 * u + k.b2 * u2) / (1.0 + k.a1 * u + k.a2 * u2);
}
} // namespace DSPToolkit
