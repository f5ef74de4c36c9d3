// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrisvaleToggle.h"

#include "ButtonStyle.h"
#include "Theme.h"

#include "igraphics/IGraphics.h"

#include <algorithm>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
// Any press other than a left press returns false and opens no gesture. The value flips around
// 0.5: 0.3 becomes 1.0, and 0.5 or above becomes 0.0.
bool toggleBoundValue (IControl& control, const IMouseMod& mod)
{
    if (!mod.L)
        return false;
    const int idx = control.GetParamIdx();
    IGraphics* ui = control.GetUI();
    // Counted gestures: inside the framework's bracket of the press the host still sees one gesture.
    if (ui != nullptr)
        ui->BeginGesture (idx);
    control.SetValue (control.GetValue() < 0.5 ? 1.0 : 0.0);
    // Without a delegate, or with no bound parameter (a negative index), the control's own value
    // still flips and redraws, but nothing is sent.
    if (auto* dlg = control.GetDelegate(); dlg != nullptr && idx >= 0)
        dlg->SendParameterValueFromUI (idx, control.GetValue());
    if (ui != nullptr)
        ui->EndGesture (idx);
    control.SetDirty (false);
    return true;
}

// With the label beside, the lamp is a square at the left whose side equals the rectangle's
// height, and the text starts 4 points after it. Otherwise a 14-point strip under the lamp holds
// the text; without a label that strip has zero height.
ToggleLayout toggleLayout (const IRECT& r, bool hasLabel, bool labelBeside) noexcept
{
    if (hasLabel && labelBeside)
    {
        const float h = r.H();
        return { { r.L, r.T, r.L + h, r.B }, { r.L + h + 4.f, r.T, r.R, r.B }, EAlign::Near };
    }
    const float strip = hasLabel ? BrisvaleToggle::kLabelStrip : 0.f;
    return { { r.L, r.T, r.R, r.B - strip }, { r.L, r.B - strip, r.R, r.B }, EAlign::Center };
}

void BrisvaleToggle::Draw (IGraphics& g)
{
    const bool labelled = hasText (mLabel);
    const ToggleLayout layout = toggleLayout (GetRECT(), labelled, mLabelBeside);
    const float cx = layout.lamp.MW(), cy = layout.lamp.MH();
    // The diameter is 80% of the lamp's shorter side, capped at 14. A 20×20 lamp gives d = 14, ro
    // = 7 and inner radius ri = 4.5, which leaves a 2.5-point socket ring.
    const float d = std::min (0.8f * std::min (layout.lamp.W(), layout.lamp.H()), 14.f);
    const float ro = 0.5f * d;
    const float ri = 0.5f * (d - 5.f);

    g.FillCircle (Theme::kLedSocket, cx, cy, ro);
    g.DrawCircle (Theme::kLedRing, cx, cy, ro, 1.f);
    if (GetValue() > 0.5)
    {
        // The glow is drawn first, 10% wider than the socket. The lit gradient goes over it, then
        // a small highlight up and to the left of centre.
        g.FillCircle (Theme::kLedGlow, cx, cy, 1.1f * ro);
        g.FillCircle (ledLitPattern (cx, cy, ri), cx, cy, ri);
        g.FillCircle (Theme::kLedHighlight, cx - 0.28f * ri, cy - 0.38f * ri, 0.2f * ri);
    }
    else
        g.FillCircle (Theme::kLedDark, cx, cy, ri);

    if (labelled)
        g.DrawText (IText (13.f, Theme::kControlLabel, Theme::kFontRegular, layout.align, EVAlign::Middle),
            mLabel, layout.text);
}
} // namespace BrisvaleAudio
