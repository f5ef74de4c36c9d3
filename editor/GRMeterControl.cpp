// SPDX-License-Identifier: GPL-3.0-or-later
#include "GRMeterControl.h"

#include "Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
// The gradient runs from the bar's top to its bottom, so the heavy colour (stop 0) sits at full
// reduction and the light colour (stop 1) at the bottom. A small reduction therefore shows only
// the lighter colours.
const MeterBarStyle kBarStyle { MeterBarStyle::Axis::Vertical, Theme::kReductionTrough,
    { { Theme::kReductionHeavy, 0.f }, { Theme::kReductionStrong, 0.3f }, { Theme::kReductionMild, 0.65f },
        { Theme::kReductionLight, 1.f } },
    Theme::kReductionHeavy, Theme::kReductionMarkerShine, Theme::kReductionBorder };
} // namespace

float GRMeterControl::reduction (float gain, float rangeDb) noexcept
{
    if (!(gain < 1.f)) // unity, boost or NaN: nothing to show
        return 0.f;
    // Turns the gain into dB of reduction, divides by the range and caps the result at 1. The 1e-6
    // floor (−120 dB) keeps log10 finite at a gain of 0. Example: a gain of 0.5 is about 6.02 dB
    // of reduction, which with rangeDb 24 gives about 0.25.
    return std::min (-20.f * std::log10 (std::max (gain, 1e-6f)) / rangeDb, 1.f);
}

GRMeterControl::Layout GRMeterControl::layoutFor (const IRECT& r) noexcept
{
    // The two bars share the width left after 2 points of margin on each side and 2 points between
    // them. Example: 40 points wide gives two bars 17 points wide.
    const float w = (r.W() - 6.f) / 2.f;
    Layout out;
    out.label = IRECT (r.L, r.T, r.R, r.T + 14.f);
    // Bars start 16 points down, below the 14-point label and a 2-point gap. They stop 13 points
    // above the bottom, which leaves room for the readout row from r.B − 11 to r.B − 2.
    out.bar[0] = IRECT (r.L + 2.f, r.T + 16.f, r.L + 2.f + w, r.B - 13.f);
    out.bar[1] = IRECT (out.bar[0].R + 2.f, r.T + 16.f, r.R - 2.f, r.B - 13.f);
    for (int c = 0; c < 2; ++c)
        out.readout[c] = IRECT (out.bar[c].L, r.B - 11.f, out.bar[c].R, r.B - 2.f);
    return out;
}

void GRMeterControl::Draw (IGraphics& g)
{
    float red[2];
    for (int c = 0; c < 2; ++c)
    {
        // Relaxed: each value stands alone, and a frame that reads one block late is invisible.
        const float gain = mGain != nullptr ? mGain[c].load (std::memory_order_relaxed) : 1.f;
        red[c] = reduction (gain, mRangeDb);
        // A deeper reduction moves the hold up at once. After its hold frames it falls 0.004 per
        // frame, so from full scale it takes about 250 more frames to reach 0.
        mHold[c].advance (red[c], kHoldFallPerFrame);
    }

    const Layout l = layoutFor (GetRECT());
    g.DrawText (IText (12.f, Theme::kMeterLabel, Theme::kFontRegular, EAlign::Center, EVAlign::Middle),
        mLabel, l.label);
    for (int c = 0; c < 2; ++c)
        drawMeterBar (g, l.bar[c], kBarStyle, red[c], mHold[c].value);
    for (int c = 0; c < 2; ++c)
    {
        // Near-zero held reduction shows no number, so an idle meter stays blank.
        if (mHold[c].value < 0.001f)
            continue;
        char text[9];
        // The held position times the range gives dB. Example: hold 0.25 with range 24 prints
        // "6.0".
        std::snprintf (text, sizeof (text), "%.1f", static_cast<double> (mHold[c].value * mRangeDb));
        g.DrawText (
            IText (11.f, Theme::kReductionHeavy, Theme::kFontRegular, EAlign::Center, EVAlign::Middle), text,
            l.readout[c]);
    }

    // Marking itself dirty again keeps Draw running on every frame, which the frame-counted hold
    // depends on.
    SetDirty (false);
}
} // namespace BrisvaleAudio
