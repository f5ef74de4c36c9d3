// SPDX-License-Identifier: GPL-3.0-or-later
// The audio chain: reset, per-block set-up of the toolkit objects, and the chain itself with its meters,
// measurement capture and analyser feed.
#include "MORL3.h"

#include "toolkit/BJTPreamp.h"
#include "toolkit/JFETShaper.h"
#include "toolkit/PolettiTape.h"
#include "toolkit/Triode12AX7.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
using Shaper = DSPToolkit::IWaveShaper<double>;
using Tube = DSPToolkit::Triode12AX7<double>;
using Tape = DSPToolkit::PolettiTape<double>;
using Jfet = DSPToolkit::JFETShaper<double>;
using Bjt = DSPToolkit::BJTPreamp<double>;

constexpr double kBjtEmitterMicrofarads = 22.0;
constexpr double kPeakFallMs = 1000.0;
constexpr double kGainMeterMs = 200.0;

/// Largest input magnitude the chain takes: +120 dBFS, far above any real signal. From there, at the largest
/// gains (+24 dB in, +24 dB in each of the eight bands, +24 dB out) no sample anywhere in the chain reaches
/// 1e29, so no stage overflows in double precision and the output fits a 32-bit host buffer.
constexpr double kInputLimit = 1e6;
/// At a steady setting the EQ memories stay below 4e26 from the input limit. A band beyond this has
/// diverged, as a host that switches its settings every few frames can make it do.
constexpr double kEQMemoryLimit = 1e30;

/// 10^(0.05·dB); below −72 dB counts as silence.
double gainFromDb (double db) noexcept
{
    return db < -72.0 ? 0.0 : std::pow (10.0, 0.05 * db);
}

/// exp(−1000 / (ms · blocks per second)) for a block of `frames` at `rate`: the fall per block of that
/// length.
double blockCoefficient (double ms, int frames, double rate) noexcept
{
    return std::exp (-1000.0 * frames / (ms * rate));
}

/// "Drive Mode" (integer part) → model index; values outside 1…3 are the tube.
int driveModelIndex (int mode) noexcept
{
    return mode >= 1 && mode <= 3 ? mode : 0;
}

using Compressor = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::CompressorGainComputer>;
using Expander = DSPToolkit::DynamicRangeProcessor<double, DSPToolkit::ExpanderGainComputer>;

/// Runs step(left, right) on every frame of a stereo block of a dynamics processor: through its linked
/// kernel (its state in registers for the block) when the set-up allows, else frame by frame.
template <typename Processor, typename Step>
[[gnu::always_inline]] inline void withDynamics (Processor& processor, Step&& step) noexcept
{
    typename Processor::LinkedKernel kernel;
    if (processor.beginLinked (kernel))
    {
        step ([&kernel] (double& l, double& r) { kernel.process (l, r); });
        processor.endLinked (kernel);
    }
    else
        step ([&processor] (double& l, double& r) { processor.processStereoSample (l, r, l, r); });
}

/// The drive loop for one concrete (final) model, so processSample binds statically and inlines. With a
/// compressor, each frame first runs through it and its dry/wet mix: the two recurrences then overlap.
template <typename Model>
void driveLoop (Shaper* leftShaper, Shaper* rightShaper, double* left, double* right, int frames, double gIn,
    double gOut, double mix, Compressor* compressor, double compMix) noexcept
{
    auto& l = static_cast<Model&> (*leftShaper);
    auto& r = static_cast<Model&> (*rightShaper);
    const auto drive = [&] (int j, double xL, double xR)
    {
        const double yL = std::clamp (l.processSample (gIn * xL) * gOut, -1.0, 1.0);
        const double yR = std::clamp (r.processSample (gIn * xR) * gOut, -1.0, 1.0);
        left[j] = xL + (yL - xL) * mix;
        right[j] = xR + (yR - xR) * mix;
    };
    if (compressor != nullptr)
    {
        withDynamics (*compressor,
            [&] (auto compress)
            {
                for (int j = 0; j < frames; ++j)
                {
                    const double dryL = left[j], dryR = right[j];
                    double wetL = dryL, wetR = dryR;
                    compress (wetL, wetR);
                    drive (j, dryL + (wetL - dryL) * compMix, dryR + (wetR - dryR) * compMix);
                }
            });
        return;
    }
    for (int j = 0; j < frames; ++j)
        drive (j, left[j], right[j]);
}

