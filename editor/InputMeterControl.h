// SPDX-License-Identifier: GPL-3.0-or-later
// The stereo level meter of the Input and Output rows: RMS bars with a held peak marker, and numeric
// peak and RMS readouts. Reads the plug-in's meter atomics once per frame; its ballistics count frames.
#pragma once

#include "MeterBar.h"

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"

#include <atomic>

namespace BrisvaleAudio
{
class InputMeterControl : public iplug::igraphics::IControl
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IGraphics = iplug::igraphics::IGraphics;

    /// peak and rms point at the plug-in's pairs (left, right), linear; they outlive the control.
    /// A null pair reads as silence.
    InputMeterControl (const IRECT& bounds, const std::atomic<float>* peak, const std::atomic<float>* rms)
        : IControl (bounds)
        , mPeak (peak)
        , mRMS (rms)
    {
    }

    /// [ui] Advances the ballistics by one frame, draws, and asks for the next frame.
    void Draw (IGraphics& g) override;

    /// Meter position 0…1 of a linear level: −60 dBFS and below (and anything not above 0) is 0,
    /// 0 dBFS and above is 1. NaN reads as 0.
    static float levelPosition (float linear) noexcept;
    /// The dB value a position reads back as.
    static float positionToDb (float pos) noexcept { return 60.f * pos - 60.f; }

    struct Layout
    {
        IRECT bar[2], readout[2]; // left, right
    };
    /// Two stacked channels 3 points apart, each readout 3 points right of its bar.
    static Layout layoutFor (const IRECT& r) noexcept;

    // Ballistics state, per channel (0 left, 1 right).
    float peakHold (int c) const noexcept { return mPeakHold[c & 1].value; }
    int holdFrames (int c) const noexcept { return mPeakHold[c & 1].frames; }
    float rmsSmoothed (int c) const noexcept { return mRMSSmoothed[c & 1]; }

    static constexpr float kHoldFallPerFrame = 0.002f;
    static constexpr float kRMSSmoothing = 0.08f;

private:
    void drawReadout (IGraphics& g, const IRECT& r, float peakPos, float rmsPos) const;

    const std::atomic<float>* mPeak;
    const std::atomic<float>* mRMS;
    MeterHold mPeakHold[2];
    float mRMSSmoothed[2] { 0.f, 0.f };
};
} // namespace BrisvaleAudio
