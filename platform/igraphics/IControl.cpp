// SPDX-License-Identifier: GPL-3.0-or-later
#include "IControl.h"

#include "IGraphics.h"

#include <cmath>

namespace iplug::igraphics
{
IControl::IControl (const IRECT& bounds, int paramIdx, IActionFunction action)
    : mRECT (bounds)
    , mActionFunc (std::move (action))
{
    // The value and binding vectors start with one slot, so slot 0 takes the constructor's
    // parameter.
    mParamIdx[0] = paramIdx;
}

void IControl::setAttached (IGraphics* g, int tag, const char* group)
{
    mGraphics = g;
    mTag = tag;
    mGroup = group != nullptr ? group : "";
    // A newly attached control is drawn in the next frame; a null group is stored as the empty
    // string.
    mDirty = true;
}

IEditorDelegate* IControl::GetDelegate() const noexcept
{
    return mGraphics != nullptr ? mGraphics->GetDelegate() : nullptr;
}

void IControl::SetNVals (int n)
{
    // At least one slot remains; added slots start at 0 and unbound, while shrinking drops the
    // trailing values and bindings.
    const auto size = static_cast<std::size_t> (std::max (n, 1));
    mVals.resize (size, 0.0);
    mParamIdx.resize (size, kNoParameter);
}

void IControl::SetParamIdx (int paramIdx, int valIdx)
{
    if (valIdx >= 0 && valIdx < NVals())
        mParamIdx[static_cast<std::size_t> (valIdx)] = paramIdx;
}

int IControl::GetParamIdx (int valIdx) const noexcept
{
    return valIdx >= 0 && valIdx < NVals() ? mParamIdx[static_cast<std::size_t> (valIdx)] : kNoParameter;
}

const IParam* IControl::GetParam (int valIdx) const noexcept
{
    const int idx = GetParamIdx (valIdx);
    const auto* dlg = GetDelegate();
    // A parameter is looked up only for a bound slot of an attached control; otherwise the result
    // is null.
    return idx >= 0 && dlg != nullptr ? static_cast<const IEditorDelegate*> (dlg)->GetParam (idx) : nullptr;
}

int IControl::GetValIdxForParam (int paramIdx) const noexcept
{
    if (paramIdx < 0)
        return kNoValIdx;
    // The first slot bound to the parameter wins.
    for (int i = 0; i < NVals(); ++i)
        if (mParamIdx[static_cast<std::size_t> (i)] == paramIdx)
            return i;
    return kNoValIdx;
}

bool IControl::HasBoundParam() const noexcept
{
    for (int idx : mParamIdx)
        if (idx >= 0)
            return true;
    return false;
}

double IControl::GetValue (int valIdx) const noexcept
{
    return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<std::size_t> (valIdx)] : 0.0;
}

void IControl::SetValue (double v, int valIdx) noexcept
{
    // Out-of-range slots and NaN or infinite values are ignored; 1.2 is stored as 1.0.
    if (valIdx >= 0 && valIdx < NVals() && std::isfinite (v))
        mVals[static_cast<std::size_t> (valIdx)] = std::clamp (v, 0.0, 1.0);
}

void IControl::SetValueFromDelegate (double v, int valIdx)
{
    SetValue (v, valIdx);
    // No action and nothing sent back, so a value coming from the plug-in side is not echoed to
    // the host.
    SetDirty (false);
}

// kNoValIdx sends every bound slot, any other index only that slot; unbound slots send nothing,
// and the action runs even when the control is not attached.
void IControl::SetDirty (bool triggerAction, int valIdx)
{
    mDirty = true;
    if (!triggerAction)
        return;
    if (auto* dlg = GetDelegate())
    {
        for (int i = 0; i < NVals(); ++i)
        {
            if (valIdx != kNoValIdx && i != valIdx)
                continue;
            const int idx = GetParamIdx (i);
            if (idx >= 0)
                dlg->SendParameterValueFromUI (idx, GetValue (i));
        }
    }
    if (mActionFunc)
        mActionFunc (this);
}

void IControl::SetRECT (const IRECT& r)
{
    // The old area is marked so the pixels the control leaves are repainted; the new one is
    // covered by the dirty flag.
    if (mGraphics != nullptr)
        mGraphics->AddDirtyArea (mRECT);
    mRECT = r;
    mDirty = true;
    OnResize();
}

void IControl::Hide (bool hide)
{
    if (hide == mHidden)
        return;
    mHidden = hide;
    // Unhovered when hidden, so a hidden control does not keep reporting the mouse over it.
    mDirty = true; // the frame repaints the area whether or not the control is drawn
    if (hide)
        mMouseIsOver = false;
}

void IControl::SetDisabled (bool disabled)
{
    if (disabled == mDisabled)
        return;
    mDisabled = disabled;
    mDirty = true;
}

void IControl::OnMouseDblClick (float x, float y, const IMouseMod& mod)
{
    // A control bound to no parameter treats the double click as a second press.
    if (!HasBoundParam())
    {
        OnMouseDown (x, y, mod);
        return;
    }
    auto* dlg = GetDelegate();
    for (int i = 0; i < NVals(); ++i)
    {
        const int idx = GetParamIdx (i);
        const IParam* p = GetParam (i);
        // Slots whose parameter cannot be found, or a detached control, are skipped.
        if (p == nullptr || dlg == nullptr)
            continue;
        const double norm = p->GetDefault (true);
        // Each reset is its own gesture around setting and sending the default normalised value.
        mGraphics->BeginGesture (idx);
        SetValue (norm, i);
        dlg->SendParameterValueFromUI (idx, norm);
        mGraphics->EndGesture (idx);
    }
    // Values were already sent above, so only a redraw is asked for, without the action.
    SetDirty (false);
}
} // namespace iplug::igraphics
