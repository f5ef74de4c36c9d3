// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in's VST 3 editor view: an X11 window embedded in the host's, driven by the frame's run loop.
#pragma once

#include "iplug/IEditorDelegate.h"

namespace Steinberg
{
class IPlugView;
}

namespace iplug::igraphics
{
/// [ui] A new view (reference count 1) for the delegate's editor; the editor opens when the host
/// attaches the view and closes when it removes it.
Steinberg::IPlugView* CreateEditorView (IEditorDelegate& dlg);

/// The editor's size at scale 1 before it has been opened once.
inline constexpr int kDefaultEditorWidth = 680, kDefaultEditorHeight = 650;
} // namespace iplug::igraphics
