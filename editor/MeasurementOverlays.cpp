// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeasurementOverlays.h"

#include "Theme.h"
#include "plugin/Parameters.h"

#include <algorithm>
#include <cmath>

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
const IColor kBackdrop = Theme::kOverlayBackdrop;
const IColor kPanelFill = Theme::kOverlayPanel;
const IColor kAccent = Theme::kAccent; // panel border, countdown, second result line
const IColor kFirstLine = Theme::kOverlayText;
const IColor kApplyFill = Theme::kApplyFill;
const IColor kApplyInk = Theme::kApplyInk;
const IColor kCancelFill = Theme::kCancelFill;
const IColor kCancelInk = Theme::kCancelInk;

// The trailing 0 is the text angle, so the text is drawn unrotated.
IText centredText (float size, const IColor& colour)
{
    return IText (size, colour, Theme::kFontRegular, EAlign::Center, EVAlign::Middle, 0.f);
}

void drawPanel (IGraphics& g, const IRECT& r)
{
    g.FillRoundRect (kPanelFill, r, 6.f);
    g.DrawRoundRect (kAccent, r, 6.f, 1.f);
}

void drawButton (IGraphics& g, const IRECT& r, const IColor& fill, const IColor& ink, const char* label)
{
    g.FillRoundRect (fill, r, 3.f);
    g.DrawRoundRect (ink, r, 3.f, 0.8f);
    g.DrawText (centredText (14.f, ink), label, r);
}

/// Draws the backdrop and either the countdown or the result; returns true when the result was drawn.
bool drawOverlay (IGraphics& g, const IRECT& bounds, bool ready, int ticks, const std::string& firstLine,
    const std::string& secondLine)
{
    // The layout is derived from the bounds on every draw, so it follows the control's current
    // size.
    const auto layout = measurementOverlayLayout (bounds);
    // The backdrop covers the whole control in both states.
    g.FillRect (kBackdrop, bounds);
    if (!ready)
    {
        drawPanel (g, layout.box);
        g.DrawText (centredText (17.f, kAccent), measuringText (ticks).c_str(), layout.box);
        return false;
    }
    drawPanel (g, layout.panel);
    g.DrawText (centredText (14.f, kFirstLine), firstLine.c_str(), layout.firstLine);
    g.DrawText (centredText (15.f, kAccent), secondLine.c_str(), layout.secondLine);
    drawButton (g, layout.apply, kApplyFill, kApplyInk, "APPLY");
    drawButton (g, layout.cancel, kCancelFill, kCancelInk, "CANCEL");
    return true;
}

// The button rectangles start empty, so a press before any result was drawn hits neither button.
bool hits (const IRECT& r, float x, float y) noexcept
{
    return !r.Empty() && r.Contains (x, y);
}

/// A running measurement cannot be stopped from the overlay; only the buttons of a result react.
void pressButtons (bool ready, const IRECT& applyRect, const IRECT& cancelRect,
    const MeasurementAction& apply, const MeasurementAction& cancel, float x, float y)
{
    if (!ready)
        return;
    // APPLY is tested first. The buttons do not overlap, so one press triggers at most one action.
    if (hits (applyRect, x, y))
    {
        if (apply)
            apply();
    }
    else if (hits (cancelRect, x, y))
    {
        if (cancel)
            cancel();
    }
}

void showOverlay (iplug::IEditorDelegate& plug, int tag)
{
    // With the editor closed GetUI() returns null and nothing is shown. The assistant has still
    // been started by the caller.
    if (auto* ui = plug.GetUI())
        if (auto* overlay = ui->GetControlWithTag (tag))
        {
            overlay->Hide (false);
            // Marks the overlay dirty so it draws at once and its countdown begins.
            overlay->SetDirty (false);
        }
}

void hideOverlay (iplug::IEditorDelegate& plug, int tag)
{
    if (auto* ui = plug.GetUI())
        if (auto* overlay = ui->GetControlWithTag (tag))
            overlay->Hide (true);
}

