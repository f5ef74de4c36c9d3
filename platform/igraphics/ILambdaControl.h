// SPDX-License-Identifier: GPL-3.0-or-later
// A rectangle drawn by a function: panels, headers, dividers. It takes the mouse and does nothing with it.
#pragma once

#include "IControl.h"

#include <functional>

namespace iplug::igraphics
{
class ILambdaControl : public IControl
{
public:
    using DrawFunction = std::function<void (ILambdaControl*, IGraphics&, IRECT&)>;

    ILambdaControl (const IRECT& bounds, DrawFunction draw)
        : IControl (bounds)
        , mDrawFunction (std::move (draw))
    {
    }

    void Draw (IGraphics& g) override
    {
        if (mDrawFunction)
        {
            IRECT r = GetRECT();
            mDrawFunction (this, g, r);
        }
    }

private:
    DrawFunction mDrawFunction;
};
} // namespace iplug::igraphics
