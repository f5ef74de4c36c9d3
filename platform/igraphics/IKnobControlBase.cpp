// SPDX-License-Identifier: GPL-3.0-or-later
#include "IKnobControlBase.h"

#include "IGraphics.h"

#include <cmath>

namespace iplug::igraphics
{
// Turns mouse drags and wheel turns into a knob's normalized value in 0…1. A press copies the
// current value into a running drag value and hides the cursor until release. Each drag adds the
// pointer's motion, divided by the control's length times the gearing, to that running value, then
// snaps it to the parameter's steps. A wheel notch moves one step inside its own gesture.
double IKnobControlBase::dragRange() const noexcept
{
    const double r = mDirection == EDirection::Vertical ? GetRECT().H() : GetRECT().W();
    // Falling back to 1 keeps the drag division finite for a zero-sized or non-finite rectangle.
    return std::isfinite (r) && r >= 1.0 ? r : 1.0;
}

double IKnobControlBase::quantize (double normalized) const noexcept
{
    const IParam* p = GetParam();
    if (p != nullptr && p->GetStepped())
        return p->ToNormalized (p->FromNormalized (normalized));
    return normalized;
}

void IKnobControlBase::OnMouseDown (float, float, const IMouseMod&)
{
    // Kept unsnapped, so small drags on a stepped parameter add up until they cross a step.
    mMouseDragValue = GetValue();
    mDragging = true;
    if (auto* ui = GetUI())
        ui->HideMouseCursor (true);
}

void IKnobControlBase::OnMouseUp (float, float, const IMouseMod&)
{
    mDragging = false;
    if (auto* ui = GetUI())
        ui->HideMouseCursor (false);
}

double IKnobControlBase::wheelStep (const IMouseMod& mod) const noexcept
{
    const IParam* p = GetParam();
    if (p != nullptr && p->GetStepped() && p->GetRange() > 0.0)
        return p->GetStep() / p->GetRange();
    return (mod.S || mod.C) ? 0.001 : 0.01;
}

void IKnobControlBase::OnMouseDrag (float, float, float dX, float dY, const IMouseMod& mod)
{
    // Example: vertical, height 100, gearing 4, dY = -10 adds 10 / 400 = 0.025.
    double delta = (mDirection == EDirection::Vertical ? -dY : dX) / (dragRange() * mGearing);
    if (mod.S || mod.C)
        delta *= kFineFactor;
    if (!std::isfinite (delta))
        return;
    mMouseDragValue = std::clamp (mMouseDragValue + delta, 0.0, 1.0);
    const double v = quantize (mMouseDragValue);
    if (v == GetValue())
        return;
    SetValue (v);
    SetDirty (true);
}

void IKnobControlBase::OnMouseWheel (float, float, const IMouseMod& mod, float d)
{
    if (d == 0.f || !std::isfinite (d))
        return;
    const double step = wheelStep (mod);
    const double v = quantize (std::clamp (GetValue() + (d > 0.f ? step : -step), 0.0, 1.0));
    if (v == GetValue())
        return;
    const int idx = GetParamIdx();
    auto* ui = GetUI();
    // Only with an editor and a parameter, so the host sees one gesture per notch.
    if (ui != nullptr && idx >= 0)
        ui->BeginGesture (idx);
    SetValue (v);
    SetDirty (true);
    if (ui != nullptr && idx >= 0)
        ui->EndGesture (idx);
}
} // namespace iplug::igraphics