/// Sets the parameter to the suggestion as one user edit, moves its knobs, then leaves the result.
void applySuggestion (iplug::IEditorDelegate& plug, MeasurementAssistant& assistant, EMeasurement m)
{
    // The gain parameter that belongs to this measurement.
    const int paramIdx = gainParamOf (m);
    if (const iplug::IParam* param = plug.GetParam (paramIdx))
        if (const auto norm = assistant.appliedNormalized (m, *param))
        {
            // The begin and end gesture around a single send make the host record one edit.
            BeginGestureOn (plug.GetUI(), plug, paramIdx);
            plug.SendParameterValueFromUI (paramIdx, *norm);
            EndGestureOn (plug.GetUI(), plug, paramIdx);
            // Every control bound to the parameter gets the same normalized value and is redrawn,
            // but only while the editor is open.
            if (auto* ui = plug.GetUI())
                ui->ForControlWithParam (paramIdx,
                    [v = *norm] (IControl* c, int valIdx)
                    {
                        c->SetValue (v, valIdx);
                        c->SetDirty (false);
                    });
        }
    assistant.dismiss (m);
    hideOverlay (plug, overlayTagOf (m));
}

void discardResult (iplug::IEditorDelegate& plug, MeasurementAssistant& assistant, EMeasurement m)
{
    assistant.dismiss (m);
    hideOverlay (plug, overlayTagOf (m));
}
} // namespace

MeasurementOverlayLayout measurementOverlayLayout (const IRECT& bounds) noexcept
{
    // Everything is placed around the centre of the bounds, so the overlay stays centred at any
    // editor size.
    const float cx = (bounds.L + bounds.R) / 2.f, cy = (bounds.T + bounds.B) / 2.f;
    MeasurementOverlayLayout l;
    l.box = { cx - 140.f, cy - 36.f, cx + 140.f, cy + 36.f };
    const IRECT p { cx - 230.f, cy - 66.f, cx + 230.f, cy + 66.f };
    l.panel = p;
    // The two lines share the panel height between a 10-point top margin and the 48-point button
    // strip. For the 132-point panel each line is 37 points.
    const float h = ((p.B - 48.f) - (p.T + 10.f)) / 2.f;
    l.firstLine = { p.L, p.T + 10.f, p.R, p.T + 10.f + h };
    l.secondLine = { p.L, p.T + 10.f + h, p.R, p.B - 48.f };
    // Each button takes half of the 444-point inner width less 3, that is 219 points. This leaves
    // 6 points between the buttons, each 28 high from B − 36 to B − 8.
    const float w = ((p.R - 8.f) - (p.L + 8.f)) / 2.f - 3.f;
    l.apply = { p.L + 8.f, p.B - 36.f, p.L + 8.f + w, p.B - 8.f };
    l.cancel = { p.R - 8.f - w, p.B - 36.f, p.R - 8.f, p.B - 8.f };
    return l;
}

std::string measuringText (int elapsedTicks)
{
    return iplug::StrFormat ("Measuring... %ds", kMeasurementWindow.countdownSeconds (elapsedTicks));
}

std::string gainStageLevelsText (float peakDb, float rmsDb)
{
    return iplug::StrFormat ("Peak %.1f dBFS   /   RMS %.1f dBFS", double (peakDb), double (rmsDb));
}

std::string gainStageAdjustText (float applied, float currentGain, float peakDb, float rmsDb)
{
    // The change in dB that APPLY would make to the current gain.
    const float a = applied - currentGain;
    // The target that binds: the peak at -12 dBFS or the RMS at -18 dBFS, whichever needs less gain.
    const bool peakBinds = -18.f - rmsDb >= -12.f - peakDb;
    const float level = peakBinds ? peakDb : rmsDb;
    return iplug::StrFormat ("Adjust: %+.1f dB  (%s: %.1f -> %.1f dBFS)", double (a),
        peakBinds ? "PK" : "RMS", double (level), double (level + a));
}

std::string autoMatchLevelsText (float inputDb, float outputDb)
{
    return iplug::StrFormat ("RMS   In %.1f   /   Out %.1f dBFS", double (inputDb), double (outputDb));
}

std::string autoMatchAdjustText (float applied, float currentGain)
{
    const float a = applied - currentGain;
    // Shows the gain itself moving from the current value to the applied one.
    return iplug::StrFormat (
        "Adjust: %+.1f dB  (Out: %.1f -> %.1f dB)", double (a), double (currentGain), double (applied));
}

