// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing an editor on a delegate, and moving the open editor's controls on host edits.
#pragma once

#include "IGraphics.h"

#include <memory>

namespace iplug::igraphics
{
/// [ui] make graphics → layout → every parameter's value into its bound slots → OnParamChangeUI (i,
/// kDelegate) for every i → the last scale. Null when the delegate has no make-graphics function.
std::unique_ptr<IGraphics> OpenEditor (IEditorDelegate& dlg);

/// [ui] Deletes every control (cancelling any menu or text entry without calling back), then the
/// graphics, and leaves GetUI() null.
void CloseEditor (IEditorDelegate& dlg, std::unique_ptr<IGraphics> graphics);

/// [ui] After a host edit has set parameter paramIdx (and before OnParamChangeUI (kDelegate)): moves
/// the bound slots of the open editor's controls. Does nothing while no editor is open.
void SendParameterValueToUI (IEditorDelegate& dlg, int paramIdx);
} // namespace iplug::igraphics
