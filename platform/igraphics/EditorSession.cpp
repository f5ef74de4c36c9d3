// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditorSession.h"

namespace iplug::igraphics
{
// Builds and tears down an editor for a delegate, and pushes parameter values into its controls.
// OpenEditor registers the graphics with SetUI before layout and values, so
// SendParameterValueToUI, which reads GetUI, reaches the new controls. CloseEditor clears GetUI
// only when it still points at the graphics being closed.
std::unique_ptr<IGraphics> OpenEditor (IEditorDelegate& dlg)
{
    const auto& make = dlg.GetMakeGraphicsFunc();
    if (!make)
        return nullptr;
    // The scale of this instance's last opening; the layout itself always runs unscaled.
    const float scale = dlg.GetLastScale();
    std::unique_ptr<IGraphics> g (make());
    if (!g)
        return nullptr;
    dlg.SetUI (g.get());
    if (const auto& layout = dlg.GetLayoutFunc())
        layout (g.get());
    for (int i = 0; i < dlg.NParams(); ++i)
        SendParameterValueToUI (dlg, i);
    for (int i = 0; i < dlg.NParams(); ++i)
        dlg.OnParamChangeUI (i, EParamSource::kDelegate);
    // The scale is applied only after layout and values. Every control is then marked dirty, so
    // the first frame paints the whole editor.
    g->SetScale (scale);
    g->SetAllControlsDirty();
    return g;
}

void CloseEditor (IEditorDelegate& dlg, std::unique_ptr<IGraphics> graphics)
{
    if (graphics)
        graphics->RemoveAllControls();
    // If another editor has been set on the delegate meanwhile, that editor keeps its
    // registration.
    if (dlg.GetUI() == graphics.get())
        dlg.SetUI (nullptr);
    graphics.reset();
}

void SendParameterValueToUI (IEditorDelegate& dlg, int paramIdx)
{
    IGraphics* g = dlg.GetUI();
    const IParam* p = static_cast<const IEditorDelegate&> (dlg).GetParam (paramIdx);
    if (g == nullptr || p == nullptr)
        return;
    const double norm = p->GetNormalized();
    g->ForControlWithParam (
        paramIdx, [norm] (IControl* c, int valIdx) { c->SetValueFromDelegate (norm, valIdx); });
}
} // namespace iplug::igraphics
