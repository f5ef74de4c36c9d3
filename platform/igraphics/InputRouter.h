// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's pointer and keys: the control a press captures until its release, the hover, double-clicks,
// the gestures around a press on a bound control, the corner resizer's drag, and an open menu or text
// entry taking all input while it is open.
#pragma once

#include "IGraphicsStructs.h"

#include <functional>
#include <utility>
#include <vector>

namespace iplug::igraphics
{
class CornerResizer;
class PopupMenuLayer;
class TextEntryLayer;

class InputRouter
{
public:
    InputRouter (
        IGraphics& graphics, PopupMenuLayer& menu, TextEntryLayer& entry, CornerResizer& resizer) noexcept
        : mGraphics (graphics)
        , mMenu (menu)
        , mEntry (entry)
        , mResizer (resizer)
    {
    }
    InputRouter (const InputRouter&) = delete;
    InputRouter& operator= (const InputRouter&) = delete;

    static constexpr double kDoubleClickSeconds = 0.4;
    static constexpr float kDoubleClickPixels = 4.f;

    // In scaled pixels of the view (divided by the editor's scale here).
    void OnMouseDown (float px, float py, const IMouseMod& mod);
    void OnMouseUp (float px, float py, const IMouseMod& mod);
    void OnMouseMove (float px, float py, const IMouseMod& mod);
    void OnMouseWheel (float px, float py, const IMouseMod& mod, float d);
    void OnMouseOut();
    void OnDrop (float px, float py, const char* path);
    bool OnKeyDown (const IKeyPress& key);

    void EnableMouseOver (bool enable) noexcept { mMouseOverEnabled = enable; }
    void SetClock (std::function<double()> clock) { mClock = std::move (clock); }

    /// A menu or text entry opened by the press that holds the pointer takes the press over: its release
    /// is swallowed, and its gestures pass to the caller (none when no press holds the pointer).
    std::vector<int> TakeOverPress();
    /// A menu or text entry opens: what the pointer hovered hears it leave.
    void LeaveForLayer();
    /// The controls are going: the press's gestures end, the pointer shows, and nothing is held, hovered
    /// or remembered as the last click.
    void Forget();
    /// Input from now on is ignored, and the press being handled goes no further than the host call it is
    /// in (the host closed the editor there).
    void Stop() noexcept { mStopped = true; }

private:
    /// The topmost visible control at the point; null when there is none or it is disabled, so a greyed
    /// control takes the input meant for what it covers.
    IControl* hitTest (float x, float y) const;
    /// The view's pixels (px, py) in unscaled points; false, and nothing to act on, when either is not
    /// finite.
    bool toPoints (float px, float py, float& x, float& y) const noexcept;
    void setHover (IControl* c, float x, float y, const IMouseMod& mod, bool isMove);
    /// The hovered control, if any, hears the pointer leave, and nothing is hovered.
    void leaveHovered();
    void handlePress (float x, float y, float px, float py, const IMouseMod& mod, double t);
    /// What a press at the point would reach: the open menu, the open text entry, or a control.
    const void* pressTarget (float x, float y) const;
    bool withinDoubleClick (double t, float px, float py, const IMouseMod& mod) const noexcept;
    /// Ends the capture: the control hears the release whatever became of it, its press gestures end,
    /// the pointer shows, and it counts as hovered until the hover is judged again.
    void endCapture (float x, float y, const IMouseMod& mod);
    void beginPressGestures (IControl& c);
    void endPressGestures();
    void dragResizer (float px, float py);
    double now() const;

    IGraphics& mGraphics;
    PopupMenuLayer& mMenu;
    TextEntryLayer& mEntry;
    CornerResizer& mResizer;

    bool mMouseOverEnabled = false;
    bool mStopped = false;
    IControl* mCaptured = nullptr;
    IControl* mMouseOver = nullptr;
    std::vector<int> mPressGesture; // parameters bracketed for the current press
    bool mSwallowRelease = false; // the current press was taken by a modal layer or a double-click
    float mLastX = 0.f, mLastY = 0.f; // unscaled, for drag deltas
    struct LastClick
    {
        double mTime = -1e9;
        float mX = 0.f, mY = 0.f; // pixels
        bool mRight = false;
        IControl* mControl = nullptr;
        bool mChangedLayer
            = false; // it opened or closed a menu or the text entry, or hid or showed a control
    } mLastClick;
    std::function<double()> mClock;
};
} // namespace iplug::igraphics
