// SPDX-License-Identifier: GPL-3.0-or-later
// The base of the controls with one help text: the status bar shows it while the pointer is over the
// control and is emptied when the pointer leaves.
#pragma once

#include "StatusBarControl.h"

#include "igraphics/IControl.h"

namespace BrisvaleAudio
{
class HelpTextControl : public iplug::igraphics::IControl, public IStatusBarClient
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IMouseMod = iplug::igraphics::IMouseMod;

    /// helpText is not copied (the layout passes string literals); null or empty shows nothing.
    HelpTextControl (const IRECT& bounds, int paramIdx, const char* helpText)
        : IControl (bounds, paramIdx)
        , mHelpText (helpText)
    {
    }

    void OnMouseOver (float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;

private:
    const char* mHelpText;
};
} // namespace BrisvaleAudio
