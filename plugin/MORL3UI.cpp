// SPDX-License-Identifier: GPL-3.0-or-later
// The main-thread parameter hook: the editor-side jobs that follow a parameter's new value.
#include "MORL3.h"

#include "igraphics/IGraphics.h"

#include <algorithm>
#include <cmath>

namespace BrisvaleAudio
{
namespace
{
using iplug::igraphics::IControl;

/// The knob group a section switch greys out.
const char* knobGroupOf (int paramIdx) noexcept
{
    switch (paramIdx)
    {
    case kExpanderActive:
        return "ExpKnobs";
    case kCompressorActive:
        return "CompKnobs";
    case kDriveActive:
        return "SATKnobs";
    default:
        return nullptr;
    }
}
} // namespace

void MORL3::OnParamChangeUI (int paramIdx, iplug::EParamSource source)
{
    auto* ui = GetUI();
    const bool fromUser = source == iplug::EParamSource::kUI && !mPresetSession.applying();
    // While the editor is closed nobody sees the mark, but the strip shows it on the next opening: then
    // the host's edits count as well, or a preset changed by automation would look unchanged.
    if (fromUser || (ui == nullptr && source == iplug::EParamSource::kHost))
        markPresetDirty();
    if (ui == nullptr)
        return;

    if (const char* group = knobGroupOf (paramIdx))
    {
        const bool off = GetParam (paramIdx)->Value() < 0.5;
        ui->ForControlInGroup (group, [off] (IControl* control) { control->SetDisabled (off); });
        return;
    }
    if (paramIdx != kDriveAmount)
        return;

    // More drive is met by less makeup gain: the makeup follows a running target that moves by the
    // opposite of every change of the amount. Only the value sent is snapped, so steps finer than the
    // makeup's grid (a slow drag, a wheel notch) add up instead of being lost or doubled.
    const double amount = GetParam (kDriveAmount)->Value();
    if (fromUser && mShared.driveLink)
    {
        const iplug::IParam& makeupParam = *GetParam (kDriveMakeup);
        // A makeup set another way since the last follow (the knob, the host, a preset) starts it again.
        if (makeupParam.FromNormalized (stepSnappedNormalized (makeupParam, mMakeupTarget))
            != makeupParam.Value())
            mMakeupTarget = makeupParam.Value();
        mMakeupTarget = std::min (mMakeupTarget - (amount - mLastDriveAmount), 12.0);
        if (mMakeupTarget < -24.0)
            mMakeupTarget = -24.0;
        const double v = stepSnappedNormalized (makeupParam, mMakeupTarget);
        if (makeupParam.FromNormalized (v) != makeupParam.Value())
        {
            // Counted gestures: during a drag of the amount, one makeup gesture lasts as long as the
            // amount's; inside a gesture the user holds on the makeup itself, nothing new reaches the host.
            const bool within = ui->BeginGestureWithin (kDriveMakeup, kDriveAmount);
            if (!within)
                ui->BeginGesture (kDriveMakeup);
            SendParameterValueFromUI (kDriveMakeup, v);
            if (!within)
                ui->EndGesture (kDriveMakeup);
            ui->ForControlWithParam (kDriveMakeup,
                [v] (IControl* control, int valIdx)
                {
                    control->SetValue (v, valIdx);
                    control->SetDirty (false);
                });
        }
    }
    mLastDriveAmount = amount;
}

void MORL3::markPresetDirty()
{
    if (!mPresetSession.reevaluate (*this))
        return;
    if (auto* ui = GetUI())
        if (auto* strip = ui->GetControlWithTag (kCtrlTagPresetStrip))
            strip->SetDirty (false);
}
} // namespace BrisvaleAudio
