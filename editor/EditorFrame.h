// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's layout function: the frame of the 680 x 650 window and, section by section, its controls.
#pragma once

#include "iplug/IEditorDelegate.h"

namespace iplug::igraphics
{
class IGraphics;
}

/// [ui] Runs once at each opening of the editor, right after its IGraphics is made; attaches every
/// control (the graphics object owns them) and keeps nothing itself.
void layoutEditor (iplug::IEditorDelegate& plug, iplug::igraphics::IGraphics* graphics);