#if defined(__SSE2__)
/// driveLoop<Bjt>, the two circuits side by side in one register. The last frame runs through the circuits
/// themselves, so they end the block with every wave as the frame-by-frame loop leaves them.
void bjtDriveLoop (Shaper* leftShaper, Shaper* rightShaper, double* left, double* right, int frames, double gIn,
    double gOut, double mix, Compressor* compressor, double compMix) noexcept
{
    if (frames <= 1)
    {
        driveLoop<Bjt> (leftShaper, rightShaper, left, right, frames, gIn, gOut, mix, compressor, compMix);
        return;
    }
    DSPToolkit::BJTPreampStereo circuits;
    circuits.begin (static_cast<Bjt&> (*leftShaper), static_cast<Bjt&> (*rightShaper));
    const __m128d inGain = _mm_set1_pd (gIn), outGain = _mm_set1_pd (gOut), wet = _mm_set1_pd (mix);
    const __m128d lo = _mm_set1_pd (-1.0), hi = _mm_set1_pd (1.0);
    const auto drive = [&] (int j, double xL, double xR)
    {
        // clamp (model (gIn·x)·gOut, −1, 1), then x + (y − x)·mix, on both lanes
        const __m128d x = _mm_set_pd (xR, xL);
        const __m128d y = DSPToolkit::BJTPreampStereo::clamp (
            _mm_mul_pd (circuits.process (_mm_mul_pd (inGain, x)), outGain), lo, hi);
        const __m128d out = _mm_add_pd (x, _mm_mul_pd (_mm_sub_pd (y, x), wet));
        _mm_storel_pd (left + j, out);
        _mm_storeh_pd (right + j, out);
    };
    const int last = frames - 1;
    if (compressor != nullptr)
        withDynamics (*compressor,
            [&] (auto compress)
            {
                for (int j = 0; j < last; ++j)
                {
                    const double dryL = left[j], dryR = right[j];
                    double wetL = dryL, wetR = dryR;
                    compress (wetL, wetR);
                    drive (j, dryL + (wetL - dryL) * compMix, dryR + (wetR - dryR) * compMix);
                }
            });
    else
        for (int j = 0; j < last; ++j)
            drive (j, left[j], right[j]);
    circuits.end();
    driveLoop<Bjt> (leftShaper, rightShaper, left + last, right + last, 1, gIn, gOut, mix, compressor, compMix);
}
#endif

/// dst = src with a non-finite sample as 0 and every other limited to ±kInputLimit.
void copyLimited (const double* src, double* dst, int frames) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    // Four samples at a time, with the result of the scalar loop below: the finite lanes clamped, the others
    // masked to +0. (The compiler vectorises the scalar form into about twice the instructions.)
    const __m128d magnitudeBits = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffff));
    const __m128d largest = _mm_set1_pd (std::numeric_limits<double>::max());
    const __m128d lo = _mm_set1_pd (-kInputLimit), hi = _mm_set1_pd (kInputLimit);
    const auto limit = [&] (__m128d x)
    {
        const __m128d finite = _mm_cmple_pd (_mm_and_pd (x, magnitudeBits), largest);
        return _mm_and_pd (finite, _mm_min_pd (_mm_max_pd (x, lo), hi));
    };
    for (const int end = frames & ~3; i < end; i += 4)
    {
        _mm_storeu_pd (dst + i, limit (_mm_loadu_pd (src + i)));
        _mm_storeu_pd (dst + i + 2, limit (_mm_loadu_pd (src + i + 2)));
    }
#endif
    for (; i < frames; ++i)
        dst[i] = std::isfinite (src[i]) ? std::clamp (src[i], -kInputLimit, kInputLimit) : 0.0;
}

double sumOfSquares (double* const* channels, int nCh, int frames) noexcept
{
    double sum = 0.0;
    for (int c = 0; c < nCh; ++c)
        for (int i = 0; i < frames; ++i)
            sum += channels[c][i] * channels[c][i];
    return sum;
}

void scale (double* const* channels, int nCh, int frames, double g) noexcept
{
    for (int c = 0; c < nCh; ++c)
        for (int i = 0; i < frames; ++i)
            channels[c][i] *= g;
}
} // namespace

