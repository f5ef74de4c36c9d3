// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's layout function: the frame of the 680 x 650 window and, section by section, its controls.
#pragma once

#include "EQCurveControl.h"
#include "MeasurementOverlays.h"

#include "iplug/IEditorDelegate.h"
#include "plugin/SharedState.h"

namespace iplug::igraphics
{
class IGraphics;
}

namespace BrisvaleAudio
{
class DriveLink;
class MeasurementAssistant;
class PresetSession;

/// What the editor's controls bind to. All of it belongs to the plug-in and outlives every editor; the
/// editor library does not link the plug-in, so the plug-in hands this in.
struct EditorContext
{
    iplug::IEditorDelegate& plug; ///< the parameters, and the host-facing path for edits
    SharedState& shared; ///< meters, analyser rings, measurements and the editor's own state
    PresetSession* presetSession;
    MeasurementAssistant& measurements; ///< the AUTO and MATCH buttons start them, the overlays show them
    DriveLink& driveLink; ///< the LINK button shows and toggles it
};

/// [ui] Runs once at each opening of the editor, right after its IGraphics is made; attaches every
/// control (the graphics object owns them) and keeps nothing itself.
void layoutEditor (const EditorContext& context, iplug::igraphics::IGraphics* graphics);
} // namespace BrisvaleAudio