// Overlays

MeasurementOverlay::MeasurementOverlay (const IRECT& bounds, const MeasurementAssistant& assistant,
    EMeasurement measurement, MeasurementAction apply, MeasurementAction cancel)
    : IControl (bounds)
    , mAssistant (assistant)
    , mMeasurement (measurement)
    , mApply (std::move (apply))
    , mCancel (std::move (cancel))
{
}

void MeasurementOverlay::OnMouseDown (float x, float y, const IMouseMod&)
{
    // Readiness is read from the assistant on each press, so presses during the countdown do
    // nothing.
    pressButtons (mAssistant.reading (mMeasurement).ready, mApplyRect, mCancelRect, mApply, mCancel, x, y);
}

void MeasurementOverlay::Draw (IGraphics& g)
{
    const MeasurementReading reading = mAssistant.reading (mMeasurement);
    std::string first, second;
    // The lines are built only for a result, since the countdown needs only the tick count.
    if (reading.ready)
        resultLines (reading, first, second);
    // The button rectangles are stored only when a result is drawn, so hit tests match what is on
    // screen.
    if (drawOverlay (g, GetRECT(), reading.ready, reading.ticks, first, second))
    {
        const auto layout = measurementOverlayLayout (GetRECT());
        mApplyRect = layout.apply;
        mCancelRect = layout.cancel;
    }
    else if (reading.measuring)
        SetDirty (false); // the countdown runs on every frame
}

float MeasurementOverlay::appliedSuggestion() const
{
    // Without a delegate the assistant receives a null parameter.
    const iplug::IEditorDelegate* dlg = GetDelegate();
    return mAssistant.appliedSuggestion (
        mMeasurement, dlg != nullptr ? dlg->GetParam (gainParamOf (mMeasurement)) : nullptr);
}

void GainStageOverlay::resultLines (
    const MeasurementReading& r, std::string& first, std::string& second) const
{
    first = gainStageLevelsText (r.firstLevel, r.secondLevel);
    second = gainStageAdjustText (appliedSuggestion(), r.currentGain, r.firstLevel, r.secondLevel);
}

void AutoMatchOverlay::resultLines (
    const MeasurementReading& r, std::string& first, std::string& second) const
{
    first = autoMatchLevelsText (r.firstLevel, r.secondLevel);
    second = autoMatchAdjustText (appliedSuggestion(), r.currentGain);
}

// Actions

MeasurementActions makeMeasurementActions (iplug::IEditorDelegate& plug, MeasurementAssistant& assistant)
{
    // Each factory returns a closure capturing the plug-in and assistant by reference, which is
    // why both must outlive the actions.
    const auto start = [&plug, &assistant] (EMeasurement m)
    {
        return [&plug, &assistant, m]
        {
            assistant.start (m);
            showOverlay (plug, overlayTagOf (m));
        };
    };
    const auto apply = [&plug, &assistant] (EMeasurement m)
    { return [&plug, &assistant, m] { applySuggestion (plug, assistant, m); }; };
    const auto cancel = [&plug, &assistant] (EMeasurement m)
    { return [&plug, &assistant, m] { discardResult (plug, assistant, m); }; };
    constexpr auto kGain = EMeasurement::kGainStaging, kMatch = EMeasurement::kAutoMatch;
    // The order matches the fields of MeasurementActions.
    return { start (kGain), start (kMatch), apply (kGain), cancel (kGain), apply (kMatch), cancel (kMatch) };
}

void attachMeasurementOverlays (
    IGraphics& g, const MeasurementAssistant& assistant, const MeasurementActions& actions)
{
    const IRECT bounds = g.GetBounds();
    // Gain staging is attached first so auto-match lies above it. Each overlay is hidden right
    // after attaching, until its start action shows it.
    g.AttachControl (
         new GainStageOverlay (bounds, assistant, actions.applyGainStaging, actions.cancelGainStaging),
         kCtrlTagGainStageOverlay)
        ->Hide (true);
    g.AttachControl (
         new AutoMatchOverlay (bounds, assistant, actions.applyAutoMatch, actions.cancelAutoMatch),
         kCtrlTagAutoMatchOverlay)
        ->Hide (true);
}
} // namespace BrisvaleAudio
