// SPDX-License-Identifier: GPL-3.0-or-later
// One layout block of the editor: a tree of named boxes laid out once, then read by name or turned
// into attached controls.
#pragma once

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "layout/BoxLayout.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace BrisvaleAudio
{
class IPlugClay
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IControl = iplug::igraphics::IControl;
    using IGraphics = iplug::igraphics::IGraphics;

    struct Node
    {
        std::string name;
        float width = 0.f; // points; > 0 fixed, otherwise grows
        float height = 0.f;
        float childGap = 0.f;
        float padding[4] = { 0.f, 0.f, 0.f, 0.f }; // left, right, top, bottom
        std::uint8_t direction = 0; // 0: left to right, 1: top to bottom
        std::function<IControl*(const IRECT&)> factory;
        std::vector<Node> children;
    };

    /// [ui] group is not copied: the layout passes string literals.
    IPlugClay (const IRECT& area, const char* group);
    IPlugClay (const IPlugClay&) = delete;
    IPlugClay& operator= (const IPlugClay&) = delete;

    /// [ui] One layout pass over the tree; replaces every rectangle of the last pass.
    void compute (const Node& root);
    /// [ui] The box of that name from the last pass in editor coordinates, or (0, 0, 0, 0).
    IRECT rectOf (const char* name) const;
    /// [ui] Attaches the controls of the subtree, parents before children, skipping boxes with no area.
    void applyNode (const Node& node, IGraphics* graphics) const;

private:
    static iplug::layout::Box renderNode (const Node& node);

    IRECT mArea;
    const char* mGroup;
    std::unordered_map<std::string, IRECT> mRects;
};
} // namespace BrisvaleAudio
