// SPDX-License-Identifier: GPL-3.0-or-later
// What the level and gain-reduction meters share: a bar filled up to its level with a marker at the held
// value, and the held value's ballistics (it holds, then falls), both counted in frames.
#pragma once

#include "igraphics/IGraphics.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace BrisvaleAudio
{
/// A value that jumps up to a higher level at once, stays there for kHoldFrames frames, then falls by a
/// fixed step per frame down to 0.
struct MeterHold
{
    static constexpr int kHoldFrames = 90; // 1.5 s at 60 frames per second

    float value = 0.f;
    int frames = 0; ///< frames it still holds

    /// [ui] One frame at this level.
    void advance (float level, float fallPerFrame) noexcept
    {
        if (level >= value)
        {
            value = level;
            frames = kHoldFrames;
        }
        else if (frames > 0)
            --frames;
        else if (value > 0.f)
            value = std::max (0.f, value - fallPerFrame);
    }
};

/// The look of a meter bar. A vertical bar fills from the bottom and its marker is a level line; a
/// horizontal one fills from the left and its marker stands upright. The gradient spans the whole bar
/// along its axis, from the top or the left edge, so the filled part shows only the colours up to its
/// level.
struct MeterBarStyle
{
    enum class Axis : std::uint8_t
    {
        Vertical,
        Horizontal
    };

    Axis axis;
    iplug::igraphics::IColor background;
    std::vector<iplug::igraphics::IColorStop> stops;
    iplug::igraphics::IColor marker; ///< 1.5 wide
    iplug::igraphics::IColor markerShine; ///< 0.5 wide, over the marker
    iplug::igraphics::IColor border;
};

/// [ui] The bar over r: background, the part up to level (0…1) filled, the marker at hold (0…1), the
/// outline. A level or hold below 0.001 draws no fill or marker.
void drawMeterBar (iplug::igraphics::IGraphics& g, const iplug::igraphics::IRECT& r,
    const MeterBarStyle& style, float level, float hold);
} // namespace BrisvaleAudio
