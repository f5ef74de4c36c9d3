// SPDX-License-Identifier: GPL-3.0-or-later
#include "DriveStripControl.h"

#include "ButtonStyle.h"
#include "Theme.h"

#include "plugin/Parameters.h"

#include <algorithm>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
// Value slots of this control: slot 0 is bound to kDriveActive and slot 1 to kDriveMode.
constexpr int kActiveSlot = 0;
constexpr int kModeSlot = 1;

constexpr const char* kSwitchHelp = "Enables the saturation stage in the signal chain";

// Indexed by the mode value, in the same order as the button names drawn in Draw.
const char* const kModeDescriptions[DriveStripControl::kNumModes] = {
    "TUBE: 12AX7 triode polynomial model — asymmetric, even-harmonic warmth",
    "TAPE: Poletti asymmetric hyperbolic model — push-pull tape saturation, even-harmonic warmth",
    "JFET: N-channel square-law saturation — asymmetric, transistor-style bite",
    "BJT: BC548B WDF circuit model — half-wave Class B clipping, frequency-dependent emitter bypass",
};

constexpr IColor kPanelFill = Theme::kRowPanel;
constexpr IColor kPanelBorder = Theme::kDriveBorder;
constexpr IColor kDividerColour = Theme::kDriveDivider;
constexpr IColor kSwitchTextColour = Theme::kControlLabel;
} // namespace

DriveStripControl::DriveStripControl (const IRECT& bounds, float dividerX, float modeX)
    : IControl (bounds)
    , mDividerX (dividerX)
    , mModeX (modeX)
{
    // The slot count is set before slot 1 is bound.
    SetNVals (2);
    SetParamIdx (kDriveActive, kActiveSlot);
    SetParamIdx (kDriveMode, kModeSlot);
    // Every click is one complete gesture on the one parameter it edits; the framework's press bracket
    // would open a gesture on both parameters, also for clicks that change nothing.
    SetAutoGestures (false);
}

const char* DriveStripControl::modeDescription (int k) noexcept
{
    // The bounds check guards the table; any index outside 0…3 gives null.
    return k >= 0 && k < kNumModes ? kModeDescriptions[k] : nullptr;
}

// Only x is tested, so the full height of the left 60 points belongs to the switch.
bool DriveStripControl::inSwitchZone (float x, float) const noexcept
{
    return x < GetRECT().L + kSwitchZoneWidth;
}

// Buttons are 54 wide and placed 58 apart, leaving 4-point gaps, and are centred vertically at
// height 20. With mModeX = 100, button 2 spans x 216 to 270.
DriveStripControl::IRECT DriveStripControl::modeButtonRect (int k) const noexcept
{
    const float cy = GetRECT().MH();
    const float l = mModeX + kModeButtonPitch * static_cast<float> (k);
    return { l, cy - 0.5f * kModeButtonHeight, l + kModeButtonWidth, cy + 0.5f * kModeButtonHeight };
}

// A click in a gap between buttons returns -1.
int DriveStripControl::modeButtonAt (float x, float y) const noexcept
{
    for (int k = 0; k < kNumModes; ++k)
        if (modeButtonRect (k).Contains (x, y))
            return k;
    return -1;
}

void DriveStripControl::Draw (IGraphics& g)
{
    static const char* const kModeNames[kNumModes] = { "TUBE", "TAPE", "JFET", "BJT" };

    const IRECT& r = GetRECT();
    const float cy = r.MH();
    g.FillRoundRect (kPanelFill, r, 3.f);
    g.DrawRoundRect (kPanelBorder, r, 3.f, 0.5f);

    const iplug::IParam* active = GetParam (kActiveSlot);
    const iplug::IParam* mode = GetParam (kModeSlot);
    // Without bound parameters the lamp stays dark and no button is lit, because selected = -1
    // matches no index.
    const bool on = active != nullptr && active->Value() >= 0.5;
    const int selected = mode != nullptr ? mode->Int() : -1;

    const float lx = r.L + 14.f;
    if (on)
        g.FillCircle (Theme::kLedGlow, lx, cy, 6.3f);
    g.FillCircle (Theme::kLedSocket, lx, cy, 4.55f);
    g.DrawCircle (Theme::kLedRing, lx, cy, 4.55f, 1.f);
    if (on)
    {
        g.FillCircle (ledLitPattern (lx, cy, 3.5f), lx, cy, 3.5f);
        // The highlight uses the same proportions as the toggle's: 0.28, 0.38 and 0.2 of the
        // 3.5-point inner radius.
        g.FillCircle (Theme::kLedHighlight, lx - 0.98f, cy - 1.33f, 0.7f);
    }
    else
        g.FillCircle (Theme::kLedDark, lx, cy, 3.5f);

    g.DrawText (IText (13.f, kSwitchTextColour, Theme::kFontRegular, EAlign::Near, EVAlign::Middle), "SAT",
        IRECT (r.L + 22.f, cy - 7.f, r.L + 58.f, cy + 7.f));

    g.DrawLine (kDividerColour, mDividerX, r.T + 7.f, mDividerX, r.B - 7.f, 1.f);

    for (int k = 0; k < kNumModes; ++k)
        drawButton (g, modeButtonRect (k), buttonColours (selected == k), kModeNames[k], 13.f);
}

void DriveStripControl::OnMouseDown (float x, float y, const IMouseMod&)
{
    // The switch zone is tested first and returns, so it takes priority over any button reaching
    // into its left 60 points.
    if (inSwitchZone (x, y))
    {
        const iplug::IParam* active = GetParam (kActiveSlot);
        // The value flips around 0.5, sending plain 0 or 1.
        if (active != nullptr)
            sendPlain (kActiveSlot, active->Value() >= 0.5 ? 0.0 : 1.0);
        return;
    }
    // The button's index is sent as the plain mode value, and the parameter maps it to normalised.
    if (const int k = modeButtonAt (x, y); k >= 0)
        sendPlain (kModeSlot, static_cast<double> (k));
}

void DriveStripControl::sendPlain (int valIdx, double plain)
{
    const int idx = GetParamIdx (valIdx);
    const iplug::IParam* p = GetParam (valIdx);
    IGraphics* ui = GetUI();
    iplug::IEditorDelegate* dlg = GetDelegate();
    // If any of the three is missing, nothing is sent and no gesture is opened, so every begin is
    // paired with an end.
    if (p == nullptr || ui == nullptr || dlg == nullptr)
        return;
    // Counted gestures: the host sees exactly one begin and one end for the click.
    ui->BeginGesture (idx);
    // The normalised value is clamped into 0…1 before it is sent.
    dlg->SendParameterValueFromUI (idx, std::clamp (p->ToNormalized (plain), 0.0, 1.0));
    ui->EndGesture (idx);
    SetDirty (false);
}

void DriveStripControl::OnMouseOver (float x, float y, const IMouseMod& mod)
{
    // The hover help follows the zone under the pointer. Gaps and the area around the divider
    // clear the status bar.
    IControl::OnMouseOver (x, y, mod);
    if (inSwitchZone (x, y))
        setStatusMessage (GetUI(), kSwitchHelp);
    else if (const int k = modeButtonAt (x, y); k >= 0)
        setStatusMessage (GetUI(), kModeDescriptions[k]);
    else
        clearStatusMessage (GetUI());
}

void DriveStripControl::OnMouseOut()
{
    // The message is cleared too, so the last zone's help does not stay after the pointer leaves.
    IControl::OnMouseOut();
    clearStatusMessage (GetUI());
}
} // namespace BrisvaleAudio
