// SPDX-License-Identifier: GPL-3.0-or-later
// A minimal open editor for the idle-hook tests (kept apart: the editor's tag names clash with the core's).
#pragma once

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"
#include "igraphics/RecorderBackend.h"
#include "iplug/IEditorDelegate.h"

#include <memory>
#include <string>

namespace BrisvaleAudio
{
class StatusBarControl;
}

namespace morl3test
{
using BrisvaleAudio::StatusBarControl;

/** Opens a graphics object on the delegate (GetUI() non-null) with the status bar and the two measurement
    overlays, both visible and clean; closes it again on destruction. */
class EditorStub
{
public:
    explicit EditorStub (iplug::IEditorDelegate& delegate, bool withStatusBar = true);
    ~EditorStub();
    EditorStub (const EditorStub&) = delete;
    EditorStub& operator= (const EditorStub&) = delete;

    std::string statusText() const;
    void clearStatus();
    iplug::igraphics::IControl& gainStageOverlay() { return *mGainStage; }
    iplug::igraphics::IControl& autoMatchOverlay() { return *mAutoMatch; }

private:
    iplug::IEditorDelegate& mDelegate;
    iplug::igraphics::RecorderBackend mRecorder;
    std::unique_ptr<iplug::igraphics::IGraphics> mGraphics;
    StatusBarControl* mBar = nullptr;
    iplug::igraphics::IControl* mGainStage = nullptr;
    iplug::igraphics::IControl* mAutoMatch = nullptr;
};
} // namespace morl3test
