// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrisvaleKnob.h"

#include "ButtonStyle.h"
#include "TextFit.h"
#include "Theme.h"

#include "igraphics/IGraphics.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
// The background track is drawn as 40 straight chords of 7.5° each (300° / 40), running from −150°
// to +150°.
constexpr int kTrackSegments = 40;
constexpr double kTrackStartDegrees = -150.0;
constexpr double kTrackSpanDegrees = 300.0;

IColor withAlpha (const IColor& c, int alpha)
{
    return IColor::RGBA (c.R, c.G, c.B, alpha);
}

struct Point
{
    float x, y;
};

// Angles run clockwise from straight up. y is subtracted because screen y grows downward, so 0°
// gives (cx, cy − radius) and 90° gives (cx + radius, cy).
Point pointAt (float cx, float cy, double degrees, double radius) noexcept
{
    const double a = degrees * std::numbers::pi / 180.0;
    return { static_cast<float> (cx + radius * std::sin (a)),
        static_cast<float> (cy - radius * std::cos (a)) };
}

// Draws one straight chord between two points on the arc; many short chords together stand in for
// a curved arc.
void arcSegment (IGraphics& g, const IColor& c, float cx, float cy, double fromDeg, double toDeg,
    double radius, float thickness)
{
    const Point a = pointAt (cx, cy, fromDeg, radius), b = pointAt (cx, cy, toDeg, radius);
    g.DrawLine (c, a.x, a.y, b.x, b.y, thickness);
}
} // namespace

// With a label, a strip of kLabelStrip (14) points is cut off the top or bottom, or a column of
// width w off the left or right side. Side labels leave a 5-point gap to the knob and align Near.
// Without a label the knob gets the whole rectangle and the text rectangle stays empty.
KnobLayout knobLayout (const IRECT& r, bool hasLabel, EKnobLabelPlacement placement, float w) noexcept
{
    constexpr float s = BrisvaleKnob::kLabelStrip;
    if (!hasLabel)
        return { r, {}, EAlign::Center, false };
    switch (placement)
    {
    case EKnobLabelPlacement::kLabelAbove:
        return { { r.L, r.T + s, r.R, r.B }, { r.L, r.T, r.R, r.T + s }, EAlign::Center, true };
    case EKnobLabelPlacement::kLabelLeft:
        return { { r.L + w, r.T, r.R, r.B }, { r.L, r.T, r.L + w - 5.f, r.B }, EAlign::Near, true };
    case EKnobLabelPlacement::kLabelRight:
        return { { r.L, r.T, r.R - w, r.B }, { r.R - w + 5.f, r.T, r.R, r.B }, EAlign::Near, true };
    // kLabelBelow, and any value outside the enum, land here.
    default:
        return { { r.L, r.T, r.R, r.B - s }, { r.L, r.B - s, r.R, r.B }, EAlign::Center, true };
    }
}

// Uses 48 segments per full turn over the value's span. v = 0.5 gives 150° and 20 segments, and v
// = 1 gives 300° and 40. A very small value such as v = 0.01 (3°, 0.4 segments) is raised to 2.
int knobValueSegments (double v) noexcept
{
    // Written as a negated comparison so that a NaN value also draws no arc.
    if (!(v > 0.0))
        return 0;
    const double span = kTrackSpanDegrees * std::min (v, 1.0);
    return std::max (2, static_cast<int> (48.0 * span / 360.0));
}

BrisvaleKnob::BrisvaleKnob (const IRECT& bounds, int paramIdx, const char* label, const char* helpText,
    EKnobLabelPlacement labelPlacement, float labelWidth, bool snapToStep)
    : IKnobControlBase (bounds, paramIdx, EDirection::Vertical, 4.0)
    , mLabel (label)
    , mHelpText (helpText)
    , mLabelPlacement (labelPlacement)
    , mLabelWidth (labelWidth)
    , mSnapToStep (snapToStep)
{
}

