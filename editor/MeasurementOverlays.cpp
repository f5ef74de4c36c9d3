// SPDX-License-Identifier: GPL-3.0-or-later
#include "MeasurementOverlays.h"

#include "Theme.h"
#include "plugin/Measurement.h"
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
    const auto layout = measurementOverlayLayout (bounds);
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
    if (auto* ui = plug.GetUI())
        if (auto* overlay = ui->GetControlWithTag (tag))
        {
            overlay->Hide (false);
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
void applySuggestion (iplug::IEditorDelegate& plug, int paramIdx, const std::atomic<float>& suggestion,
    std::atomic<bool>& ready, int overlayTag)
{
    const double v = suggestion.load();
    const iplug::IParam* param = plug.GetParam (paramIdx);
    // A non-finite suggestion (from a non-finite signal) must not reach the host as the range's minimum.
    if (param != nullptr && std::isfinite (v))
    {
        const double norm = stepSnappedNormalized (*param, v);
        BeginGestureOn (plug.GetUI(), plug, paramIdx);
        plug.SendParameterValueFromUI (paramIdx, norm);
        EndGestureOn (plug.GetUI(), plug, paramIdx);
        if (auto* ui = plug.GetUI())
            ui->ForControlWithParam (paramIdx,
                [norm] (IControl* c, int valIdx)
                {
                    c->SetValue (norm, valIdx);
                    c->SetDirty (false);
                });
    }
    ready.store (false);
    hideOverlay (plug, overlayTag);
}

void discardResult (iplug::IEditorDelegate& plug, std::atomic<bool>& ready, int overlayTag)
{
    ready.store (false);
    hideOverlay (plug, overlayTag);
}
} // namespace

MeasurementOverlayLayout measurementOverlayLayout (const IRECT& bounds) noexcept
{
    const float cx = (bounds.L + bounds.R) / 2.f, cy = (bounds.T + bounds.B) / 2.f;
    MeasurementOverlayLayout l;
    l.box = { cx - 140.f, cy - 36.f, cx + 140.f, cy + 36.f };
    const IRECT p { cx - 230.f, cy - 66.f, cx + 230.f, cy + 66.f };
    l.panel = p;
    const float h = ((p.B - 48.f) - (p.T + 10.f)) / 2.f;
    l.firstLine = { p.L, p.T + 10.f, p.R, p.T + 10.f + h };
    l.secondLine = { p.L, p.T + 10.f + h, p.R, p.B - 48.f };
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
    return iplug::StrFormat (
        "Adjust: %+.1f dB  (Out: %.1f -> %.1f dB)", double (a), double (currentGain), double (applied));
}

// Overlays

MeasurementOverlay::MeasurementOverlay (const IRECT& bounds, const std::atomic<bool>& measuring,
    const std::atomic<bool>& ready, const std::atomic<float>& suggestion, const std::atomic<float>& firstLevel,
    const std::atomic<float>& secondLevel, const std::atomic<float>& currentGain, const int& ticks,
    MeasurementAction apply, MeasurementAction cancel)
    : IControl (bounds)
    , mMeasuring (measuring)
    , mReady (ready)
    , mSuggestion (suggestion)
    , mFirstLevel (firstLevel)
    , mSecondLevel (secondLevel)
    , mCurrentGain (currentGain)
    , mTicks (ticks)
    , mApply (std::move (apply))
    , mCancel (std::move (cancel))
{
}

void MeasurementOverlay::OnMouseDown (float x, float y, const IMouseMod&)
{
    pressButtons (mReady.load(), mApplyRect, mCancelRect, mApply, mCancel, x, y);
}

void MeasurementOverlay::Draw (IGraphics& g)
{
    const bool ready = mReady.load();
    std::string first, second;
    if (ready)
        resultLines (first, second);
    if (drawOverlay (g, GetRECT(), ready, mTicks, first, second))
    {
        const auto layout = measurementOverlayLayout (GetRECT());
        mApplyRect = layout.apply;
        mCancelRect = layout.cancel;
    }
    else if (mMeasuring.load())
        SetDirty (false); // the countdown runs on every frame
}

float MeasurementOverlay::appliedSuggestion (int paramIdx) const
{
    const float suggestion = mSuggestion.load();
    const auto* dlg = static_cast<const iplug::IEditorDelegate*> (GetDelegate());
    const iplug::IParam* param = dlg != nullptr ? dlg->GetParam (paramIdx) : nullptr;
    if (param == nullptr || !std::isfinite (suggestion))
        return suggestion;
    return static_cast<float> (param->FromNormalized (stepSnappedNormalized (*param, suggestion)));
}

void GainStageOverlay::resultLines (std::string& first, std::string& second) const
{
    const float peak = mFirstLevel.load(), rms = mSecondLevel.load();
    first = gainStageLevelsText (peak, rms);
    second = gainStageAdjustText (appliedSuggestion (kInputGain), mCurrentGain.load(), peak, rms);
}

void AutoMatchOverlay::resultLines (std::string& first, std::string& second) const
{
    first = autoMatchLevelsText (mFirstLevel.load(), mSecondLevel.load());
    second = autoMatchAdjustText (appliedSuggestion (kOutputGain), mCurrentGain.load());
}

// Actions

MeasurementActions makeMeasurementActions (iplug::IEditorDelegate& plug, SharedState& shared)
{
    GainStagingState& gs = shared.gainStaging;
    AutoMatchState& am = shared.autoMatch;
    MeasurementActions a;
    // The start values go out before the measuring flag, which publishes them to the audio thread.
    a.startGainStaging = [&plug, &gs]
    {
        gs.ready.store (false);
        gs.maxPeak.store (0.f, std::memory_order_relaxed);
        gs.maxRMS.store (0.f, std::memory_order_relaxed);
        gs.ticks = 0;
        gs.measuring.store (true, std::memory_order_release);
        showOverlay (plug, kCtrlTagGainStageOverlay);
    };
    a.startAutoMatch = [&plug, &am]
    {
        am.ready.store (false);
        am.ticks = 0;
        am.reset.store (true, std::memory_order_release);
        am.measuring.store (true, std::memory_order_release);
        showOverlay (plug, kCtrlTagAutoMatchOverlay);
    };
    a.applyGainStaging = [&plug, &gs]
    { applySuggestion (plug, kInputGain, gs.suggestion, gs.ready, kCtrlTagGainStageOverlay); };
    a.cancelGainStaging = [&plug, &gs] { discardResult (plug, gs.ready, kCtrlTagGainStageOverlay); };
    a.applyAutoMatch = [&plug, &am]
    { applySuggestion (plug, kOutputGain, am.suggestion, am.ready, kCtrlTagAutoMatchOverlay); };
    a.cancelAutoMatch = [&plug, &am] { discardResult (plug, am.ready, kCtrlTagAutoMatchOverlay); };
    return a;
}

void attachMeasurementOverlays (IGraphics& g, const SharedState& shared, const MeasurementActions& actions)
{
    const IRECT bounds = g.GetBounds();
    g.AttachControl (new GainStageOverlay (
                         bounds, shared.gainStaging, actions.applyGainStaging, actions.cancelGainStaging),
         kCtrlTagGainStageOverlay)
        ->Hide (true);
    g.AttachControl (
         new AutoMatchOverlay (bounds, shared.autoMatch, actions.applyAutoMatch, actions.cancelAutoMatch),
         kCtrlTagAutoMatchOverlay)
        ->Hide (true);
}
} // namespace BrisvaleAudio
