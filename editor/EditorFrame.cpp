// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorFrame.h"

#include "ControlTags.h"
#include "StatusBarControl.h"

#include "igraphics/IGraphics.h"

using namespace iplug::igraphics;

void layoutEditor (iplug::IEditorDelegate& /*plug*/, IGraphics* graphics)
{
    if (graphics == nullptr)
        return;
    auto& g = *graphics;
    const IRECT e (0.f, 0.f, static_cast<float> (g.Width()), static_cast<float> (g.Height()));

    g.AttachCornerResizer (EUIResizerMode::Scale, false, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK, 20.f);
    g.AttachPanelBackground (IColor::RGB (18, 18, 18));
    g.LoadFont ("Roboto-Regular", "Roboto-Regular.ttf");
    g.LoadFont ("ChakraPetch-Bold", "ChakraPetch-Bold.ttf");
    g.EnableMouseOver (true);

    // The header, the preset strip, the panels and the sections join here, in drawing order.
    g.AttachControl (new StatusBarControl (IRECT (e.L, e.B - 20.f, e.R, e.B)), kCtrlTagStatusBar);
}
