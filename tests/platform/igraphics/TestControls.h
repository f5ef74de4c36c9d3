// SPDX-License-Identifier: GPL-3.0-or-later
// Controls that record what the layer does to them.
#pragma once

#include "igraphics/IControl.h"
#include "igraphics/IGraphics.h"

#include <string>
#include <vector>

namespace morl3test
{
using namespace iplug::igraphics;

// A control that logs each input it gets as a word in mEvents, and keeps what menus, text entries
// and drops hand back to it, for tests to compare.
class ProbeControl : public IControl
{
public:
    explicit ProbeControl (
        const IRECT& r, int paramIdx = iplug::kNoParameter, IColor fill = IColor::RGB (60, 60, 60))
        : IControl (r, paramIdx)
        , mFill (fill)
    {
    }

    void Draw (IGraphics& g) override
    {
        ++mDraws;
        g.FillRect (mFill, GetRECT());
        // With mRedirtyInDraw set, the control dirties itself again from inside its own Draw, so a
        // test can see how the layer handles that.
        if (mRedirtyInDraw)
            SetDirty (false);
    }
    void OnMouseDown (float x, float y, const IMouseMod& m) override { rec ("down", x, y, m); }
    void OnMouseUp (float x, float y, const IMouseMod& m) override { rec ("up", x, y, m); }
    void OnMouseDrag (float x, float y, float dX, float dY, const IMouseMod& m) override
    {
        rec ("drag", x, y, m);
        mLastDX = dX;
        mLastDY = dY;
    }
    void OnMouseDblClick (float x, float y, const IMouseMod& m) override
    {
        // IControl's own double-click handling runs only when a test asks for it; the "dbl" entry
        // is recorded either way.
        if (mDefaultDblClick)
            IControl::OnMouseDblClick (x, y, m);
        rec ("dbl", x, y, m);
    }
    void OnMouseWheel (float x, float y, const IMouseMod& m, float d) override
    {
        rec ("wheel", x, y, m);
        mLastWheel = d;
    }
    void OnMouseOver (float x, float y, const IMouseMod& m) override
    {
        // The base is called first so that IControl's own hover handling still runs, and "over" is
        // logged after it.
        IControl::OnMouseOver (x, y, m);
        rec ("over", x, y, m);
    }
    void OnMouseOut() override
    {
        IControl::OnMouseOut();
        rec ("out", 0, 0, {});
    }
    void OnPopupMenuSelection (IPopupMenu* menu, int valIdx) override
    {
        // A null menu means the menu was dismissed: -1 is recorded, and the event is logged as
        // "menu null".
        mMenuResults.push_back (menu != nullptr ? menu->GetChosenItemIdx() : -1);
        mMenuValIdx = valIdx;
        mEvents.push_back (std::string ("menu") + (menu != nullptr ? "" : " null"));
    }
    void OnTextEntryCompletion (const char* s, int valIdx) override
    {
        mEntered.push_back (s);
        // mMenuValIdx is shared with the menu callback; whichever ran last sets it.
        mMenuValIdx = valIdx;
    }
    void OnDrop (const char* path) override { mDropped.push_back (path); }

    void rec (const char* what, float x, float y, const IMouseMod& m)
    {
        mEvents.push_back (what);
        // Entries in the shared log carry the control's name, as "name:what", so several controls'
        // events can be told apart in one order.
        if (mLog != nullptr)
            mLog->push_back (mName + ":" + what);
        mLastX = x;
        mLastY = y;
        mLastMod = m;
    }

    IColor mFill;
    int mDraws = 0;
    bool mRedirtyInDraw = false;
    bool mDefaultDblClick = false;
    std::vector<std::string> mEvents;
    std::vector<std::string>* mLog = nullptr; // shared, ordered log of several controls
    std::string mName;
    std::vector<int> mMenuResults;
    // -99 marks that no menu or text entry callback has run yet.
    int mMenuValIdx = -99;
    std::vector<std::string> mEntered, mDropped;
    float mLastX = 0, mLastY = 0, mLastDX = 0, mLastDY = 0, mLastWheel = 0;
    IMouseMod mLastMod;
};
} // namespace morl3test
