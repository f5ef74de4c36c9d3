// SPDX-License-Identifier: GPL-3.0-or-later
// Base of rotary controls: vertical (or horizontal) drag with gearing, fine mode, wheel steps.
#pragma once

#include "IControl.h"

namespace iplug::igraphics
{
enum class EDirection : int
{
    Vertical,
    Horizontal
};

class IKnobControlBase : public IControl
{
public:
    IKnobControlBase (const IRECT& bounds, int paramIdx = kNoParameter,
        EDirection direction = EDirection::Vertical, double gearing = 4.0)
        : IControl (bounds, paramIdx)
        , mDirection (direction)
        , mGearing (gearing > 0.0 ? gearing : 4.0)
    {
    }

    void OnMouseDown (float x, float y, const IMouseMod& mod) override;
    void OnMouseUp (float x, float y, const IMouseMod& mod) override;
    /// The drag accumulates on its own value, so a quantised value does not stall it. Only a new value is
    /// sent: a move within one step, or a drag pinned at a limit, sends nothing.
    void OnMouseDrag (float x, float y, float dX, float dY, const IMouseMod& mod) override;
    /// One complete gesture per notch that changes the value; nothing at a limit.
    void OnMouseWheel (float x, float y, const IMouseMod& mod, float d) override;

    static constexpr double kFineFactor = 0.1;

protected:
    /// Pixels (unscaled points) of drag for the whole range before gearing.
    double dragRange() const noexcept;
    /// The value a drag or a notch sends for a normalised position: a stepped parameter's whole step.
    virtual double quantize (double normalized) const noexcept;
    /// Normalised distance of one wheel notch: 0.01 (0.001 fine), or one step of a stepped parameter.
    virtual double wheelStep (const IMouseMod& mod) const noexcept;

    EDirection mDirection;
    double mGearing;
    double mMouseDragValue = 0.0;
    bool mDragging = false;
};
} // namespace iplug::igraphics
