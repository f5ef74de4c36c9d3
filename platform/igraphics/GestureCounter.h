// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's host gestures, counted per parameter, so that nested begins reach the host once.
#pragma once

#include "iplug/IEditorDelegate.h"

#include <map>
#include <utility>
#include <vector>

namespace iplug::igraphics
{
class GestureCounter
{
public:
    explicit GestureCounter (IEditorDelegate& dlg)
        : mDelegate (dlg)
    {
    }
    ~GestureCounter() { EndAll(); }
    GestureCounter (const GestureCounter&) = delete;
    GestureCounter& operator= (const GestureCounter&) = delete;

    void Begin (int paramIdx);
    /// An end without a begin never reaches the host.
    void End (int paramIdx);
    /// Opens a gesture on paramIdx that lasts until the open gesture on enclosingIdx ends; once per
    /// enclosing gesture. False, and nothing opened, when no gesture on enclosingIdx is open.
    bool BeginWithin (int paramIdx, int enclosingIdx);
    /// Closes whatever is still open towards the host, so it never sees an unbalanced gesture.
    void EndAll();

private:
    IEditorDelegate& mDelegate;
    std::map<int, int> mDepth;
    std::vector<std::pair<int, int>> mTied; // (enclosing, begun within it)
};
} // namespace iplug::igraphics
