// SPDX-License-Identifier: GPL-3.0-or-later
// The main-thread parameter hook: the editor-side jobs that follow a parameter's new value.
#include "MORL3.h"

#include "igraphics/IGraphics.h"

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

    const auto makeup
        = mDriveLink.follow (GetParam (kDriveAmount)->Value(), fromUser, *GetParam (kDriveMakeup));
    if (!makeup)
        return;
    const double v = *makeup;
    // Counted gestures: during a drag of the amount, one makeup gesture lasts as long as the amount's;
    // inside a gesture the user holds on the makeup itself, nothing new reaches the host.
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

void MORL3::markPresetDirty()
{
    if (!mPresetSession.reevaluate (*this))
        return;
    if (auto* ui = GetUI())
        if (auto* strip = ui->GetControlWithTag (kCtrlTagPresetStrip))
            strip->SetDirty (false);
}
} // namespace BrisvaleAudio
