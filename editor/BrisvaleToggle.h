// SPDX-License-Identifier: GPL-3.0-or-later
// The on/off switch of a section (EXP, COMP, EQ): a round lamp with an optional label, and the click
// handling it shares with the polarity button.
#pragma once

#include "HelpTextControl.h"

namespace BrisvaleAudio
{
/// [ui] Left press only: flips the control's slot-0 value (1 below 0.5, else 0) and sends it for the
/// bound parameter as one complete host gesture, then redraws. Returns false when the press did nothing.
bool toggleBoundValue (iplug::igraphics::IControl& control, const iplug::igraphics::IMouseMod& mod);

/// Switch area and text rectangle of the toggle (pure geometry).
struct ToggleLayout
{
    iplug::igraphics::IRECT lamp;
    iplug::igraphics::IRECT text;
    iplug::igraphics::EAlign align = iplug::igraphics::EAlign::Center;
};

ToggleLayout toggleLayout (const iplug::igraphics::IRECT& r, bool hasLabel, bool labelBeside) noexcept;

class BrisvaleToggle : public HelpTextControl
{
public:
    /// label and helpText are not copied: the layout passes string literals.
    BrisvaleToggle (
        const IRECT& bounds, int paramIdx, const char* label, const char* helpText, bool labelBeside)
        : HelpTextControl (bounds, paramIdx, helpText)
        , mLabel (label)
        , mLabelBeside (labelBeside)
    {
    }

    void Draw (iplug::igraphics::IGraphics& g) override;
    void OnMouseDown (float, float, const IMouseMod& mod) override { toggleBoundValue (*this, mod); }

    static constexpr float kLabelStrip = 14.f;

private:
    const char* mLabel;
    bool mLabelBeside; // label right of the switch; else in a strip under it
};
} // namespace BrisvaleAudio
