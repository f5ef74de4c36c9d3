// SPDX-License-Identifier: GPL-3.0-or-later
// The one-line status bar at the bottom of the editor, and the two functions everybody writes it with.
#pragma once

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"

#include <string>

namespace BrisvaleAudio
{
/// Marks a control that publishes help texts through setStatusMessage / clearStatusMessage.
class IStatusBarClient
{
};

class StatusBarControl : public iplug::igraphics::IControl
{
public:
    explicit StatusBarControl (const iplug::igraphics::IRECT& bounds)
        : IControl (bounds)
    {
    }
    ~StatusBarControl() override = default;

    void Draw (iplug::igraphics::IGraphics& g) override;
    const std::string& message() const noexcept { return mMessage; }

private:
    friend bool setStatusMessage (iplug::igraphics::IGraphics*, const char*);
    friend void clearStatusMessage (iplug::igraphics::IGraphics*);
    std::string mMessage;
};

/// [ui] Shows text in the bar of this editor; nothing happens while graphics is null or has no bar. True
/// when a bar took the text.
bool setStatusMessage (iplug::igraphics::IGraphics* graphics, const char* text);
/// [ui] Empties the bar.
void clearStatusMessage (iplug::igraphics::IGraphics* graphics);
} // namespace BrisvaleAudio
