// SPDX-License-Identifier: GPL-3.0-or-later
// The meters' ballistics, the measurement captures and the analyser feed.
#include "ChainMeters.h"

#include "toolkit/Decibels.h"
#include "toolkit/simd/Lanes.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace BrisvaleAudio
{
namespace
{
constexpr double kPeakFallMs = 1000.0;
constexpr double kGainMeterMs = 200.0;
/// A block's raw input below this mean square (−60 dB) adds nothing to the auto-match sums.
constexpr double kAutoMatchFloor = 1e-6;

/// exp(−1000 / (ms · blocks per second)) for a block of `frames` at `rate`: the fall per block of that
/// length.
double blockCoefficient (double ms, int frames, double rate) noexcept
{
    return std::exp (-1000.0 * frames / (ms * rate));
}

double sumOfSquares (const double* const* channels, int numChannels, int frames) noexcept
{
    double sum = 0.0;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < frames; ++i)
            sum += channels[c][i] * channels[c][i];
    return sum;
}

/// The largest |x| of a channel (0 for none; NaN samples count as 0, as std::max leaves them out). Four
/// running maxima instead of one: the maximum does not depend on the order, so this is the frame-by-frame
/// result, without its chain of dependent steps.
double peakOf (const double* x, int frames) noexcept
{
    namespace simd = DSPToolkit::simd;
    using V = simd::F64x2;
    // Two pairs of lanes: max (a, p) is a > p ? a : p, so a NaN |x| leaves p as it was.
    V p01 = 0.0, p23 = 0.0;
    int i = 0;
    for (; i + 4 <= frames; i += 4)
    {
        p01 = simd::max (simd::abs (simd::load<V> (x + i)), p01);
        p23 = simd::max (simd::abs (simd::load<V> (x + i + 2)), p23);
    }
    double p[4];
    simd::store (p, p01);
    simd::store (p + 2, p23);
    for (; i < frames; ++i)
        p[0] = std::max (p[0], std::abs (x[i]));
    return std::max (std::max (p[0], p[1]), std::max (p[2], p[3]));
}

/// Each channel's sum of squares in single precision, frame after frame as the meters have always added it;
/// the two channels' sums run side by side in one loop, so their additions overlap.
void squaresPerChannel (const double* const* channels, int numChannels, int frames, float* sums) noexcept
{
    float a = 0.0f, b = 0.0f;
    if (numChannels >= 2)
        for (int i = 0; i < frames; ++i)
        {
            const auto x = static_cast<float> (channels[0][i]), y = static_cast<float> (channels[1][i]);
            a += x * x;
            b += y * y;
        }
    else
        for (int i = 0; i < frames; ++i)
        {
            const auto x = static_cast<float> (channels[0][i]);
            a += x * x;
        }
    sums[0] = a;
    sums[1] = b;
}

float maxOfPair (const std::atomic<float>* pair) noexcept
{
    return std::max (pair[0].load (std::memory_order_relaxed), pair[1].load (std::memory_order_relaxed));
}

void raiseTo (std::atomic<float>& maximum, float v) noexcept
{
    if (v > maximum.load (std::memory_order_relaxed))
        maximum.store (v, std::memory_order_relaxed);
}
} // namespace

void ChainMeters::reset (double sampleRate, int maxBlock) noexcept
{
    mSampleRate = sampleRate;
    // Every block recomputes the coefficients from its own length; these serve a full block until then.
    if (maxBlock > 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            mExpanderBallistics[c].coef = mCompressorBallistics[c].coef
                = blockCoefficient (kGainMeterMs, maxBlock, sampleRate);
            mInputPeakBallistics[c].coef = mOutputPeakBallistics[c].coef
                = blockCoefficient (kPeakFallMs, maxBlock, sampleRate);
        }
    }
    for (int c = 0; c < 2; ++c)
    {
        mInputRMSState[c] = mOutputRMSState[c] = 0.0f;
        mExpanderBallistics[c].smoothed = mCompressorBallistics[c].smoothed = 1.0; // no reduction
    }
    for (auto& ring : mShared.analyserBuffers)
        ring.clear();
    mShared.analyserNewSamples.store (0, std::memory_order_release);
}

ChainMeters::RawInput ChainMeters::measureRawInput (
    const double* const* channels, int numChannels, int frames) noexcept
{
    AutoMatchState& am = mShared.autoMatch;
    RawInput raw;
    raw.matching = am.measuring.load (std::memory_order_acquire);
    if (!raw.matching)
        return raw;
    // The request is taken only after the sums are zeroed, so an evaluation that finds it taken never
    // reads the sums of the previous measurement.
    if (am.reset.load (std::memory_order_acquire))
    {
        mAutoMatchInAccum = mAutoMatchOutAccum = 0.0;
        mAutoMatchSampleAccum = 0;
        am.inEnergy.store (0.0, std::memory_order_relaxed);
        am.outEnergy.store (0.0, std::memory_order_relaxed);
        am.samples.store (0, std::memory_order_relaxed);
        am.reset.store (false, std::memory_order_release);
    }
    if (frames > 0)
        raw.meanSquare
            = sumOfSquares (channels, numChannels, frames) / (numChannels * static_cast<double> (frames));
    return raw;
}

void ChainMeters::measureInput (const double* const* channels, int numChannels, int frames) noexcept
{
    updatePeakMeter (mShared.inputPeak, mInputPeakBallistics, channels, numChannels, frames);
    updateRMSMeter (mShared.inputRMS, mInputRMSState, channels, numChannels, frames);
    // The capture sees the meters, ballistics included.
    GainStagingState& gs = mShared.gainStaging;
    if (gs.measuring.load (std::memory_order_acquire))
    {
        raiseTo (gs.maxPeak, maxOfPair (mShared.inputPeak));
        raiseTo (gs.maxRMS, maxOfPair (mShared.inputRMS));
    }
}

