// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's push buttons: input polarity (a parameter), AUTO / MATCH (start a measurement) and the
// drive/makeup LINK (a plug-in member, not a parameter). All publish hover help in the status bar.
#pragma once

#include "StatusBarControl.h"

#include "igraphics/IControl.h"

#include <atomic>
#include <functional>

namespace BrisvaleAudio
{
/// Flips an on/off parameter with one host gesture per left click; lit while the value is above 0.5.
class PolarityButton : public iplug::igraphics::IControl, public IStatusBarClient
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IMouseMod = iplug::igraphics::IMouseMod;

    /// label and helpText are not copied: the layout passes string literals.
    PolarityButton (
        const IRECT& bounds, int paramIdx, const char* label, const char* helpText, float textSize)
        : IControl (bounds, paramIdx)
        , mLabel (label)
        , mHelpText (helpText)
        , mTextSize (textSize)
    {
    }

    void Draw (iplug::igraphics::IGraphics& g) override;
    void OnMouseDown (float x, float y, const IMouseMod& mod) override;
    void OnMouseOver (float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;

private:
    const char* mLabel;
    const char* mHelpText;
    float mTextSize;
};

/// Starts a measurement (AUTO or MATCH) unless it already runs; reads "..." while it runs.
class GainStageButton : public iplug::igraphics::IControl, public IStatusBarClient
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IMouseMod = iplug::igraphics::IMouseMod;

    /// measuring: the plug-in's running flag (set by the action, cleared by the idle hook); the plug-in
    /// outlives the button. helpText and label are not copied.
    GainStageButton (const IRECT& bounds, const std::atomic<bool>* measuring, std::function<void()> action,
        const char* helpText, const char* label)
        : IControl (bounds)
        , mMeasuring (measuring)
        , mAction (std::move (action))
        , mHelpText (helpText)
        , mLabel (label)
    {
    }

    void Draw (iplug::igraphics::IGraphics& g) override;
    void OnMouseDown (float x, float y, const IMouseMod& mod) override;
    void OnMouseOver (float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;

    bool isMeasuring() const noexcept { return mMeasuring != nullptr && mMeasuring->load(); }

private:
    const std::atomic<bool>* mMeasuring;
    std::function<void()> mAction;
    const char* mHelpText;
    const char* mLabel;
};

/// Inverts the plug-in's drive/makeup link flag on every click; nothing reaches the host.
class DriveLinkButton : public iplug::igraphics::IControl, public IStatusBarClient
{
public:
    using IRECT = iplug::igraphics::IRECT;
    using IMouseMod = iplug::igraphics::IMouseMod;

    /// link: the plug-in's flag, main thread only; the plug-in outlives the button.
    DriveLinkButton (const IRECT& bounds, bool* link, const char* helpText)
        : IControl (bounds)
        , mLink (link)
        , mHelpText (helpText)
    {
    }

    void Draw (iplug::igraphics::IGraphics& g) override;
    void OnMouseDown (float x, float y, const IMouseMod& mod) override;
    void OnMouseOver (float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;

private:
    bool* mLink;
    const char* mHelpText;
};
} // namespace BrisvaleAudio