void MORL3::buildDriveModels()
{
    for (int c = 0; c < 2; ++c)
    {
        mDriveModels[0][c] = std::make_unique<Tube>();
        mDriveModels[1][c] = std::make_unique<Tape>();
        mDriveModels[2][c] = std::make_unique<Jfet>();
        mDriveModels[3][c] = std::make_unique<Bjt> (kBjtEmitterMicrofarads);
    }
}

void MORL3::selectDriveModels (int mode) noexcept
{
    const int index = driveModelIndex (mode);
    for (int c = 0; c < 2; ++c) // left first, then right
    {
        // Prepared at twice the rate and reset, a kept model is in the state a freshly built one would be.
        Shaper* model = mDriveModels[index][c].get();
        model->prepare (2.0 * mSampleRate);
        model->reset();
        mShapers[c] = model;
    }
    mShaperMode = mode;
}

void MORL3::runDrive (double* left, double* right, int frames) noexcept
{
    const double gIn = gainFromDb (GetParam (kDriveAmount)->Value());
    const double gOut = gainFromDb (GetParam (kDriveMakeup)->Value());
    if (!mDriveWasActive && mShapers[0] != nullptr)
    {
        mShapers[0]->reset();
        mShapers[1]->reset();
    }
    const int mode = static_cast<int> (GetParam (kDriveMode)->Value());
    if (mode != mShaperMode)
        selectDriveModels (mode);
    const double mix = 0.01 * GetParam (kDriveMix)->Value();
    // An active compressor runs here, frame by frame ahead of the model (the chain leaves it to this loop).
    Compressor* compressor = GetParam (kCompressorActive)->Value() >= 0.5 ? &mCompressor : nullptr;
    const double compMix = 0.01 * GetParam (kCompMix)->Value();
    switch (driveModelIndex (mShaperMode))
    {
    case 0:
        driveLoop<Tube> (mShapers[0], mShapers[1], left, right, frames, gIn, gOut, mix, compressor, compMix);
        break;
    case 1:
        driveLoop<Tape> (mShapers[0], mShapers[1], left, right, frames, gIn, gOut, mix, compressor, compMix);
        break;
    case 2:
        driveLoop<Jfet> (mShapers[0], mShapers[1], left, right, frames, gIn, gOut, mix, compressor, compMix);
        break;
    default:
#if defined(__SSE2__)
        bjtDriveLoop (mShapers[0], mShapers[1], left, right, frames, gIn, gOut, mix, compressor, compMix);
#else
        driveLoop<Bjt> (mShapers[0], mShapers[1], left, right, frames, gIn, gOut, mix, compressor, compMix);
#endif
        break;
    }
}

void MORL3::OnReset()
{
    const double fs = GetSampleRate();
    mSampleRate = fs;
    for (auto& band : mEQBands)
        band.setSampleRate (2.0 * fs);

    // Every block recomputes the coefficients from its own length; these serve a full block until then.
    const int maxBlock = GetBlockSize();
    if (maxBlock > 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            mExpanderBallistics[c].coef = mCompressorBallistics[c].coef
                = blockCoefficient (kGainMeterMs, maxBlock, fs);
            mInputPeakBallistics[c].coef = mOutputPeakBallistics[c].coef
                = blockCoefficient (kPeakFallMs, maxBlock, fs);
        }
    }
    for (int c = 0; c < 2; ++c)
        mInputRMSState[c] = mOutputRMSState[c] = 0.0f;

    // Sized for the largest block here, so processing never grows them. Unchanged sizes allocate nothing.
    const auto frames = static_cast<std::size_t> (std::max (maxBlock, 0));
    mBaseBuffer.resize (2, frames);
    mOversampledBuffer.resize (2, 2 * frames);

    mOverSampler.reset();
    for (auto& ring : mShared.analyserBuffers)
        ring.clear();
    mShared.analyserNewSamples.store (0, std::memory_order_release);

    if (GetLatency() != 2)
        SetLatency (2);
    mShaperMode = -1;
    mDriveWasActive = false;
    updateDSP();
}

