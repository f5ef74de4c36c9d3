// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeterBar.h"

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
void drawMeterBar (IGraphics& g, const IRECT& r, const MeterBarStyle& style, float level, float hold)
{
    const bool vertical = style.axis == MeterBarStyle::Axis::Vertical;
    g.FillRect (style.background, r);
    // A fill below 0.001 is skipped so an idle meter shows only the background.
    if (level > 0.001f)
    {
        // The gradient spans the whole bar and is not scaled to the fill.
        const IPattern fill = vertical ? IPattern::CreateLinearGradient (r.L, r.T, r.L, r.B, style.stops)
                                       : IPattern::CreateLinearGradient (r.L, r.T, r.R, r.T, style.stops);
        // A vertical fill starts (1 − level) × height below the top. Example: level 0.25 on a
        // 100-point bar fills the bottom 25 points.
        g.FillRect (fill,
            vertical ? IRECT (r.L, r.T + (1.f - level) * r.H(), r.R, r.B)
                     : IRECT (r.L, r.T, r.L + level * r.W(), r.B));
    }
    if (hold > 0.001f)
    {
        // The marker uses the same mapping as the fill edge, so a hold equal to the level sits
        // exactly on that edge.
        const float at = vertical ? r.T + (1.f - hold) * r.H() : r.L + hold * r.W();
        const float x1 = vertical ? r.L : at, x2 = vertical ? r.R : at;
        const float y1 = vertical ? at : r.T, y2 = vertical ? at : r.B;
        // The wide marker is drawn first and the thin shine over it.
        g.DrawLine (style.marker, x1, y1, x2, y2, 1.5f);
        g.DrawLine (style.markerShine, x1, y1, x2, y2, 0.5f);
    }
    // The outline is drawn last, over the fill and the marker.
    g.DrawRect (style.border, r, 0.5f);
}
} // namespace BrisvaleAudio
