// SPDX-License-Identifier: GPL-3.0-or-later
// The section steps of the editor's layout: the Input, EQ, drive and Output rows (one layout block
// each) and the expander and compressor columns (plain rectangle arithmetic), plus the panel drawing
// they share with the frame.
#pragma once

#include "EditorFrame.h"

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/ILambdaControl.h"

namespace BrisvaleAudio
{
namespace SectionLayouts
{
using iplug::igraphics::IGraphics;
using iplug::igraphics::ILambdaControl;
using iplug::igraphics::IRECT;

// Draw functions of the frame's lambda controls; they keep no state.
void drawHeader (ILambdaControl*, IGraphics& g, IRECT& r);
void drawColumnPanel (ILambdaControl*, IGraphics& g, IRECT& r);
void drawInputRowPanel (ILambdaControl*, IGraphics& g, IRECT& r);
void drawOutputRowPanel (ILambdaControl*, IGraphics& g, IRECT& r);
/// A 1-wide divider node's control: a vertical line at the node's centre, 4 in from top and bottom.
ILambdaControl* makeRowDivider (const IRECT& node);

/// [ui] Each attaches its section's controls, in drawing order, to g.
void attachInputSection (
    IGraphics& g, const IRECT& row, const EditorContext& m, const MeasurementAction& startGainStaging);
void attachEQSection (IGraphics& g, const IRECT& area, const EditorContext& m);
void attachDriveSection (IGraphics& g, const IRECT& row, const EditorContext& m);
void attachOutputSection (
    IGraphics& g, const IRECT& row, const EditorContext& m, const MeasurementAction& startAutoMatch);
/// e is the editor rectangle; the columns sit inside its left and right 74 points.
void attachExpanderColumn (IGraphics& g, const IRECT& e, const EditorContext& m);
void attachCompressorColumn (IGraphics& g, const IRECT& e, const EditorContext& m);
} // namespace SectionLayouts
} // namespace BrisvaleAudio
