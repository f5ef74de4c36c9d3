// SPDX-License-Identifier: GPL-3.0-or-later
// The oversampled chain: set-up, the per-block settings and the stages in signal order.
#include "OversampledChain.h"
#include "OversampledChainForms.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace BrisvaleAudio
{
namespace
{
/// The expander's threshold while it is off: below the −72 dB floor of the level it measures.
constexpr double kExpanderOffThresholdDb = -100.0;
/// At a steady setting the EQ memories stay below 4e26 from the chain's input limit. A band beyond this
/// has diverged, as a host that switches its settings every few frames can make it do.
constexpr double kEQMemoryLimit = 1e30;
} // namespace

OversampledChain::OversampledChain()
{
    mExpander.setPreDetectorsType (0);
    mCompressor.setPostDetectorsType (0);
}

void OversampledChain::prepare (double sampleRate, int maxFrames)
{
    // The EQ memories hold a signal shaped by coefficients for the old rate: under the new ones they would
    // ring out for some 20 ms, up to 70 dB above the steady output. At the same rate they carry on.
    if (sampleRate != mSampleRate)
        for (auto& band : mEQBands)
            band.clearMemories();
    mSampleRate = sampleRate;
    for (auto& band : mEQBands)
        band.setSampleRate (2.0 * sampleRate);
    mDrive.prepare (2.0 * sampleRate);
    // Sized for the largest block here, so processing never grows them. Unchanged sizes allocate nothing.
    const auto frames = static_cast<std::size_t> (std::max (maxFrames, 0));
    mBaseBuffer.resize (2, frames);
    mOversampledBuffer.resize (2, 2 * frames);
    mProcess = processOf (mKernels);
    reset();
}

void OversampledChain::setKernels (ChainKernels kernels) noexcept
{
    mKernels
        = kernels == ChainKernels::avx2 && !DSPToolkit::simd::cpuRunsAvx2() ? ChainKernels::plain : kernels;
    mProcess = processOf (mKernels);
}

OversampledChain::Process OversampledChain::processOf (ChainKernels kernels) noexcept
{
    return kernels == ChainKernels::avx2 ? avx2Process() : &OversampledChain::processIn<double>;
}

void OversampledChain::reset() noexcept
{
    mOverSampler.reset();
    mDrive.reset();
}

void OversampledChain::configure (const ChainSettings& settings) noexcept
{
    const double sr2 = 2.0 * mSampleRate;

    const ExpanderSettings& e = settings.expander;
    auto& expander = mExpander.gainComputer;
    expander.useExpanderSlope = true;
    expander.threshold = e.active ? e.thresholdDb : kExpanderOffThresholdDb;
    expander.ratio = e.ratio;
    expander.range = std::abs (e.rangeDb);
    // The detector follows the negated level: its attack is the gate closing, its release the reopening.
    for (auto& detector : mExpander.preDetectors)
        if (detector)
        {
            detector->setAttackInMs (sr2, e.releaseMs);
            detector->setReleaseInMs (sr2, e.attackMs);
        }

    for (int b = 0; b < kNumBands; ++b)
        mEQBands[b].initialise (settings.eq.bands[static_cast<std::size_t> (b)]);
    mSoloBand = settings.eq.soloBand;

    const CompressorSettings& c = settings.compressor;
    auto& compressor = mCompressor.gainComputer;
    compressor.threshold = c.thresholdDb;
    compressor.ratio = c.ratio;
    compressor.knee = c.kneeDb;
    compressor.halfKnee = compressor.knee * 0.5;
    for (auto& detector : mCompressor.postDetectors)
        if (detector)
        {
            detector->setAttackInMs (sr2, c.attackMs);
            detector->setReleaseInMs (sr2, c.releaseMs);
        }
    mCompressorActive = c.active;
    mCompressorMix = 0.01 * c.mixPercent;

    mDriveSettings = settings.drive;
}

void OversampledChain::process (double* const* channels, int numChannels, int frames) noexcept
{
    (this->*mProcess) (channels, numChannels, frames);
}

void OversampledChain::takeInput (const double* const* channels, int numChannels, int frames) noexcept
{
    const auto n = static_cast<std::size_t> (frames);
    mBaseBuffer.resize (2, n);
    mOversampledBuffer.resize (2, 2 * n);
    const double* const second = channels[numChannels >= 2 ? 1 : 0];
    std::copy (channels[0], channels[0] + frames, mBaseBuffer[0]);
    std::copy (second, second + frames, mBaseBuffer[1]);
}

void OversampledChain::runSoloBand (double* left, double* right, int frames) noexcept
{
    double* channels[2] = { left, right };
    mEQBands[mSoloBand].processSolo (channels, 2, frames);
}

void OversampledChain::clearDivergedBands() noexcept
{
    // The EQ memories outlive a reset, so a band that diverged starts afresh rather than stay broken.
    for (auto& band : mEQBands)
        if (!band.memoriesWithin (kEQMemoryLimit))
            band.clearMemories();
}

template <typename Processor>
void OversampledChain::framesThrough (Processor& processor, double* left, double* right, int frames) noexcept
{
    for (int j = 0; j < frames; ++j)
        processor.processStereoSample (left[j], right[j], left[j], right[j]);
}
template void OversampledChain::framesThrough (Expander&, double*, double*, int) noexcept;
template void OversampledChain::framesThrough (Compressor&, double*, double*, int) noexcept;

void OversampledChain::giveOutput (double* const* channels, int numChannels, int frames) noexcept
{
    const double* const b0 = mBaseBuffer[0];
    const double* const b1 = mBaseBuffer[1];
    if (numChannels == 1)
        for (int i = 0; i < frames; ++i)
            channels[0][i] = (b0[i] + b1[i]) * 0.5;
    else
    {
        std::copy (b0, b0 + frames, channels[0]);
        std::copy (b1, b1 + frames, channels[1]);
    }
}
} // namespace BrisvaleAudio
