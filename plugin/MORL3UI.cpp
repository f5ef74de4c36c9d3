// SPDX-License-Identifier: GPL-3.0-or-later
// The main-thread parameter hook: the editor-side jobs that follow a parameter's new value.
#include "MORL3.h"

#include "editor/ControlTags.h"
#include "editor/PresetStripControl.h"
#include "igraphics/IGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
using iplug::igraphics::IControl;

BrisvaleAudio::PresetStripControl* presetStrip (iplug::igraphics::IGraphics& ui)
{
    return dynamic_cast<BrisvaleAudio::PresetStripControl*> (ui.GetControlWithTag (kCtrlTagPresetStrip));
}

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
    if (ui == nullptr)
        return;
    auto* strip = presetStrip (*ui);
    const bool fromUser = source == iplug::kUI && (strip == nullptr || !strip->mApplyingPreset);
    if (fromUser)
        markPresetDirty();

    if (const char* group = knobGroupOf (paramIdx))
    {
        const bool off = GetParam (paramIdx)->Value() < 0.5;
        ui->ForControlInGroup (group, [off] (IControl* control) { control->SetDisabled (off); });
        return;
    }
    if (paramIdx != kDriveAmount)
        return;

    // More drive is met by less makeup gain: each edit of the amount moves the makeup by the opposite step.
    const double amount = GetParam (kDriveAmount)->Value();
    if (fromUser && mDriveLink)
    {
        const iplug::IParam& makeupParam = *GetParam (kDriveMakeup);
        double makeup = std::min (makeupParam.Value() - (amount - mLastDriveAmount), 12.0);
        if (makeup < -24.0)
            makeup = -24.0;
        // Snapped to the 0.5 dB step (halves away from zero), limited, normalised.
        const double step = makeupParam.GetStep();
        if (step > 0.0)
            makeup = std::round (makeup / step) * step;
        makeup = std::clamp (makeup, makeupParam.GetMin(), makeupParam.GetMax());
        const double v = std::clamp ((makeup - makeupParam.GetMin()) / makeupParam.GetRange(), 0.0, 1.0);
        BeginInformHostOfParamChangeFromUI (kDriveMakeup);
        SendParameterValueFromUI (kDriveMakeup, v);
        EndInformHostOfParamChangeFromUI (kDriveMakeup);
        ui->ForControlWithParam (kDriveMakeup,
            [v] (IControl* control, int valIdx)
            {
                control->SetValue (v, valIdx);
                control->SetDirty (false);
            });
    }
    mLastDriveAmount = amount;
}

void MORL3::markPresetDirty()
{
    auto* ui = GetUI();
    if (ui == nullptr)
        return;
    auto* strip = presetStrip (*ui);
    if (strip == nullptr || strip->mPresetKind != kPresetUser || strip->mSnapshot.empty())
        return;
    bool modified = strip->mSnapshot.size() != static_cast<std::size_t> (kNumParams);
    // Exact comparison, no tolerance: a NaN counts as different.
    for (int i = 0; !modified && i < kNumParams; ++i)
        modified = !(GetParam (i)->Value() == strip->mSnapshot[static_cast<std::size_t> (i)]);
    if (modified != strip->mModified)
    {
        strip->mModified = modified;
        strip->SetDirty (false);
    }
}
