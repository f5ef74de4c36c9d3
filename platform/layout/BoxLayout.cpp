// SPDX-License-Identifier: GPL-3.0-or-later
#include "BoxLayout.h"

#include <algorithm>
#include <cmath>

namespace iplug::layout
{
namespace
{
bool isFixed (float size) noexcept
{
    // Zero, negative, NaN and infinite sizes all count as growing.
    return std::isfinite (size) && size > 0.f;
}
bool isColumn (const Box& b) noexcept
{
    // Any direction other than 1 lays out as a row.
    return b.direction == 1;
}

void place (const Box& box, const Frame& frame, std::unordered_map<std::string, Frame>& out)
{
    // Written before the children, so a later box with the same name overwrites this entry.
    out[box.name] = frame;
    if (box.children.empty())
        return;
    const float padL = ToSpacing (box.padding[0]), padR = ToSpacing (box.padding[1]);
    const float padT = ToSpacing (box.padding[2]), padB = ToSpacing (box.padding[3]);
    const float gap = ToSpacing (box.childGap);
    const bool column = isColumn (box);
    // Padding larger than the frame leaves an inner size of zero, never a negative one.
    const float innerW = std::max (0.f, frame.w - padL - padR);
    const float innerH = std::max (0.f, frame.h - padT - padB);
    const float innerMain = column ? innerH : innerW;
    const float innerCross = column ? innerW : innerH;

    float fixedSum = 0.f;
    int growCount = 0;
    for (const auto& c : box.children)
    {
        const float main = column ? c.height : c.width;
        if (isFixed (main))
            fixedSum += main;
        else
            ++growCount;
    }
    // Safe from unsigned wrap-around because an empty child list returned above.
    const float gaps = gap * float (box.children.size() - 1);
    const float growSize
        = growCount > 0 ? std::max (0.f, innerMain - fixedSum - gaps) / float (growCount) : 0.f;

    float pos = column ? padT : padL;
    for (const auto& c : box.children)
    {
        const float cMain = column ? c.height : c.width;
        const float cCross = column ? c.width : c.height;
        const float main = isFixed (cMain) ? cMain : growSize;
        // Fixed sizes are kept even when they overflow the box; a growing cross size fills the
        // inner area.
        const float cross = isFixed (cCross) ? cCross : innerCross;
        Frame f;
        if (column)
            f = { frame.x + padL, frame.y + pos, cross, main };
        else
            f = { frame.x + pos, frame.y + padT, main, cross };
        place (c, f, out);
        pos += main + gap;
    }
}
} // namespace

std::uint16_t ToSpacing (float v) noexcept
{
    // The negated comparison is also true for NaN, which fails every comparison.
    if (!(v > 0.f)) // also NaN
        return 0;
    if (v >= 65535.f)
        return 65535;
    // For example, 3.9 gives 3.
    return static_cast<std::uint16_t> (v); // truncates toward zero
}

std::unordered_map<std::string, Frame> ComputeLayout (const Box& root, float width, float height)
{
    std::unordered_map<std::string, Frame> out;
    // A non-finite or negative area size becomes 0, so growing boxes collapse instead of taking
    // infinite or NaN frames.
    const float areaW = std::isfinite (width) ? std::max (0.f, width) : 0.f;
    const float areaH = std::isfinite (height) ? std::max (0.f, height) : 0.f;
    // The area is the root's parent: a growing root fills it, a fixed root keeps its size.
    const Frame rootFrame { 0.f, 0.f, isFixed (root.width) ? root.width : areaW,
        isFixed (root.height) ? root.height : areaH };
    place (root, rootFrame, out);
    return out;
}
} // namespace iplug::layout