void MORL3::updateDSP() noexcept
{
    const double sr2 = 2.0 * mSampleRate;
    const auto value = [this] (int index) { return GetParam (index)->Value(); };
    const auto on = [&value] (int index) { return value (index) >= 0.5; };

    auto& expander = mExpander.gainComputer;
    expander.useExpanderSlope = true;
    expander.threshold = on (kExpanderActive) ? value (kExpThreshold) : -100.0;
    expander.ratio = value (kExpRatio);
    expander.range = std::abs (value (kExpRange));
    // The detector follows the negated level: its attack is the gate closing, its release the reopening.
    for (auto& detector : mExpander.preDetectors)
        if (detector)
        {
            detector->setAttackInMs (sr2, value (kExpRelease));
            detector->setReleaseInMs (sr2, value (kExpAttack));
        }

    const bool eqActive = on (kEQActive);
    for (int b = 0; b < kNumBands; ++b)
    {
        EQBandSettings settings;
        settings.type = bandTypeForItem (static_cast<int> (value (bandParamIndex (b, kBandType))));
        settings.freq = value (bandParamIndex (b, kBandFreq));
        settings.gain = value (bandParamIndex (b, kBandGain));
        settings.q = value (bandParamIndex (b, kBandQ));
        settings.bypass = !on (bandParamIndex (b, kBandEnabled)) || on (bandParamIndex (b, kBandMuted)) || !eqActive;
        settings.slope = static_cast<std::int32_t> (value (bandParamIndex (b, kBandSlope)));
        mEQBands[b].initialise (settings);
    }

    auto& compressor = mCompressor.gainComputer;
    compressor.threshold = value (kCompThreshold);
    compressor.ratio = value (kCompRatio);
    compressor.knee = value (kCompKnee);
    compressor.halfKnee = compressor.knee * 0.5;
    for (auto& detector : mCompressor.postDetectors)
        if (detector)
        {
            detector->setAttackInMs (sr2, value (kCompAttack));
            detector->setReleaseInMs (sr2, value (kCompRelease));
        }
}

