// SPDX-License-Identifier: GPL-3.0-or-later
// The one rule between the editor's scale and its size in pixels, shared by the frame, its corner handle
// and the host-facing view, so that a size asked for, a size taken and a size reported always agree.
#pragma once

#include <algorithm>
#include <cmath>

namespace iplug::igraphics
{
struct ViewSize
{
    int w = 0, h = 0;
    friend constexpr bool operator== (const ViewSize& a, const ViewSize& b) noexcept
    {
        return a.w == b.w && a.h == b.h;
    }
};

/// Pixel size of a w × h point editor at scale s: the width is rounded to whole pixels and the height
/// follows from that width in the editor's aspect.
inline ViewSize viewSizeAt (int w, int h, double s) noexcept
{
    const int pw = std::max (1, static_cast<int> (std::lround (w * s)));
    return { pw, std::max (1, static_cast<int> (std::lround (double (h) * pw / w))) };
}

/// The scale at which the w-point-wide editor is pixelWidth pixels wide (the inverse of viewSizeAt).
inline double scaleForWidth (int w, int pixelWidth) noexcept
{
    return double (pixelWidth) / double (w);
}

/// The largest size in the editor's aspect within the scale range that fits in maxW × maxH, or the
/// smallest of the range when none fits.
inline ViewSize constrainedViewSize (
    int w, int h, double minScale, double maxScale, int maxW, int maxH) noexcept
{
    const int lo = viewSizeAt (w, h, minScale).w, hi = std::max (lo, viewSizeAt (w, h, maxScale).w);
    // The width whose height just fits, give or take the rounding of the height.
    const double byHeight = std::floor ((double (maxH) + 0.5) * w / h);
    int pw = static_cast<int> (std::clamp (std::min (double (maxW), byHeight), double (lo), double (hi)));
    while (pw > lo && viewSizeAt (w, h, scaleForWidth (w, pw)).h > maxH)
        --pw;
    return viewSizeAt (w, h, scaleForWidth (w, pw));
}
} // namespace iplug::igraphics
