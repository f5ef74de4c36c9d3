// SPDX-License-Identifier: GPL-3.0-or-later
// The part of the chain that runs at twice the host rate: up → expander → EQ → compressor → drive → down.
#pragma once

#include "DriveStage.h"
#include "Parameters.h"
#include "StageKernels.h"

#include "toolkit/EQBand.h"
#include "toolkit/HalfBandOverSampler.h"
#include "toolkit/MultiChannelBuffer.h"

#include <array>
#include <type_traits>

namespace BrisvaleAudio
{
/// The expander's settings for one block, in the parameters' units.
struct ExpanderSettings
{
    bool active = false; ///< "Expander Active"; off, it still runs, but never attenuates
    double thresholdDb = -72.0;
    double ratio = 2.0;
    double rangeDb = 40.0; ///< its magnitude is the deepest attenuation
    double attackMs = 10.0; ///< how fast the gate reopens
    double releaseMs = 100.0; ///< how fast it closes
};

/// The EQ's settings for one block: each band's filter, and the band that plays alone.
struct EQSettings
{
    std::array<DSPToolkit::EQBandSettings, kNumBands> bands {};
    int soloBand = -1; ///< its solo band-pass alone replaces every band; −1 for none
};

/// The compressor's settings for one block, in the parameters' units.
struct CompressorSettings
{
    bool active = false; ///< "Compressor Active"
    double thresholdDb = 0.0;
    double ratio = 2.0;
    double kneeDb = 3.0;
    double attackMs = 10.0;
    double releaseMs = 30.0;
    double mixPercent = 100.0; ///< "Comp Mix"
};

/// Everything the oversampled chain takes from the parameters for one block.
struct ChainSettings
{
    ExpanderSettings expander;
    EQSettings eq;
    CompressorSettings compressor;
    DriveSettings drive;
};

/** The stages at twice the host rate. A mono block runs as two equal channels and leaves as their mean.
    The expander runs in every block; the compressor and drive only while switched on. */
class OversampledChain
{
public:
    /// The oversampler's delay, in host samples, as the host is told.
    static constexpr int kLatencySamples = 2;

    OversampledChain(); ///< [setup] the dynamics' detectors; allocates
    OversampledChain (const OversampledChain&) = delete;
    OversampledChain& operator= (const OversampledChain&) = delete;

    /** [setup] The host rate and its largest block: sizes the buffers (allocating only when they grow) and
        gives the stages twice the rate; ends with reset(). A new rate clears the EQ memories and prepares
        the drive models (the BJT circuits settle here); at the same rate both carry on. Settings take
        effect at the next configure(). */
    void prepare (double sampleRate, int maxFrames);
    /// [setup] The form of the stage loops; the fastest this processor runs unless set (AVX2 only where it
    /// runs). The plain form gives the chain's reference output.
    void setKernels (ChainKernels kernels) noexcept;
    ChainKernels kernels() const noexcept { return mKernels; }
    /** [any, rt-safe] Clears the oversampler's memories and makes the next block with the drive on select a
        fresh model pair. The EQ memories and the dynamics' states carry on. */
    void reset() noexcept;
    /// [audio] A block's settings: coefficients of every band and detector, and what process() runs.
    void configure (const ChainSettings& settings) noexcept;
    /// [audio] In place on `numChannels` (1 or 2) host channels of `frames` samples each.
    void process (double* const* channels, int numChannels, int frames) noexcept;

    /// [audio] The dynamics' last gain change per channel, dB, for the gain-reduction meters.
    const std::array<double, 2>& expanderGainDb() const noexcept { return mExpander.lastGainDb; }
    const std::array<double, 2>& compressorGainDb() const noexcept { return mCompressor.lastGainDb; }
    /// The host rate of the last prepare() (44100 before the first).
    double sampleRate() const noexcept { return mSampleRate; }

private:
    /// process() with the stages' loops on the lane type V: double in OversampledChain.cpp, the four-lane
    /// type in OversampledChainAvx2.cpp, built for AVX2 and FMA.
    template <typename V> void processIn (double* const* channels, int numChannels, int frames) noexcept;
    using Process = void (OversampledChain::*) (double* const*, int, int) noexcept;
    /// The form's process(), chosen by prepare() and setKernels().
    static Process processOf (ChainKernels kernels) noexcept;
    static Process avx2Process() noexcept; ///< in OversampledChainAvx2.cpp

    /// The two channels' lane type of the stages that run both channels in one register (EQ, oversampler):
    /// two doubles in the plain form, the form's own type in the AVX2 one.
    template <typename V>
    using PairLanes
        = std::conditional_t<DSPToolkit::simd::kLanes<V> == 1, DSPToolkit::EQBand<double>::PlainLanes, V>;

    /// The host-rate block into the base buffer (a mono block on both channels), sized for the frames.
    void takeInput (const double* const* channels, int numChannels, int frames) noexcept;
    template <typename V> void runExpander (double* left, double* right, int frames) noexcept;
    template <typename V> void runEQ (double* left, double* right, int frames) noexcept;
    /// The solo band alone, and afterwards a band whose memories diverged cleared (both forms).
    void runSoloBand (double* left, double* right, int frames) noexcept;
    void clearDivergedBands() noexcept;
    template <typename V> void runCompressor (double* left, double* right, int frames) noexcept;
    /// The dynamics frame by frame, for set-ups their block form does not cover: built in the plain
    /// translation unit alone (for Expander and Compressor), whichever form calls it.
    template <typename Processor>
    static void framesThrough (Processor& processor, double* left, double* right, int frames) noexcept;
    template <typename V> void runDrive (double* left, double* right, int frames) noexcept;
    /// The base buffer back into the host's channels (their mean for a mono block).
    void giveOutput (double* const* channels, int numChannels, int frames) noexcept;

    DSPToolkit::EQBand<double> mEQBands[kNumBands];
    Expander mExpander;
    Compressor mCompressor;
    DriveStage mDrive;
    DSPToolkit::HalfBandOverSampler<double, 8> mOverSampler { 2, DSPToolkit::HalfBandCoefs::C94 };
    DSPToolkit::MultiChannelBuffer<double> mBaseBuffer; ///< two channels at the host rate
    DSPToolkit::MultiChannelBuffer<double> mOversampledBuffer; ///< two channels at twice the rate

    double mSampleRate = 44100.0; ///< the host rate
    ChainKernels mKernels = fastestChainKernels();
    Process mProcess = processOf (mKernels);
    // What configure() left for process().
    int mSoloBand = -1;
    bool mCompressorActive = false;
    double mCompressorMix = 1.0; ///< 0…1
    DriveSettings mDriveSettings;
};
} // namespace BrisvaleAudio