void MORL3::ProcessBlock (iplug::sample** inputs, iplug::sample** outputs, int nFrames)
{
    updateDSP();

    const int nIn = NChannelsConnected (iplug::kInput), nOut = NChannelsConnected (iplug::kOutput);
    const int N = std::max (nFrames, 0);
    if (nIn <= 0 || nOut <= 0)
    {
        for (int c = 0; c < std::min (nOut, 2); ++c)
            std::fill (outputs[c], outputs[c] + N, 0.0);
        return;
    }
    const int nCh = std::min (nOut, 2);

    // A non-finite sample enters as 0 and a huge one at the input limit: either would otherwise leave the
    // filter memories non-finite for good. A mono input feeding a stereo output feeds both sides.
    copyLimited (inputs[0], outputs[0], N);
    if (nOut >= 2)
        copyLimited (nIn >= 2 ? inputs[1] : inputs[0], outputs[1], N);

    // Auto-match: raw input level of this block.
    const bool matching = mShared.autoMatch.measuring.load (std::memory_order_acquire);
    double inMS = 0.0;
    if (matching)
    {
        // The request is taken only after the sums are zeroed, so an evaluation that finds it taken
        // never reads the sums of the previous measurement.
        if (mShared.autoMatch.reset.load (std::memory_order_acquire))
        {
            mAutoMatchInAccum = mAutoMatchOutAccum = 0.0;
            mAutoMatchSampleAccum = 0;
            mShared.autoMatch.inEnergy.store (0.0, std::memory_order_relaxed);
            mShared.autoMatch.outEnergy.store (0.0, std::memory_order_relaxed);
            mShared.autoMatch.samples.store (0, std::memory_order_relaxed);
            mShared.autoMatch.reset.store (false, std::memory_order_release);
        }
        if (N > 0)
            inMS = sumOfSquares (outputs, nCh, N) / (nCh * static_cast<double> (N));
    }

    // Input gain and polarity.
    double inputGain = gainFromDb (GetParam (kInputGain)->Value());
    if (GetParam (kInputPolarity)->Value() >= 0.5)
        inputGain = -inputGain;
    scale (outputs, nCh, N, inputGain);

    updatePeakMeter (mShared.inputPeak, mInputPeakBallistics, outputs, nCh, N);
    updateRMSMeter (mShared.inputRMS, mInputRMSState, outputs, nCh, N);
    if (mShared.gainStaging.measuring.load (std::memory_order_acquire))
    {
        const float pk = std::max (mShared.inputPeak[0].load (std::memory_order_relaxed),
            mShared.inputPeak[1].load (std::memory_order_relaxed));
        if (pk > mShared.gainStaging.maxPeak.load (std::memory_order_relaxed))
            mShared.gainStaging.maxPeak.store (pk, std::memory_order_relaxed);
        const float r = std::max (mShared.inputRMS[0].load (std::memory_order_relaxed),
            mShared.inputRMS[1].load (std::memory_order_relaxed));
        if (r > mShared.gainStaging.maxRMS.load (std::memory_order_relaxed))
            mShared.gainStaging.maxRMS.store (r, std::memory_order_relaxed);
    }

    // Up to twice the rate; a mono block runs as two equal channels.
    const auto n = static_cast<std::size_t> (N);
    mBaseBuffer.resize (2, n);
    mOversampledBuffer.resize (2, 2 * n);
    std::copy (outputs[0], outputs[0] + N, mBaseBuffer[0]);
    std::copy (outputs[nOut >= 2 ? 1 : 0], outputs[nOut >= 2 ? 1 : 0] + N, mBaseBuffer[1]);
    mOverSampler.upsample (mBaseBuffer, mOversampledBuffer);
    double* L = mOversampledBuffer[0];
    double* R = mOversampledBuffer[1];
    double* oversampled[2] = { L, R };
    const int M = 2 * N;

    // Expander: runs even while off (its threshold then lies below anything it measures).
    withDynamics (mExpander,
        [L, R, M] (auto expand)
        {
            for (int j = 0; j < M; ++j)
                expand (L[j], R[j]);
        });
    updateGainMeter (mShared.expanderGain, mExpanderBallistics, mExpander.lastGainDb.data(),
        GetParam (kExpanderActive)->Value() >= 0.5, N);

    // EQ: the lowest enabled solo band alone, else every band in order.
    int soloBand = -1;
    if (GetParam (kEQActive)->Value() >= 0.5)
        for (int b = 0; b < kNumBands && soloBand < 0; ++b)
            if (GetParam (bandParamIndex (b, kBandEnabled))->Value() >= 0.5
                && GetParam (bandParamIndex (b, kBandSolo))->Value() >= 0.5)
                soloBand = b;
    const bool compressorActive = GetParam (kCompressorActive)->Value() >= 0.5;
    const bool driveActive = GetParam (kDriveActive)->Value() >= 0.5;
    if (soloBand >= 0)
        mEQBands[soloBand].processSolo (oversampled, 2, M);
    else
        EQBand<double>::processAll (mEQBands, kNumBands, oversampled, 2, M);
    // The EQ memories outlive a reset, so a band that diverged starts afresh rather than stay broken.
    for (auto& band : mEQBands)
        if (!band.memoriesWithin (kEQMemoryLimit))
            band.clearMemories();

    // Compressor with dry/wet mix; with the drive on, the drive loop runs it.
    if (compressorActive && !driveActive)
    {
        const double mix = 0.01 * GetParam (kCompMix)->Value();
        withDynamics (mCompressor,
            [L, R, M, mix] (auto compress)
            {
                for (int j = 0; j < M; ++j)
                {
                    const double dryL = L[j], dryR = R[j];
                    double wetL = dryL, wetR = dryR;
                    compress (wetL, wetR);
                    L[j] = dryL + (wetL - dryL) * mix;
                    R[j] = dryR + (wetR - dryR) * mix;
                }
            });
    }
    if (driveActive)
        runDrive (L, R, M);
    mDriveWasActive = driveActive;
    updateGainMeter (
        mShared.compressorGain, mCompressorBallistics, mCompressor.lastGainDb.data(), compressorActive, N);

    // Back to the host rate.
    mOverSampler.downsample (mOversampledBuffer, mBaseBuffer);
    const double* b0 = mBaseBuffer[0];
    const double* b1 = mBaseBuffer[1];
    if (nOut == 1)
        for (int i = 0; i < N; ++i)
            outputs[0][i] = (b0[i] + b1[i]) * 0.5;
    else
    {
        std::copy (b0, b0 + N, outputs[0]);
        std::copy (b1, b1 + N, outputs[1]);
    }

    scale (outputs, nCh, N, gainFromDb (GetParam (kOutputGain)->Value()));

    updatePeakMeter (mShared.outputPeak, mOutputPeakBallistics, outputs, nCh, N);
    updateRMSMeter (mShared.outputRMS, mOutputRMSState, outputs, nCh, N);

    if (matching && inMS >= 1e-6)
    {
        const double outSum = sumOfSquares (outputs, nCh, N);
        mAutoMatchInAccum += inMS * N;
        mAutoMatchOutAccum += outSum / nCh;
        mAutoMatchSampleAccum += N;
        mShared.autoMatch.inEnergy.store (mAutoMatchInAccum, std::memory_order_relaxed);
        mShared.autoMatch.outEnergy.store (mAutoMatchOutAccum, std::memory_order_relaxed);
        mShared.autoMatch.samples.store (mAutoMatchSampleAccum, std::memory_order_release);
    }

    feedAnalyser (outputs, nOut, N);
}

