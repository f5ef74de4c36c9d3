// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's layout function: the frame of the 680 x 650 window and, section by section, its controls.
#pragma once

#include "EQCurveControl.h"
#include "MeasurementOverlays.h"

#include "iplug/IEditorDelegate.h"

#include <atomic>

namespace iplug::igraphics
{
class IGraphics;
}

namespace BrisvaleAudio
{
class PresetManager;
}

/// The plug-in members the editor's controls bind to. Everything referenced belongs to the plug-in and
/// outlives every editor; the editor library does not link the plug-in, so the plug-in fills this.
struct EditorMembers
{
    iplug::IEditorDelegate& plug;
    BrisvaleAudio::PresetManager* presetManager;
    EQCurveSources eqCurve; ///< analyser rings, new-sample counter and the selected band (never null)

    // Meters, two channels each (left, right), linear.
    const std::atomic<float>* inputPeak;
    const std::atomic<float>* inputRMS;
    const std::atomic<float>* outputPeak;
    const std::atomic<float>* outputRMS;
    const std::atomic<float>* expanderGain;
    const std::atomic<float>* compressorGain;
    bool* driveLink;

    // Measurements: what the actions write, then what the overlays show.
    GainStagingMembers gainStaging;
    AutoMatchMembers autoMatch;
    const std::atomic<float>& gainStagePeakDb;
    const std::atomic<float>& gainStageRMSDb;
    const std::atomic<float>& gainStageInputGain;
    const std::atomic<float>& autoMatchInputDb;
    const std::atomic<float>& autoMatchOutputDb;
    const std::atomic<float>& autoMatchOutputGain;
};

/// [ui] The editor's view of a plug-in object with the plug-in's member names.
template <typename Plug> EditorMembers editorMembersOf (Plug& p)
{
    return EditorMembers {
        .plug = p,
        .presetManager = &p.mPresetManager,
        .eqCurve = { { analyserRingView (p.mAnalyserBuffers[0]), analyserRingView (p.mAnalyserBuffers[1]) },
            &p.mAnalyserNewSamples, &p.mSelectedBand },
        .inputPeak = p.mInputPeak,
        .inputRMS = p.mInputRMS,
        .outputPeak = p.mOutputPeak,
        .outputRMS = p.mOutputRMS,
        .expanderGain = p.mExpanderGain,
        .compressorGain = p.mCompressorGain,
        .driveLink = &p.mDriveLink,
        .gainStaging = { p.mGainStageMeasuring, p.mGainStageReady, p.mGainStageMaxPeak, p.mGainStageMaxRMS,
            p.mGainStageSuggestion, p.mGainStageTicks },
        .autoMatch = { p.mAutoMatchMeasuring, p.mAutoMatchReady, p.mAutoMatchReset, p.mAutoMatchSuggestion,
            p.mAutoMatchTicks },
        .gainStagePeakDb = p.mGainStagePeakDb,
        .gainStageRMSDb = p.mGainStageRMSDb,
        .gainStageInputGain = p.mGainStageInputGain,
        .autoMatchInputDb = p.mAutoMatchInputDb,
        .autoMatchOutputDb = p.mAutoMatchOutputDb,
        .autoMatchOutputGain = p.mAutoMatchOutputGain,
    };
}

/// [ui] Runs once at each opening of the editor, right after its IGraphics is made; attaches every
/// control (the graphics object owns them) and keeps nothing itself.
void layoutEditor (const EditorMembers& plug, iplug::igraphics::IGraphics* graphics);
