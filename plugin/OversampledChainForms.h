// SPDX-License-Identifier: GPL-3.0-or-later
// The oversampled chain's stages in signal order, once for every form: each form's translation unit
// includes this and instantiates it on its lane type (and on no other).
#pragma once

#include "OversampledChain.h"

#include <algorithm>

namespace BrisvaleAudio
{
template <typename V>
void OversampledChain::processIn (double* const* channels, int numChannels, int frames) noexcept
{
    takeInput (channels, numChannels, frames);
    mOverSampler.template upsample<PairLanes<V>> (mBaseBuffer, mOversampledBuffer);
    double* const left = mOversampledBuffer[0];
    double* const right = mOversampledBuffer[1];
    const int m = 2 * frames;
    runExpander<V> (left, right, m);
    runEQ<V> (left, right, m);
    if (mCompressorActive)
        runCompressor<V> (left, right, m);
    runDrive<V> (left, right, m);
    mOverSampler.template downsample<PairLanes<V>> (mOversampledBuffer, mBaseBuffer);
    giveOutput (channels, numChannels, frames);
}

template <typename V> void OversampledChain::runExpander (double* left, double* right, int frames) noexcept
{
    if (!mExpander.processLinkedBlock<V> (left, right, frames))
        framesThrough (mExpander, left, right, frames);
}

template <typename V> void OversampledChain::runCompressor (double* left, double* right, int frames) noexcept
{
    // The dry frames of a stretch at a time, for the mix after the compressor. Its frame j depends on its
    // input up to j alone, so a stretch at a time gives what frame by frame would.
    constexpr int kStretch = 256;
    double dryLeft[kStretch], dryRight[kStretch];
    for (int i = 0; i < frames; i += kStretch)
    {
        const int n = std::min (kStretch, frames - i);
        std::copy (left + i, left + i + n, dryLeft);
        std::copy (right + i, right + i + n, dryRight);
        if (!mCompressor.processLinkedBlock<V> (left + i, right + i, n))
            framesThrough (mCompressor, left + i, right + i, n);
        mixDryWetInto<V> (dryLeft, left + i, n, mCompressorMix);
        mixDryWetInto<V> (dryRight, right + i, n, mCompressorMix);
    }
}
template <typename V> void OversampledChain::runEQ (double* left, double* right, int frames) noexcept
{
    if (mSoloBand >= 0)
        runSoloBand (left, right, frames);
    else
    {
        double* channels[2] = { left, right };
        DSPToolkit::EQBand<double>::processAll<PairLanes<V>> (mEQBands, kNumBands, channels, 2, frames);
    }
    clearDivergedBands();
}

template <typename V> void OversampledChain::runDrive (double* left, double* right, int frames) noexcept
{
    if (mDriveSettings.active)
        mDrive.process<V> (mDriveSettings, left, right, frames);
    else
        mDrive.skip();
}
} // namespace BrisvaleAudio
