// SPDX-License-Identifier: GPL-3.0-or-later
// The audio hooks: reset, the block's parameters, and the chain in signal order.
#include "MORL3.h"

#include "toolkit/Decibels.h"
#include "toolkit/simd/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace BrisvaleAudio
{
namespace
{
/// Largest input magnitude the chain takes: +120 dBFS, far above any real signal. From there, at the largest
/// gains (+24 dB in, +24 dB in each of the eight bands, +24 dB out) no sample anywhere in the chain reaches
/// 1e29, so no stage overflows in double precision and the output fits a 32-bit host buffer.
constexpr double kInputLimit = 1e6;

/// dst = src with a non-finite sample as 0 and every other limited to ±kInputLimit.
void copyLimited (const double* src, double* dst, int frames) noexcept
{
    namespace simd = DSPToolkit::simd;
    using V = simd::F64x2;
    // Four samples at a time, with the result of the scalar loop below: the finite lanes clamped, the others
    // set to +0. (The compiler vectorises the scalar form into about twice the instructions.) Only quiet
    // comparisons see a NaN, and the clamp never does: a host's NaN raises no invalid operation.
    const V infinity = std::numeric_limits<double>::infinity();
    const V lo = -kInputLimit, hi = kInputLimit;
    const auto limit = [&] (V x)
    {
        const auto finite = (x == x) & (simd::abs (x) != infinity);
        return simd::min (simd::max (simd::select (finite, x, V (0.0)), lo), hi);
    };
    int i = 0;
    for (const int end = frames & ~3; i < end; i += 4)
    {
        simd::store (dst + i, limit (simd::load<V> (src + i)));
        simd::store (dst + i + 2, limit (simd::load<V> (src + i + 2)));
    }
    for (; i < frames; ++i)
        dst[i] = std::isfinite (src[i]) ? std::clamp (src[i], -kInputLimit, kInputLimit) : 0.0;
}

void scale (double* const* channels, int numChannels, int frames, double g) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < frames; ++i)
            channels[c][i] *= g;
}
} // namespace

void MORL3::OnReset()
{
    const double fs = GetSampleRate();
    const int maxBlock = GetBlockSize();
    mChain.prepare (fs, maxBlock);
    mMeters.reset (fs, maxBlock);
    if (GetLatency() != OversampledChain::kLatencySamples)
        SetLatency (OversampledChain::kLatencySamples);
    mChain.configure (readBlockSettings().chain);
}

MORL3::BlockSettings MORL3::readBlockSettings() const noexcept
{
    const auto value = [this] (int index) { return GetParam (index)->Value(); };
    const auto on = [&value] (int index) { return value (index) >= 0.5; };
    BlockSettings s;
    const double inputGain = DSPToolkit::gainFromDb (value (kInputGain));
    s.inputGain = on (kInputPolarity) ? -inputGain : inputGain;

    s.chain.expander = { on (kExpanderActive), value (kExpThreshold), value (kExpRatio), value (kExpRange),
        value (kExpAttack), value (kExpRelease) };

    // A band is bypassed while it is off or muted, or the whole EQ is off; the lowest enabled solo band, if
    // the EQ is on, plays alone.
    EQSettings& eq = s.chain.eq;
    const bool eqActive = on (kEQActive);
    for (int b = 0; b < kNumBands; ++b)
    {
        const auto band = [&value, b] (int offset) { return value (bandParamIndex (b, offset)); };
        const bool enabled = band (kBandEnabled) >= 0.5;
        DSPToolkit::EQBandSettings& settings = eq.bands[static_cast<std::size_t> (b)];
        settings.type = bandTypeForItem (static_cast<int> (band (kBandType)));
        settings.freq = band (kBandFreq);
        settings.gain = band (kBandGain);
        settings.q = band (kBandQ);
        settings.bypass = !enabled || band (kBandMuted) >= 0.5 || !eqActive;
        settings.slope = static_cast<std::int32_t> (band (kBandSlope));
        if (eqActive && eq.soloBand < 0 && enabled && band (kBandSolo) >= 0.5)
            eq.soloBand = b;
    }

    s.chain.compressor = { on (kCompressorActive), value (kCompThreshold), value (kCompRatio),
        value (kCompKnee), value (kCompAttack), value (kCompRelease), value (kCompMix) };
    s.chain.drive = { on (kDriveActive), value (kDriveAmount), value (kDriveMakeup),
        static_cast<int> (value (kDriveMode)), value (kDriveMix) };
    s.outputGain = DSPToolkit::gainFromDb (value (kOutputGain));
    return s;
}

void MORL3::ProcessBlock (iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
    const BlockSettings settings = readBlockSettings();
    mChain.configure (settings.chain);

    const int nIn = NChannelsConnected (iplug::ERoute::kInput);
    const int nOut = NChannelsConnected (iplug::ERoute::kOutput);
    const int frames = std::max (nFrames, 0);
    const int nCh = std::min (nOut, 2);
    if (nIn <= 0 || nOut <= 0)
    {
        for (int c = 0; c < nCh; ++c)
            std::fill (outputs[c], outputs[c] + frames, 0.0);
        return;
    }

    // A non-finite sample enters as 0 and a huge one at the input limit: either would otherwise leave the
    // filter memories non-finite for good. A mono input feeding a stereo output feeds both sides.
    copyLimited (inputs[0], outputs[0], frames);
    if (nOut >= 2)
        copyLimited (nIn >= 2 ? inputs[1] : inputs[0], outputs[1], frames);

    const ChainMeters::RawInput raw = mMeters.measureRawInput (outputs, nCh, frames);
    scale (outputs, nCh, frames, settings.inputGain);
    mMeters.measureInput (outputs, nCh, frames);
    mChain.process (outputs, nCh, frames);
    mMeters.measureGainReduction (mChain.expanderGainDb(), settings.chain.expander.active,
        mChain.compressorGainDb(), settings.chain.compressor.active, frames);
    scale (outputs, nCh, frames, settings.outputGain);
    mMeters.measureOutput (outputs, nCh, frames, raw);
}
} // namespace BrisvaleAudio