void BrisvaleKnob::Draw (IGraphics& g)
{
    // The layout is recomputed from the current rectangle on every draw, so a resize needs no
    // stored geometry.
    const KnobLayout layout = knobLayout (GetRECT(), hasText (mLabel), mLabelPlacement, mLabelWidth);
    const IRECT& area = layout.knob;
    const float cx = area.MW(), cy = area.MH();
    // Example for a 40×40 knob area: r = 20, track radius rt = 18, thickness t = 0.19 × 18 ≈ 3.4
    // (never under 1.5), and body radius rb = 13, so the track lies outside the body.
    const float r = 0.5f * std::min (area.W(), area.H());
    const float rt = r - 2.f;
    const float t = std::max (0.19f * rt, 1.5f);
    const float rb = r - 7.f;

    const bool disabled = IsDisabled();
    const float a = disabled ? kDisabledAlpha : 1.f;
    const int alpha = static_cast<int> (255.f * a); // 255, or 96 when disabled
    const double v = GetValue();

    const IColor track = withAlpha (Theme::kKnobTrack, alpha);
    const double segDeg = kTrackSpanDegrees / kTrackSegments;
    for (int k = 1; k <= kTrackSegments; ++k)
        arcSegment (
            g, track, cx, cy, kTrackStartDegrees + segDeg * (k - 1), kTrackStartDegrees + segDeg * k, rt, t);

    // The value arc repeats the track's radius and thickness in the accent colour. It is split
    // into n equal chords that start at −150° and cover 300° × v.
    if (const int n = knobValueSegments (v); n > 0)
    {
        const double span = kTrackSpanDegrees * v;
        // When disabled, the arc uses alpha 89, a little fainter than the 96 used by the other
        // parts.
        const IColor arc = withAlpha (Theme::kAccent, disabled ? 89 : 255);
        for (int k = 0; k < n; ++k)
            arcSegment (g, arc, cx, cy, kTrackStartDegrees + span * k / n,
                kTrackStartDegrees + span * (k + 1) / n, rt, t);
    }

    g.FillCircle (withAlpha (Theme::kKnobBody, alpha), cx, cy, rb);
    g.DrawCircle (withAlpha (Theme::kKnobRim, static_cast<int> (180.f * a)), cx, cy, rb, 1.f);

    // The pointer follows the value's angle from 15% to 82% of the body radius, so it stays clear
    // of both the centre and the rim.
    const double angle = knobAngleDegrees (v);
    const Point p0 = pointAt (cx, cy, angle, 0.15 * rb), p1 = pointAt (cx, cy, angle, 0.82 * rb);
    g.DrawLine (withAlpha (Theme::kKnobPointer, alpha), p0.x, p0.y, p1.x, p1.y, 2.f);

    if (!layout.hasText)
        return;
    IText style (13.f, Theme::kControlLabel, Theme::kFontRegular, layout.align, EVAlign::Middle);
    // While the knob is hovered or pressed, the text shows the parameter's display text with its
    // label instead of the knob's own label.
    const iplug::IParam* param = mHover ? GetParam() : nullptr;
    // Some values ("-24.0 dB") and labels ("Makeup") are wider than a row's text strip.
    const auto fitted = fitText (g, style,
        param != nullptr ? param->GetDisplayWithLabel (true).c_str() : mLabel, layout.text.W(), kMinTextSize);
    // The fitted size replaces 13 only for this draw, because style is a local object.
    style.mSize = fitted.size;
    g.DrawText (style, fitted.text.c_str(), layout.text);
}

// mHover is set here so the value text appears on a press even without an earlier hover event.
// mDragging stays true until OnMouseUp, so OnMouseOut leaves the hover state alone during the
// drag.
void BrisvaleKnob::OnMouseDown (float x, float y, const IMouseMod& mod)
{
    mHover = true;
    mDragging = true;
    IKnobControlBase::OnMouseDown (x, y, mod);
}

// Snapping needs the option on, a bound parameter, a positive step and a positive range. Otherwise
// the base class's quantize and wheel step apply unchanged.
bool BrisvaleKnob::snaps() const noexcept
{
    const iplug::IParam* p = GetParam();
    return mSnapToStep && p != nullptr && p->GetStep() > 0.0 && p->GetRange() > 0.0;
}

double BrisvaleKnob::quantize (double normalized) const noexcept
{
    if (!snaps())
        return IKnobControlBase::quantize (normalized);
    const iplug::IParam& p = *GetParam();
    // The normalised position is turned back into a plain value, so the snapping works in the
    // parameter's own units.
    return stepSnappedNormalized (p, p.FromNormalized (normalized));
}

double BrisvaleKnob::wheelStep (const IMouseMod& mod) const noexcept
{
    return snaps() ? GetParam()->GetStep() / GetParam()->GetRange() : IKnobControlBase::wheelStep (mod);
}

void BrisvaleKnob::OnMouseDrag (float x, float y, float dX, float dY, const IMouseMod& mod)
{
    IKnobControlBase::OnMouseDrag (x, y, dX, dY, mod);
    // The help is posted again on every drag event, which keeps it in the status bar while the
    // pointer travels outside the knob.
    if (hasText (mHelpText))
        setStatusMessage (GetUI(), mHelpText);
}

void BrisvaleKnob::OnMouseUp (float x, float y, const IMouseMod& mod)
{
    // If the pointer left during the drag, OnMouseOut kept mHover set. It is cleared here instead,
    // and the redraw brings back the label.
    mDragging = false;
    IKnobControlBase::OnMouseUp (x, y, mod);
    if (!GetMouseIsOver())
    {
        mHover = false;
        SetDirty (false);
    }
}

void BrisvaleKnob::OnMouseOver (float x, float y, const IMouseMod& mod)
{
    IKnobControlBase::OnMouseOver (x, y, mod);
    // The redraw happens only on entering the knob, not on every movement over it.
    if (!mHover)
    {
        mHover = true;
        SetDirty (false);
    }
    if (hasText (mHelpText))
        setStatusMessage (GetUI(), mHelpText);
}

void BrisvaleKnob::OnMouseOut()
{
    IKnobControlBase::OnMouseOut();
    // During a drag the hover state and the value text are kept. OnMouseUp clears them if the
    // pointer is outside by then.
    if (!mDragging && mHover)
    {
        mHover = false;
        SetDirty (false);
    }
    clearStatusMessage (GetUI());
}
} // namespace BrisvaleAudio
