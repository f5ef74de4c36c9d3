// SPDX-License-Identifier: GPL-3.0-or-later
#include "Buttons.h"

#include "BrisvaleToggle.h"
#include "ButtonStyle.h"
#include "Theme.h"

#include "igraphics/IGraphics.h"

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
// PolarityButton ------------------------------------------------------------------------------------

void PolarityButton::Draw (IGraphics& g)
{
    // The button is lit while the parameter's value is above 0.5.
    drawButton (g, GetRECT(), buttonColours (GetValue() > 0.5), mLabel, mTextSize);
}

void PolarityButton::OnMouseDown (float, float, const IMouseMod& mod)
{
    toggleBoundValue (*this, mod);
}

// GainStageButton -----------------------------------------------------------------------------------

void GainStageButton::Draw (IGraphics& g)
{
    // Reads the plug-in's flag on each draw, so the "..." state follows the measurement without
    // any message being sent to the button.
    const bool active = isMeasuring();
    drawButton (g, GetRECT(), buttonColours (active), active ? "..." : mLabel, 11.f);
    if (active)
        SetDirty (false); // every frame until the measurement ends, then once more with the label
}

void GainStageButton::OnMouseDown (float, float, const IMouseMod&)
{
    // A press while the measurement runs does nothing, so the action cannot start twice. An empty
    // action only redraws the button.
    if (isMeasuring())
        return;
    if (mAction)
        mAction();
    SetDirty (false);
}

// DriveLinkButton -----------------------------------------------------------------------------------

void DriveLinkButton::Draw (IGraphics& g)
{
    // Without a link the button draws idle. When the link is on, the border takes the accent
    // colour.
    const bool active = mLink != nullptr && mLink->on();
    drawButton (g, GetRECT(), buttonColours (active, Theme::kAccent), "LINK", 10.f);
}

void DriveLinkButton::OnMouseDown (float, float, const IMouseMod&)
{
    // The button redraws even when there is no link to toggle.
    if (mLink != nullptr)
        mLink->toggle();
    SetDirty (false);
}
} // namespace BrisvaleAudio
