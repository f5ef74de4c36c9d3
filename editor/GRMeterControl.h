// SPDX-License-Identifier: GPL-3.0-or-later
// The gain-reduction meter at the top of the expander and compressor columns: a label, two bars rising
// from the bottom with a held marker, and the held reduction in dB. Reads the plug-in's gain atomics
// once per frame; its ballistics count frames.
#pragma once

#include "MeterBar.h"

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"

#include <atomic>

namespace BrisvaleAudio
{
class GRMeterControl : public iplug::igraphics::IControl
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IGraphics = iplug::igraphics::IGraphics;

    /// gain points at the plug-in's pair (left, right), linear, 1 = no reduction; it outlives the
    /// control, and so does label (not copied). rangeDb is the reduction shown at full scale. A null
    /// pair reads as no reduction.
    GRMeterControl (const IRECT& bounds, const std::atomic<float>* gain, const char* label, float rangeDb)
        : IControl (bounds)
        , mGain (gain)
        , mLabel (label)
        , mRangeDb (rangeDb)
    {
    }

    /// [ui] Advances the hold by one frame, draws, and asks for the next frame.
    void Draw (IGraphics& g) override;

    /// Reduction 0…1 of the range for a linear gain: 0 at unity or above (and for NaN), 1 at rangeDb
    /// of reduction or more; a gain of 0 is full reduction.
    static float reduction (float gain, float rangeDb) noexcept;

    struct Layout
    {
        IRECT label, bar[2], readout[2]; // left, right
    };
    /// Label strip on top, two bars side by side 2 points apart, readouts under the bars.
    static Layout layoutFor (const IRECT& r) noexcept;

    float hold (int c) const noexcept { return mHold[c & 1].value; }
    int holdFrames (int c) const noexcept { return mHold[c & 1].frames; }
    float rangeDb() const noexcept { return mRangeDb; }

    static constexpr float kHoldFallPerFrame = 0.004f;

private:
    const std::atomic<float>* mGain;
    const char* mLabel;
    MeterHold mHold[2];
    float mRangeDb;
};
} // namespace BrisvaleAudio