void ChainMeters::measureGainReduction (const std::array<double, 2>& expanderDb, bool expanderActive,
    const std::array<double, 2>& compressorDb, bool compressorActive, int frames) noexcept
{
    updateGainMeter (mShared.expanderGain, mExpanderBallistics, expanderDb, expanderActive, frames);
    updateGainMeter (mShared.compressorGain, mCompressorBallistics, compressorDb, compressorActive, frames);
}

void ChainMeters::measureOutput (
    const double* const* channels, int numChannels, int frames, const RawInput& raw) noexcept
{
    updatePeakMeter (mShared.outputPeak, mOutputPeakBallistics, channels, numChannels, frames);
    updateRMSMeter (mShared.outputRMS, mOutputRMSState, channels, numChannels, frames);

    // Only blocks with a raw input above −60 dB count, so silent passages dilute neither sum.
    if (raw.matching && raw.meanSquare >= kAutoMatchFloor)
    {
        AutoMatchState& am = mShared.autoMatch;
        const double outSum = sumOfSquares (channels, numChannels, frames);
        mAutoMatchInAccum += raw.meanSquare * frames;
        mAutoMatchOutAccum += outSum / numChannels;
        mAutoMatchSampleAccum += frames;
        am.inEnergy.store (mAutoMatchInAccum, std::memory_order_relaxed);
        am.outEnergy.store (mAutoMatchOutAccum, std::memory_order_relaxed);
        am.samples.store (mAutoMatchSampleAccum, std::memory_order_release);
    }

    feedAnalyser (channels, numChannels, frames);
}

void ChainMeters::updatePeakMeter (std::atomic<float>* meter, MeterBallistics* ballistics,
    const double* const* channels, int numChannels, int frames) noexcept
{
    const double coef = blockCoefficient (kPeakFallMs, frames, mSampleRate);
    double p[2] = { 0.0, 0.0 };
    for (int c = 0; c < numChannels; ++c)
        p[c] = peakOf (channels[c], frames);
    if (numChannels == 1)
        p[1] = p[0];
    for (int c = 0; c < 2; ++c)
    {
        auto& b = ballistics[c];
        b.coef = coef;
        b.held = std::max (coef * b.held + (1.0 - coef) * p[c], p[c]);
    }
    meter[0].store (static_cast<float> (ballistics[0].held), std::memory_order_relaxed);
    meter[1].store (
        static_cast<float> (ballistics[numChannels == 1 ? 0 : 1].held), std::memory_order_relaxed);
}

void ChainMeters::updateRMSMeter (std::atomic<float>* meter, float* state, const double* const* channels,
    int numChannels, int frames) noexcept
{
    if (frames <= 0)
        return;
    const float y = std::exp (-static_cast<float> (frames) / (0.2f * static_cast<float> (mSampleRate)));
    float sums[2];
    squaresPerChannel (channels, numChannels, frames, sums);
    for (int c = 0; c < numChannels; ++c)
    {
        state[c] = state[c] * y + (1.0f - y) * (sums[c] / static_cast<float> (frames));
        // In single precision the block's sum of squares overflows for outputs beyond about 1e17 (+340 dBFS),
        // which the chain can reach at its largest gains; the meter then starts afresh instead of staying
        // at infinity.
        if (!std::isfinite (state[c]))
            state[c] = 0.0f;
        meter[c].store (std::sqrt (state[c]), std::memory_order_relaxed);
    }
    if (numChannels == 1)
    {
        state[1] = state[0];
        meter[1].store (meter[0].load (std::memory_order_relaxed), std::memory_order_relaxed);
    }
}

void ChainMeters::updateGainMeter (std::atomic<float>* meter, MeterBallistics* ballistics,
    const std::array<double, 2>& lastGainDb, bool active, int frames) noexcept
{
    if (!active)
    {
        // Held at no reduction, so switching the stage on starts from what it applies.
        for (int c = 0; c < 2; ++c)
        {
            ballistics[c].smoothed = 1.0;
            meter[c].store (1.0f, std::memory_order_relaxed);
        }
        return;
    }
    const double coef = blockCoefficient (kGainMeterMs, frames, mSampleRate);
    for (int c = 0; c < 2; ++c)
    {
        auto& b = ballistics[c];
        b.coef = coef;
        b.smoothed = coef * b.smoothed
            + (1.0 - coef) * DSPToolkit::gainFromDb (lastGainDb[static_cast<std::size_t> (c)]);
        meter[c].store (static_cast<float> (b.smoothed), std::memory_order_relaxed);
    }
}

void ChainMeters::feedAnalyser (const double* const* channels, int numChannels, int frames) noexcept
{
    if (frames <= 0)
        return;
    mShared.analyserBuffers[0].push (channels[0], frames);
    mShared.analyserBuffers[1].push (channels[numChannels >= 2 ? 1 : 0], frames);

    // Saturates: with the editor closed nobody takes the count back, and it must not wrap after hours.
    std::atomic<int>& counter = mShared.analyserNewSamples;
    int current = counter.load (std::memory_order_relaxed);
    int next;
    do
        next = current > INT_MAX - frames ? INT_MAX : current + frames;
    while (
        !counter.compare_exchange_weak (current, next, std::memory_order_acq_rel, std::memory_order_relaxed));
}
} // namespace BrisvaleAudio
