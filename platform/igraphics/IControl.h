// SPDX-License-Identifier: GPL-3.0-or-later
// Base of every editor control: rectangle, value slots bound to parameters, dirty flag, mouse hooks.
#pragma once

#include "IGraphicsStructs.h"
#include "IPopupMenu.h"
#include "iplug/IEditorDelegate.h"

#include <string>
#include <vector>

namespace iplug::igraphics
{
class IGraphics;

class IControl
{
public:
    explicit IControl (const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr);
    IControl (const IRECT& bounds, IActionFunction action)
        : IControl (bounds, kNoParameter, std::move (action))
    {
    }
    virtual ~IControl() = default;
    IControl (const IControl&) = delete;
    IControl& operator= (const IControl&) = delete;

    // [ui] Hooks. Coordinates are unscaled points of the editor.
    virtual void Draw (IGraphics& g) = 0;
    virtual void OnMouseDown (float /*x*/, float /*y*/, const IMouseMod& /*mod*/) { }
    virtual void OnMouseUp (float /*x*/, float /*y*/, const IMouseMod& /*mod*/) { }
    virtual void OnMouseDrag (float /*x*/, float /*y*/, float /*dX*/, float /*dY*/, const IMouseMod& /*mod*/)
    {
    }
    /// Resets every bound parameter to its default, one gesture each; with none bound, a second press.
    virtual void OnMouseDblClick (float x, float y, const IMouseMod& mod);
    virtual void OnMouseWheel (float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) { }
    /// Called on every move over the control.
    virtual void OnMouseOver (float /*x*/, float /*y*/, const IMouseMod& /*mod*/) { mMouseIsOver = true; }
    virtual void OnMouseOut() { mMouseIsOver = false; }
    /// menu is null when the menu was dismissed without a choice.
    virtual void OnPopupMenuSelection (IPopupMenu* /*menu*/, int /*valIdx*/) { }
    virtual void OnTextEntryCompletion (const char* /*str*/, int /*valIdx*/) { }
    virtual void OnDrop (const char* /*path*/) { }
    virtual void OnResize() { }

    // Value slots: normalised 0…1 values, each optionally bound to a parameter.
    void SetNVals (int n);
    int NVals() const noexcept { return static_cast<int> (mVals.size()); }
    void SetParamIdx (int paramIdx, int valIdx = 0);
    int GetParamIdx (int valIdx = 0) const noexcept;
    const IParam* GetParam (int valIdx = 0) const noexcept;
    int GetValIdxForParam (int paramIdx) const noexcept;
    bool HasBoundParam() const noexcept;

    double GetValue (int valIdx = 0) const noexcept;
    /// Stores the value (limited to 0…1, non-finite refused); draws nothing by itself.
    void SetValue (double v, int valIdx = 0) noexcept;
    /// A value from the plug-in side: stores it and marks the control for redrawing, no action.
    virtual void SetValueFromDelegate (double v, int valIdx = 0);
    /// false: redraw next frame. true: also send the bound slot(s) to the host and run the action.
    virtual void SetDirty (bool triggerAction = true, int valIdx = kNoValIdx);
    bool IsDirty() const noexcept { return mDirty; }
    void ClearDirty() noexcept { mDirty = false; }

    const IRECT& GetRECT() const noexcept { return mRECT; }
    void SetRECT (const IRECT& r);

    IGraphics* GetUI() const noexcept { return mGraphics; }
    IEditorDelegate* GetDelegate() const noexcept;

    void Hide (bool hide);
    bool IsHidden() const noexcept { return mHidden; }
    void SetDisabled (bool disabled);
    bool IsDisabled() const noexcept { return mDisabled; }
    bool GetMouseIsOver() const noexcept { return mMouseIsOver; }

    int GetTag() const noexcept { return mTag; }
    const char* GetGroup() const noexcept { return mGroup.c_str(); }

    /// A bound control normally hands the right press to the host's parameter menu.
    void SetWantsRightClick (bool w) noexcept { mWantsRightClick = w; }
    bool GetWantsRightClick() const noexcept { return mWantsRightClick; }
    /// false for controls that send complete gestures of their own (no framework bracket on presses).
    void SetAutoGestures (bool a) noexcept { mAutoGestures = a; }
    bool GetAutoGestures() const noexcept { return mAutoGestures; }

    void SetActionFunction (IActionFunction f) { mActionFunc = std::move (f); }

private:
    friend class IGraphics;
    friend class InputRouter; // keeps mMouseIsOver current, whether or not hover is reported
    void setAttached (IGraphics* g, int tag, const char* group);

    IRECT mRECT;
    std::vector<double> mVals { 0.0 };
    std::vector<int> mParamIdx { kNoParameter };
    IActionFunction mActionFunc;
    IGraphics* mGraphics = nullptr;
    std::string mGroup;
    int mTag = kNoTag;
    bool mDirty = true;
    bool mHidden = false;
    bool mDisabled = false;
    bool mMouseIsOver = false;
    bool mWantsRightClick = false;
    bool mAutoGestures = true;
};
} // namespace iplug::igraphics
