// SPDX-License-Identifier: GPL-3.0-or-later
// The areas a frame repaints: a short list of rectangles kept apart, so that a few small animated
// controls far from each other never cost a repaint of everything between them.
#pragma once

#include "IGraphicsStructs.h"

#include <cstddef>
#include <vector>

namespace iplug::igraphics
{
class DirtyRegion
{
public:
    /// Beyond this many rectangles the two whose bounding box wastes the least area are joined.
    static constexpr std::size_t kMaxRects = 8;

    /// Adds r; rectangles that overlap it are joined with it when their bounding box covers no more than
    /// both of them do apart (so a join never repaints much that neither asked for).
    void Add (const IRECT& r)
    {
        if (r.HasNoArea() || !r.IsFinite())
            return;
        IRECT add = r;
        for (bool joined = true; joined;)
        {
            joined = false;
            for (std::size_t i = 0; i < mRects.size(); ++i)
                if (worthJoining (mRects[i], add))
                {
                    add = add.Union (mRects[i]);
                    mRects.erase (mRects.begin() + static_cast<std::ptrdiff_t> (i));
                    joined = true;
                    break;
                }
        }
        mRects.push_back (add);
        while (mRects.size() > kMaxRects)
            joinCheapestPair();
    }
    void Clear() noexcept { mRects.clear(); }
    bool IsEmpty() const noexcept { return mRects.empty(); }
    const std::vector<IRECT>& Rects() const noexcept { return mRects; }
    IRECT Bounds() const noexcept
    {
        IRECT b;
        for (const auto& r : mRects)
            b = b.Union (r);
        return b;
    }
    bool Intersects (const IRECT& r) const noexcept
    {
        for (const auto& d : mRects)
            if (d.Intersects (r))
                return true;
        return false;
    }
    /// The bounding box of r's parts that lie in the region (empty when none does).
    IRECT ClipOf (const IRECT& r) const noexcept
    {
        IRECT c;
        for (const auto& d : mRects)
            c = c.Union (d.Intersect (r));
        return c;
    }

private:
    static float area (const IRECT& r) noexcept { return r.HasNoArea() ? 0.f : r.W() * r.H(); }
    /// What joining costs: the area of the bounding box that neither rectangle covers.
    static float waste (const IRECT& a, const IRECT& b) noexcept
    {
        return area (a.Union (b)) - area (a) - area (b) + area (a.Intersect (b));
    }
    static bool worthJoining (const IRECT& a, const IRECT& b) noexcept
    {
        // Touching or overlapping, and the box wastes no more than the overlap that the join saves.
        const bool touch = a.L <= b.R && b.L <= a.R && a.T <= b.B && b.T <= a.B;
        return touch && waste (a, b) <= area (a.Intersect (b));
    }
    void joinCheapestPair()
    {
        std::size_t bi = 0, bj = 1;
        float best = waste (mRects[0], mRects[1]);
        for (std::size_t i = 0; i < mRects.size(); ++i)
            for (std::size_t j = i + 1; j < mRects.size(); ++j)
                if (const float w = waste (mRects[i], mRects[j]); w < best)
                {
                    best = w;
                    bi = i;
                    bj = j;
                }
        const IRECT joined = mRects[bi].Union (mRects[bj]);
        mRects.erase (mRects.begin() + static_cast<std::ptrdiff_t> (bj));
        mRects.erase (mRects.begin() + static_cast<std::ptrdiff_t> (bi));
        Add (joined);
    }

    std::vector<IRECT> mRects;
};
} // namespace iplug::igraphics
