// SPDX-License-Identifier: GPL-3.0-or-later
// A minimal open editor for the idle-hook tests: the real status bar and two stand-in overlays.
#include "EditorStub.h"

#include "editor/StatusBarControl.h"
#include "plugin/Parameters.h"

namespace morl3test
{
namespace ig = iplug::igraphics;
using namespace BrisvaleAudio;

namespace
{
// Panel draws nothing; it only gives the two overlay tags a control with bounds, so the idle-hook
// tests can read whether the hook marked it dirty.
class Panel : public ig::IControl
{
public:
    using IControl::IControl;
    void Draw (ig::IGraphics&) override { }
};
} // namespace

// The graphics object is 680 by 650 at 60 frames per second and scale 1, and it draws into the
// recorder backend; the status bar fills the bottom 20 rows.
EditorStub::EditorStub (iplug::IEditorDelegate& delegate, bool withStatusBar)
    : mDelegate (delegate)
    , mGraphics (std::make_unique<ig::IGraphics> (delegate, 680, 650, 60, 1.f, &mRecorder))
{
    if (withStatusBar)
        mBar = static_cast<StatusBarControl*> (
            mGraphics->AttachControl (new StatusBarControl ({ 0, 630, 680, 650 }), kCtrlTagStatusBar));
    mGainStage = mGraphics->AttachControl (new Panel ({ 100, 100, 300, 300 }), kCtrlTagGainStageOverlay);
    mAutoMatch = mGraphics->AttachControl (new Panel ({ 300, 100, 500, 300 }), kCtrlTagAutoMatchOverlay);
    // Both overlays start clean, so any dirty flag a test later sees was set by the code under
    // test.
    mGainStage->ClearDirty();
    mAutoMatch->ClearDirty();
    // The UI is handed to the delegate only after every control is attached, so GetUI() never
    // returns a half-built editor.
    delegate.SetUI (mGraphics.get());
}

EditorStub::~EditorStub()
{
    // The delegate must stop pointing at the graphics object, which is destroyed together with the
    // stub.
    mDelegate.SetUI (nullptr);
}

void EditorStub::clearStatus()
{
    clearStatusMessage (mGraphics.get());
}

std::string EditorStub::statusText() const
{
    // Without a status bar the text is always empty.
    return mBar != nullptr ? mBar->message() : std::string();
}
} // namespace morl3test
