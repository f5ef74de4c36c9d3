// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelpTextControl.h"

#include "ButtonStyle.h"

namespace BrisvaleAudio
{
void HelpTextControl::OnMouseOver (float x, float y, const IMouseMod& mod)
{
    IControl::OnMouseOver (x, y, mod);
    // A null or empty help text leaves the status bar untouched on entry, while leaving always
    // clears it.
    if (hasText (mHelpText))
        setStatusMessage (GetUI(), mHelpText);
}

void HelpTextControl::OnMouseOut()
{
    IControl::OnMouseOut();
    clearStatusMessage (GetUI());
}
} // namespace BrisvaleAudio
