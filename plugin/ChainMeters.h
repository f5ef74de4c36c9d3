// SPDX-License-Identifier: GPL-3.0-or-later
// The meters, the two measurement captures and the analyser feed along the chain, published into the
// shared state.
#pragma once

#include "SharedState.h"

#include <array>
#include <cstdint>

namespace BrisvaleAudio
{
/// One meter channel's one-pole ballistics: `coef` is the fall per full block.
struct MeterBallistics
{
    double coef = 0.0;
    double smoothed = 1.0; ///< the gain meters' one-pole average; 1 = no reduction
    double held = 0.0; ///< the peak meters' decaying maximum
};

/** The audio thread's side of everything the editor and the idle hook show of the audio: ballistics, RMS
    states and measurement sums live here, their results go to the shared state. Every entry point runs on
    the audio thread (and reset() also at set-up) and allocates nothing. Channels are the host's output
    channels, 1 or 2; a mono block meters the same on both sides. */
class ChainMeters
{
public:
    explicit ChainMeters (SharedState& shared) noexcept
        : mShared (shared)
    {
    }

    /** [setup], or [audio] when the host stops processing there: the coefficients for a full block of
        `maxBlock` at `sampleRate`, the RMS states and the analyser rings cleared. The ballistics' values and
        the measurements carry on. */
    void reset (double sampleRate, int maxBlock) noexcept;

    /// What auto-match took from a block's raw input; measureOutput() adds it to the sums.
    struct RawInput
    {
        bool matching = false; ///< the capture flag, read once for the block
        double meanSquare = 0.0;
    };
    /// [audio] Start of block: takes a pending auto-match reset and measures the raw input while matching.
    RawInput measureRawInput (const double* const* channels, int numChannels, int frames) noexcept;
    /// [audio] The input meters after the input gain and polarity, then the gain-staging capture.
    void measureInput (const double* const* channels, int numChannels, int frames) noexcept;
    /// [audio] The gain-reduction meters from each processor's last gain change (dB); an inactive stage's
    /// meter shows 1.
    void measureGainReduction (const std::array<double, 2>& expanderDb, bool expanderActive,
        const std::array<double, 2>& compressorDb, bool compressorActive, int frames) noexcept;
    /// [audio] The output meters, the auto-match sums and the analyser feed of the final output.
    void measureOutput (
        const double* const* channels, int numChannels, int frames, const RawInput& raw) noexcept;

private:
    void updatePeakMeter (std::atomic<float>* meter, MeterBallistics* ballistics,
        const double* const* channels, int numChannels, int frames) noexcept;
    void updateRMSMeter (std::atomic<float>* meter, float* state, const double* const* channels,
        int numChannels, int frames) noexcept;
    void updateGainMeter (std::atomic<float>* meter, MeterBallistics* ballistics,
        const std::array<double, 2>& lastGainDb, bool active, int frames) noexcept;
    void feedAnalyser (const double* const* channels, int numChannels, int frames) noexcept;

    SharedState& mShared;
    double mSampleRate = 44100.0;
    MeterBallistics mExpanderBallistics[2];
    MeterBallistics mCompressorBallistics[2];
    MeterBallistics mInputPeakBallistics[2];
    MeterBallistics mOutputPeakBallistics[2];
    float mInputRMSState[2] { 0.0f, 0.0f }; ///< running mean squares
    float mOutputRMSState[2] { 0.0f, 0.0f };
    // Auto-match sums of the running capture, published after each block that adds to them.
    double mAutoMatchInAccum = 0.0;
    double mAutoMatchOutAccum = 0.0;
    std::int64_t mAutoMatchSampleAccum = 0;
};
} // namespace BrisvaleAudio
