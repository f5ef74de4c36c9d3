// SPDX-License-Identifier: GPL-3.0-or-later
#include "StatusBarControl.h"

#include "Theme.h"
#include "plugin/Parameters.h"

using namespace iplug::igraphics;

namespace BrisvaleAudio
{
namespace
{
// Shows one line of status text and lets other code set or clear it by finding the bar through its
// control tag. setStatusMessage and clearStatusMessage locate the bar with findBar, change
// mMessage and mark it for redraw. setStatusMessage returns false when there is no UI or no bar of
// this type, and a null text empties the message.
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
    g.FillRect (Theme::kBarFill, r);
    g.DrawLine (Theme::kStatusBarLine, r.L, r.T, r.R, r.T, 1.f);
    if (!mMessage.empty())
        g.DrawText (IText (13.f, Theme::kStatusText, Theme::kFontRegular, EAlign::Near, EVAlign::Middle),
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
