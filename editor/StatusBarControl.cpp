// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusBarControl.h"

#include "plugin/Parameters.h"

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
StatusBarControl* findBar (IGraphics* graphics)
{
    return graphics != nullptr
        ? dynamic_cast<StatusBarControl*> (graphics->GetControlWithTag (kCtrlTagStatusBar))
        : nullptr;
}
} // namespace

void StatusBarControl::Draw (IGraphics& g)
{
    const IRECT r = GetRECT();
    g.FillRect (IColor::RGB (14, 14, 16), r);
    g.DrawLine (IColor::RGB (40, 40, 44), r.L, r.T, r.R, r.T, 1.f);
    if (!mMessage.empty())
        g.DrawText (
            IText (13.f, IColor::RGB (130, 130, 135), "Roboto-Regular", EAlign::Near, EVAlign::Middle),
            mMessage.c_str(), r.GetInset (6.f));
}

bool setStatusMessage (IGraphics* graphics, const char* text)
{
    auto* bar = findBar (graphics);
    if (bar == nullptr)
        return false;
    bar->mMessage = text != nullptr ? text : "";
    bar->SetDirty (false);
    return true;
}

void clearStatusMessage (IGraphics* graphics)
{
    if (auto* bar = findBar (graphics))
    {
        bar->mMessage.clear();
        bar->SetDirty (false);
    }
}
} // namespace BrisvaleAudio
