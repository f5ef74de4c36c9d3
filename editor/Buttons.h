// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's push buttons: input polarity (a parameter), AUTO / MATCH (start a measurement) and the
// drive/makeup LINK (a plug-in member, not a parameter). All publish hover help in the status bar.
#pragma once

#include "HelpTextControl.h"

#include "plugin/DriveLink.h"

#include <atomic>
#include <functional>

namespace BrisvaleAudio
{
/// Flips an on/off parameter with one host gesture per left click; lit while the value is above 0.5.
class PolarityButton : public HelpTextControl
{
public:
    /// label and helpText are not copied: the layout passes string literals.
    PolarityButton (
        const IRECT& bounds, int paramIdx, const char* label, const char* helpText, float textSize)
        : HelpTextControl (bounds, paramIdx, helpText)
        , mLabel (label)
        , mTextSize (textSize)
    {
    }

    void Draw (iplug::igraphics::IGraphics& g) override;
    void OnMouseDown (float x, float y, const IMouseMod& mod) override;

private:
    const char* mLabel;
    float mTextSize;
};

/// Starts a measurement (AUTO or MATCH) unless it already runs; reads "..." while it runs.
class GainStageButton : public HelpTextControl
{
public:
    /// measuring: the plug-in's running flag (set by the action, cleared by the idle hook); the plug-in
    /// outlives the button. helpText and label are not copied.
    GainStageButton (const IRECT& bounds, const std::atomic<bool>* measuring, std::function<void()> action,
        const char* helpText, const char* label)
        : HelpTextControl (bounds, iplug::kNoParameter, helpText)
        , mMeasuring (measuring)
        , mAction (std::move (action))
        , mLabel (label)
    {
    }

    void Draw (iplug::igraphics::IGraphics& g) override;
    void OnMouseDown (float x, float y, const IMouseMod& mod) override;

    bool isMeasuring() const noexcept { return mMeasuring != nullptr && mMeasuring->load(); }

private:
    const std::atomic<bool>* mMeasuring;
    std::function<void()> mAction;
    const char* mLabel;
};

/// Switches the plug-in's drive/makeup link on or off on every click; nothing reaches the host.
class DriveLinkButton : public HelpTextControl
{
public:
    /// link: the plug-in's, main thread only; the plug-in outlives the button.
    DriveLinkButton (const IRECT& bounds, DriveLink* link, const char* helpText)
        : HelpTextControl (bounds, iplug::kNoParameter, helpText)
        , mLink (link)
    {
    }

    void Draw (iplug::igraphics::IGraphics& g) override;
    void OnMouseDown (float x, float y, const IMouseMod& mod) override;

private:
    DriveLink* mLink;
};
} // namespace BrisvaleAudio
