// SPDX-License-Identifier: GPL-3.0-or-later
// The gain-staging and auto-match overlays (countdown, result, APPLY and CANCEL) and the six actions
// that start, apply and cancel the two measurements. Everything here runs on the main thread.
#pragma once

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "iplug/IEditorDelegate.h"
#include "plugin/MeasurementAssistant.h"

#include <functional>
#include <string>
#include <utility>

namespace BrisvaleAudio
{
/// Where an overlay draws inside its rectangle; everything is centred on it.
struct MeasurementOverlayLayout
{
    iplug::igraphics::IRECT box; ///< countdown box while measuring, 280 × 72
    iplug::igraphics::IRECT panel; ///< result panel, 460 × 132
    iplug::igraphics::IRECT firstLine, secondLine; ///< the two result lines in the panel
    iplug::igraphics::IRECT apply, cancel; ///< the buttons along the panel's bottom, 28 high
};

MeasurementOverlayLayout measurementOverlayLayout (const iplug::igraphics::IRECT& bounds) noexcept;

/// "Measuring... 3s": whole seconds left of the measurement window after elapsedTicks idle ticks.
std::string measuringText (int elapsedTicks);

// Result lines; levels and gains in dB, arithmetic in float as the plug-in stored them. `applied` is the
// gain APPLY sets: the suggestion on the parameter's step grid.
std::string gainStageLevelsText (float peakDb, float rmsDb);
std::string gainStageAdjustText (float applied, float currentGain, float peakDb, float rmsDb);
std::string autoMatchLevelsText (float inputDb, float outputDb);
std::string autoMatchAdjustText (float applied, float currentGain);

using MeasurementAction = std::function<void()>;

/** What both overlays share: a countdown while the measurement runs, then two result lines with APPLY and
    CANCEL; over the whole editor, it takes every press while shown. It reads the plug-in's assistant,
    which outlives the editor. */
class MeasurementOverlay : public iplug::igraphics::IControl
{
public:
    MeasurementOverlay (const iplug::igraphics::IRECT& bounds, const MeasurementAssistant& assistant,
        EMeasurement measurement, MeasurementAction apply, MeasurementAction cancel);

    void OnMouseDown (float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver (float, float, const iplug::igraphics::IMouseMod&) override { }
    void Draw (iplug::igraphics::IGraphics& g) override;

protected:
    /// The two result lines of reading, a result.
    virtual void resultLines (
        const MeasurementReading& reading, std::string& first, std::string& second) const = 0;
    /// The value APPLY sets on the parameter: the suggestion as the parameter takes it.
    float appliedSuggestion() const;

private:
    const MeasurementAssistant& mAssistant;
    EMeasurement mMeasurement;
    MeasurementAction mApply;
    MeasurementAction mCancel;
    iplug::igraphics::IRECT mApplyRect;
    iplug::igraphics::IRECT mCancelRect;
};

/// The gain-staging overlay: peak and RMS, and the suggested "Input Gain".
class GainStageOverlay final : public MeasurementOverlay
{
public:
    GainStageOverlay (const iplug::igraphics::IRECT& bounds, const MeasurementAssistant& assistant,
        MeasurementAction apply, MeasurementAction cancel)
        : MeasurementOverlay (
            bounds, assistant, EMeasurement::kGainStaging, std::move (apply), std::move (cancel))
    {
    }

private:
    void resultLines (
        const MeasurementReading& reading, std::string& first, std::string& second) const override;
};

/// The auto-match overlay: the raw input and final output RMS, and the suggested "Output Gain".
class AutoMatchOverlay final : public MeasurementOverlay
{
public:
    AutoMatchOverlay (const iplug::igraphics::IRECT& bounds, const MeasurementAssistant& assistant,
        MeasurementAction apply, MeasurementAction cancel)
        : MeasurementOverlay (
            bounds, assistant, EMeasurement::kAutoMatch, std::move (apply), std::move (cancel))
    {
    }

private:
    void resultLines (
        const MeasurementReading& reading, std::string& first, std::string& second) const override;
};

/// The six actions; "AUTO" and "MATCH" call the start actions, the overlays the other four.
struct MeasurementActions
{
    MeasurementAction startGainStaging;
    MeasurementAction startAutoMatch;
    MeasurementAction applyGainStaging;
    MeasurementAction cancelGainStaging;
    MeasurementAction applyAutoMatch;
    MeasurementAction cancelAutoMatch;
};

/// The actions capture the plug-in (its edits go to the host as gestures; GetUI() says whether the editor
/// is open, and the overlays and knobs are updated only then) and its assistant, which must outlive them.
MeasurementActions makeMeasurementActions (iplug::IEditorDelegate& plug, MeasurementAssistant& assistant);

/// Attaches both overlays over the whole editor, gain staging first so auto-match lies above it, with
/// their tags, hidden. Call it after every other control so they cover the editor.
void attachMeasurementOverlays (
    iplug::igraphics::IGraphics& g, const MeasurementAssistant& assistant, const MeasurementActions& actions);
} // namespace BrisvaleAudio
