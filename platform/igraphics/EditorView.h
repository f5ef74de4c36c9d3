// SPDX-License-Identifier: GPL-3.0-or-later
// The plug-in's VST 3 editor view: an X11 window embedded in the host's, driven by the frame's run loop.
#pragma once

#include "iplug/IEditorDelegate.h"

namespace Steinberg
{
class FUnknown;
class IPlugView;
} // namespace Steinberg

namespace iplug::igraphics
{
/// [ui] A new view (reference count 1) for the delegate's editor; the editor opens when the host
/// attaches the view and closes when it removes it. The view holds a reference to its owner (the
/// controller that made it, when it has one) for as long as it lives. Until the editor is open, the view
/// has the delegate's editor size.
Steinberg::IPlugView* CreateEditorView (IEditorDelegate& dlg, Steinberg::FUnknown* owner = nullptr);
} // namespace iplug::igraphics
