// SPDX-License-Identifier: GPL-3.0-or-later
#include "IPlugClay.h"

namespace BrisvaleAudio
{
IPlugClay::IPlugClay (const IRECT& area, const char* group)
    : mArea (area)
    , mGroup (group != nullptr ? group : "")
{
}

// Copies the tree depth first into the layout library's boxes, keeping child order. Factories are
// not copied, since only rectangles come back, by name.
iplug::layout::Box IPlugClay::renderNode (const Node& node)
{
    iplug::layout::Box box;
    box.name = node.name;
    box.width = node.width;
    box.height = node.height;
    box.childGap = node.childGap;
    std::copy (std::begin (node.padding), std::end (node.padding), std::begin (box.padding));
    box.direction = node.direction;
    box.children.reserve (node.children.size());
    for (const auto& c : node.children)
        box.children.push_back (renderNode (c));
    return box;
}

void IPlugClay::compute (const Node& root)
{
    // Frames come back relative to the area's origin, so each one is offset by the area's left and
    // top into editor coordinates.
    const auto frames = iplug::layout::ComputeLayout (renderNode (root), mArea.W(), mArea.H());
    // Clearing first makes any name missing from this pass read as the empty rectangle.
    mRects.clear();
    for (const auto& [name, f] : frames)
        mRects[name] = IRECT { mArea.L + f.x, mArea.T + f.y, mArea.L + f.x + f.w, mArea.T + f.y + f.h };
}

IPlugClay::IRECT IPlugClay::rectOf (const char* name) const
{
    if (name == nullptr)
        return {};
    const auto it = mRects.find (name);
    return it != mRects.end() ? it->second : IRECT {};
}

void IPlugClay::applyNode (const Node& node, IGraphics* graphics) const
{
    if (graphics == nullptr)
        return;
    if (node.factory)
    {
        const IRECT r = rectOf (node.name.c_str());
        // A box with no width or height gets no control and its factory is not called. This
        // includes a name absent from the last pass, which reads as (0, 0, 0, 0).
        if (r.L < r.R && r.T < r.B)
            if (IControl* c = node.factory (r))
                graphics->AttachControl (c, iplug::kNoTag, mGroup);
    }
    // Children are visited even when this node had no factory or no area.
    for (const auto& child : node.children)
        applyNode (child, graphics);
}
} // namespace BrisvaleAudio
