// SPDX-License-Identifier: GPL-3.0-or-later
#include "InputMeterControl.h"

#include "Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
// Stands in for a number when a readout's position is near 0, that is, at or below −60 dBFS.
constexpr const char* kDash = "—";

// The gradient runs left to right over −60…0 dBFS. Nominal starts at position 0.6 (−24 dBFS), high
// at 0.8 (−12), hot at 0.92 (−4.8), and clip at 1 (0 dBFS).
const MeterBarStyle kBarStyle { MeterBarStyle::Axis::Horizontal, Theme::kLevelTrough,
    { { Theme::kLevelLow, 0.f }, { Theme::kLevelNominal, 0.6f }, { Theme::kLevelHigh, 0.8f },
        { Theme::kLevelHot, 0.92f }, { Theme::kLevelClip, 1.f } },
    Theme::kLevelPeakMarker, Theme::kLevelMarkerShine, Theme::kLevelBorder };

float loadChannel (const std::atomic<float>* pair, int c) noexcept
{
    // Relaxed: each value stands alone, and a frame that reads one block late is invisible.
    return pair != nullptr ? pair[c].load (std::memory_order_relaxed) : 0.f;
}
} // namespace

float InputMeterControl::levelPosition (float linear) noexcept
{
    if (!(linear > 0.f)) // also NaN
        return 0.f;
    const float db = 20.f * std::log10 (std::max (linear, 1e-6f));
    // Maps −60…0 dBFS linearly onto 0…1. Example: linear 0.1 is −20 dB, which gives (−20 + 60) /
    // 60 ≈ 0.667.
    return std::clamp ((db + 60.f) / 60.f, 0.f, 1.f);
}

InputMeterControl::Layout InputMeterControl::layoutFor (const IRECT& r) noexcept
{
    // The two channel rows split the height after a 3-point gap between them.
    const float h = (r.H() - 3.f) / 2.f;
    Layout out;
    // Bars end 87 points before the right edge and readouts start 84 points before it. That leaves
    // a 3-point gap and an 84-point readout column.
    out.bar[0] = IRECT (r.L, r.T, r.R - 87.f, r.T + h);
    out.bar[1] = IRECT (r.L, r.B - h, r.R - 87.f, r.B);
    out.readout[0] = IRECT (r.R - 84.f, r.T, r.R, r.T + h);
    out.readout[1] = IRECT (r.R - 84.f, r.B - h, r.R, r.B);
    return out;
}

void InputMeterControl::Draw (IGraphics& g)
{
    float rmsPos[2];
    for (int c = 0; c < 2; ++c)
    {
        // The peak drives only the held marker and the peak readout. The unsmoothed RMS position
        // draws the bar.
        mPeakHold[c].advance (levelPosition (loadChannel (mPeak, c)), kHoldFallPerFrame);
        rmsPos[c] = levelPosition (loadChannel (mRMS, c));
        // One-pole smoothing moves 8% of the remaining distance per frame. Example: a step from 0
        // to 1 reads 0.08 after one frame and passes 0.9 after about 28 frames.
        mRMSSmoothed[c] += (rmsPos[c] - mRMSSmoothed[c]) * kRMSSmoothing;
    }

    const Layout l = layoutFor (GetRECT());
    for (int c = 0; c < 2; ++c)
        drawMeterBar (g, l.bar[c], kBarStyle, rmsPos[c], mPeakHold[c].value);
    for (int c = 0; c < 2; ++c)
        drawReadout (g, l.readout[c], mPeakHold[c].value, mRMSSmoothed[c]);

    SetDirty (false);
}

void InputMeterControl::drawReadout (IGraphics& g, const IRECT& r, float peakPos, float rmsPos) const
{
    const float mid = (r.L + r.R) / 2.f;
    // Peak goes in the left half and RMS in the right half, each right-aligned.
    const IRECT halves[2] = { IRECT (r.L, r.T, mid, r.B), IRECT (mid, r.T, r.R, r.B) };
    const float pos[2] = { peakPos, rmsPos };
    const IColor colours[2] = { Theme::kPeakReadout, Theme::kRMSReadout };
    for (int i = 0; i < 2; ++i)
    {
        if (pos[i] < 0.001f)
        {
            g.DrawText (
                IText (12.f, Theme::kReadoutSilent, Theme::kFontRegular, EAlign::Far, EVAlign::Middle), kDash,
                halves[i]);
            continue;
        }
        char text[9];
        // Converts the position back to dB. Example: 0.667 reads "-20.0". The 9-byte buffer holds
        // the widest value, "-60.0".
        std::snprintf (text, sizeof (text), "%.1f", static_cast<double> (positionToDb (pos[i])));
        g.DrawText (
            IText (12.f, colours[i], Theme::kFontRegular, EAlign::Far, EVAlign::Middle), text, halves[i]);
    }
}
} // namespace BrisvaleAudio
