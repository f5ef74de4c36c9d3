// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's rotary knob: vertical drag, optional snapping to the parameter's step, a label that
// shows the value while hovered or dragged, and hover help in the status bar.
#pragma once

#include "StatusBarControl.h"

#include "igraphics/IKnobControlBase.h"

namespace BrisvaleAudio
{
/// Where the knob's text sits; the values are those the layout passes.
enum class EKnobLabelPlacement : int
{
    kLabelBelow = 0,
    kLabelAbove = 1,
    kLabelLeft = 2,
    kLabelRight = 3
};

/// Knob area and text rectangle of a control rectangle (pure geometry).
struct KnobLayout
{
    iplug::igraphics::IRECT knob;
    iplug::igraphics::IRECT text; // empty without a label
    iplug::igraphics::EAlign align = iplug::igraphics::EAlign::Center;
    bool hasText = false;
};

/// Placements outside 0…3 are taken as label below.
KnobLayout knobLayout (const iplug::igraphics::IRECT& r, bool hasLabel, EKnobLabelPlacement placement,
    float labelWidth) noexcept;

/// Angle in degrees clockwise from straight up of a normalised value: −150° at 0, +150° at 1.
constexpr double knobAngleDegrees (double v) noexcept
{
    return -150.0 + 300.0 * v;
}

/// Segments of the value arc at value v (0 when v ≤ 0, at least 2 otherwise, 40 at full scale).
int knobValueSegments (double v) noexcept;

class BrisvaleKnob : public iplug::igraphics::IKnobControlBase, public IStatusBarClient
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IMouseMod = iplug::igraphics::IMouseMod;

    /// label and helpText are not copied: the layout passes string literals.
    BrisvaleKnob (const IRECT& bounds, int paramIdx, const char* label, const char* helpText,
        EKnobLabelPlacement labelPlacement, float labelWidth, bool snapToStep);

    void Draw (iplug::igraphics::IGraphics& g) override;
    void OnMouseDown (float x, float y, const IMouseMod& mod) override;
    void OnMouseUp (float x, float y, const IMouseMod& mod) override;
    void OnMouseDrag (float x, float y, float dX, float dY, const IMouseMod& mod) override;
    void OnMouseOver (float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;

    bool isHovered() const noexcept { return mHover; }
    bool isDragging() const noexcept { return mDragging; }

    static constexpr float kLabelStrip = 14.f;
    static constexpr float kDisabledAlpha = 0.38f;
    /// The text shrinks to fit its rectangle, down to this size; only then is it shortened.
    static constexpr float kMinTextSize = 9.f;

protected:
    /// With snapping on, drags and notches send only points of the step grid, one step per notch.
    double quantize (double normalized) const noexcept override;
    double wheelStep (const IMouseMod& mod) const noexcept override;

private:
    bool snaps() const noexcept;

    // mDragging (between mouse-down and mouse-up) is the framework knob's own flag.
    const char* mLabel;
    const char* mHelpText;
    EKnobLabelPlacement mLabelPlacement;
    float mLabelWidth;
    bool mHover = false; // the mouse is over the knob, or the knob is pressed
    bool mSnapToStep;
};
} // namespace BrisvaleAudio
