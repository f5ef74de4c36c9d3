// SPDX-License-Identifier: GPL-3.0-or-later
// What the editor layer needs from the plug-in: parameter access, edits sent to the host as
// gestures, the UI-thread hook, and the storage of the make-graphics and layout functions.
#pragma once

#include "IParam.h"
#include "IPlugStructs.h"

#include <functional>

namespace Steinberg
{
class IPlugView;
namespace Linux
{
class IRunLoop;
}
} // namespace Steinberg

namespace iplug
{
/// Who changed a parameter, as passed to OnParamChangeUI.
enum class EParamSource : int
{
    kReset = 0,
    kHost = 1,
    kPresetRecall = 2,
    kUI = 3,
    kDelegate = 4
};

namespace igraphics
{
class IGraphics;
}

class IEditorDelegate
{
public:
    using MakeGraphicsFunc = std::function<igraphics::IGraphics*()>;
    using LayoutFunc = std::function<void (igraphics::IGraphics*)>;

    virtual ~IEditorDelegate() = default;

    // [ui] Parameter access by index; null outside 0…NParams()-1.
    virtual IParam* GetParam (int paramIdx) = 0;
    virtual const IParam* GetParam (int paramIdx) const = 0;
    virtual int NParams() const = 0;
    virtual double GetSampleRate() const = 0;
    /// [ui] The editor's size at scale 1, its scale range and the largest view: what the editor opens at
    /// and the limits of its corner handle and of the host's resizing.
    virtual const EditorSize& GetEditorSize() const = 0;

    // [ui] Edits made in the editor. SendParameterValueFromUI stores the value in the IParam, tells the
    // host (performEdit) and calls OnParamChangeUI (idx, kUI) before it returns. It moves no control.
    virtual void BeginInformHostOfParamChangeFromUI (int paramIdx) = 0;
    virtual void SendParameterValueFromUI (int paramIdx, double normalizedValue) = 0;
    virtual void EndInformHostOfParamChangeFromUI (int paramIdx) = 0;

    /// [ui] Called after every parameter change that the main thread sees (see EParamSource).
    virtual void OnParamChangeUI (int /*paramIdx*/, EParamSource /*source*/) { }

    /// [ui] Asks the host for its context menu of a parameter at view coordinates (scaled pixels).
    /// Returns false when the host offers none.
    virtual bool PopupHostContextMenuForParam (int /*paramIdx*/, float /*x*/, float /*y*/) { return false; }

    // [ui] The editor. The layer calls the make-graphics function, then the layout function, at each
    // opening, and stores the graphics object here until the editor closes (null while closed).
    void SetMakeGraphicsFunc (MakeGraphicsFunc f) { mMakeGraphicsFunc = std::move (f); }
    void SetLayoutFunc (LayoutFunc f) { mLayoutFunc = std::move (f); }
    const MakeGraphicsFunc& GetMakeGraphicsFunc() const noexcept { return mMakeGraphicsFunc; }
    const LayoutFunc& GetLayoutFunc() const noexcept { return mLayoutFunc; }
    igraphics::IGraphics* GetUI() const noexcept { return mGraphics; }
    void SetUI (igraphics::IGraphics* graphics) noexcept { mGraphics = graphics; }

    /// [ui] An editor view is attached, with the run loop of its frame, and the same view with null when
    /// it closes; the framework can run its idle tick from the loop when the host offered no other.
    virtual void OnViewRunLoop (Steinberg::IPlugView* /*view*/, Steinberg::Linux::IRunLoop* /*runLoop*/) { }

    /// Editor scale of the last opening; kept for the instance's life, never saved.
    float GetLastScale() const noexcept { return mLastScale; }
    void SetLastScale (float scale) noexcept { mLastScale = scale; }

private:
    MakeGraphicsFunc mMakeGraphicsFunc;
    LayoutFunc mLayoutFunc;
    igraphics::IGraphics* mGraphics = nullptr;
    float mLastScale = 1.0f;
};
} // namespace iplug