void MORL3::updatePeakMeter (std::atomic<float>* meter, MeterBallistics* ballistics, double* const* channels,
    int nCh, int frames) noexcept
{
    const double coef = blockCoefficient (kPeakFallMs, frames, mSampleRate);
    double p[2] = { 0.0, 0.0 };
    for (int c = 0; c < nCh; ++c)
        for (int i = 0; i < frames; ++i)
            p[c] = std::max (p[c], std::abs (channels[c][i]));
    if (nCh == 1)
        p[1] = p[0];
    for (int c = 0; c < 2; ++c)
    {
        auto& b = ballistics[c];
        b.coef = coef;
        b.held = std::max (coef * b.held + (1.0 - coef) * p[c], p[c]);
    }
    meter[0].store (static_cast<float> (ballistics[0].held), std::memory_order_relaxed);
    meter[1].store (static_cast<float> (ballistics[nCh == 1 ? 0 : 1].held), std::memory_order_relaxed);
}

void MORL3::updateRMSMeter (
    std::atomic<float>* meter, float* state, double* const* channels, int nCh, int frames) noexcept
{
    if (frames <= 0)
        return;
    const float y = std::exp (-static_cast<float> (frames) / (0.2f * static_cast<float> (mSampleRate)));
    for (int c = 0; c < nCh; ++c)
    {
        float sum = 0.0f;
        for (int i = 0; i < frames; ++i)
        {
            const auto x = static_cast<float> (channels[c][i]);
            sum += x * x;
        }
        state[c] = state[c] * y + (1.0f - y) * (sum / static_cast<float> (frames));
        // In single precision the block's sum of squares overflows for outputs beyond about 1e17 (+340 dBFS),
        // which the chain can reach at its largest gains; the meter then starts afresh instead of staying
        // at infinity.
        if (!std::isfinite (state[c]))
            state[c] = 0.0f;
        meter[c].store (std::sqrt (state[c]), std::memory_order_relaxed);
    }
    if (nCh == 1)
    {
        state[1] = state[0];
        meter[1].store (meter[0].load (std::memory_order_relaxed), std::memory_order_relaxed);
    }
}

void MORL3::updateGainMeter (std::atomic<float>* meter, MeterBallistics* ballistics, const double* lastGainDb,
    bool active, int frames) noexcept
{
    if (!active)
    {
        meter[0].store (1.0f, std::memory_order_relaxed);
        meter[1].store (1.0f, std::memory_order_relaxed);
        return;
    }
    const double coef = blockCoefficient (kGainMeterMs, frames, mSampleRate);
    for (int c = 0; c < 2; ++c)
    {
        auto& b = ballistics[c];
        b.coef = coef;
        b.smoothed = coef * b.smoothed + (1.0 - coef) * gainFromDb (lastGainDb[c]);
        meter[c].store (static_cast<float> (b.smoothed), std::memory_order_relaxed);
    }
}

void MORL3::feedAnalyser (double* const* channels, int nOut, int frames) noexcept
{
    if (frames <= 0)
        return;
    mShared.analyserBuffers[0].push (channels[0], frames);
    mShared.analyserBuffers[1].push (channels[nOut >= 2 ? 1 : 0], frames);

    // Saturates: with the editor closed nobody takes the count back, and it must not wrap after hours.
    int current = mShared.analyserNewSamples.load (std::memory_order_relaxed);
    int next;
    do
        next = current > INT_MAX - frames ? INT_MAX : current + frames;
    while (!mShared.analyserNewSamples.compare_exchange_weak (
        current, next, std::memory_order_acq_rel, std::memory_order_relaxed));
}
